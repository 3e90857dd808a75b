#pragma once

#include <core/KVProfile.h>

#include <QString>
#include <QVector>
#include <qcustomplot.h>

// The program's plot: profiles and result curves drawn into fixed graphs, and
// for scanner tools 640 x 512 image frames and pixel profiles.
//
// Graph 0 takes AddProfile and the pixel profiles, graph 5 AddSecondProfile,
// graph 6 AddThirdProfile; AddProfileLine draws into the last graph and
// appends a fresh one. Graphs, items and the colour map are owned by the plot.
//
// The mouse reports the cursor in plot coordinates (mousePressed and its X and
// Y parts); a right-button drag measures and zooms to the rectangle; a
// double-click asks for a fitted (right) or standard (left) view at the next
// plotting call. Edit mode 3 turns the right-button drag into EditedCenter,
// edit mode 4 into an eraser over the editable pixel profile.
//
// In edit mode 1 every profile call looks for a circular arc in the profile it
// draws, shows the circle and reports it on QVValues (else hides it and reports
// "no circle"); in edit mode 2 it looks for a brick, two faces meeting at about
// a right angle, and reports the lengths of the faces (else "no brick").
class MyPlot : public QCustomPlot
{
    Q_OBJECT

public:
    explicit MyPlot(QWidget* parent = nullptr);
    ~MyPlot() override;

signals:
    void mousePressed(QString str);
    void mousePressedX(QString str);
    void mousePressedY(QString str);
    void QVValues(QString str);
    void YValues(QString str);
    // Declared for listeners; the widget never emits it.
    void Metki(bool metki);
    void ClearPosData();
    void EditedCenter(double x1, double x2);

public slots:
    void standart();
    void diap();
    void png(QString fname = QString());
    void blocScale(bool m);
    void xScale(bool m);
    void yScale(bool m);
    void xyScale(bool m);
    void undo();
    void colormap(bool col);
    void setMetki(bool m);
    void SetMode(int mode);
    void runmode(bool col);
    // The editable pixel profile. The widget keeps the pointer without owning
    // it: the caller keeps the profile alive until it sets another profile or
    // image here (every plotting slot but AddProfilePixelsOverImage makes the
    // widget forget it) or destroys the widget. Null draws nothing.
    void AddProfilePixels2(KVMath::KVProfile* profile, int channel);
    // profile is read during the call only; a null profile draws nothing.
    void AddProfileLine(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy);
    void AddProfilePixels(KVMath::KVProfile* profile, int channel);
    // buf: 640 column pointers, each to 500 unsigned 16-bit samples.
    void AddProfilePixels(void* buf, int channel);
    // Draws into an existing graph over whatever is shown; a graph number
    // outside the plot's graphs draws nothing.
    void AddProfilePixelsOverImage(KVMath::KVProfile* profile, int channel, int graphNumber);
    void AddProfile(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy);
    void AddSecondProfile(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy);
    void AddThirdProfile(KVMath::KVProfile* profile, int channel, QString text, double posx, double posy);
    // lpData: 640 x 512 bytes, row after row.
    void AddImage(void* lpData, int channel);
    // lpData: rows of 640 floats; rows 0 to 499 are read, the rest of the image
    // keeps its previous values.
    void AddDataBuffer(float* lpData, int channel);
    void setDiap(uint mz, uint mxs, uint mxe);
    void refreshProfilePixels();
    void SetEditMode(int eMode = 0);
    void setZeroPos(int a, int b);

private slots:
    void realtimeDataSlot();

public slots:
    // Tuning of the edit-mode finders, in the profile's units. Both finders split
    // the profile into contours at gaps of maxGap and into straight spans where a
    // point lies maxDeviation or more from the chord; the circle finder votes for
    // centres on a grid of cells `resolution` wide, for radii from minRadius to
    // maxRadius. Takes effect at the next profile call. (Declared after the private
    // slot so that the other slots keep their meta-object indices.)
    void setSearchTuning(double maxGap, double maxDeviation, double resolution, double minRadius,
                         double maxRadius);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum ProfileSlot { FirstProfile, SecondProfile, ThirdProfile };

    struct Bounds
    {
        double minX, maxX, minY, maxY;
    };

    // Start values of the accumulated bounds: they mean "no data yet".
    static constexpr double kNoMinimum = 1.005e8;
    static constexpr double kNoMaximum = -1.005e8;
    // plotLayout while the profile layout is set up.
    static constexpr int kProfileLayout = 100500;
    // What the last plotting call drew (viewKind).
    static constexpr int kProfileView = 0;
    static constexpr int kImageView = 1;
    static constexpr int kPixelView = 2;
    // The scanner frame.
    static constexpr int kFrameColumns = 640;
    static constexpr int kFrameRows = 512;
    static constexpr int kCircleMode = 1;
    static constexpr int kBrickMode = 2;
    static constexpr int kEraserMode = 4;
    // Finder defaults for profiles in millimetres: contours split at 2 mm gaps and
    // spans at 0.1 mm from the chord, above a scanner's noise; centres on a 0.5 mm
    // grid, for radii from a 5 mm fillet to a 700 mm wheel.
    static constexpr double kDefaultSearchGap = 2.0;
    static constexpr double kDefaultSearchDeviation = 0.1;
    static constexpr double kDefaultCircleResolution = 0.5;
    static constexpr double kDefaultMinRadius = 5.0;
    static constexpr double kDefaultMaxRadius = 700.0;

    static QPen solidPen(const QColor& colour);

    void addProfileToGraph(ProfileSlot slot, KVMath::KVProfile* profile, const QString& text);
    void restoreProfileLayout(QCPGraph* graph, const QColor& colour);
    void emitEditModeText(KVMath::KVProfile& profile);
    void showCircleOf(KVMath::KVProfile& profile);
    void emitBrickOf(KVMath::KVProfile& profile);
    Bounds copyPoints(const KVMath::KVProfile& profile);
    void emitStatistics(const KVMath::KVProfile& profile, const Bounds& bounds);
    // Widens the bounds gathered since diap() by these and shows them all.
    void fitToAccumulatedBounds(const Bounds& bounds);
    void applyRangeStep(const Bounds& bounds);
    void setLabelFonts();
    void showContactAngleLegend();

    // Image and pixel-profile half.
    void forgetPixelProfile();
    bool setUpImageLayout(bool spectrum);
    // Shows `rows` rows of a row-major frame kFrameColumns samples wide.
    template<typename Sample>
    void showFrame(const Sample* samples, int rows, bool spectrum);
    void finishImage();
    void setUpPixelLayout(const QColor& pen, double squareSize);
    void hidePixelDecorations(bool keepZeroLines);
    void applyOneToOneScale();

    // Mouse half.
    QPointF plotCoords(const QMouseEvent* event) const;
    static QString coordText(double x, double y);
    // Adds the editable profile's points inside the eraser to both removed lists.
    void eraseInsideRect();
    void placeMeasureRect(double px, double py, double dx, double dy);
    void endMeasureDrag(const QPointF& release);

    bool markersShown;
    KVMath::KVProfile removedPoints;
    KVMath::KVProfile lastRemovedPoints;
    KVMath::KVProfile* pixelSource;
    QCPItemText* textItem;
    bool resetAxesOnRefresh;
    int editMode;
    int lastEditMode;
    QVector<double> xData;
    QVector<double> yData;
    double imageSpanY;
    bool pixelMode;
    bool scaleBlocked;
    double imageSpanX;
    int scaleMode;
    bool fitPending;
    bool standardPending;
    bool runMode;
    double boundMinY;
    double boundMaxY;
    double boundMinX;
    double boundMaxX;
    int plotLayout;
    unsigned int rangeZ;
    unsigned int rangeXEnd;
    double demoKey;
    bool measuring;
    double pressX;
    double pressY;
    double dragX;
    double dragY;
    QCPColorMap* colorMap;
    int viewKind;
    double cursorX;
    double cursorY;
    QString cursorText;
    QCPItemEllipse* circleItem;
    QCPItemRect* eraserRect;
    QCPItemLine* zeroLines[2];
    QCPItemLine* imageMarkers[4];
    QCPItemLine* rangeOutline[4];
    QCPItemLine* frameLines[4];
    QCPItemLine* measureLines[4];
    double searchGap;
    double searchDeviation;
    double circleResolution;
    double circleMinRadius;
    double circleMaxRadius;
};
