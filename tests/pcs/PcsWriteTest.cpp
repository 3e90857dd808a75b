/*
 * Tests PointCloud::write and the streamed writer against PointCloud::read, for plain and gzip PCS
 * files. Round trips compare profiles, points and header parameters. Other tests check the exact
 * record bytes after the header, the parameter order in the header, the 65535-point limit on a
 * profile, failures on unwritable paths, and the parameters that write stamps. The streamed writer
 * is driven in the order useCompression, _open, _writeHeader, any number of _writeProfile calls,
 * then _close. Each test gets a fresh temporary folder and a capture of the debug output.
 */
#include "PcsTestSupport.h"
#include "PointCloud.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QVariantList>

#include <cmath>

using namespace pcstest;

namespace {

// Also stored as the y_step parameter, so the y of each profile point, position[0] times yStep, is
// what a read rebuilds.
constexpr float yStep = 0.25f;

class PcsWrite : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    TempDir dir;
    DebugCapture debug;
};

// Adds one parameter of each value type. The string holds characters that the XML header must
// escape and characters outside Latin-1, so the round trips check encoding too.
void addEveryParamType(PointCloud& c)
{
    c.insertXmlParam("flag", true);
    c.insertXmlParam("off", false);
    c.insertXmlParam("count", -42);
    c.insertXmlParam("y_step", double(yStep));
    c.insertXmlParam("scale", 1234.5);
    c.insertXmlParam("label", QStringLiteral("<a & b> \"q\" \u00e9\u4e2d"));
}

// A cloud of scanner profiles as a reader would rebuild it: y from position[0].
void addProfiles(PointCloud& c)
{
    for (int line = 0; line < 3; ++line) {
        Profile3D* p = new Profile3D;
        p->position[0] = line * 2;
        p->start[0] = -line;
        p->position[1] = 0;
        p->start[1] = 100 + line;
        p->position[2] = 7;
        p->start[2] = 8;
        for (int i = 0; i < 5 + line; ++i)
            p->append(new Vector3D(float(line) + 0.5f * float(i), float(line * 2) * yStep, std::sin(float(i))));
        // The cast selects the overload of append that takes a profile.
        c.append(static_cast<const Profile3D*>(p));
    }
}

// Points are compared bit for bit through samePoint, so NaN matches NaN.
void expectSameProfiles(const PointCloud& a, const PointCloud& b)
{
    ASSERT_EQ(a.profiles()->size(), b.profiles()->size());
    for (int k = 0; k < a.profiles()->size(); ++k) {
        const Profile3D* p = a.profiles()->at(k);
        const Profile3D* q = b.profiles()->at(k);
        ASSERT_EQ(p->size(), q->size()) << k;
        for (int axis = 0; axis < Profile3D::NumAxis; ++axis) {
            EXPECT_EQ(p->position[axis], q->position[axis]);
            EXPECT_EQ(p->start[axis], q->start[axis]);
        }
        for (int i = 0; i < p->size(); ++i)
            EXPECT_TRUE(samePoint(p->at(i), q->at(i))) << k << " " << i;
    }
}

QByteArray bodyOf(const QByteArray& file)
{
    // Returns the bytes after the first "/pcd>", which ends the header; a file without it comes
    // back whole.
    const int end = file.indexOf("/pcd>");
    return end < 0 ? file : file.mid(end + 5);
}

} // namespace

TEST_F(PcsWrite, ScannerProfilesRoundTripWithParameters)
{
    for (bool compressed : { false, true }) {
        PointCloud c;
        addEveryParamType(c);
        addProfiles(c);
        const QString file = path(compressed ? "p.pcs.gz" : "p.pcs");
        const auto format = compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs;
        // write returns the number of records, one per profile.
        ASSERT_EQ(c.write(file, format), 3);
        EXPECT_EQ(PointCloud::detectFileFormat(file), format);
        // write stamps these parameters into the cloud itself, so they appear among c's names
        // below.
        EXPECT_EQ(c.xmlParam("IType"), QVariant(QStringLiteral("ProfileSD")));
        EXPECT_EQ(c.xmlParam("ICompressed"), QVariant(compressed));
        EXPECT_EQ(c.xmlParam("IGenerator"), QVariant(QStringLiteral("PCS_lib")));
        EXPECT_FALSE(c.xmlParam("ITimeStamp").toString().isEmpty());

        PointCloud back;
        ASSERT_EQ(back.read(file), 3);
        expectSameProfiles(c, back);
        EXPECT_EQ(back.points()->size(), 18);
        // Maps ignore order, so only names and values must match, the stamped ones included.
        QMap<QString, QVariant> expected, got;
        for (const QString& name : c.xmlParamNames())
            expected.insert(name, c.xmlParam(name));
        for (const QString& name : back.xmlParamNames())
            got.insert(name, back.xmlParam(name));
        EXPECT_EQ(got, expected);
    }
}

TEST_F(PcsWrite, PointCloudRoundTripWithParameters)
{
    for (bool compressed : { false, true }) {
        PointCloud c;
        addEveryParamType(c);
        const float nan = std::nanf("");
        for (int i = 0; i < 40; ++i)
            c.append(float(i) * 0.1f, -float(i), float(i * i));
        // A point with NaN in x and z checks that NaN survives the round trip.
        c.append(nan, 1.0f, nan);
        const QString file = path(compressed ? "c.pcs.gz" : "c.pcs");
        const auto format = compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs;
        // A cloud without profiles is written as a single record.
        ASSERT_EQ(c.write(file, format), 1);
        EXPECT_EQ(c.xmlParam("IType"), QVariant(QStringLiteral("PointCloud")));
        EXPECT_EQ(PointCloud::detectFileFormat(file), format);

        PointCloud back;
        ASSERT_EQ(back.read(file), 1);
        ASSERT_EQ(back.points()->size(), c.points()->size());
        for (int i = 0; i < c.points()->size(); ++i)
            EXPECT_TRUE(samePoint(c.at(i), back.at(i))) << i;
        EXPECT_EQ(back.xmlParamCount(), c.xmlParamCount());
        for (const QString& name : c.xmlParamNames())
            EXPECT_EQ(back.xmlParam(name), c.xmlParam(name)) << name.toStdString();
    }
}

TEST_F(PcsWrite, EmptyCloud)
{
    PointCloud c;
    const QString file = path("empty.pcs");
    ASSERT_EQ(c.write(file, PointCloud::FormatPcs), 1);
    // A type-3 record with a 32-bit little-endian count of zero and no coordinates.
    EXPECT_EQ(bodyOf(readFile(file)), QByteArray("\x03\x00\x00\x00\x00", 5));
    PointCloud back;
    EXPECT_EQ(back.read(file, PointCloud::FormatPcs), 1);
    EXPECT_TRUE(back.points()->isEmpty());

    // The compressed form is shorter than 256 bytes: only read when named.
    const QString gz = path("empty.pcs.gz");
    ASSERT_EQ(c.write(gz, PointCloud::FormatPcsCompressed), 1);
    // The gzip magic, the deflate method and a zero flag byte.
    EXPECT_TRUE(readFile(gz).startsWith(QByteArray("\x1f\x8b\x08\x00", 4)));
    ASSERT_LT(readFile(gz).size(), 256);
    EXPECT_EQ(PointCloud::detectFileFormat(gz), PointCloud::FormatUnknown);
    // When the format is not detected, the default read returns 0 rather than -1.
    EXPECT_EQ(back.read(gz), 0);
    EXPECT_EQ(back.read(gz, PointCloud::FormatPcsCompressed), 1);
}

TEST_F(PcsWrite, ProfileRecordsCarryNoY)
{
    PointCloud c;
    // An empty point list still becomes a profile, written as a record with no points and all
    // counters zero.
    c.append(QList<const Vector3D*>());
    Profile3D* p = new Profile3D;
    p->position[0] = 1;
    p->start[0] = 2;
    p->position[1] = 3;
    p->start[1] = 4;
    p->position[2] = 5;
    p->start[2] = 6;
    p->append(new Vector3D(1.5f, 99.0f, -2.0f));
    c.append(static_cast<const Profile3D*>(p));
    c.append(7.0f, 7.0f, 7.0f); // in no profile: not written
    const QString file = path("two.pcs");
    ASSERT_EQ(c.write(file, PointCloud::FormatPcs), 2);
    // Each record holds type 133, the point count, the six counters and x,z pairs only, so the y
    // of 99 is not stored.
    const QByteArray expected = Bytes().scanner({}).scanner({ { 1.5f, -2.0f } }, 1, 2, 3, 4, 5, 6).data;
    EXPECT_EQ(bodyOf(readFile(file)), expected);
}

TEST_F(PcsWrite, ProfilesFromPointListsReadBackWithYZero)
{
    PointCloud c;
    const Vector3D a(1, 5, 2), b(2, 6, 3);
    // Profiles built from point lists carry zero counters. The read therefore rebuilds y as
    // position[0] 0 times y_step 1.0, not the 5 and 6 given, and x gains no offset.
    c.append(QList<const Vector3D*> { &a, &b });
    c.insertXmlParam("y_step", 1.0);
    const QString file = path("y.pcs");
    ASSERT_EQ(c.write(file, PointCloud::FormatPcs), 1);
    PointCloud back;
    ASSERT_EQ(back.read(file, PointCloud::FormatPcs), 1);
    EXPECT_EQ(back.at(0)->y, 0.0f);
    EXPECT_EQ(back.at(1)->y, 0.0f);
    EXPECT_EQ(back.at(1)->x, 2.0f);
}

TEST_F(PcsWrite, HeaderListsParametersInNameOrder)
{
    PointCloud c;
    c.insertXmlParam("x_step", 0.1);
    ASSERT_EQ(c.write(path("h.pcs"), PointCloud::FormatPcs), 1);
    const QByteArray file = readFile(path("h.pcs"));
    int at = 0;
    // Each name must appear after the one before, so the stamped parameters and x_step come out
    // sorted by name.
    for (const char* name : { "ICompressed", "IGenerator", "ITimeStamp", "IType", "x_step" }) {
        const int found = file.indexOf(QByteArray("name=\"") + name + "\"");
        ASSERT_GT(found, at) << name;
        at = found;
    }
    // A double is written with type float and six decimals.
    EXPECT_TRUE(file.contains("<param name=\"x_step\" type=\"float\">0.100000</param>"));
    EXPECT_TRUE(file.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><pcd><param"));
}

TEST_F(PcsWrite, ReadWriteReadShiftsXByTheLineOffset)
{
    // Reading places x by position[1] * x_step and writing stores the placed
    // x, so every read of a rewritten file adds the offset once more.
    Bytes b;
    b.raw(header({ param("x_step", "float", "0.5") })).scanner({ { 1.0f, 2.0f } }, 0, 0, 4);
    ASSERT_TRUE(writeFile(path("orig.pcs"), b.data));
    PointCloud first;
    ASSERT_EQ(first.read(path("orig.pcs"), PointCloud::FormatPcs), 1);
    // x = 1 + position[1] 4 · x_step 0.5 = 3.
    EXPECT_EQ(first.at(0)->x, 3.0f);
    ASSERT_EQ(first.write(path("again.pcs"), PointCloud::FormatPcs), 1);
    PointCloud second;
    ASSERT_EQ(second.read(path("again.pcs"), PointCloud::FormatPcs), 1);
    // The rewritten record still has position[1] 4, so 3 + 2 = 5.
    EXPECT_EQ(second.at(0)->x, 5.0f);
}

TEST_F(PcsWrite, OversizedProfileIsRefusedBeforeTheFileIsTouched)
{
    PointCloud c;
    Profile3D* big = new Profile3D;
    // 65536 points do not fit the record's 16-bit count.
    for (int i = 0; i < 65536; ++i)
        big->append(new Vector3D(float(i), 0, 0));
    c.append(static_cast<const Profile3D*>(big));
    const QString file = path("kept.pcs");
    ASSERT_TRUE(writeFile(file, "precious"));
    EXPECT_EQ(c.write(file, PointCloud::FormatPcs), -1);
    EXPECT_EQ(c.write(file, PointCloud::FormatPcsCompressed), -1);
    EXPECT_EQ(readFile(file), QByteArray("precious"));
    // The size check comes before stamping, so no parameter was added, unlike the open failures in
    // FailuresAreReported.
    EXPECT_EQ(c.xmlParamCount(), 0);
    EXPECT_FALSE(QFile::exists(path("new.pcs")));
    EXPECT_EQ(c.write(path("new.pcs"), PointCloud::FormatPcs), -1);
    EXPECT_FALSE(QFile::exists(path("new.pcs")));

    for (bool compressed : { false, true }) {
        PointCloud s;
        s.useCompression(compressed);
        const QString streamed = path(compressed ? "s.gz" : "s.pcs");
        ASSERT_TRUE(s._open(streamed));
        ASSERT_TRUE(s._writeHeader());
        // The streamed writer refuses the profile too, and _close still succeeds.
        EXPECT_FALSE(s._writeProfile(big));
        EXPECT_TRUE(s._close());
        // The gzip file is unpacked before checking that only the header was written.
        const QByteArray bytes = compressed ? gunzipFile(streamed) : readFile(streamed);
        EXPECT_TRUE(bytes.endsWith("</pcd>")); // nothing after the header
    }

    // 65535 points still fit.
    PointCloud fits;
    Profile3D* max = new Profile3D;
    // 65535 is the largest count the 16-bit field holds.
    for (int i = 0; i < 65535; ++i)
        max->append(new Vector3D(float(i), 0, 0));
    fits.append(static_cast<const Profile3D*>(max));
    ASSERT_EQ(fits.write(path("max.pcs"), PointCloud::FormatPcs), 1);
    PointCloud back;
    ASSERT_EQ(back.read(path("max.pcs")), 1);
    EXPECT_EQ(back.profiles()->at(0)->size(), 65535);

    for (bool compressed : { false, true }) {
        PointCloud s;
        s.useCompression(compressed);
        const QString streamed = path(compressed ? "max-s.gz" : "max-s.pcs");
        ASSERT_TRUE(s._open(streamed));
        ASSERT_TRUE(s._writeHeader());
        EXPECT_TRUE(s._writeProfile(max)) << compressed;
        ASSERT_TRUE(s._close());
        PointCloud whole;
        ASSERT_EQ(whole.read(streamed), 1) << compressed;
        ASSERT_EQ(whole.profiles()->size(), 1) << compressed;
        EXPECT_EQ(whole.profiles()->at(0)->size(), 65535) << compressed;
        EXPECT_EQ(whole.points()->size(), 65535) << compressed;
        // The last point keeps its x, since the zero position[1] adds no offset.
        EXPECT_EQ(whole.profiles()->at(0)->at(65534)->x, 65534.0f) << compressed;
    }
}

TEST_F(PcsWrite, FailuresAreReported)
{
    PointCloud c;
    addProfiles(c);
    // A missing folder makes both formats fail with -1.
    EXPECT_EQ(c.write(path("missing/dir/x.pcs"), PointCloud::FormatPcs), -1);
    EXPECT_EQ(c.write(path("missing/dir/x.pcs"), PointCloud::FormatPcsCompressed), -1);
    EXPECT_TRUE(c.isXmlParamExists("ITimeStamp")); // stamped before opening

    // /dev/full accepts the open but fails writes for lack of space; the test is skipped where it
    // does not exist.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(c.write(QStringLiteral("/dev/full"), PointCloud::FormatPcs), -1);
    EXPECT_EQ(c.write(QStringLiteral("/dev/full"), PointCloud::FormatPcsCompressed), -1);

    for (bool compressed : { false, true }) {
        PointCloud s;
        s.useCompression(compressed);
        ASSERT_TRUE(s._open(QStringLiteral("/dev/full")));
        bool allWritten = s._writeHeader();
        for (const Profile3D* p : *c.profiles())
            allWritten = s._writeProfile(p) && allWritten;
        const bool closed = s._close();
        // Plain writes fail at once; compressed bytes wait in zlib until the close.
        if (compressed)
            EXPECT_FALSE(closed);
        else
            EXPECT_FALSE(allWritten);
    }
}

TEST_F(PcsWrite, UnknownFormatsWriteNothing)
{
    PointCloud c;
    c.append(1, 2, 3);
    // 7 lies outside the named formats. Both calls return 0, create no file and stamp nothing.
    for (auto f : { PointCloud::FormatUnknown, PointCloud::FileFormat(7) }) {
        EXPECT_EQ(c.write(path("x.out"), f), 0) << f;
        EXPECT_FALSE(QFile::exists(path("x.out")));
    }
    EXPECT_EQ(c.xmlParamCount(), 0);
}

TEST_F(PcsWrite, StreamedWriterGivesAFileThatReadTakesWhole)
{
    PointCloud source;
    source.insertXmlParam("y_step", double(yStep));
    addProfiles(source);
    for (bool compressed : { false, true }) {
        PointCloud s;
        s.insertXmlParam("y_step", double(yStep));
        s.useCompression(compressed);
        const QString file = path(compressed ? "stream.pcs.gz" : "stream.pcs");
        ASSERT_TRUE(s._open(file));
        ASSERT_TRUE(s._writeHeader());
        for (const Profile3D* p : *source.profiles())
            ASSERT_TRUE(s._writeProfile(p));
        ASSERT_TRUE(s._close());
        // A second _close has no output left to close.
        EXPECT_FALSE(s._close());
        EXPECT_EQ(s.xmlParam("ICompressed"), QVariant(compressed));
        EXPECT_EQ(s.xmlParam("IType"), QVariant(QStringLiteral("ProfileSD")));
        // Unlike write, the streamed writer sets only ICompressed and IType.
        EXPECT_FALSE(s.isXmlParamExists("ITimeStamp"));
        EXPECT_FALSE(s.isXmlParamExists("IGenerator"));

        PointCloud back;
        const auto format = compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs;
        ASSERT_EQ(back.read(file, format), 3);
        // y_step was set on both the writer and the source, so the rebuilt y matches.
        expectSameProfiles(source, back);
        EXPECT_EQ(back.xmlParam("ICompressed"), QVariant(compressed));
    }
}

TEST_F(PcsWrite, StreamedWriterWithoutOutput)
{
    PointCloud s;
    Profile3D p;
    // Before _open, every step fails and no parameter is stamped.
    EXPECT_FALSE(s._writeHeader());
    EXPECT_FALSE(s._writeProfile(&p));
    EXPECT_FALSE(s._close());
    EXPECT_EQ(s.xmlParamCount(), 0);

    ASSERT_TRUE(s._open(path("n.pcs")));
    // A null profile fails but leaves the output open for _close.
    EXPECT_FALSE(s._writeProfile(nullptr));
    EXPECT_TRUE(s._close());

    // A failed open leaves nothing to close.
    EXPECT_FALSE(s._open(path("missing/n.pcs")));
    EXPECT_FALSE(s._close());
    s.useCompression(true);
    EXPECT_FALSE(s._open(path("missing/n.pcs.gz")));
    // The failed compressed open logs a message, which the fixture's capture records.
    EXPECT_TRUE(debug.contains(QStringLiteral("here is bred")));
    EXPECT_FALSE(s._writeHeader());
    EXPECT_FALSE(s._close());
}

TEST_F(PcsWrite, HeaderOnlyStreamReadsAsFailure)
{
    PointCloud s;
    ASSERT_TRUE(s._open(path("h.pcs")));
    ASSERT_TRUE(s._writeHeader());
    ASSERT_TRUE(s._close());
    EXPECT_TRUE(readFile(path("h.pcs")).endsWith("</pcd>"));
    PointCloud back;
    // A file with only a header holds no record, which read reports as -1.
    EXPECT_EQ(back.read(path("h.pcs"), PointCloud::FormatPcs), -1);
}

TEST_F(PcsWrite, StreamedOutputIsClosedByReopenAndByDestruction)
{
    PointCloud source;
    addProfiles(source);
    for (bool compressed : { false, true }) {
        const auto format = compressed ? PointCloud::FormatPcsCompressed : PointCloud::FormatPcs;
        const QString first = path(compressed ? "first.gz" : "first.pcs");
        const QString second = path(compressed ? "second.gz" : "second.pcs");
        {
            PointCloud s;
            s.useCompression(compressed);
            ASSERT_TRUE(s._open(first));
            ASSERT_TRUE(s._writeHeader());
            ASSERT_TRUE(s._writeProfile(source.profiles()->at(0)));
            // Reopening closes (and flushes) the first output.
            ASSERT_TRUE(s._open(second));
            ASSERT_TRUE(s._writeHeader());
            ASSERT_TRUE(s._writeProfile(source.profiles()->at(1)));
            ASSERT_TRUE(s._writeProfile(source.profiles()->at(2)));
            // The output opened stays in use whatever the flag says now.
            s.useCompression(!compressed);
            // Goes to the second output in the format it was opened with.
            ASSERT_TRUE(s._writeProfile(source.profiles()->at(0)));
            // Destroyed while open: the output is closed and flushed.
        }
        PointCloud a, b;
        // first holds the one profile written before the reopen; second holds the three written
        // after it.
        EXPECT_EQ(a.read(first, format), 1) << compressed;
        EXPECT_EQ(b.read(second, format), 3) << compressed;
    }
}

TEST_F(PcsWrite, PathsOutsideLatin1NameTheRightFile)
{
    PointCloud c;
    addProfiles(c);
    c.insertXmlParam("note", QStringLiteral("x").repeated(300));
    // Names with characters outside Latin-1, one for each kind of output.
    const QString plainName = dir.filePath(QStringLiteral("\u00fc\u65e5\u672c.pcs"));
    const QString gzName = dir.filePath(QStringLiteral("\u00fc\u65e5\u672c.pcs.gz"));
    const QString streamName = dir.filePath(QStringLiteral("\u0436\u20ac.gz"));
    ASSERT_EQ(c.write(plainName, PointCloud::FormatPcs), 3);
    ASSERT_EQ(c.write(gzName, PointCloud::FormatPcsCompressed), 3);
    PointCloud s;
    s.useCompression(true);
    ASSERT_TRUE(s._open(streamName));
    ASSERT_TRUE(s._writeHeader());
    ASSERT_TRUE(s._writeProfile(c.profiles()->at(0)));
    ASSERT_TRUE(s._close());

    QStringList names = QDir(dir.path()).entryList(QDir::Files);
    names.sort();
    QStringList expected = { QFileInfo(plainName).fileName(), QFileInfo(gzName).fileName(),
                             QFileInfo(streamName).fileName() };
    expected.sort();
    // Only these three files exist, under exactly these names, so each write used the name it was
    // given.
    EXPECT_EQ(names, expected);

    PointCloud back;
    EXPECT_EQ(back.read(plainName), 3);
    EXPECT_EQ(back.read(gzName, PointCloud::FormatPcsCompressed), 3);
    // The streamed file holds one profile.
    EXPECT_EQ(back.read(streamName, PointCloud::FormatPcsCompressed), 1);
}
