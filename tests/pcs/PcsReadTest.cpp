/*
 * Tests reading PCS point-cloud files, plain or gzip-compressed, into a PointCloud through
 * PointCloud::read and PCS::detail::readPcs. Each test assembles file bytes with Bytes, an XML
 * header followed by scanner, cloud or level records. It writes them to the fixture's temporary
 * directory through plain() or gzip(), reads them back, and checks points, profiles, bounds and
 * header parameters. The cases cover format detection, header scanning limits, placement driven by
 * header parameters (steps, curvature, device), decimation, the per-profile callback and trimming
 * by x_dist. They also fix the return value and what a failed read leaves in the cloud: the record
 * count, 0, or -1.
 */
#include "PcsTestSupport.h"
#include "PointCloud.h"
#include "formats/ByteSource.h"
#include "formats/PcsReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pcstest;

namespace {

// Each test gets a fresh temporary directory and its own DebugCapture, both owned by the fixture.
class PcsRead : public ::testing::Test
{
protected:
    // Writes the bytes unchanged under the given name and returns the path; a failed write is
    // reported but the path is still returned.
    QString plain(const QByteArray& bytes, const char* name = "cloud.pcs")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    // Writes the same kind of bytes as a gzip file, so one byte sequence can be read both plain
    // and compressed.
    QString gzip(const QByteArray& bytes, const char* name = "cloud.pcs.gz")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeGzipFile(path, bytes));
        return path;
    }

    TempDir dir;
    DebugCapture debug;
};

// Text that deflate cannot shrink much, to keep compressed files long.
QString noise(int size)
{
    QString s;
    quint32 state = 99;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top 8 bits of the state, taken modulo 26, pick a lower-case letter.
        s.append(QChar('a' + int((state >> 24) % 26)));
    }
    return s;
}

// Gives x_step 0.1 and y_step 0.2, followed by any extra params, so placement tests can predict
// coordinates.
QByteArray stepsHeader(const QStringList& extra = {})
{
    QStringList params = { param("x_step", "float", "0.100000"), param("y_step", "float", "0.200000") };
    params.append(extra);
    return header(params);
}

} // namespace

// The scanner arguments after the points are position[0], start[0], position[1], start[1],
// position[2] and start[2], as the checks on the second profile show. read returns the number of
// records, here 2.
TEST_F(PcsRead, ScannerProfilesPlainAndCompressed)
{
    Bytes b;
    b.raw(stepsHeader());
    b.scanner({ { 1.0f, 2.0f }, { 1.5f, 2.5f } }, 5, 0, 3, 0, 0, 0);
    b.scanner({ { 0.0f, -1.0f } }, 6, 1, 0, 2, 7, 8);
    for (bool compressed : { false, true }) {
        PointCloud c;
        const QString path = compressed ? gzip(b.data) : plain(b.data);
        const auto format = compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs;
        ASSERT_EQ(c.read(path, format), 2) << compressed;
        ASSERT_EQ(c.profiles()->size(), 2);
        // Point 0 gets x = 1.0 + 3 * 0.1 = 1.3 and y = 5 * 0.2 = 1.0. Point 1 gets x = 1.5 + 0.3 =
        // 1.8. Point 2, from the second record with position[0] 6, gets y = 6 * 0.2 = 1.2.
        ASSERT_EQ(c.points()->size(), 3);
        // x gains position[1] * x_step, y is position[0] * y_step.
        EXPECT_NEAR(c.at(0)->x, 1.3f, 1e-6);
        EXPECT_NEAR(c.at(0)->y, 1.0f, 1e-6);
        EXPECT_EQ(c.at(0)->z, 2.0f);
        EXPECT_NEAR(c.at(1)->x, 1.8f, 1e-6);
        EXPECT_NEAR(c.at(2)->y, 1.2f, 1e-6);
        const Profile3D* second = c.profiles()->at(1);
        EXPECT_EQ(second->position[0], 6);
        EXPECT_EQ(second->start[0], 1);
        EXPECT_EQ(second->position[1], 0);
        EXPECT_EQ(second->start[1], 2);
        EXPECT_EQ(second->position[2], 7);
        EXPECT_EQ(second->start[2], 8);
        // Scanner records carry no level, so profiles made from them report NaN.
        EXPECT_TRUE(std::isnan(second->level));
        // The profile holds the same Vector3D object as the cloud's third point, not a copy.
        EXPECT_EQ(second->at(0), c.at(2)); // shared with the cloud's list
        EXPECT_EQ(c.limits().minZ, -1.0f);
        EXPECT_EQ(c.limits().maxZ, 2.5f);
        EXPECT_EQ(c.xmlParamCount(), 2);
        EXPECT_EQ(c.xmlParam("x_step").userType(), int(QMetaType::Double));
        // The compression flag follows the format read.
        EXPECT_EQ(c.write(dir.filePath("flag"), PointCloud::FormatUnknown), 0);
        EXPECT_EQ(c.xmlParamCount(), 2);
    }
}

// The NaN point stays in the list at index 1, but the bounds come only from (1, 2, 3) and (-1, 5,
// 0), giving minX -1 and maxY 5. A cloud record makes no profiles.
TEST_F(PcsRead, CloudRecordKeepsNaNPointsOutOfTheBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Bytes b;
    b.raw(header({ param("IType", "string", "ProfileSD") })); // IType plays no part
    b.cloud({ { 1, 2, 3 }, { nan, nan, nan }, { -1, 5, 0 } });
    for (bool compressed : { false, true }) {
        PointCloud c;
        const QString path = compressed ? gzip(b.data) : plain(b.data);
        ASSERT_EQ(c.read(path, compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs), 1);
        ASSERT_EQ(c.points()->size(), 3);
        EXPECT_TRUE(c.profiles()->isEmpty());
        EXPECT_TRUE(std::isnan(c.at(1)->x));
        EXPECT_EQ(c.limits().minX, -1.0f);
        EXPECT_EQ(c.limits().maxY, 5.0f);
    }
}

// A file with only a cloud record is too short for detection, so an unnamed read returns 0 and
// keeps the "old" param. A named read replaces the params with the file's, which are none.
TEST_F(PcsRead, FilesWithoutHeaderAreReadWhenTheirFormatIsNamed)
{
    const QString p = plain(Bytes().cloud({ { 1, 2, 3 } }).data);
    const QString g = gzip(Bytes().cloud({ { 1, 2, 3 } }).data);
    PointCloud c;
    c.insertXmlParam("old", 1);
    EXPECT_EQ(c.read(p), 0); // too short to be recognised
    EXPECT_EQ(c.xmlParamCount(), 1);
    EXPECT_EQ(c.read(p, PointCloud::FormatPcs), 1);
    EXPECT_EQ(c.points()->size(), 1);
    EXPECT_EQ(c.xmlParamCount(), 0); // the file's (none)
    EXPECT_EQ(c.read(g, PointCloud::FormatPcsCompressed), 1);
    EXPECT_EQ(c.at(0)->z, 3.0f);
    // Plain data named as compressed pass through gzip reading unchanged.
    EXPECT_EQ(c.read(p, PointCloud::FormatPcsCompressed), 1);
    EXPECT_EQ(c.points()->size(), 1);
}

// The big file's 400-character noise note makes it long enough for detection in both plain and
// gzip form. The small one stays under 256 bytes and is read only when its format is named.
TEST_F(PcsRead, DetectionDecidesUnnamedFormats)
{
    Bytes big;
    big.raw(header({ param("note", "string", noise(400)) })).cloud({ { 1, 1, 1 } });
    Bytes small;
    small.raw(header()).cloud({ { 1, 1, 1 } });
    ASSERT_LT(small.data.size(), 256);
    PointCloud c;
    EXPECT_EQ(c.read(plain(big.data, "big.pcs")), 1);
    EXPECT_EQ(c.read(gzip(big.data, "big.gz")), 1);
    EXPECT_EQ(c.read(plain(small.data, "small.pcs")), 0);
    EXPECT_EQ(c.read(plain(small.data, "small.pcs"), PointCloud::FormatPcs), 1);
    // A compressed empty cloud is short: it is read only when its format is named.
    EXPECT_EQ(c.read(gzip(small.data, "small.gz")), 0);
    EXPECT_EQ(c.read(gzip(small.data, "small.gz"), PointCloud::FormatPcsCompressed), 1);
    // A missing file with no format named gives 0, the same as an unrecognised file, while a named
    // format gives -1.
    EXPECT_EQ(c.read(dir.filePath("missing")), 0);
}

// Text padded past 300 bytes is long enough for detection, yet the reader returns -1. The reader
// also returns -1 when the file is named as any non-PCS format.
TEST_F(PcsRead, OtherFormatsAreNotRead)
{
    PointCloud c;
    QByteArray text(300, ' ');
    text.prepend("1 2 3\n");
    const QString path = plain(text, "points.txt");
    EXPECT_EQ(c.read(path), -1);
    for (auto f : { PointCloud::FormatText, PointCloud::FormatPcdAscii, PointCloud::FormatPcdBinary,
                    PointCloud::FormatPly })
        EXPECT_EQ(c.read(path, f), -1);
}

// Each bad header, plain or compressed, must give -1. A header with no records at all fails too.
TEST_F(PcsRead, HeaderFailuresKeepTheCloudEmptyAndItsParameters)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "header without body", header() },
        { "no end tag", QByteArray("<?xml version=\"1.0\"?><pcd><param name=\"a\" type=\"int\">1</param>") },
        { "four bytes", QByteArray("\x03\x00\x00\x00", 4) },
        { "empty", QByteArray() },
        { "only <?xml", QByteArray("<?xml") },
        { "end tag inside start", QByteArray("<?xml/pcd") },
    };
    for (const Case& k : cases) {
        for (bool compressed : { false, true }) {
            PointCloud c;
            // The point and the "kept" param are set first so the test can see that a failed read
            // empties the points but leaves the params.
            c.append(1, 2, 3);
            c.insertXmlParam("kept", 1);
            const QString path = compressed ? gzip(k.bytes) : plain(k.bytes);
            EXPECT_EQ(c.read(path, compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs), -1)
                << k.what << compressed;
            EXPECT_TRUE(c.points()->isEmpty());
            EXPECT_EQ(c.xmlParamNames(), (QList<QString> { "kept" }));
        }
    }
    PointCloud c;
    EXPECT_EQ(c.read(dir.filePath("missing"), PointCloud::FormatPcs), -1);
    EXPECT_EQ(c.read(dir.filePath("missing"), PointCloud::FormatPcsCompressed), -1);
}

// "<?xml/pcd>" is ten bytes, and the end tag "/pcd>" only needs to follow "<?xml" for the body to
// start right after it.
TEST_F(PcsRead, TheShortestHeaderEndsAtByteTen)
{
    Bytes b;
    b.raw("<?xml/pcd>").cloud({ { 4, 5, 6 } });
    PointCloud c;
    EXPECT_EQ(c.read(plain(b.data), PointCloud::FormatPcs), 1);
    EXPECT_EQ(c.at(0)->x, 4.0f);
}

TEST_F(PcsRead, HeaderScanStopsAtItsCap)
{
    QByteArray endless("<?xml version=\"1.0\"?><pcd>");
    // No end tag appears within maxHeaderSize bytes, so the header scan gives up.
    endless.append(QByteArray(PCS::detail::maxHeaderSize + 10, ' '));
    // The end tag lies past the cap, so this is refused like a header with no end tag.
    QByteArray tooLong = endless + "</pcd>" + Bytes().cloud({ { 1, 1, 1 } }).data;
    QByteArray fits("<?xml version=\"1.0\"?><pcd>");
    // The 6 bytes left over are for "</pcd>", so the header ends exactly at maxHeaderSize and must
    // still be accepted.
    fits.append(QByteArray(PCS::detail::maxHeaderSize - fits.size() - 6, ' '));
    fits.append("</pcd>");
    ASSERT_EQ(fits.size(), PCS::detail::maxHeaderSize);
    fits.append(Bytes().cloud({ { 1, 1, 1 } }).data);
    for (bool compressed : { false, true }) {
        const auto format = compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs;
        PointCloud c;
        EXPECT_EQ(c.read(compressed ? gzip(endless) : plain(endless), format), -1);
        EXPECT_EQ(c.read(compressed ? gzip(tooLong) : plain(tooLong), format), -1);
        EXPECT_EQ(c.read(compressed ? gzip(fits) : plain(fits), format), 1);
    }
}

TEST_F(PcsRead, HeaderLongerThanOneReadWithItsEndTagCutBetweenTwo)
{
    const auto withNote = [](const QString& note) {
        Bytes b;
        b.raw(stepsHeader({ param("note", "string", note) })).scanner({ { 1.0f, 2.0f } }, 5, 0, 3);
        return b.data;
    };
    // The end tag "/pcd>" begins `inFirst` bytes before the end of the reader's first read:
    // 1 to 4 cut it, 0 and 5 lie on either side.
    PointCloud shortOne;
    // The one-character note keeps the header inside a single read, and the result serves as the
    // reference for the long headers.
    ASSERT_EQ(shortOne.read(plain(withNote("n"), "short.pcs"), PointCloud::FormatPcs), 1);
    // ByteSource::capacity is taken as the size of the reader's first read.
    const int firstRead = int(PCS::detail::ByteSource::capacity);
    const int shortHeader = stepsHeader({ param("note", "string", "") }).size();
    for (int inFirst = 0; inFirst <= 5; ++inFirst) {
        // With an empty note, "/pcd>" occupies the last 5 bytes of the header, starting at
        // shortHeader - 5, and each note character moves it one byte later. Adding firstRead -
        // inFirst + 5 - shortHeader characters puts its start at firstRead - inFirst. With inFirst
        // 3, for example, "/pc" ends the first read and "d>" starts the second.
        const QString note = noise(firstRead - inFirst + 5 - shortHeader);
        const QByteArray bytes = withNote(note);
        ASSERT_EQ(bytes.indexOf("/pcd>"), firstRead - inFirst);
        for (bool compressed : { false, true }) {
            SCOPED_TRACE(testing::Message() << inFirst << " bytes of the end tag in the first read"
                                            << (compressed ? ", compressed" : ""));
            PointCloud c;
            ASSERT_EQ(c.read(compressed ? gzip(bytes) : plain(bytes),
                             compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs),
                      1);
            // Params come back in name order.
            EXPECT_EQ(c.xmlParamNames(), (QList<QString> { "note", "x_step", "y_step" }));
            EXPECT_EQ(c.xmlParam("note").toString(), note);
            // Read as a short header is.
            ASSERT_EQ(c.points()->size(), 1);
            EXPECT_TRUE(samePoint(c.at(0), shortOne.at(0)));
            EXPECT_EQ(c.xmlParam("x_step"), shortOne.xmlParam("x_step"));
            EXPECT_EQ(c.xmlParam("y_step"), shortOne.xmlParam("y_step"));
        }
    }
}

// The third read argument asks for the header only: the three params are read, the result is 0,
// and neither points nor profiles are made.
TEST_F(PcsRead, HeaderOnly)
{
    Bytes b;
    b.raw(stepsHeader({ param("x_dist", "float", "0.100000") })).scanner({ { 1, 1 } }, 0, 0, 5);
    PointCloud c;
    EXPECT_EQ(c.read(plain(b.data), PointCloud::FormatPcs, true), 0);
    EXPECT_TRUE(c.points()->isEmpty());
    EXPECT_TRUE(c.profiles()->isEmpty());
    EXPECT_EQ(c.xmlParamCount(), 3);
}

// A level record's pairs become points (x, 0, z), and its level value is stored on the profile.
// The second record has no points and still adds a profile with level -1.
TEST_F(PcsRead, LevelRecords)
{
    Bytes b;
    b.raw(stepsHeader({ param("IDevice", "string", "KV315B") }));
    b.level(2.5f, { { 1, 10 }, { 2, 20 }, { 3, 30 } });
    b.level(-1.0f, {});
    PointCloud c;
    int calls = 0;
    QList<QVariant> args { QVariant::fromValue<quintptr>(quintptr(&calls)) };
    auto count = [](Profile3D*, QList<QVariant>* a) { ++*reinterpret_cast<int*>(a->at(0).value<quintptr>()); };
    // The callback and a decimation of 1 are passed, yet the expected result is no calls and all
    // three points kept. The calls counter reaches the callback as its address packed in a
    // quintptr.
    ASSERT_EQ(c.read(plain(b.data), PointCloud::FormatPcs, false, count, &args, 1), 2);
    EXPECT_EQ(calls, 0); // neither callback, decimation nor device rules
    ASSERT_EQ(c.profiles()->size(), 2);
    const Profile3D* p = c.profiles()->at(0);
    EXPECT_EQ(p->level, 2.5f);
    ASSERT_EQ(p->size(), 3);
    EXPECT_EQ(p->at(2)->x, 3.0f);
    EXPECT_EQ(p->at(2)->y, 0.0f);
    EXPECT_EQ(p->at(2)->z, 30.0f);
    EXPECT_EQ(c.profiles()->at(1)->level, -1.0f);
    EXPECT_EQ(c.points()->size(), 3);
}

// The same scanner record, with start[1] 10, is read with no device, as KV740 and as KV315B. KV740
// places points exactly as no device does.
TEST_F(PcsRead, DeviceRules)
{
    const std::vector<std::pair<float, float>> xz = { { 7.0f, 1.0f }, { 8.0f, 2.0f } };
    auto readWith = [&](const QStringList& extra, PointCloud& c) {
        Bytes b;
        b.raw(stepsHeader(extra)).scanner(xz, 5, 0, 3, 10, 0, 0);
        return c.read(plain(b.data), PointCloud::FormatPcs);
    };
    PointCloud none, kv740, kv315b;
    ASSERT_EQ(readWith({}, none), 1);
    ASSERT_EQ(readWith({ param("IDevice", "string", "KV740") }, kv740), 1);
    // The header says IMerged false, and after the read the cloud reports it as true.
    ASSERT_EQ(readWith({ param("IDevice", "string", "KV315B"), param("IMerged", "bool", "false") }, kv315b), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(samePoint(none.at(i), kv740.at(i)));
    // Without a device the read adds no IMerged parameter.
    EXPECT_FALSE(none.isXmlParamExists("IMerged"));
    // Rule B: y is the stored x; x is (start[1] + i) * y_step.
    EXPECT_EQ(kv315b.at(0)->y, 7.0f);
    EXPECT_EQ(kv315b.at(1)->y, 8.0f);
    // Rule B: x = (start[1] + i) * y_step, so point 0 gets 10 * 0.2 and point 1 gets 11 * 0.2.
    EXPECT_EQ(kv315b.at(0)->x, 10.0f * 0.2f);
    EXPECT_EQ(kv315b.at(1)->x, 11.0f * 0.2f);
    EXPECT_EQ(kv315b.at(1)->z, 2.0f);
    EXPECT_EQ(kv315b.xmlParam("IMerged"), QVariant(true));

    // Without y_step the sensor rule gives NaN x.
    Bytes b;
    // The scanner defaults are used here, and the header has no y_step.
    b.raw(header({ param("IDevice", "string", "KV315B") })).scanner(xz);
    PointCloud noStep;
    ASSERT_EQ(noStep.read(plain(b.data), PointCloud::FormatPcs), 1);
    EXPECT_TRUE(std::isnan(noStep.at(0)->x));
    EXPECT_EQ(noStep.at(0)->y, 7.0f);
}

// Rule A gives x = stored x + position[1] * x_step and y = position[0] * y_step. A missing step
// adds nothing, as "no x_step" and "no y_step" show. Curvature moves y by a whole number of lines,
// so at 45 degrees an offset of 3 gives y = 10 + 3 = 13, or 7 at -45. A zero y_step leaves y at 0
// even with curvature. In "shift out of range" the x offset is 1000 * 1e30, and y stays 10 with no
// shift. The last case needs INT_MAX + 5 without wrapping.
TEST_F(PcsRead, RuleAPlacement)
{
    const float maxI = float(std::numeric_limits<qint32>::max());
    struct Case
    {
        const char* what;
        QStringList params;
        qint32 p0, p1;
        float x, y;
    };
    const Case cases[] = {
        { "steps", { param("x_step", "float", "0.1"), param("y_step", "float", "0.2") }, 5, 3, 1.3f, 1.0f },
        { "no steps", {}, 5, 3, 1.0f, 0.0f },
        { "no x_step", { param("y_step", "float", "0.5") }, 4, 3, 1.0f, 2.0f },
        { "no y_step", { param("x_step", "float", "1") }, 4, 3, 4.0f, 0.0f },
        { "curvature 45", { param("x_step", "float", "1"), param("y_step", "float", "1"),
                            param("ZOLM_AxisCurvature", "float", "45") }, 10, 3, 4.0f, 13.0f },
        { "curvature -45", { param("x_step", "float", "1"), param("y_step", "float", "1"),
                             param("ZOLM_AxisCurvature", "float", "-45") }, 10, 3, 4.0f, 7.0f },
        // Away from 45 degrees the shift is brought to the nearest whole line:
        // 10 * tan 10 = 1.763 gives 2 lines, 3 * tan 10 = 0.529 gives 1, and
        // 4 * tan 20 = 1.456 gives 1.
        { "curvature 10", { param("x_step", "float", "1"), param("y_step", "float", "1"),
                            param("ZOLM_AxisCurvature", "float", "10") }, 10, 10, 11.0f, 12.0f },
        { "curvature -10", { param("x_step", "float", "1"), param("y_step", "float", "1"),
                             param("ZOLM_AxisCurvature", "float", "-10") }, 10, 10, 11.0f, 8.0f },
        { "curvature 10, short offset", { param("x_step", "float", "1"), param("y_step", "float", "1"),
                                          param("ZOLM_AxisCurvature", "float", "10") }, 10, 3, 4.0f, 11.0f },
        { "curvature 20", { param("x_step", "float", "1"), param("y_step", "float", "1"),
                            param("ZOLM_AxisCurvature", "float", "20") }, 10, 4, 5.0f, 11.0f },
        { "curvature, no offset", { param("x_step", "float", "1"), param("y_step", "float", "1"),
                                    param("ZOLM_AxisCurvature", "float", "45") }, 10, 0, 1.0f, 10.0f },
        { "zero y_step", { param("x_step", "float", "1"), param("y_step", "float", "0"),
                           param("ZOLM_AxisCurvature", "float", "45") }, 10, 3, 4.0f, 0.0f },
        { "shift out of range", { param("x_step", "float", "1e30"), param("y_step", "float", "1"),
                                  param("ZOLM_AxisCurvature", "float", "45") }, 10, 1000, 1e33f, 10.0f },
        { "no 32-bit overflow", { param("x_step", "float", "1"), param("y_step", "float", "1"),
                                  param("ZOLM_AxisCurvature", "float", "45") },
          std::numeric_limits<qint32>::max(), 5, 6.0f, maxI + 5.0f },
    };
    // One single-point scanner record per case, with position[0] = p0 and position[1] = p1, stored
    // x 1 and z 2.
    for (const Case& k : cases) {
        Bytes b;
        b.raw(header(k.params)).scanner({ { 1.0f, 2.0f } }, k.p0, 0, k.p1);
        PointCloud c;
        ASSERT_EQ(c.read(plain(b.data), PointCloud::FormatPcs), 1) << k.what;
        EXPECT_FLOAT_EQ(c.at(0)->x, k.x) << k.what;
        EXPECT_FLOAT_EQ(c.at(0)->y, k.y) << k.what;
        EXPECT_EQ(c.at(0)->z, 2.0f) << k.what;
    }
}

// start[1] is INT_MAX, so the second point's index sum is INT_MAX + 1. With y_step 1 it must give
// 2147483648 and not a wrapped negative value.
TEST_F(PcsRead, SensorRuleIndexSumsDoNotOverflow)
{
    Bytes b;
    b.raw(header({ param("IDevice", "string", "KV315B"), param("y_step", "float", "1") }));
    b.scanner({ { 0, 0 }, { 0, 0 } }, 0, 0, 0, std::numeric_limits<qint32>::max());
    PointCloud c;
    ASSERT_EQ(c.read(plain(b.data), PointCloud::FormatPcs), 1);
    EXPECT_FLOAT_EQ(c.at(1)->x, 2147483648.0f);
}

// The expected lists show that decimation d keeps every (d + 1)-th point, starting with the first.
// With 32767 the step is 32768, so the 65535 points keep indices 0 and 32768. 65535 leaves only
// point 0, and 0 keeps every point.
TEST_F(PcsRead, Decimation)
{
    std::vector<std::pair<float, float>> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back({ float(i), 0.0f });
    std::vector<std::pair<float, float>> many;
    for (int i = 0; i < 65535; ++i)
        many.push_back({ float(i), 0.0f });
    // The x of every step-th point of the long profile: its records span
    // several reads of the file.
    const auto manyEvery = [](int step) {
        std::vector<float> xs;
        for (int i = 0; i < 65535; i += step)
            xs.push_back(float(i));
        return xs;
    };
    struct Case
    {
        unsigned short decimation;
        const std::vector<std::pair<float, float>>* points;
        std::vector<float> xs;
    };
    const Case cases[] = {
        { 0, &seven, { 0, 1, 2, 3, 4, 5, 6 } },
        { 1, &seven, { 0, 2, 4, 6 } },
        { 2, &seven, { 0, 3, 6 } },
        { 6, &seven, { 0 } },
        { 65535, &seven, { 0 } },
        { 65535, &many, { 0 } },
        { 32767, &many, { 0, 32768 } },
        { 0, &many, manyEvery(1) },
        { 4, &many, manyEvery(5) },
        { 2999, &many, manyEvery(3000) },
    };
    for (const Case& k : cases) {
        Bytes b;
        // Two identical records are read, and both profiles must be decimated the same way, so the
        // cloud holds twice each list.
        b.raw(header()).scanner(*k.points).scanner(*k.points);
        PointCloud c;
        ASSERT_EQ(c.read(plain(b.data), PointCloud::FormatPcs, false, nullptr, nullptr, k.decimation), 2);
        for (const Profile3D* p : *c.profiles()) {
            std::vector<float> xs;
            for (int i = 0; i < p->size(); ++i)
                xs.push_back(p->at(i)->x);
            EXPECT_EQ(xs, k.xs) << k.decimation;
        }
        EXPECT_EQ(c.points()->size(), int(2 * k.xs.size()));
    }
}

namespace {

// Gathers what logProfile sees. pointsOutsideCloud starts true and is cleared if any profile point
// is already in the cloud. cloudSizeAtCall is overwritten on each call, so it keeps the value from
// the last one.
struct CallbackLog
{
    PointCloud* cloud = nullptr;
    int calls = 0;
    bool pointsOutsideCloud = true;
    int cloudSizeAtCall = -1;
};

// args[0] holds the CallbackLog's address as a quintptr.
void logProfile(Profile3D* profile, QList<QVariant>* args)
{
    auto* log = reinterpret_cast<CallbackLog*>(args->at(0).value<quintptr>());
    ++log->calls;
    log->cloudSizeAtCall = log->cloud->points()->size();
    for (int i = 0; i < profile->size(); ++i) {
        if (log->cloud->points()->contains(profile->at(i)))
            log->pointsOutsideCloud = false;
    }
}

void emptyProfile(Profile3D* profile, QList<QVariant>*)
{
    profile->clear(true);
}

// The two end values are copied before clear(true), so the points put back do not depend on the
// profile's earlier points.
void replaceByEnds(Profile3D* profile, QList<QVariant>*)
{
    const Vector3D first(profile->at(0));
    const Vector3D last(profile->at(profile->size() - 1));
    profile->clear(true);
    profile->append(new Vector3D(first));
    profile->append(new Vector3D(last));
}

} // namespace

// The callback runs for each profile before that profile's points are added to the cloud.
TEST_F(PcsRead, CallbackSeesEachProfileBeforeItsPointsEnterTheCloud)
{
    Bytes b;
    b.raw(stepsHeader());
    b.scanner({ { 1, 1 }, { 2, 2 }, { 3, 3 } }, 0);
    b.scanner({ { 4, 4 }, { 5, 5 } }, 1);
    PointCloud c;
    CallbackLog log;
    log.cloud = &c;
    QList<QVariant> args { QVariant::fromValue<quintptr>(quintptr(&log)) };
    ASSERT_EQ(c.read(plain(b.data), PointCloud::FormatPcs, false, logProfile, &args), 2);
    EXPECT_EQ(log.calls, 2);
    EXPECT_TRUE(log.pointsOutsideCloud);
    // At the second call the first profile's 3 points are already in the cloud and the second's 2
    // are not.
    EXPECT_EQ(log.cloudSizeAtCall, 3); // the first profile's points, not the second's
    EXPECT_EQ(c.points()->size(), 5);

    // What the callback leaves is what enters.
    PointCloud replaced;
    // Each profile is cut to its two end points, 2 + 2 = 4. The first profile's second point is
    // the cloud's point 1, copied from (3, 3), so z is 3.
    ASSERT_EQ(replaced.read(plain(b.data), PointCloud::FormatPcs, false, replaceByEnds, nullptr), 2);
    EXPECT_EQ(replaced.points()->size(), 4);
    EXPECT_EQ(replaced.profiles()->at(0)->at(1), replaced.at(1));
    EXPECT_EQ(replaced.at(1)->z, 3.0f);

    PointCloud emptied;
    ASSERT_EQ(emptied.read(plain(b.data), PointCloud::FormatPcs, false, emptyProfile, nullptr), 2);
    // Profiles emptied by the callback remain in the profile list but add no points.
    EXPECT_TRUE(emptied.points()->isEmpty());
    EXPECT_EQ(emptied.profiles()->size(), 2);
}

TEST_F(PcsRead, TrimmingByXDistance)
{
    auto file = [&](const QStringList& extra) {
        Bytes b;
        b.raw(header(QStringList { param("x_dist", "float", "10"), param("x_step", "float", "1") } + extra));
        b.scanner({ { 0, 0 } }, 0, 0, 11);
        b.scanner({ { 0, 0 } }, 1, 0, 3);
        b.scanner({ { 0, 0 } }, 2, 0, 11);
        b.scanner({ { 0, 0 }, { 1, 1 } }, 3, 0, 12);
        return plain(b.data);
    };
    PointCloud c;
    ASSERT_EQ(c.read(file({}), PointCloud::FormatPcs), 4);
    ASSERT_EQ(c.profiles()->size(), 2);
    EXPECT_EQ(c.profiles()->at(0)->position[1], 11); // before one with 3: stays
    ASSERT_EQ(c.points()->size(), 5);
    // The removed profiles' three points stay in the cloud's list with every coordinate NaN.
    for (int i = 2; i < 5; ++i) {
        EXPECT_TRUE(std::isnan(c.at(i)->x));
        EXPECT_TRUE(std::isnan(c.at(i)->y));
        EXPECT_TRUE(std::isnan(c.at(i)->z));
    }
    // maxX 13 is 1 + 12, the second point of the last removed profile, which shows the bounds were
    // taken before trimming.
    EXPECT_EQ(c.limits().maxX, 13.0f); // bounds not recomputed

    PointCloud linear;
    // With y_channel in the header no profile is trimmed.
    ASSERT_EQ(linear.read(file({ param("y_channel", "int", "6") }), PointCloud::FormatPcs), 4);
    EXPECT_EQ(linear.profiles()->size(), 4);

    PointCloud header;
    // A header-only read returns 0, with no records to trim.
    ASSERT_EQ(header.read(file({}), PointCloud::FormatPcs, true), 0);
}

TEST_F(PcsRead, TrimmingKeepsTheLineAtTheXDistance)
{
    // x_dist / x_step names the last line kept; 0.3 / 0.1 is 2.9999999999999996 in doubles.
    struct Case
    {
        const char* xDist;
        const char* xStep;
        int line;
    };
    const Case cases[] = { { "10", "1", 10 }, { "0.3", "0.1", 3 } };
    for (const Case& k : cases) {
        Bytes b;
        b.raw(header({ param("x_dist", "float", k.xDist), param("x_step", "float", k.xStep) }));
        // One record each on lines k - 1, k and k + 1, so only the last lies past the x distance.
        for (int line = k.line - 1; line <= k.line + 1; ++line)
            b.scanner({ { 0, 0 } }, 0, 0, line);
        PointCloud c;
        ASSERT_EQ(c.read(plain(b.data), PointCloud::FormatPcs), 3) << k.xDist;
        ASSERT_EQ(c.profiles()->size(), 2) << k.xDist;
        EXPECT_EQ(c.profiles()->last()->position[1], k.line) << k.xDist;
        EXPECT_FALSE(std::isnan(c.at(1)->z)) << k.xDist;
        EXPECT_TRUE(std::isnan(c.at(2)->z)) << k.xDist;
    }
}

// A cloud record after a scanner record gives -1, and the profile and point already read stay. A
// record whose type byte is 4 is also refused.
TEST_F(PcsRead, ForeignTypeByteAfterTheFirstRecord)
{
    Bytes b;
    b.raw(header()).scanner({ { 1, 2 } }).cloud({ { 1, 1, 1 } });
    for (bool compressed : { false, true }) {
        PointCloud c;
        const QString path = compressed ? gzip(b.data) : plain(b.data);
        EXPECT_EQ(c.read(path, compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs), -1);
        EXPECT_EQ(c.profiles()->size(), 1);
        EXPECT_EQ(c.points()->size(), 1);
    }
    Bytes unknown;
    unknown.raw(header()).u8(4).u32(0);
    PointCloud c;
    EXPECT_EQ(c.read(plain(unknown.data), PointCloud::FormatPcs), -1);
}

TEST_F(PcsRead, BodyFailureKeepsRecordsParametersAndTrimming)
{
    Bytes b;
    b.raw(header({ param("x_dist", "float", "5"), param("x_step", "float", "1") }));
    b.scanner({ { 0, 0 } }, 0, 0, 1);
    b.scanner({ { 0, 0 } }, 0, 0, 9);
    b.scanner({ { 0, 0 }, { 1, 1 } }, 0, 0, 1);
    b.data.chop(3); // inside the last point
    PointCloud c;
    c.insertXmlParam("old", 1);
    EXPECT_EQ(c.read(plain(b.data), PointCloud::FormatPcs), -1);
    EXPECT_EQ(c.profiles()->size(), 1); // the cut one discarded, then trimmed
    EXPECT_EQ(c.points()->size(), 2);
    EXPECT_EQ(c.xmlParamNames(), (QList<QString> { "x_dist", "x_step" }));
}

// Five bytes are chopped from the end, cutting into the third point. The two whole points stay and
// set the bounds, so maxX is 2.
TEST_F(PcsRead, CloudRecordCutKeepsWholePoints)
{
    Bytes b;
    b.raw(header()).cloud({ { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 } });
    b.data.chop(5);
    for (bool compressed : { false, true }) {
        PointCloud c;
        const QString path = compressed ? gzip(b.data) : plain(b.data);
        EXPECT_EQ(c.read(path, compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs), -1);
        EXPECT_EQ(c.points()->size(), 2);
        EXPECT_EQ(c.limits().maxX, 2.0f);
    }
}

// Fifty two-point profiles compressed with gzip. Each case damages the stream and expects -1.
TEST_F(PcsRead, DamagedGzipStream)
{
    Bytes b;
    b.raw(header());
    for (int i = 0; i < 50; ++i)
        b.scanner({ { float(i), float(i) }, { float(i) + 0.5f, 1.0f } }, i);
    const QString path = gzip(b.data);
    QByteArray bytes = readFile(path);
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int profiles; // -1: at most all; zlib drops the output of a failing inflate call
    };
    QByteArray crc = bytes;
    // By the gzip format the last 8 bytes are the CRC-32 and then the uncompressed length. This
    // flips one bit of the CRC.
    crc[crc.size() - 8] = char(crc.at(crc.size() - 8) ^ 1);
    QByteArray length = bytes;
    // Flips one bit of the length field's last byte.
    length[length.size() - 1] = char(length.at(length.size() - 1) ^ 1);
    const Case cases[] = {
        { "crc", crc, -1 },
        { "length", length, -1 },
        { "trailer cut", bytes.left(bytes.size() - 4), 50 },
        { "deflate cut", bytes.left(bytes.size() / 2), -1 },
    };
    for (const Case& k : cases) {
        PointCloud c;
        const QString damaged = dir.filePath("damaged.gz");
        ASSERT_TRUE(writeFile(damaged, k.bytes));
        EXPECT_EQ(c.read(damaged, PointCloud::FormatPcsCompressed), -1) << k.what;
        if (k.profiles >= 0)
            EXPECT_EQ(c.profiles()->size(), k.profiles) << k.what;
        else
            EXPECT_LE(c.profiles()->size(), 50) << k.what;
    }
    PointCloud intact;
    EXPECT_EQ(intact.read(path, PointCloud::FormatPcsCompressed), 50);
}

// Byte 3 of a gzip header holds the flags, and 0x08 (FNAME) means a zero-terminated file name
// follows the 10 fixed bytes. The name is spliced in there. Detection does not recognise such a
// file, so only a read with the format named succeeds.
TEST_F(PcsRead, GzipWithFileNameIsReadWhenNamed)
{
    Bytes b;
    b.raw(header({ param("note", "string", noise(400)) })).cloud({ { 1, 2, 3 } });
    // A gzip member with the FNAME flag, as `gzip file` writes it.
    const QString path = gzip(b.data);
    QByteArray bytes = readFile(path);
    QByteArray named = bytes.left(10);
    named[3] = 0x08;
    named.append("cloud.pcs");
    named.append('\0');
    named.append(bytes.mid(10));
    ASSERT_TRUE(writeFile(path, named));
    PointCloud c;
    EXPECT_EQ(PointCloud::detectFileFormat(path), PointCloud::FormatUnknown);
    EXPECT_EQ(c.read(path), 0);
    EXPECT_EQ(c.read(path, PointCloud::FormatPcsCompressed), 1);
    EXPECT_EQ(c.at(0)->z, 3.0f);
}

// readPcs's last argument caps the points. The first cap of 4 is reached after two profiles, so
// the read gives -1 and keeps 2 profiles with 4 points. With a cap of 5 all 3 records fit. A
// 4-point cloud record under a cap of 3 gives -1 with at most 3 points kept.
TEST_F(PcsRead, CloudsBeyondTheListLimitEndWithFailure)
{
    Bytes profiles;
    profiles.raw(header()).scanner({ { 1, 1 }, { 2, 2 } }).scanner({ { 3, 3 }, { 4, 4 } }).scanner({ { 5, 5 } });
    Bytes points;
    points.raw(header()).cloud({ { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 }, { 4, 4, 4 } });
    for (bool compressed : { false, true }) {
        const auto format = compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs;
        PointCloud c;
        EXPECT_EQ(PCS::detail::readPcs(c, compressed ? gzip(profiles.data) : plain(profiles.data), format, false,
                                       nullptr, nullptr, 0, 4),
                  -1);
        EXPECT_EQ(c.profiles()->size(), 2);
        EXPECT_EQ(c.points()->size(), 4);
        EXPECT_EQ(PCS::detail::readPcs(c, compressed ? gzip(profiles.data) : plain(profiles.data), format, false,
                                       nullptr, nullptr, 0, 5),
                  3);
        EXPECT_EQ(PCS::detail::readPcs(c, compressed ? gzip(points.data) : plain(points.data), format, false,
                                       nullptr, nullptr, 0, 3),
                  -1);
        EXPECT_LE(c.points()->size(), 3);
    }
}

// An empty cloud record still counts as one record, read plainly or compressed, and adds no
// points.
TEST_F(PcsRead, EmptyCloudRecord)
{
    Bytes b;
    b.raw(header()).cloud({});
    PointCloud c;
    EXPECT_EQ(c.read(plain(b.data), PointCloud::FormatPcs), 1);
    EXPECT_TRUE(c.points()->isEmpty());
    EXPECT_EQ(c.read(gzip(b.data), PointCloud::FormatPcsCompressed), 1);
}
