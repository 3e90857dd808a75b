/*
 * Tests the split of a recording of sensor profiles into per-wheel files and the helpers around
 * it. The helpers cover recording and per-wheel file names, sensor-group lookup, saturating
 * float-to-int conversion, the tests deciding whether a profile shows a wheel, and in-place point
 * selections. writeRecording turns a pattern string into a recording with one record per
 * character, so each test states exactly which profiles hold a wheel. The scratch-folder fixture
 * provides the settings and a working folder. Checks cover wheel counts, the files made and kept
 * in the output folder, the starts logged by the test variant, and that bad settings, blocked
 * output or damaged recordings end with a result.
 */
#include "wheelset/KVWheelDetection.h"
#include "wheelset/KVWheelFiles.h"

#include "core/KVVersion.h"

#include "TrainRecording.h"
#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>

using namespace KVMath;

namespace {

// Builds n points at x = 0 … n−1, all at height y. writeRecording uses height 50 for wheel
// profiles and 300 for the rest.
KVProfile flatProfile(float y, int n = 12)
{
    KVProfile p;
    for (int i = 0; i < n; ++i)
        p.points.append(KVPointXY(float(i), y));
    return p;
}

// 'W' a wheel profile, '.' a profile without a wheel, 'e' an empty one; as profiles
// with z: 'Z' a wheel profile, ':' one without a wheel, 'E' an empty one.
void writeRecording(const QString& path, const char* pattern)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const char* c = pattern; *c; ++c) {
        // 'W' and 'Z' mark wheels and 'e' and 'E' empty profiles; any other character writes a
        // profile without a wheel.
        const bool wheel = *c == 'W' || *c == 'Z';
        const bool empty = *c == 'e' || *c == 'E';
        const KVProfile p = wheel ? flatProfile(50.0f) : empty ? KVProfile() : flatProfile(300.0f);
        if (*c == 'Z' || *c == ':' || *c == 'E') {
            KVProfileZ z;
            z = p;
            // A record with z takes its character's index in the pattern as z.
            z.z = float(c - pattern);
            ASSERT_TRUE(z.writeToFile(f));
        } else {
            ASSERT_TRUE(p.writeToFile(f));
        }
    }
}

// Builds a QStringList so expectations compare directly with filesIn.
QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* n : list)
        out << QString::fromLatin1(n);
    return out;
}

} // namespace

TEST(WheelFileNames, RecordingNames)
{
    struct Case
    {
        const char* name;
        const char* stem;
        int serial;
    };
    // Every ".bin" is removed from the stem, even mid-name as in "a.bin_7.bin" → "a_7", but
    // upper-case ".BIN" stays. Format-like text such as "%s%n" is kept verbatim. The folder is
    // always "./" plus the stem.
    const Case cases[] = {
        {"rec_12.bin", "rec_12", 12},  {"rec_a.bin", "rec_a", 0},       {"a.bin_7.bin", "a_7", 7},
        {"42", "42", 42},              {"rec_1_2", "rec_1_2", 0},        {"x.BIN", "x.BIN", 0},
        {"../up_5.bin", "../up_5", 5}, {"%s%n_9.bin", "%s%n_9", 9},     {"", "", 0},
    };
    for (const Case& c : cases) {
        const RecordingName r = parseRecordingName(QString::fromUtf8(c.name));
        EXPECT_EQ(r.stem, QString::fromUtf8(c.stem)) << c.name;
        EXPECT_EQ(r.serial, c.serial) << c.name;
        EXPECT_EQ(r.folder, "./" + QString::fromUtf8(c.stem)) << c.name;
    }
    // Wheel and profile numbers are padded to two digits, and 100 keeps all three. The folder
    // text, "%" signs included, is used as given.
    EXPECT_EQ(perWheelFileName("./a%1%s", 3, 7), "./a%1%s/03_07.bin");
    EXPECT_EQ(perWheelFileName("./r", 100, 12), "./r/100_12.bin");
    int w = 0, p = 0;
    EXPECT_TRUE(parsePerWheelFileName("03_07.bin", w, p));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(p, 7);
    EXPECT_TRUE(parsePerWheelFileName("100_12.bin", w, p));
    EXPECT_EQ(w, 100);
    // Rejected here: one- or three-digit wheel numbers, a zero wheel, signs, a wrong or extra
    // extension, a missing underscore and extra parts.
    for (const char* other : {"3_07.bin", "003_07.bin", "00_01.bin", "01_01.bi", "01_01.bin.bak", "0101.bin",
                              "+1_01.bin", "01_-1.bin", "ab_01.bin", "01_01_01.bin"})
        EXPECT_FALSE(parsePerWheelFileName(other, w, p)) << other;
    // Values are clamped to the int range, NaN gives 0, and the fractional part is cut toward zero
    // (−2.9 → −2).
    EXPECT_EQ(saturatedInt(1e30f), INT_MAX);
    EXPECT_EQ(saturatedInt(-1e30f), INT_MIN);
    EXPECT_EQ(saturatedInt(std::nanf("")), 0);
    EXPECT_EQ(saturatedInt(-2.9f), -2);
}

TEST_F(InScratchFolder, SensorGroups)
{
    // With no SENSORn keys at all, serial 0 finds no group.
    EXPECT_EQ(findSensorGroup(*settings, 0), 0);
    settings->setValue("SENSOR1/SN", 11);
    settings->setValue("SENSOR2/SN", 22);
    settings->setValue("SENSOR4/SN", 44);
    EXPECT_EQ(findSensorGroup(*settings, 22), 2);
    // The scan runs from group 1 upward and stops at the first group without an SN key. Group 3 is
    // missing, so 44 in group 4 is never reached.
    EXPECT_EQ(findSensorGroup(*settings, 44), 0); // group 3 stops the search
    EXPECT_EQ(findSensorGroup(*settings, 0), 0);
    for (int i = 1; i <= 49; ++i)
        settings->setValue(QString("SENSOR%1/SN").arg(i), 100 + i);
    // With groups 1–49 filled, the last one is still found. Serial 150 is absent, and a serial set
    // only in group 50 is not found.
    EXPECT_EQ(findSensorGroup(*settings, 149), 49);
    EXPECT_EQ(findSensorGroup(*settings, 150), 0);
    settings->setValue("SENSOR50/SN", 7);
    EXPECT_EQ(findSensorGroup(*settings, 7), 0);
}

TEST_F(InScratchFolder, WithoutGroupNothingHappens)
{
    train::configure(*settings, 5);
    writeRecording("rec_a.bin", "WWWWW");
    writeRecording("rec_6.bin", "WWWWW");
    int count = -7;
    // rec_a has no number, and 6 matches no configured group, so neither call makes a folder or
    // touches count. A null settings pointer also gives false.
    EXPECT_FALSE(KESTA_detectWheels("rec_a.bin", settings.get(), 0, &count));
    EXPECT_FALSE(KESTA_detectWheels("rec_6.bin", settings.get(), 0, &count));
    EXPECT_FALSE(KESTA_detectWheels("rec_5.bin", nullptr, 0, &count));
    EXPECT_EQ(count, -7);
    EXPECT_FALSE(QFileInfo::exists("rec_a"));
    EXPECT_FALSE(QFileInfo::exists("rec_6"));
    // A missing recording: false, after the folder was made.
    EXPECT_FALSE(KESTA_detectWheels("rec_5.bin", settings.get(), 0, &count));
    EXPECT_EQ(count, -7);
    EXPECT_TRUE(QFileInfo("rec_5").isDir());
}

TEST_F(InScratchFolder, SplitEdgeCases)
{
    train::configure(*settings, 5);
    struct Case
    {
        const char* pattern;
        int wheels;
        QStringList files;
        int minPointsIn = 2;
        int mode = 0;
    };
    const QStringList fiveFiles = names({"01_01.bin", "01_02.bin", "01_03.bin", "01_04.bin", "01_05.bin"});
    const Case cases[] = {
        {"", 0, {}},
        {"..WWW.WWWWW.", 1, names({"01_01.bin", "01_02.bin", "01_03.bin", "01_04.bin", "01_05.bin"})},
        {"WWWWW.", 1, names({"01_01.bin", "01_02.bin", "01_03.bin", "01_04.bin", "01_05.bin"})},
        {"WWWWWe..WW", 2, names({"01_01.bin", "01_02.bin", "01_03.bin", "01_04.bin", "01_05.bin", "02_01.bin",
                                 "02_02.bin"})},
        // A wheel profile keeps 9 points below the level: a wheel only above the least count,
        // by either line test.
        {"WWWWW.", 1, fiveFiles, 8, 0},
        {"WWWWW.", 0, {}, 9, 0},
        {"WWWWW.", 1, fiveFiles, 8, 3},
        {"WWWWW.", 0, {}, 9, 3},
        {"WeW", 1, names({"01_01.bin"})}, // an empty profile closes (and prunes) a wheel
    };
    for (const Case& c : cases) {
        // Clearing the folder keeps files from one case out of the next case's file list.
        QDir("rec_5").removeRecursively();
        writeRecording("rec_5.bin", c.pattern);
        // A wheel profile has 9 points below the level, and the count must exceed minPointsIn: 8
        // passes and 9 fails, in mode 0 and in mode 3.
        settings->setValue("SENSOR1/minPointsIn", c.minPointsIn);
        int count = -1;
        ASSERT_TRUE(KESTA_detectWheels("rec_5.bin", settings.get(), c.mode, &count)) << c.pattern;
        EXPECT_EQ(count, c.wheels) << c.pattern << " " << c.minPointsIn << " " << c.mode;
        EXPECT_TRUE(QFileInfo("rec_5").isDir()) << c.pattern;
        EXPECT_EQ(filesIn("rec_5"), c.files) << c.pattern << " " << c.minPointsIn << " " << c.mode;
    }
    // A per-wheel file holds the filtered profile: 9 of 12 points pass the noise windows.
    KVProfile first;
    EXPECT_EQ(first.readFromFile(QString("rec_5/01_01.bin")), 9);
}

TEST_F(InScratchFolder, RecordsWithAndWithoutZMix)
{
    train::configure(*settings, 5, 2);
    writeRecording("rec_5.bin", ".:ZWZ.E..WW:WZW:eZZE");
    int count = -1;
    QSettings starts(scratch.filePath("starts.ini"), QSettings::IniFormat);
    ASSERT_TRUE(KESTA_detectWheels_Test("rec_5.bin", settings.get(), 0, &count, &starts));
    EXPECT_EQ(count, 4);
    // Starts are 1-based record indices: the first wheel's "ZWZ" begins at pattern index 2, giving
    // 3.
    EXPECT_EQ(starts.value("Wheel_1/firstProfInWheel").toInt(), 3);
    EXPECT_EQ(starts.value("Wheel_2/firstProfInWheel").toInt(), 10);
    EXPECT_EQ(starts.value("Wheel_3/firstProfInWheel").toInt(), 13);
    EXPECT_EQ(starts.value("Wheel_4/firstProfInWheel").toInt(), 18);
    EXPECT_EQ(filesIn("rec_5"), names({"01_01.bin", "01_02.bin", "01_03.bin", "02_01.bin", "02_02.bin", "03_01.bin",
                                       "03_02.bin", "03_03.bin", "04_01.bin", "04_02.bin"}));
    // A wheel profile read from a record with z is written as a plain 2-D record.
    KVProfile p;
    EXPECT_EQ(p.readFromFile(QString("rec_5/01_01.bin")), 9);
    // A record with z cut short ends the recording.
    QFile f("rec_5.bin");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cutting 30 bytes off the tail ends reading early: the wheel count is unchanged, but one
    // per-wheel file fewer is written.
    ASSERT_TRUE(f.resize(f.size() - 30));
    f.close();
    ASSERT_TRUE(KESTA_detectWheels("rec_5.bin", settings.get(), 0, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(filesIn("rec_5").size(), 9);
}

TEST_F(InScratchFolder, ShorterRerunLeavesNothingOfTheLongerOne)
{
    train::configure(*settings, 5, 2);
    writeRecording("rec_5.bin", "WWW.WWWW.WW.WWW");
    int count = 0;
    ASSERT_TRUE(KESTA_detectWheels("rec_5.bin", settings.get(), 0, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(filesIn("rec_5").size(), 12);
    // Files that are not per-wheel names stay.
    for (const char* other : {"rec_5/notes.txt", "rec_5/1_1.bin", "rec_5/001_01.bin"})
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The shorter rerun removes every per-wheel file of the earlier run. "1_1.bin" and
    // "001_01.bin" fail the name parse and stay, as does notes.txt.
    writeRecording("rec_5.bin", "..WWW");
    ASSERT_TRUE(KESTA_detectWheels("rec_5.bin", settings.get(), 0, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(filesIn("rec_5"), names({"001_01.bin", "01_01.bin", "01_02.bin", "01_03.bin", "1_1.bin", "notes.txt"}));
}

TEST_F(InScratchFolder, BlockedOutputGivesFalse)
{
    train::configure(*settings, 5);
    writeRecording("rec_5.bin", "WWWWW.");
    // A file where the folder should be.
    {
        QFile f("rec_5");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    int count = -7;
    // A plain file where the folder belongs makes the call fail before count is written.
    EXPECT_FALSE(KESTA_detectWheels("rec_5.bin", settings.get(), 0, &count));
    EXPECT_EQ(count, -7);
    QFile::remove("rec_5");
    // A folder where a per-wheel file should be.
    ASSERT_TRUE(QDir().mkpath("rec_5/01_03.bin"));
    EXPECT_FALSE(KESTA_detectWheels("rec_5.bin", settings.get(), 0, &count));
    EXPECT_EQ(count, -7);
    // A stem with folders that do not exist: only the last level would be made.
    writeRecording("rec_5.bin", "WWWWW.");
    // Only the last folder level is made, so the missing parent leads to failure and "missing" is
    // not created.
    EXPECT_FALSE(KESTA_detectWheels("missing/rec_5.bin", settings.get(), 0, &count));
    EXPECT_FALSE(QFileInfo::exists("missing"));
    // ".." in the name is the caller's: the folder is made beside the working folder's child.
    ASSERT_TRUE(QDir().mkdir("sub"));
    writeRecording("sub/rec_5.bin", "WWWWW.");
    ASSERT_TRUE(QDir::setCurrent("sub"));
    // The stem "../sub/rec_5" puts the folder at "./../sub/rec_5", which from inside sub is
    // sub/rec_5 again.
    EXPECT_TRUE(KESTA_detectWheels("../sub/rec_5.bin", settings.get(), 0, &count));
    ASSERT_TRUE(QDir::setCurrent(".."));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(filesIn("sub/rec_5").size(), 5);
}

TEST_F(InScratchFolder, TestVariantRecordsWheelStarts)
{
    train::configure(*settings, 5);
    // The wheel of 3 profiles at record 2 is pruned; its number goes to the wheel at record 7.
    writeRecording("rec_5.bin", ".WWW..WWWWW...WWWWWW");
    QSettings starts(scratch.filePath("starts.ini"), QSettings::IniFormat);
    int count = 0;
    ASSERT_TRUE(KESTA_detectWheels_Test("rec_5.bin", settings.get(), 0, &count, &starts));
    EXPECT_EQ(count, 2);
    // The short first run at record 2 yields no wheel, so wheel 1 starts at record 7.
    EXPECT_EQ(starts.value("Wheel_1/firstProfInWheel").toInt(), 7);
    EXPECT_EQ(starts.value("Wheel_2/firstProfInWheel").toInt(), 15);
    QFile csv("test.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // test.csv is written in the working folder. After its first line, each line holds a wheel
    // number and that wheel's start, separated by ';'.
    EXPECT_EQ(csv.readAll(), QByteArray("1;2\n1;7\n2;15\n"));
    csv.close();
    // Without a settings object for the starts, and with "test.csv" blocked: still true.
    QFile::remove("test.csv");
    // A folder named test.csv makes the log file unwritable; the split still reports success.
    ASSERT_TRUE(QDir().mkdir("test.csv"));
    count = 0;
    EXPECT_TRUE(KESTA_detectWheels_Test("rec_5.bin", settings.get(), 0, &count, nullptr));
    EXPECT_EQ(count, 2);
}

TEST_F(InScratchFolder, TestVariantSkipsTheLevelCuts)
{
    train::configure(*settings, 5, 1);
    // Points below the low-level line: the plain split cuts them before the test.
    settings->setValue("SENSOR1/lowlevel_b", 100.0f);
    writeRecording("rec_5.bin", ".W.");
    int plain = -1, test = -1;
    ASSERT_TRUE(KESTA_detectWheels("rec_5.bin", settings.get(), 0, &plain));
    ASSERT_TRUE(KESTA_detectWheels_Test("rec_5.bin", settings.get(), 0, &test, nullptr));
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(test, 1);
}

TEST(WheelTests, LineTests)
{
    // The two lines are flat: "level" at height 10 and "low" at 0.
    const KVLine level(0.0f, 10.0f), low(0.0f, 0.0f);
    KVProfile p;
    // On the level line (10) or the low line (0) a point does not count for that line.
    for (float y : {10.0f, 9.0f, 9.0f, 20.0f, 0.0f})
        p.points.append(KVPointXY(1.0f, y));
    struct Case
    {
        bool twoLines;
        int minPoints;
        bool wheel;
    };
    // Against the level line alone, 9, 9 and 0 count, three points. Between the two lines only 9
    // and 9 count. The count must exceed minPoints, which sets the true/false boundaries below.
    const Case cases[] = {{false, 2, true}, {false, 3, false}, {true, 1, true}, {true, 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.twoLines ? KESTA_isWheel(p, level, low, c.minPoints) : KESTA_isWheel(p, level, c.minPoints),
                  c.wheel)
            << c.twoLines << c.minPoints;
    p.points.append(KVPointXY(5.0f, 5.0f));
    // (5, 5) lies strictly between the lines, bringing the count to 3, which exceeds 2.
    EXPECT_TRUE(KESTA_isWheel(p, level, low, 2));
    // The slope counts: at x = 1 the line is at 15, at x = 5 at 11.
    EXPECT_TRUE(KESTA_isWheel(p, KVLine(-1.0f, 16.0f), 4));
    EXPECT_FALSE(KESTA_isWheel(p, KVLine(-1.0f, 16.0f), 5));
}

TEST(WheelTests, SegmentTest)
{
    // Fewer than 10 points: true whatever they are.
    EXPECT_TRUE(KESTA_isWheel(flatProfile(0.0f, 9), 1.0f, 0.1f, 0, 5.0f, 0.1f, 100.0f, 1.0f));
    // A flat run of 20 mm, then a rise of slope 1 over 10 mm in x.
    KVProfile p;
    for (float x = 0.0f; x <= 20.0f; x += 0.5f)
        p.points.append(KVPointXY(x, 0.0f));
    for (float x = 20.5f; x <= 30.0f; x += 0.5f)
        p.points.append(KVPointXY(x, x - 20.0f));
    // The rise runs from (20, 0) to (30, 10), a length of √200 ≈ 14.14, against 20 for the flat
    // run.
    const float rise = std::sqrt(200.0f);
    EXPECT_TRUE(KESTA_isWheel(p, 1.0f, 0.1f, 0, 0.0f, 0.05f, 20.0f, 0.5f));
    EXPECT_TRUE(KESTA_isWheel(p, 1.0f, 0.1f, 2, 1.0f, 0.05f, rise, 0.5f));
    EXPECT_FALSE(KESTA_isWheel(p, 1.0f, 0.1f, 0, 1.0f, 0.05f, 20.0f, 0.5f)); // the long one is flat
    EXPECT_FALSE(KESTA_isWheel(p, 1.0f, 0.1f, 0, 0.5f, 0.05f, rise, 0.5f));
    // 35 is longer than either segment of this profile.
    EXPECT_FALSE(KESTA_isWheel(p, 1.0f, 0.1f, 0, 0.0f, 0.05f, 35.0f, 0.5f));
    // Two contours: the segment may lie in the second.
    KVProfile two = flatProfile(0.0f, 12);
    for (float x = 100.0f; x <= 110.0f; x += 0.5f)
        two.points.append(KVPointXY(x, 2.0f * x));
    // The second contour is on y = 2x from x = 100 to 110, a length of √(10² + 20²) = √500.
    EXPECT_TRUE(KESTA_isWheel(two, 1.5f, 0.1f, 0, 2.0f, 0.05f, std::sqrt(500.0f), 0.5f));
}

TEST(WheelTests, InPlaceSelectionsMatchTheProfileOnes)
{
    std::mt19937 rng(77u);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    // The window and jump ranges start at −1, so invalid sizes are exercised too.
    std::uniform_int_distribution<int> len(0, 60), win(-1, 8), jumps(-1, 4);
    for (int round = 0; round < 500; ++round) {
        KVProfile p;
        const int n = len(rng);
        for (int i = 0; i < n; ++i)
            p.points.append(KVPointXY(u(rng), round % 7 == 0 && i % 5 == 0 ? std::nanf("") : u(rng)));
        const KVLine line(u(rng) / 5.0f, u(rng) / 2.0f);
        KVProfile a = p, b = p;
        a.removeHighLevel(line);
        // Each member selection on a KVProfile is checked against its free in-place counterpart on
        // an identical copy.
        keepBelowLine(b, line);
        ASSERT_EQ(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::memcmp(&a.points.at(i), &b.points.at(i), sizeof(KVPointXY)), 0);
        a = p, b = p;
        a.removeLowLevel(line);
        keepAboveLine(b, line);
        ASSERT_EQ(a.size(), b.size());
        const int w = win(rng), j = jumps(rng);
        const float h = u(rng) + 5.0f;
        a = p, b = p;
        a.removeNoise(w, j, h, 0.0f);
        removeNoiseInPlace(b, w, j, h);
        ASSERT_EQ(a.size(), b.size()) << round;
        for (int i = 0; i < a.size(); ++i)
            ASSERT_EQ(std::memcmp(&a.points.at(i), &b.points.at(i), sizeof(KVPointXY)), 0) << round;
    }
}

TEST_F(InScratchFolder, UntrustedSettingsNeitherHangNorCrash)
{
    train::configure(*settings, 5, 2);
    writeRecording("rec_5.bin", "..WWW.WW..W");
    struct Case
    {
        const char* key;
        QVariant value;
    };
    // Each case puts one bad value into freshly configured settings. Both modes must return true
    // with a non-negative count, so the values cannot cause a hang or a negative result.
    const Case cases[] = {{"SENSOR1/wndSize", 0},       {"SENSOR1/wndSize", -5},
                          {"SENSOR1/parts", 1e30},      {"SENSOR1/parts", "nan"},
                          {"SENSOR1/parts", -1e30},     {"SENSOR1/higherPoinInWnd", -1},
                          {"SENSOR1/maxdY", "nan"},     {"minProfsInWheel", -3},
                          {"SENSOR1/minPointsIn", 2147483647}};
    for (const Case& c : cases) {
        for (int mode : {0, 3}) {
            QSettings s(scratch.filePath("untrusted.ini"), QSettings::IniFormat);
            s.clear();
            train::configure(s, 5, 2);
            s.setValue(c.key, c.value);
            int count = -1;
            EXPECT_TRUE(KESTA_detectWheels("rec_5.bin", &s, mode, &count)) << c.key;
            EXPECT_GE(count, 0) << c.key;
        }
    }
    // Huge part counts prepare no more parts than there are points: the same split as
    // a count as large as the profile.
    int huge = -1, exact = -1;
    settings->setValue("SENSOR1/parts", 1e30);
    // The same run is done in mode 3 with parts set to 1e30 and then to 12. Equal counts and equal
    // file lists show that the huge value is capped by the point count.
    ASSERT_TRUE(KESTA_detectWheels("rec_5.bin", settings.get(), 3, &huge));
    const QStringList hugeFiles = filesIn("rec_5");
    settings->setValue("SENSOR1/parts", 12);
    ASSERT_TRUE(KESTA_detectWheels("rec_5.bin", settings.get(), 3, &exact));
    EXPECT_EQ(huge, exact);
    EXPECT_EQ(filesIn("rec_5"), hugeFiles);
    // Mode 3 with fewer than 2 parts: the straight-part filter changes nothing.
    settings->setValue("SENSOR1/parts", 1.9);
    ASSERT_TRUE(KESTA_detectWheels("rec_5.bin", settings.get(), 3, &exact));
    EXPECT_EQ(exact, 3); // the single wheel profile at the end stays a wheel
}

TEST_F(InScratchFolder, GeneratedTrainSplitsIntoItsWheels)
{
    train::configure(*settings, 5);
    train::Layout layout;
    layout.wheels = 6;
    train::Generator gen(layout);
    train::Truth truth;
    // Truth records each generated wheel's start and profile count, which build the expected
    // per-wheel file names and starts.
    ASSERT_TRUE(gen.write("train_5.bin", truth));
    for (bool testVariant : {false, true}) {
        QDir("train_5").removeRecursively();
        QSettings starts(scratch.filePath("starts.ini"), QSettings::IniFormat);
        starts.clear();
        int count = -1;
        ASSERT_TRUE(testVariant ? KESTA_detectWheels_Test("train_5.bin", settings.get(), 0, &count, &starts)
                                : KESTA_detectWheels("train_5.bin", settings.get(), 0, &count));
        ASSERT_EQ(count, layout.wheels);
        QStringList expected;
        for (int w = 0; w < layout.wheels; ++w) {
            for (int p = 1; p <= truth.lengths[std::size_t(w)]; ++p)
                expected << QFileInfo(perWheelFileName(".", w + 1, p)).fileName();
            if (testVariant) {
                EXPECT_EQ(starts.value(QString("Wheel_%1/firstProfInWheel").arg(w + 1)).toInt(),
                          truth.starts[std::size_t(w)]);
            }
        }
        expected.sort();
        EXPECT_EQ(filesIn("train_5"), expected);
    }
    // Mode 3 with a straight-part filter that keeps the curved wheel cut.
    settings->setValue("SENSOR1/parts", 8);
    settings->setValue("SENSOR1/maxCorr", 0.999f);
    int count = -1;
    ASSERT_TRUE(KESTA_detectWheels("train_5.bin", settings.get(), 3, &count));
    EXPECT_EQ(count, layout.wheels);
}

TEST_F(InScratchFolder, AnUnreadableRecordEndsTheRecordingAndIsTraced)
{
    train::configure(*settings, 5, 1);
    writeRecording("rec_5.bin", "..WW");
    {
        QFile f("rec_5.bin");
        ASSERT_TRUE(f.open(QIODevice::Append));
        // These bytes form no readable record, so the valid profile written after them is never
        // reached.
        f.write(QByteArray("\x07\x01\x00junk", 7));
        ASSERT_TRUE(flatProfile(50.0f).writeToFile(f)); // never reached
    }
    // Tracing goes to kvmath_trace.txt in the working folder while it is on.
    SetTrace(1);
    int count = -1;
    const bool ok = KESTA_detectWheels("rec_5.bin", settings.get(), 0, &count);
    SetTrace(0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(count, 1);
    // Only the closing "WW" run becomes a wheel, so the folder holds its two files.
    EXPECT_EQ(filesIn("rec_5").size(), 2);
    QFile trace("kvmath_trace.txt");
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readAll().contains("rec_5.bin ends at an unreadable record"));
}

TEST_F(InScratchFolder, DamagedRecordingsEndQuietly)
{
    train::configure(*settings, 5, 2);
    train::Layout layout;
    layout.wheels = 2;
    // A small fixed layout keeps the recording short, so every prefix and thousands of mutations
    // stay quick to run.
    layout.minProfiles = layout.maxProfiles = 3;
    layout.minGap = layout.maxGap = 2;
    layout.wheelStride = 100;
    layout.railStride = 200;
    layout.bodyPoints = 3;
    train::Generator gen(layout);
    train::Truth truth;
    ASSERT_TRUE(gen.write("src.bin", truth));
    QFile src("src.bin");
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray valid = src.readAll();
    src.close();
    auto runOn = [&](const QByteArray& bytes) {
        // Fresh files each round: rewriting an existing file in place can cost a
        // flush to disk per file on some file systems.
        QFile::remove("rec_5.bin");
        QDir("rec_5").removeRecursively();
        {
            QFile f("rec_5.bin");
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            f.write(bytes);
        }
        int count = -1;
        const bool ok = KESTA_detectWheels("rec_5.bin", settings.get(), 0, &count);
        // A round passes only if the call succeeds and the count stays within 0–20.
        return ok && count >= 0 && count <= 20;
    };
    // Every prefix length is tried, from the empty file to one byte short of the whole.
    for (int len = 0; len < valid.size(); ++len)
        ASSERT_TRUE(runOn(valid.left(len))) << len;
    std::mt19937 rng(99u);
    std::uniform_int_distribution<int> pos(0, valid.size() - 1), byte(0, 255), flips(1, 4);
    for (int round = 0; round < 10000; ++round) {
        QByteArray bytes = valid;
        for (int k = flips(rng); k > 0; --k)
            bytes[pos(rng)] = char(byte(rng));
        // Every tenth round also truncates at a random point after the byte changes.
        if (round % 10 == 0)
            bytes.truncate(pos(rng));
        ASSERT_TRUE(runOn(bytes)) << round;
    }
}
