#pragma once

#include <core/KVProfile.h>

#include <QString>
#include <QVector>
#include <qcustomplot.h>

// The program's plot: profiles and result curves drawn into fixed graphs.
//
// Graph 0 takes AddProfile, graph 5 AddSecondProfile, graph 6 AddThirdProfile;
// AddProfileLine draws into the last graph and appends a fresh one. Graphs,
// items and the colour map are owned by the plot.
class MyPlot : public QCustomPlot
{
    Q_OBJECT

public:
    explicit MyPlot(QWidget* parent = nullptr);
    ~MyPlot() override;

signals:
    void QVValues(QString str);
    void YValues(QString str);

public slots:
    void standart();
    void diap();
    void png(QString fname = QString());
    // profile is read during the call only; a null profile draws nothing.
    void AddProfileLine(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy);
    void AddProfile(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy);
    void AddSecondProfile(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy);
    void AddThirdProfile(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy);
    void setDiap(uint mz, uint mxs, uint mxe);

private:
    enum ProfileSlot { FirstProfile, SecondProfile, ThirdProfile };

    struct Bounds
    {
        double minX, maxX, minY, maxY;
    };

    void addProfileToGraph(ProfileSlot slot, KVMath::KVProfile* profile, const QString& text);
    void restoreProfileLayout(QCPGraph* graph, const QColor& colour);
    void emitEditModeText();
    Bounds copyPoints(const KVMath::KVProfile& profile);
    void emitStatistics(const KVMath::KVProfile& profile, const Bounds& bounds);
    // Widens the bounds gathered since diap() by these and shows them all.
    void fitToAccumulatedBounds(const Bounds& bounds);
    void applyRangeStep(const Bounds& bounds);
    void setLabelFonts();
    void showContactAngleLegend();

    bool markersShown;
    QCPItemText* textItem;
    int editMode;
    int lastEditMode;
    QVector<double> xData;
    QVector<double> yData;
    bool pixelMode;
    bool fitPending;
    bool standardPending;
    double boundMinY;
    double boundMaxY;
    double boundMinX;
    double boundMaxX;
    int plotLayout;
    unsigned int rangeZ;
    unsigned int rangeXEnd;
    QCPColorMap* colorMap;
    int viewKind;
    QCPItemEllipse* circleItem;
    QCPItemRect* eraserRect;
    QCPItemLine* zeroLines[2];
    QCPItemLine* imageMarkers[4];
    QCPItemLine* rangeOutline[4];
    QCPItemLine* frameLines[4];
    QCPItemLine* measureLines[4];
};
