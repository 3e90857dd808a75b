/*
 * Tests PCS::detail::buildHeader, which writes a parameter map as an XML text of param elements
 * inside pcd, and parseHeader, which reads such text back into a map. roundTrip chains the two
 * through Latin-1 so each test can check what survives. Only bool, int, double and string values
 * are written, under the type names bool, int, float and string, in the map's key order.
 * Characters past Latin-1 become numeric character references, and a parameter whose name or value
 * holds a character XML cannot carry is left out. ParsingRules fixes how parseHeader treats bad
 * numbers, unknown types, empty names or values, duplicates, foreign elements and unclosed text.
 */
#include "formats/PcsHeader.h"

#include <gtest/gtest.h>

#include <QVariantList>

#include <cmath>

using PCS::detail::buildHeader;
using PCS::detail::parseHeader;

namespace {

// The header bytes are decoded as Latin-1, the encoding HeaderBytesAreLatin1WithReferencesBeyond
// shows buildHeader uses for its bytes.
QMap<QString, QVariant> roundTrip(const QMap<QString, QVariant>& params)
{
    return parseHeader(QString::fromLatin1(buildHeader(params)));
}

} // namespace

// The parameters come out in QMap order, which compares code units, so "ICompressed" and "IType"
// (upper case) precede "count" and "x_step". The double 0.1 is written with six decimals as
// 0.100000, and the bool is written as the word false.
TEST(PcsHeader, ExactTextInNameOrder)
{
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("x_step"), 0.1);
    params.insert(QStringLiteral("IType"), QStringLiteral("ProfileSD"));
    params.insert(QStringLiteral("ICompressed"), false);
    params.insert(QStringLiteral("count"), -12);
    EXPECT_EQ(buildHeader(params),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><pcd>"
                         "<param name=\"ICompressed\" type=\"bool\">false</param>"
                         "<param name=\"IType\" type=\"string\">ProfileSD</param>"
                         "<param name=\"count\" type=\"int\">-12</param>"
                         "<param name=\"x_step\" type=\"float\">0.100000</param>"
                         "</pcd>"));
    // An empty map still gives the declaration and an empty pcd element.
    EXPECT_EQ(buildHeader({}), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><pcd></pcd>"));
}

// Lists, qlonglong, float, unsigned int and list values are not among the written types, so only
// the bool "kept" comes back.
TEST(PcsHeader, OnlyBoolIntDoubleAndStringAreWritten)
{
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("list"), QVariantList { 1, 2 });
    params.insert(QStringLiteral("long"), qlonglong(5));
    params.insert(QStringLiteral("single"), 1.5f);
    params.insert(QStringLiteral("unsigned"), 7u);
    params.insert(QStringLiteral("kept"), true);
    const QMap<QString, QVariant> back = roundTrip(params);
    EXPECT_EQ(back.keys(), (QList<QString> { "kept" }));
}

// Covers int's minimum, a double that must come back with the Double type, and 12345678.125, whose
// fraction fits in six decimals and so returns exactly. Strings hold markup characters, quotes,
// leading and trailing spaces, tab, newline and carriage return, Latin-1 high characters and
// characters outside the BMP, and one name mixes markup with a CJK character and a tab. Each must
// round-trip unchanged.
TEST(PcsHeader, ValuesOfEveryTypeReadBack)
{
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("b1"), true);
    params.insert(QStringLiteral("b0"), false);
    params.insert(QStringLiteral("i"), -2147483647 - 1);
    params.insert(QStringLiteral("d"), 0.1);
    params.insert(QStringLiteral("big"), 12345678.125);
    params.insert(QStringLiteral("s"), QStringLiteral("a <b> & \"c\" 'd'"));
    params.insert(QStringLiteral("ws"), QStringLiteral(" lead\ttab\nline\rcr trail "));
    params.insert(QStringLiteral("latin"), QStringLiteral("\u00e9\u00ff\u0080"));
    params.insert(QStringLiteral("wide"), QStringLiteral("\u4e2d\u6587 \U0001F600"));
    params.insert(QStringLiteral("name <&\"> \u4e2d\t"), 3);
    const QMap<QString, QVariant> back = roundTrip(params);
    ASSERT_EQ(back.size(), params.size());
    EXPECT_EQ(back.value("b1"), QVariant(true));
    EXPECT_EQ(back.value("b0"), QVariant(false));
    EXPECT_EQ(back.value("i"), QVariant(-2147483647 - 1));
    EXPECT_EQ(back.value("d").userType(), int(QMetaType::Double));
    // 0.1 was written as the text 0.100000, so it is compared within 1e-9 and not for exact
    // equality.
    EXPECT_NEAR(back.value("d").toDouble(), 0.1, 1e-9);
    EXPECT_EQ(back.value("big").toDouble(), 12345678.125);
    for (const char* name : { "s", "ws", "latin", "wide" })
        EXPECT_EQ(back.value(name), params.value(name)) << name;
    EXPECT_EQ(back.value(QStringLiteral("name <&\"> \u4e2d\t")), QVariant(3));
}

// é (U+00E9) lies in Latin-1 and stays the single byte 0xE9, while U+4E2D becomes the reference
// &#x4e2d;. No '?' appears after <pcd>, so no character was replaced by a question mark.
TEST(PcsHeader, HeaderBytesAreLatin1WithReferencesBeyond)
{
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("s"), QStringLiteral("\u00e9\u4e2d"));
    const QByteArray h = buildHeader(params);
    EXPECT_TRUE(h.contains("\xe9&#x4e2d;"));
    EXPECT_FALSE(h.mid(h.indexOf("<pcd>")).contains('?'));
}

// A value with a C0 control character, a NUL, U+FFFE or a lone high surrogate, and a name made of
// U+001F, each drop their own parameter. "ok" is unaffected.
TEST(PcsHeader, CharactersXmlCannotHoldDropTheParameter)
{
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("ctrl"), QStringLiteral("a\x01" "b"));
    params.insert(QStringLiteral("nul"), QString(QChar(0)));
    params.insert(QStringLiteral("fffe"), QString(QChar(0xFFFE)));
    params.insert(QStringLiteral("lone"), QString(QChar(0xD800)));
    params.insert(QString(QChar(0x1F)), 1);
    params.insert(QStringLiteral("ok"), 1);
    EXPECT_EQ(roundTrip(params).keys(), (QList<QString> { "ok" }));
}

// The expected maps show these rules. A malformed int reads as 0, and any bool text but "true"
// (even "True") reads as false. The type "float" yields a double, while "double" is not a known
// type and is dropped. Params with an empty or missing name, an empty or blank value, or an
// element before the text are skipped, and elements other than param are ignored. A later
// duplicate replaces the earlier one even with another type, and the root's name is not checked.
// Text whose root is never closed yields an empty map.
TEST(PcsHeader, ParsingRules)
{
    struct Case
    {
        const char* what;
        const char* text;
        QMap<QString, QVariant> expected;
    };
    // Prefixed to every case so that each text is a complete document apart from its body.
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?>");
    const Case cases[] = {
        { "int", "<pcd><param name=\"a\" type=\"int\">42</param></pcd>", { { "a", 42 } } },
        { "bad int", "<pcd><param name=\"a\" type=\"int\">4x</param></pcd>", { { "a", 0 } } },
        { "bool other", "<pcd><param name=\"a\" type=\"bool\">True</param></pcd>", { { "a", false } } },
        { "float", "<pcd><param name=\"a\" type=\"float\">2.5</param></pcd>", { { "a", 2.5 } } },
        { "double type", "<pcd><param name=\"a\" type=\"double\">2.5</param></pcd>", {} },
        { "empty name", "<pcd><param name=\"\" type=\"int\">1</param></pcd>", {} },
        { "no name", "<pcd><param type=\"int\">1</param></pcd>", {} },
        { "empty value", "<pcd><param name=\"a\" type=\"string\"></param></pcd>", {} },
        { "blank value", "<pcd><param name=\"a\" type=\"string\">  </param></pcd>", {} },
        { "element first", "<pcd><param name=\"a\" type=\"string\"><b/>x</param></pcd>", {} },
        { "other element", "<pcd><value name=\"a\" type=\"int\">1</value></pcd>", {} },
        { "later wins",
          "<pcd><param name=\"a\" type=\"int\">1</param><param name=\"a\" type=\"string\">z</param></pcd>",
          { { "a", QStringLiteral("z") } } },
        { "any root", "<other><param name=\"a\" type=\"int\">1</param></other>", { { "a", 1 } } },
        { "not xml", "<pcd><param name=\"a\" type=\"int\">1</param>", {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseHeader(xml + QString::fromLatin1(c.text)), c.expected) << c.what;
    }
}
