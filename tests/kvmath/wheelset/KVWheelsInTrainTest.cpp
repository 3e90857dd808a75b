#include "wheelset/KVWheelFiles.h"
#include "wheelset/KVWheelsInTrain.h"

#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <random>
#include <vector>

using namespace KVMath;

namespace {

// n points on the line y = k·x + b, x = 0, 1, 2, ...
KVProfile lineProfile(int n, float k, float b)
{
    KVProfile p;
    for (int i = 0; i < n; ++i)
        p.points.append(KVPointXY(float(i), k * float(i) + b));
    return p;
}

void writeWheelFile(const QString& folder, int wheel, int profile, const KVProfile& p)
{
    QDir().mkpath(folder);
    ASSERT_TRUE(p.writeToFile(perWheelFileName(folder, wheel, profile)));
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(WheelsDistance, OneAxle)
{
    // Reference lines of slope 0: plain intercept differences.
    KVProfile a = lineProfile(10, 0.0f, 7.0f), b = lineProfile(6, 0.0f, -2.0f);
    EXPECT_FLOAT_EQ(KESTA_calcWheelsDist(a, b, KVLine(0.0f, 5.0f), KVLine(0.0f, 1.0f), 1000.0f),
                    (7.0f - 5.0f) + 1000.0f + (-2.0f - 1.0f));
    // The caller's profiles are halved.
    EXPECT_EQ(a.size(), 5);
    EXPECT_EQ(b.size(), 3);
    EXPECT_EQ(a.points.last().x, 4.0f);
    // Only the reference lines' slopes enter the cosines; only the first halves are fitted.
    KVProfile c = lineProfile(8, 0.5f, 3.0f), d = lineProfile(8, 2.0f, 1.0f);
    c.points[6].y = 500.0f;
    const float expected = (3.0f - 1.0f) * std::fabs(std::cos(std::atan(1.0f))) + 10.0f
                           + (1.0f - 0.0f) * std::fabs(std::cos(std::atan(-3.0f)));
    EXPECT_FLOAT_EQ(KESTA_calcWheelsDist(c, d, KVLine(1.0f, 1.0f), KVLine(-3.0f, 0.0f), 10.0f), expected);
    // A half of fewer than 2 points: NaN.
    KVProfile three = lineProfile(3, 0.0f, 1.0f), many = lineProfile(10, 0.0f, 1.0f);
    EXPECT_TRUE(std::isnan(KESTA_calcWheelsDist(three, many, KVLine(0, 0), KVLine(0, 0), 1.0f)));
    KVProfile empty;
    EXPECT_TRUE(std::isnan(KESTA_calcWheelsDist(many, empty, KVLine(0, 0), KVLine(0, 0), 1.0f)));
}

class WheelsInTrain : public InScratchFolder
{
protected:
    void SetUp() override
    {
        InScratchFolder::SetUp();
        settings->setValue("SENSOR1/SN", 1);
        settings->setValue("SENSOR2/SN", 2);
        settings->setValue("SENSOR1/level_b", 100.0f);
        settings->setValue("SENSOR2/level_b", 100.0f);
        settings->setValue("SENSOR1/b2", 5.0f);
        settings->setValue("SENSOR2/b2", 1.0f);
        settings->setValue("calibrLines2", 1000.0f);
    }
};

TEST_F(WheelsInTrain, RichestProfileOfEachWheel)
{
    // Sensor A: profiles of 10, 20, 50, 30 and 15 points below the level; the third
    // lies at height 7, the others elsewhere. Above-level points are cut first.
    const int sizes[] = {10, 20, 50, 30, 15};
    for (int p = 0; p < 5; ++p) {
        KVProfile prof = lineProfile(sizes[p], 0.0f, p == 2 ? 7.0f : 40.0f + float(p));
        for (int extra = 0; extra < 60; ++extra)
            prof.points.append(KVPointXY(float(extra), 200.0f));
        writeWheelFile("./a_1", 1, p + 1, prof);
    }
    // Sensor B: two profiles of equal, largest size; the first is chosen.
    writeWheelFile("./b_2", 1, 1, lineProfile(20, 0.0f, -2.0f));
    writeWheelFile("./b_2", 1, 2, lineProfile(20, 0.0f, -9.0f));
    writeWheelFile("./b_2", 1, 3, lineProfile(4, 0.0f, -9.0f));
    float out[3] = {-1.0f, -1.0f, -1.0f};
    ASSERT_TRUE(KESTA_calcWheelsDistInTrain("a_1.bin", "b_2.bin", 1, settings.get(), out));
    EXPECT_FLOAT_EQ(out[0], (7.0f - 5.0f) + 1000.0f + (-2.0f - 1.0f));
    EXPECT_EQ(out[1], -1.0f);

    // Wheel 2 has no first file: false, wheel 1 written again.
    out[0] = -1.0f;
    EXPECT_FALSE(KESTA_calcWheelsDistInTrain("a_1.bin", "b_2.bin", 2, settings.get(), out));
    EXPECT_FLOAT_EQ(out[0], 999.0f);
    EXPECT_EQ(out[1], -1.0f);
    // A count below 1 evaluates nothing.
    out[0] = -1.0f;
    EXPECT_TRUE(KESTA_calcWheelsDistInTrain("a_1.bin", "b_2.bin", 0, settings.get(), out));
    EXPECT_EQ(out[0], -1.0f);
}

TEST_F(WheelsInTrain, EachSensorCutsAtItsOwnLevel)
{
    // Sensor A keeps its level y = 100; sensor B's is y = -2x + 60, and B's reference line
    // has slope 0.75.
    settings->setValue("SENSOR2/level_k", -2.0f);
    settings->setValue("SENSOR2/level_b", 60.0f);
    settings->setValue("SENSOR2/k2", 0.75f);
    // A: y = 0.25x + 60 for x = 0..9, below A's level but not below B's.
    writeWheelFile("./a_1", 1, 1, lineProfile(10, 0.25f, 60.0f));
    // B: first eight points at height 50 for x = 10..17, above B's level (40 down to 26) but
    // below A's, then eight on y = 0.5x - 6 for x = 18..25, below both.
    KVProfile b;
    for (int x = 10; x <= 17; ++x)
        b.points.append(KVPointXY(float(x), 50.0f));
    for (int x = 18; x <= 25; ++x)
        b.points.append(KVPointXY(float(x), 0.5f * float(x) - 6.0f));
    writeWheelFile("./b_2", 1, 1, b);
    float out[1] = {-1.0f};
    ASSERT_TRUE(KESTA_calcWheelsDistInTrain("a_1.bin", "b_2.bin", 1, settings.get(), out));
    // A keeps its ten points, the first five fitted: b = 60. B keeps the eight on its line,
    // the first four fitted: b = -6. With cos(atan 0) = 1 and cos(atan 0.75) = 0.8:
    // (60 - 5) * 1 + 1000 + (-6 - 1) * 0.8 = 1049.4.
    EXPECT_NEAR(out[0], 1049.4f, 1e-3f);
}

TEST_F(WheelsInTrain, CorruptOrEmptyProfilesNeverWin)
{
    // A damaged file that would hold 80 points, a file that is no record, then 5 points.
    QDir().mkpath("a_1");
    ASSERT_TRUE(lineProfile(80, 0.0f, 30.0f).writeToFile(QString("a_1/whole.bin")));
    QByteArray damaged;
    {
        QFile f("a_1/whole.bin");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        damaged = f.readAll().left(3 + 8 * 40);
    }
    writeBytes(perWheelFileName("./a_1", 1, 1), damaged);
    writeBytes(perWheelFileName("./a_1", 1, 2), QByteArray("not a record"));
    writeWheelFile("./a_1", 1, 3, lineProfile(5, 0.0f, 7.0f));
    writeWheelFile("./b_2", 1, 1, lineProfile(8, 0.0f, 1.0f));
    float out[1] = {-1.0f};
    ASSERT_TRUE(KESTA_calcWheelsDistInTrain("a_1.bin", "b_2.bin", 1, settings.get(), out));
    EXPECT_FLOAT_EQ(out[0], 2.0f + 1000.0f + 0.0f);

    // Only empty profiles after the level cut: false.
    writeWheelFile("./b_2", 1, 1, lineProfile(8, 0.0f, 150.0f));
    EXPECT_FALSE(KESTA_calcWheelsDistInTrain("a_1.bin", "b_2.bin", 1, settings.get(), out));
}

TEST_F(WheelsInTrain, GroupsAndFolders)
{
    writeWheelFile("./a_1", 1, 1, lineProfile(8, 0.0f, 7.0f));
    writeWheelFile("./b_2", 1, 1, lineProfile(8, 0.0f, 1.0f));
    float out[1] = {-1.0f};
    // No group, no folder.
    EXPECT_FALSE(KESTA_calcWheelsDistInTrain("a_3.bin", "b_2.bin", 1, settings.get(), out));
    EXPECT_FALSE(KESTA_calcWheelsDistInTrain("a_1.bin", "c_2.bin", 1, settings.get(), out));
    EXPECT_FALSE(KESTA_calcWheelsDistInTrain("a_1.bin", "b_2.bin", 1, nullptr, out));
    EXPECT_EQ(out[0], -1.0f);
    // Both recordings may resolve to one group.
    writeWheelFile("./c_1", 1, 1, lineProfile(8, 0.0f, 3.0f));
    ASSERT_TRUE(KESTA_calcWheelsDistInTrain("a_1.bin", "c_1.bin", 1, settings.get(), out));
    EXPECT_FLOAT_EQ(out[0], 2.0f + 1000.0f - 2.0f);
    // Serial 0 matches a group whose serial number is missing.
    settings->remove("SENSOR2/SN");
    writeWheelFile("./z_x", 1, 1, lineProfile(8, 0.0f, 1.0f));
    EXPECT_TRUE(KESTA_calcWheelsDistInTrain("a_1.bin", "z_x.bin", 1, settings.get(), out));
}

class DefectsInTrain : public InScratchFolder
{
protected:
    void SetUp() override
    {
        InScratchFolder::SetUp();
        for (int i = 1; i <= 11; ++i)
            settings->setValue(QString("SENSOR%1/SN").arg(i), i);
        settings->setValue("use", 1);
        settings->setValue("polynomDegree", 2);
        settings->setValue("maxDeviation", 0.3f);
        settings->setValue("pointsHigher", 1);
        settings->setValue("minimalDefectsProf", 1);
    }

    // A smooth parabola with `bumps` points 1 mm off it.
    static KVProfile wheelProfile(int bumps)
    {
        KVProfile p;
        for (int i = 0; i < 40; ++i) {
            const float x = float(i);
            p.points.append(KVPointXY(x, 100.0f + 0.02f * x * x + (i % 7 == 3 && i / 7 < bumps ? 1.0f : 0.0f)));
        }
        return p;
    }

    std::vector<unsigned char> low = std::vector<unsigned char>(4, 9), high = std::vector<unsigned char>(4, 9);
};

TEST_F(DefectsInTrain, FlagsClearedByPassingProfiles)
{
    // Wheel 1: one passing profile; wheel 2: two; wheel 3: two, but one with too many bumps;
    // wheel 4: no files.
    writeWheelFile("./r_10", 1, 1, wheelProfile(0));
    writeWheelFile("./r_10", 2, 1, wheelProfile(0));
    writeWheelFile("./r_10", 2, 2, wheelProfile(1)); // exactly pointsHigher bumps: passes
    writeWheelFile("./r_10", 3, 1, wheelProfile(0));
    writeWheelFile("./r_10", 3, 2, wheelProfile(3));
    ASSERT_TRUE(KESTA_detectDefectsInTrain("r_10.bin", settings.get(), low.data(), high.data(), 4));
    EXPECT_EQ(low, (std::vector<unsigned char>{9, 0, 9, 9}));
    EXPECT_EQ(high, (std::vector<unsigned char>(4, 9)));
    // Group 11 writes into the second array.
    QDir().rename("r_10", "r_11");
    low.assign(4, 9);
    ASSERT_TRUE(KESTA_detectDefectsInTrain("r_11.bin", settings.get(), low.data(), high.data(), 4));
    EXPECT_EQ(low, (std::vector<unsigned char>(4, 9)));
    EXPECT_EQ(high, (std::vector<unsigned char>{9, 0, 9, 9}));
}

TEST_F(DefectsInTrain, CorruptFilesNeverClearAFlag)
{
    writeWheelFile("./r_10", 1, 1, wheelProfile(0));
    writeBytes(perWheelFileName("./r_10", 1, 2), QByteArray("\x02\x10\x00garbage", 10));
    writeBytes(perWheelFileName("./r_10", 1, 3), QByteArray());
    ASSERT_TRUE(KESTA_detectDefectsInTrain("r_10.bin", settings.get(), low.data(), high.data(), 1));
    EXPECT_EQ(low[0], 9);
    // A profile that is empty only after the level cuts cannot be judged either.
    writeWheelFile("./r_10", 1, 4, lineProfile(10, 0.0f, 500.0f));
    ASSERT_TRUE(KESTA_detectDefectsInTrain("r_10.bin", settings.get(), low.data(), high.data(), 1));
    EXPECT_EQ(low[0], 9);
    // The files after them are still read.
    writeWheelFile("./r_10", 1, 5, wheelProfile(0));
    ASSERT_TRUE(KESTA_detectDefectsInTrain("r_10.bin", settings.get(), low.data(), high.data(), 1));
    EXPECT_EQ(low[0], 0);
}

TEST_F(DefectsInTrain, ProfilesTooSmallToFitNeverClearAFlag)
{
    settings->setValue("polynomDegree", 6);
    // Level lines far away, so that the small records below reach the fit whole.
    settings->setValue("SENSOR10/level_k", 0.0f);
    settings->setValue("SENSOR10/level_b", 1e30f);
    settings->setValue("SENSOR10/lowLevel_k", 0.0f);
    settings->setValue("SENSOR10/lowLevel_b", -1e30f);
    auto detect = [&] {
        low.assign(4, 9);
        EXPECT_TRUE(KESTA_detectDefectsInTrain("r_10.bin", settings.get(), low.data(), high.data(), 1));
        return low[0];
    };
    for (int n = 1; n <= 3; ++n)
        writeWheelFile("./r_10", 1, n, wheelProfile(3));
    EXPECT_EQ(detect(), 9); // three defective profiles

    const KVProfile empty;
    for (int n = 1; n <= 3; ++n)
        writeWheelFile("./r_10", 1, n, empty);
    ASSERT_EQ(QFileInfo(perWheelFileName("./r_10", 1, 1)).size(), 3);
    EXPECT_EQ(detect(), 9);

    // Records of 4 to 6 points (one short of what degree 6 needs) at several scales and offsets.
    std::mt19937 gen(1215);
    for (float scale : {1e-3f, 1.0f, 40.0f, 1e3f}) {
        for (float offset : {0.0f, -250.0f, 1e4f}) {
            std::uniform_real_distribution<float> u(0.0f, scale);
            for (int n = 1; n <= 3; ++n) {
                KVProfile small;
                for (int i = 0; i < 3 + n; ++i)
                    small.points.append(KVPointXY(offset + u(gen), offset + u(gen)));
                writeWheelFile("./r_10", 1, n, small);
            }
            EXPECT_EQ(detect(), 9) << scale << " " << offset;
        }
    }

    // Between damaged ones a healthy profile counts once: not more than minimalDefectsProf = 1...
    writeWheelFile("./r_10", 1, 1, empty);
    writeWheelFile("./r_10", 1, 2, wheelProfile(0));
    EXPECT_EQ(detect(), 9);
    settings->setValue("minimalDefectsProf", 0);
    EXPECT_EQ(detect(), 0);
    // ...and two healthy ones clear the flag as before.
    settings->setValue("minimalDefectsProf", 1);
    writeWheelFile("./r_10", 1, 3, wheelProfile(0));
    EXPECT_EQ(detect(), 0);
}

TEST_F(DefectsInTrain, UnusableSettingsWriteNoFlag)
{
    writeWheelFile("./r_10", 1, 1, wheelProfile(0));
    writeWheelFile("./r_10", 1, 2, wheelProfile(0));
    struct Case
    {
        const char* key;
        QVariant value;
    };
    const Case cases[] = {{"use", 0},           {"polynomDegree", 0},    {"polynomDegree", 99},
                          {"polynomDegree", -1}, {"maxDeviation", "nan"}, {"maxDeviation", "inf"}};
    for (const Case& c : cases) {
        const QVariant before = settings->value(c.key);
        settings->setValue(c.key, c.value);
        EXPECT_FALSE(KESTA_detectDefectsInTrain("r_10.bin", settings.get(), low.data(), high.data(), 1)) << c.key;
        EXPECT_EQ(low[0], 9) << c.key;
        settings->setValue(c.key, before);
    }
    settings->remove("use");
    EXPECT_FALSE(KESTA_detectDefectsInTrain("r_10.bin", settings.get(), low.data(), high.data(), 1));
    settings->setValue("use", 1);
    // No group, no folder, no settings.
    EXPECT_FALSE(KESTA_detectDefectsInTrain("r_12.bin", settings.get(), low.data(), high.data(), 1));
    EXPECT_FALSE(KESTA_detectDefectsInTrain("q_9.bin", settings.get(), low.data(), high.data(), 1));
    EXPECT_FALSE(KESTA_detectDefectsInTrain("r_10.bin", nullptr, low.data(), high.data(), 1));
    EXPECT_EQ(low[0], 9);
    ASSERT_TRUE(KESTA_detectDefectsInTrain("r_10.bin", settings.get(), low.data(), high.data(), 1));
    EXPECT_EQ(low[0], 0);
}

TEST(WheelDefect, DeviatingPointsAgainstTheLimit)
{
    KVProfile p;
    for (int i = 0; i < 30; ++i)
        p.points.append(KVPointXY(float(i), 2.0f * float(i) + 1.0f));
    const KVProfile before = p;
    EXPECT_TRUE(KESTA_detectWheelDefect(p, 0.01f, 0, 1));
    // Two spikes of 3 mm on a line: exactly two points beyond 1 mm after the fit.
    p.points[10].y += 3.0f;
    p.points[20].y -= 3.0f;
    EXPECT_TRUE(KESTA_detectWheelDefect(p, 1.0f, 2, 1));
    EXPECT_FALSE(KESTA_detectWheelDefect(p, 1.0f, 1, 1));
    EXPECT_EQ(p.points[10].y, before.points[10].y + 3.0f); // not changed
}

TEST(WheelDefect, ProfilesTheFitCannotDescribeNeverPass)
{
    // Limits so lax that any profile the fit does describe passes.
    constexpr float lax = 1e30f;
    constexpr int anyCount = 1 << 20;
    std::mt19937 gen(7);
    struct Case {
        int points;
        int distinctX;
        int degree;
        bool passes;
    };
    const Case cases[] = {
        {0, 0, 20, false},  {0, 0, 2, false},  {1, 1, 1, false},  {4, 4, 6, false},
        {6, 6, 6, false},   {12, 4, 6, false}, {30, 6, 6, false}, {30, 30, 0, false}, // no fit of degree 0
        {30, 30, 51, false}, {7, 7, 6, true},  {30, 7, 6, true},  {2, 2, 1, true},
    };
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int judged = 0;
    for (float scale : {1e-3f, 1.0f, 1e3f}) {
        for (float offset : {0.0f, -37.5f * scale, 1e4f * scale}) {
            for (const Case& c : cases) {
                // One random x in each unit step, so the distinct ones stay distinct.
                std::vector<float> xs;
                for (int k = 0; k < c.distinctX; ++k)
                    xs.push_back(offset + scale * (float(k) + 0.1f + 0.8f * u(gen)));
                KVProfile p;
                for (int i = 0; i < c.points; ++i)
                    p.points.append(KVPointXY(xs[std::size_t(i % c.distinctX)], offset + scale * u(gen)));
                const bool fits = KVProfile(p).polynomFit(c.degree);
                // Rows that pass need the fit to hold at this scale; the refusals never may pass.
                if (c.passes && !fits)
                    continue;
                judged += c.passes;
                EXPECT_EQ(KESTA_detectWheelDefect(p, lax, anyCount, c.degree), c.passes)
                    << c.points << " points on " << c.distinctX << " x, degree " << c.degree << ", scale " << scale
                    << ", offset " << offset;
            }
        }
    }
    EXPECT_GE(judged, 9);
    // Not a number among enough points: the fit fails.
    KVProfile line;
    for (int i = 0; i < 30; ++i)
        line.points.append(KVPointXY(float(i), 2.0f * float(i) + 1.0f));
    line.points[12].y = std::nanf("");
    EXPECT_FALSE(KESTA_detectWheelDefect(line, lax, anyCount, 1));
    line.points[12] = KVPointXY(std::nanf(""), 1.0f);
    EXPECT_FALSE(KESTA_detectWheelDefect(line, lax, anyCount, 1));
}
