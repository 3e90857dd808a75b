/*
 * Converts a name-to-value map into the XML header text and back. buildHeader writes escaped param
 * elements by hand in map order. parseHeader reads them with a DOM parse and converts each value
 * by its type attribute. Only bool, int, double and string values are written, and doubles keep
 * only six decimals.
 */
#include "PcsHeader.h"

#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamReader>

namespace PCS {
namespace detail {

namespace {

// Appends text as XML character data (also fit for an attribute in double
// quotes). False when the text holds a character XML cannot carry.
bool appendEscaped(QString& out, const QString& text)
{
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        // The loop walks UTF-16 units. A high surrogate must be followed by a low one, and the
        // pair becomes one code point: for example, U+D83D U+DE00 gives 0x1F600, which is written
        // as &#x1f600;.
        uint c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return false;
            c = QChar::surrogateToUcs4(ushort(c), text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
        // Characters that need a reference are handled before the range test below, so tab, line
        // feed and carriage return get through even though they are below 0x20.
        switch (c) {
        case '&': out += QLatin1String("&amp;"); continue;
        case '<': out += QLatin1String("&lt;"); continue;
        case '>': out += QLatin1String("&gt;"); continue;
        case '"': out += QLatin1String("&quot;"); continue;
        // Parsers turn these into spaces inside attributes and carriage returns
        // into line feeds everywhere; references keep them.
        case '\t': out += QLatin1String("&#9;"); continue;
        case '\n': out += QLatin1String("&#10;"); continue;
        case '\r': out += QLatin1String("&#13;"); continue;
        default: break;
        }
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
            return false;
        // For example, U+20AC is written as &#x20ac;, while é (0xE9) stays a single Latin-1
        // character.
        if (c > 0xFF)
            out += QLatin1String("&#x") + QString::number(c, 16) + QLatin1Char(';');
        else
            out += QChar(c);
    }
    return true;
}

// The type name and value text of a value, or false for a type not written.
bool typeAndText(const QVariant& value, QLatin1String& type, QString& text)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        type = QLatin1String("bool");
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    case QMetaType::Int:
        type = QLatin1String("int");
        text = QString::number(value.toInt());
        return true;
    case QMetaType::Double:
        type = QLatin1String("float");
        // Six fixed decimals: 0.1234567 is written as 0.123457, and a value smaller in magnitude
        // than 0.0000005 becomes 0.000000.
        text = QString::number(value.toDouble(), 'f', 6);
        return true;
    case QMetaType::QString:
        type = QLatin1String("string");
        text = value.toString();
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray buildHeader(const QMap<QString, QVariant>& params)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><pcd>");
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        QLatin1String type("");
        QString text;
        if (!typeAndText(it.value(), type, text))
            continue;
        // Each element is built separately and appended only when both name and value escape, so a
        // rejected parameter leaves no partial tag in out.
        QString element = QStringLiteral("<param name=\"");
        if (!appendEscaped(element, it.key()))
            continue;
        element += QLatin1String("\" type=\"") + type + QLatin1String("\">");
        if (!appendEscaped(element, text))
            continue;
        element += QLatin1String("</param>");
        out += element;
    }
    out += QLatin1String("</pcd>");
    // Every character is at most 0xFF by now, so the Latin-1 conversion loses nothing.
    return out.toLatin1();
}

QMap<QString, QVariant> parseHeader(const QString& text)
{
    QMap<QString, QVariant> params;
    QXmlStreamReader reader(text);
    QDomDocument doc;
    // The false argument turns off namespace processing. A text that fails to parse gives the
    // empty map.
    if (!doc.setContent(&reader, false))
        return params;
    // Only direct children of the root are examined. Nested elements, comments and other
    // non-element nodes are passed over.
    for (QDomNode node = doc.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull() || element.tagName() != QLatin1String("param"))
            continue;
        // An empty element has no text child and is skipped, and so is one whose white-space-only
        // text the parser dropped.
        const QDomNode first = element.firstChild();
        if (first.isNull() || !first.isText())
            continue;
        const QString value = first.nodeValue();
        const QString name = element.attribute(QStringLiteral("name"));
        if (name.isEmpty())
            continue;
        const QString type = element.attribute(QStringLiteral("type"));
        // int parses in base 10, and both int and double give 0 for unreadable or out-of-range
        // text. A bool is true only for the exact text "true". An unknown type inserts nothing.
        if (type == QLatin1String("string"))
            params.insert(name, value);
        else if (type == QLatin1String("int"))
            params.insert(name, value.toInt(nullptr, 10));
        else if (type == QLatin1String("float"))
            params.insert(name, value.toDouble());
        else if (type == QLatin1String("bool"))
            params.insert(name, value == QLatin1String("true"));
    }
    return params;
}

} // namespace detail
} // namespace PCS
