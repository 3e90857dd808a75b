/*
 * Reads a report template, an XML file, into pages of bands that hold fields and lines, and turns
 * each attribute into a bounded value. load() checks the path and reads at most MaxTemplateBytes
 * plus one byte. parse() checks nesting and well-formedness with a streaming reader before it
 * builds a DOM, then reads each element under the root as one page through readPage(), readBand()
 * and readField(). One Pictures object serves every page of a parse, so a repeated embedded
 * picture is decoded once and all pictures draw on one pixel budget. Every failure goes through
 * fail(), which leaves no pages and no file name and stores the reason as the error text.
 */
#include "report/ReportTemplate.h"

#include "report/ReportImage.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

namespace {

// Templates are small; a larger file is not a template, whatever it holds.
constexpr qint64 MaxTemplateBytes = 32 * 1024 * 1024;
// A template is pages of bands of fields of diagram graphs: a few levels. Far deeper
// nesting is no template, and the DOM is built recursively: it is refused before.
constexpr int MaxElementDepth = 64;
// Lengths far beyond any paper keep the device arithmetic inside int.
constexpr int MaxLength = 100000;
// Pen widths are clamped to 0 through MaxPenUnits and font sizes to 1 through MaxFontPoints;
// DefaultFontPoints is used when no positive size is given.
constexpr int MaxPenUnits = 100;
constexpr int MaxFontPoints = 400;
constexpr int DefaultFontPoints = 10;
// Qt's font lookup compares the names of a family list with one another: 20,000 names take
// seconds, 100,000 minutes. No font needs more fallbacks than this; the rest are left out.
constexpr int MaxFontFamilies = 32;
// More graphs than this is no chart anyone can read; the rest are left out.
constexpr int MaxDiagramGraphs = 1000;

// Reads the document once without building anything: its elements nest no deeper than
// MaxElementDepth and it is well-formed. Otherwise error says why.
bool checkNesting(const QByteArray& xml, QString* error)
{
    // Only start and end tags move the counter. The reader stops at its first error, which is
    // reported after the loop with its position.
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // The check is made at the start tag, so the 65th level is refused as soon as it opens,
        // before the rest of the file is read.
        if (token == QXmlStreamReader::StartElement && ++depth > MaxElementDepth) {
            *error = QStringLiteral("not a report template (line %1): elements nested deeper than %2 levels")
                         .arg(reader.lineNumber())
                         .arg(MaxElementDepth);
            return false;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // Anything not well-formed is refused here, including a document cut off before its end.
    if (reader.hasError()) {
        *error = QStringLiteral("not a report template (line %1, column %2): %3")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(reader.errorString());
        return false;
    }
    return true;
}

// An absent attribute gives fallback. A present one that is no integer, such as "12px", "1.5" or
// an empty value, gives 0. Spaces around the number are allowed.
int readInt(const QDomElement& element, const QString& name, int fallback = 0)
{
    if (!element.hasAttribute(name))
        return fallback;
    bool ok = false;
    const int value = element.attribute(name).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Example: "250000" becomes 100000 and "-250000" becomes -100000; text that is no integer becomes
// 0.
int readLength(const QDomElement& element, const QString& name)
{
    return qBound(-MaxLength, readInt(element, name), MaxLength);
}

// Any nonzero integer is true: "2" and "-1" are true, while "true" and "yes" are false, because
// they read as 0.
bool readFlag(const QDomElement& element, const QString& name)
{
    return readInt(element, name) != 0;
}

// rgba(R,G,B,A); anything else leaves the role's default.
QColor readColor(const QDomElement& element, const QString& name, const QColor& fallback)
{
    // An absent or empty attribute also gives fallback, since it has no parenthesis.
    return parseReportColor(element.attribute(name)).value_or(fallback);
}

// "2" or "2px"; the default is one unit.
int readPenWidth(const QDomElement& element)
{
    // Example: "3px" and " 3 px " give 3, because spaces are trimmed on both sides of the unit.
    // "thick" gives 0, and "500" gives MaxPenUnits.
    if (!element.hasAttribute(QStringLiteral("borderWidth")))
        return 1;
    QString text = element.attribute(QStringLiteral("borderWidth")).trimmed();
    if (text.endsWith(QLatin1String("px")))
        text.chop(2);
    bool ok = false;
    const int width = text.trimmed().toInt(&ok);
    return ok ? qBound(0, width, MaxPenUnits) : 0;
}

Qt::PenStyle readPenStyle(const QDomElement& element)
{
    static const QHash<QString, Qt::PenStyle> styles = {
        {QStringLiteral("dashed"), Qt::DashLine},
        {QStringLiteral("dotted"), Qt::DotLine},
        {QStringLiteral("dot-dash"), Qt::DashDotLine},
        {QStringLiteral("dot-dot-dash"), Qt::DashDotDotLine},
    };
    // Names must match exactly; anything else, including an absent attribute, gives a solid line.
    return styles.value(element.attribute(QStringLiteral("borderStyle")), Qt::SolidLine);
}

QFont readFont(const QDomElement& element)
{
    QFont font;
    QString family = element.attribute(QStringLiteral("fontFamily"));
    // The cut starts at MaxFontFamilies names. Example: 40 names, with 39 commas, keep the first
    // 32, while 32 names, with 31 commas, are kept whole.
    if (family.count(QLatin1Char(',')) >= MaxFontFamilies)
        family = family.section(QLatin1Char(','), 0, MaxFontFamilies - 1);
    if (!family.isEmpty())
        font.setFamily(family);
    const int points = readInt(element, QStringLiteral("fontSize"));
    // A size that is zero, negative, absent or not a number gives DefaultFontPoints; 1000 gives
    // MaxFontPoints.
    font.setPointSize(points > 0 ? qMin(points, MaxFontPoints) : DefaultFontPoints);
    // 75 and 50 are Qt's bold and normal weights.
    font.setWeight(readFlag(element, QStringLiteral("fontBold")) ? 75 : 50);
    font.setItalic(readFlag(element, QStringLiteral("fontItalic")));
    font.setUnderline(readFlag(element, QStringLiteral("fontUnderline")));
    font.setStrikeOut(readFlag(element, QStringLiteral("fontStrikeout")));
    return font;
}

Qt::Alignment readAlignment(const QDomElement& element)
{
    static const QHash<QString, Qt::Alignment> flags = {
        {QStringLiteral("hLeft"), Qt::AlignLeft},
        {QStringLiteral("hRight"), Qt::AlignRight},
        {QStringLiteral("hCenter"), Qt::AlignHCenter},
        {QStringLiteral("hJustify"), Qt::AlignJustify},
        {QStringLiteral("vTop"), Qt::AlignTop},
        {QStringLiteral("vBottom"), Qt::AlignBottom},
        {QStringLiteral("vCenter"), Qt::AlignVCenter},
    };
    // Both attributes are looked up in one table and the results are ORed, and an unknown value
    // adds no flag. Example: hCenter and vTop give AlignHCenter | AlignTop; with neither given,
    // the field has no alignment.
    return flags.value(element.attribute(QStringLiteral("aligmentH")))
        | flags.value(element.attribute(QStringLiteral("aligmentV")));
}

ReportField::Kind readFieldKind(const QDomElement& element)
{
    static const QHash<QString, ReportField::Kind> kinds = {
        {QStringLiteral("label"), ReportField::Kind::Text},
        {QStringLiteral("labelImage"), ReportField::Kind::ProgramImage},
        {QStringLiteral("image"), ReportField::Kind::Picture},
        {QStringLiteral("diagram"), ReportField::Kind::Diagram},
        {QStringLiteral("reactangle"), ReportField::Kind::Rectangle},
        {QStringLiteral("roundedReactangle"), ReportField::Kind::RoundedRectangle},
        {QStringLiteral("circle"), ReportField::Kind::Circle},
        {QStringLiteral("triangle"), ReportField::Kind::Triangle},
        {QStringLiteral("rhombus"), ReportField::Kind::Rhombus},
    };
    // An absent type counts as label, so a field without one is text.
    const QString type = element.attribute(QStringLiteral("type"), QStringLiteral("label"));
    const auto known = kinds.constFind(type);
    if (known != kinds.constEnd())
        return *known;
    // An unknown type is text, unless it carries a picture of its own.
    return element.hasAttribute(QStringLiteral("picture")) ? ReportField::Kind::Picture
                                                           : ReportField::Kind::Text;
}

ReportLine readLine(const QDomElement& element)
{
    ReportLine line;
    line.startX = readLength(element, QStringLiteral("lineStartX"));
    line.startY = readLength(element, QStringLiteral("lineStartY"));
    line.endX = readLength(element, QStringLiteral("lineEndX"));
    line.endY = readLength(element, QStringLiteral("lineEndY"));
    line.color = readColor(element, QStringLiteral("borderColor"), line.color);
    line.width = readPenWidth(element);
    line.style = readPenStyle(element);
    // Arrows need the exact text "1", unlike readFlag(): "2" or " 1" gives no arrow.
    line.arrowStart = element.attribute(QStringLiteral("arrowStart")) == QLatin1String("1");
    line.arrowEnd = element.attribute(QStringLiteral("arrowEnd")) == QLatin1String("1");
    return line;
}

bool readOption(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name).trimmed();
    // Example: "1", "TRUE" and " true " are true; "2" and "yes" are false.
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

ReportDiagram readDiagram(const QDomElement& element)
{
    ReportDiagram diagram;
    diagram.name = element.attribute(QStringLiteral("name"));
    diagram.caption = element.attribute(QStringLiteral("caption"));
    diagram.autoFillData = readOption(element, QStringLiteral("autoFillData"));
    diagram.showCaption = readOption(element, QStringLiteral("showCaption"));
    diagram.showGraphCaption = readOption(element, QStringLiteral("showGraphCaption"));
    diagram.showPercent = readOption(element, QStringLiteral("showPercent"));
    diagram.showLegend = readOption(element, QStringLiteral("showLegend"));
    diagram.showGrid = readOption(element, QStringLiteral("showGrid"));
    // Every child element is a graph, whatever its tag. Once MaxDiagramGraphs graphs are read, the
    // loop stops and later children are never looked at.
    for (QDomElement child = element.firstChildElement();
         !child.isNull() && diagram.graphs.size() < MaxDiagramGraphs; child = child.nextSiblingElement()) {
        ReportGraph graph;
        graph.color = readColor(child, QStringLiteral("color"), graph.color);
        graph.value = child.attribute(QStringLiteral("value"));
        graph.caption = child.attribute(QStringLiteral("caption"));
        diagram.graphs.append(graph);
    }
    return diagram;
}

} // namespace

// The decoded embedded pictures of one template, by their Base64 text, and what is left of
// the pixel budget. Once a picture does not fit, nothing more is decoded.
class ReportTemplate::Pictures
{
public:
    // The cache is looked up before the budget, so a picture already decoded is still returned
    // after the budget runs out, and a repeated picture is charged once.
    QImage picture(const QString& base64)
    {
        const auto decoded = m_decoded.constFind(base64);
        if (decoded != m_decoded.constEnd())
            return *decoded;
        if (m_exceeded)
            return QImage();
        // The size is read from the PNG data before decoding, so a picture larger than what is
        // left is refused without being decoded, and m_exceeded stays set from then on.
        const QByteArray png = QByteArray::fromBase64(base64.toLatin1());
        const QSize size = reportImageSize(png, "PNG");
        // When no size can be read, nothing is charged; decoding is left to reportImageFromData(),
        // and whatever it returns is cached.
        if (size.isValid()) {
            const qint64 pixels = qint64(size.width()) * size.height();
            // Example: with 10,000,000 pixels left, a 4000 × 3000 picture (12,000,000 pixels)
            // exceeds the budget, while a 2000 × 1500 one leaves 7,000,000.
            if (pixels > m_left) {
                m_exceeded = true;
                return QImage();
            }
            m_left -= pixels;
        }
        const QImage image = reportImageFromData(png, "PNG");
        m_decoded.insert(base64, image);
        return image;
    }
    bool exceeded() const { return m_exceeded; }

private:
    // Keyed by the Base64 text exactly as written in the template.
    QHash<QString, QImage> m_decoded;
    // Counts down in pixels from ReportPicturePixelBudget, over the whole template.
    qint64 m_left = ReportPicturePixelBudget;
    bool m_exceeded = false;
};

namespace {

ReportField readField(const QDomElement& element, ReportTemplate::Pictures& pictures)
{
    ReportField field;
    // The kind is read first because it decides below whether a picture or a diagram is read at
    // all.
    field.kind = readFieldKind(element);
    field.left = readLength(element, QStringLiteral("left"));
    field.top = readLength(element, QStringLiteral("top"));
    field.width = readLength(element, QStringLiteral("width"));
    field.height = readLength(element, QStringLiteral("height"));
    field.value = element.attribute(QStringLiteral("value"));
    field.format = element.attribute(QStringLiteral("format"));
    // An absent printing attribute keeps ReportField's default.
    field.printing = element.attribute(QStringLiteral("printing"), field.printing);
    field.autoHeight = element.attribute(QStringLiteral("autoHeight")) == QLatin1String("1");
    field.elide = element.attribute(QStringLiteral("elide")) == QLatin1String("1");
    field.font = readFont(element);
    field.fontColor = readColor(element, QStringLiteral("fontColor"), field.fontColor);
    field.backgroundColor = readColor(element, QStringLiteral("backgroundColor"), field.backgroundColor);
    field.alignment = readAlignment(element);
    field.borderTop = readColor(element, QStringLiteral("borderTop"), field.borderTop);
    field.borderBottom = readColor(element, QStringLiteral("borderBottom"), field.borderBottom);
    field.borderLeft = readColor(element, QStringLiteral("borderLeft"), field.borderLeft);
    field.borderRight = readColor(element, QStringLiteral("borderRight"), field.borderRight);
    field.borderColor = readColor(element, QStringLiteral("borderColor"), field.borderColor);
    field.borderWidth = readPenWidth(element);
    field.borderStyle = readPenStyle(element);
    if (field.kind == ReportField::Kind::Picture)
        field.picture = pictures.picture(element.attribute(QStringLiteral("picture")));
    if (field.kind == ReportField::Kind::Diagram)
        field.diagram = readDiagram(element);
    field.highlighting = parseReportHighlighting(element.attribute(QStringLiteral("highlighting")));
    return field;
}

std::optional<ReportBandKind> readBandKind(const QDomElement& element)
{
    static const QHash<QString, ReportBandKind> kinds = {
        {QStringLiteral("ReportTitle"), ReportBandKind::ReportTitle},
        {QStringLiteral("PageHeader"), ReportBandKind::PageHeader},
        {QStringLiteral("DataGroupHeader"), ReportBandKind::DataGroupHeader},
        {QStringLiteral("MasterHeader"), ReportBandKind::MasterHeader},
        {QStringLiteral("MasterData"), ReportBandKind::MasterData},
        {QStringLiteral("MasterFooter"), ReportBandKind::MasterFooter},
        {QStringLiteral("DataGroupFooter"), ReportBandKind::DataGroupFooter},
        {QStringLiteral("ReportSummary"), ReportBandKind::ReportSummary},
        {QStringLiteral("PageFooter"), ReportBandKind::PageFooter},
    };
    // The type must match exactly; an unknown type gives no kind, and readPage() skips that band.
    const auto known = kinds.constFind(element.attribute(QStringLiteral("type")));
    if (known == kinds.constEnd())
        return std::nullopt;
    return *known;
}

ReportBand readBand(const QDomElement& element, ReportBandKind kind, ReportTemplate::Pictures& pictures)
{
    ReportBand band;
    band.kind = kind;
    // A negative height becomes 0, whereas field positions read through readLength() may be
    // negative.
    band.height = qBound(0, readInt(element, QStringLiteral("height")), MaxLength);
    band.startNewPage = element.attribute(QStringLiteral("startNewPage")) == QLatin1String("1");
    band.startNewNumeration = element.attribute(QStringLiteral("startNewNumeration")) == QLatin1String("1");
    band.groupingField = element.attribute(QStringLiteral("groupingField"));
    // Children with other tags are ignored, and lines and fields each keep their order from the
    // document.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("TContainerLine")) {
            band.lines.append(readLine(child));
        } else if (child.tagName() == QLatin1String("TContainerField")) {
            // A field of type "line" is a line in field clothing.
            if (child.attribute(QStringLiteral("type")) == QLatin1String("line"))
                band.lines.append(readLine(child));
            else
                band.fields.append(readField(child, pictures));
        }
    }
    return band;
}

} // namespace

std::optional<QColor> parseReportColor(const QString& text)
{
    // Only the text between the first '(' and the next ')' is read, and whatever comes before the
    // parenthesis is not looked at.
    const int open = text.indexOf(QLatin1Char('('));
    const int close = open < 0 ? -1 : text.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0)
        return std::nullopt;
    const QStringList parts = text.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    // There must be exactly four numbers: "rgb(1,2,3)" gives nothing.
    if (parts.size() != 4)
        return std::nullopt;
    int rgba[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        rgba[i] = parts.at(i).trimmed().toInt(&ok);
        // Example: "rgba(255, 0, 0, 128)" gives red at about half opacity; "rgba(256,0,0,0)" gives
        // nothing.
        if (!ok || rgba[i] < 0 || rgba[i] > 255)
            return std::nullopt;
    }
    return QColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

bool isNoColor(const QColor& color)
{
    // Fully transparent white stands for no colour: rgba(255,255,255,0) is no colour, but
    // rgba(0,0,0,0) is not.
    return color.alpha() == 0 && color.red() == 255 && color.green() == 255 && color.blue() == 255;
}

const ReportBand* ReportPage::band(ReportBandKind kind) const
{
    // Bands are stored in an array indexed by their kind, so a page holds at most one band of each
    // kind.
    const auto& slot = bands[static_cast<size_t>(kind)];
    return slot ? &*slot : nullptr;
}

bool ReportTemplate::load(const QString& path)
{
    // A failed load leaves no pages from a template loaded before.
    m_pages.clear();
    // Opening a pipe waits for a writer, perhaps for ever; a device never ends.
    const QFileInfo info(path);
    // A path that does not exist passes this check and is refused by open() below.
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("%1 is no regular file").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    // Read with a bound: the size a device reports is no promise.
    const QByteArray xml = file.read(MaxTemplateBytes + 1);
    // Reading one byte past the limit separates a file of exactly MaxTemplateBytes, which is read,
    // from a larger one, which is refused.
    if (xml.size() > MaxTemplateBytes)
        return fail(QStringLiteral("%1 is too large for a report template").arg(path));
    // m_folder holds the template's folder only while parse() runs, so readPage() can hand it to
    // the data source; it is cleared again afterwards.
    m_folder = QFileInfo(path).absolutePath();
    const bool parsed = parse(xml);
    m_folder.clear();
    // parse() has already stored its reason in m_error, and the path is put before it here.
    if (!parsed)
        return fail(QStringLiteral("%1: %2").arg(path, m_error));
    // The file name is set only on success, because parse() and fail() clear it.
    m_fileName = QFileInfo(path).fileName();
    return true;
}

bool ReportTemplate::parse(const QByteArray& xml)
{
    m_pages.clear();
    m_fileName.clear();
    m_error.clear();
    QString message;
    // Nesting is checked by streaming before the DOM is built, since building the DOM recurses
    // once per level.
    if (!checkNesting(xml, &message))
        return fail(message);
    QDomDocument document;
    int line = 0;
    int column = 0;
    if (!document.setContent(xml, &message, &line, &column))
        return fail(QStringLiteral("not a report template (line %1, column %2): %3").arg(line).arg(column).arg(message));

    QVector<ReportPage> pages;
    Pictures pictures;
    int index = 0;
    // Each child element of the root is a page, whatever its tag; index numbers the pages from 0
    // in messages.
    for (QDomElement element = document.documentElement().firstChildElement(); !element.isNull();
         element = element.nextSiblingElement(), ++index) {
        ReportPage page;
        // When readPage() returns false, it has already called fail().
        if (!readPage(element, index, pictures, &page))
            return false;
        // The budget is checked after each page, so the parse stops at the first page whose
        // pictures used it up. The message gives the budget in whole megapixels.
        if (pictures.exceeded())
            return fail(QStringLiteral("the embedded pictures of the report template hold more than %1 megapixels")
                            .arg(ReportPicturePixelBudget / 1000000));
        pages.append(page);
    }
    if (pages.isEmpty())
        return fail(QStringLiteral("the report template defines no page"));
    // Pages are stored only here, once every page has been read.
    m_pages = pages;
    return true;
}

bool ReportTemplate::fail(const QString& error)
{
    // Clears whatever a partial parse or an earlier load left behind.
    m_pages.clear();
    m_fileName.clear();
    m_error = error;
    return false;
}

bool ReportTemplate::readPage(const QDomElement& element, int index, Pictures& pictures, ReportPage* page)
{
    // Page sizes may come out negative from readLength(); the check below refuses them.
    page->pageWidth = readLength(element, QStringLiteral("pageWidth"));
    page->pageHeight = readLength(element, QStringLiteral("pageHeight"));
    // Negative margins become 0.
    page->marginsLeft = qMax(0, readLength(element, QStringLiteral("marginsLeft")));
    page->marginsRight = qMax(0, readLength(element, QStringLiteral("marginsRight")));
    page->marginsTop = qMax(0, readLength(element, QStringLiteral("marginsTop")));
    page->marginsBottom = qMax(0, readLength(element, QStringLiteral("marginsBottom")));
    // Only orientation 1 is landscape; any other value, or none, gives portrait.
    page->landscape = readInt(element, QStringLiteral("orientation")) == 1;
    // Every length is scaled by the space between the margins: there has to be some.
    if (page->pageWidth < 4 || page->pageHeight < 4 || page->bodyWidth() <= 0 || page->bodyHeight() <= 0)
        return fail(QStringLiteral("page %1 of the report template has no room inside its margins").arg(index));

    // Only ReportBand children and the first DataSource are read; other children of the page are
    // ignored.
    for (QDomElement child = element.firstChildElement(QStringLiteral("ReportBand")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("ReportBand"))) {
        const std::optional<ReportBandKind> kind = readBandKind(child);
        if (!kind)
            continue;
        auto& slot = page->bands[static_cast<size_t>(*kind)];
        // The first band of each kind is kept. Later bands of the same kind are never read, so
        // their pictures are not decoded either.
        if (!slot)
            slot = readBand(child, *kind, pictures);
    }
    const QDomElement source = element.firstChildElement(QStringLiteral("DataSource"));
    // The data source receives m_folder, which is empty unless load() is running.
    if (!source.isNull())
        page->dataSource = readReportDataSource(source, m_folder);
    return true;
}
