/*
 * Exercises KVProfileZ, a list of x-y points tagged with one z, and KVProfileZSet, an ordered list
 * of such members with shared bounds and a z step. Small helpers build members and sets from
 * literal points, write a member to a scratch file and compare members bit for bit. The tests
 * cover how assignment treats bounds and the binary record layout, including cut, foreign and
 * randomly corrupted input. They also build members from a 3D point cloud and check the result
 * against a plain linear-search version. Further tests convert a set to a KVMatrixCloud and check
 * every cell against calcY, and trim edge points from members.
 */
#include "core/KVMatrixCloud.h"
#include "core/KVProfileZ.h"

#include "RecordFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <random>

using namespace KVMath;
using namespace RecordFiles;

namespace {

// Appends the pairs in the order given, with no calcRange call, so bounds are whatever the
// constructor leaves.
KVProfileZ profileZ(float z, std::initializer_list<std::pair<float, float>> pts)
{
    KVProfileZ p(z);
    for (const auto& xy : pts)
        p += KVPointXY(xy.first, xy.second);
    return p;
}

// Copies each member into a new set in the given order, without calcRange or setZ.
KVProfileZSet setOf(std::initializer_list<KVProfileZ> members)
{
    KVProfileZSet s;
    for (const KVProfileZ& m : members)
        s.profiles.append(m);
    return s;
}

// A failed write is recorded as a test failure, but the file is still read back and its bytes
// returned.
QByteArray recordBytes(const QTemporaryDir& dir, const KVProfileZ& p)
{
    const QString path = dir.filePath("z.bin");
    EXPECT_TRUE(p.writeToFile(path));
    return readBytes(path);
}

// Ten thousand rewrites of one file: in memory where the system offers it.
QString scratchTemplate()
{
    // An empty result makes the corruption test fall back to a default QTemporaryDir.
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kvmath-zset-XXXXXX") : QString();
}

bool sameFloat(float a, float b)
{
    // Compares bit patterns, so 0 and -0 differ while two NaNs with the same bits match; this lets
    // round trips and NaN cells be checked exactly.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The members' points must match exactly, in order, with their z.
void expectSameMembers(const KVProfileZSet& a, const KVProfileZSet& b, const char* what)
{
    // A size mismatch returns from this helper before any indexing, so members past the shorter
    // set are never read.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (int k = 0; k < a.size(); ++k) {
        EXPECT_TRUE(sameFloat(a.profiles[k].z, b.profiles[k].z)) << what << " member " << k;
        ASSERT_EQ(a.profiles[k].size(), b.profiles[k].size()) << what << " member " << k;
        for (int i = 0; i < a.profiles[k].size(); ++i) {
            EXPECT_TRUE(sameFloat(a.profiles[k].points[i].x, b.profiles[k].points[i].x));
            EXPECT_TRUE(sameFloat(a.profiles[k].points[i].y, b.profiles[k].points[i].y));
        }
    }
}

// Member assignment as written plainly: the first level pair around the point, found
// by a linear search, then the nearer of the two.
KVProfileZSet literalCalcFromPointCloud(KVPointCloud<KVPointXYZ>& cloud, float step)
{
    KVProfileZSet s;
    // Only a NaN minZ triggers calcRange: a cloud whose minZ was set by hand keeps it, which the
    // stale-bounds rounds below rely on.
    if (std::isnan(cloud.minZ))
        cloud.calcRange();
    // Levels run from minZ in whole steps: for a size_z of 1 and a step of 0.5, n is 2 and the
    // levels are minZ, minZ + 0.5 and minZ + 1, so n + 1 members are made.
    const int n = int(std::ceil(cloud.size_z() / step));
    for (int i = 0; i <= n; ++i)
        s.profiles.append(KVProfileZ(float(i) * step + cloud.minZ));
    for (const KVPointXYZ& p : cloud.points) {
        // With a single level, only points whose z equals it exactly are kept; all others are
        // dropped.
        if (n == 0) {
            if (p.z == s.profiles[0].z)
                s.profiles[0] += KVPointXY(p.x, p.y);
            continue;
        }
        for (int k = 0; k < n; ++k) {
            const float zk = s.profiles[k].z;
            // A NaN z fails both comparisons and a z past the last level matches no pair, so such
            // points join no member.
            if (zk <= p.z && p.z <= s.profiles[k + 1].z) {
                const float t = (p.z - zk) / step;
                // Ties go up: with step 0.5 a point at 0.25 has t = 0.5 and joins level 0.5, while
                // 0.24 has t = 0.48 and joins level 0.
                s.profiles[t < 0.5f ? k : k + 1] += KVPointXY(p.x, p.y);
                break;
            }
        }
    }
    return s;
}

} // namespace

TEST(KVProfileZ, ConstructionAndAssignmentKeepBounds)
{
    KVProfileZ empty;
    EXPECT_TRUE(std::isnan(empty.z));
    float buffer[] = { 1, 2, 3, 4 };
    // Built from a float buffer with a count of 2; the test expects two points and no computed
    // bounds.
    KVProfileZ withPoints(2.5f, buffer, 2);
    EXPECT_EQ(withPoints.z, 2.5f);
    ASSERT_EQ(withPoints.size(), 2);
    EXPECT_TRUE(std::isnan(withPoints.minX));

    KVProfile source;
    source += KVPointXY(5, 6);
    source.calcRange();
    KVProfileZ target = profileZ(1.0f, { { -1, -1 }, { 9, 9 } });
    target.calcRange();
    // Assigning a plain KVProfile replaces the points and sets z to NaN, but leaves the target's
    // computed bounds of -1 to 9 in place.
    target = source;
    ASSERT_EQ(target.size(), 1);
    EXPECT_TRUE(std::isnan(target.z));
    EXPECT_EQ(target.minX, -1.0f); // bounds stay
    EXPECT_EQ(target.maxX, 9.0f);

    // Assignment from another member copies z and points, while the bounds still come from the
    // target's earlier calcRange.
    target = withPoints;
    EXPECT_EQ(target.z, 2.5f);
    EXPECT_EQ(target.size(), 2);
    EXPECT_EQ(target.maxY, 9.0f);

    KVProfileZ copy(withPoints);
    EXPECT_EQ(copy.z, 2.5f);
    KVProfileZ fromProfile(source);
    EXPECT_TRUE(std::isnan(fromProfile.z));
    EXPECT_TRUE(std::isnan(fromProfile.minX)); // a new profile starts without bounds

    // clear empties the points and resets z to NaN but leaves the bounds.
    target.clear();
    EXPECT_TRUE(target.isEmpty());
    EXPECT_TRUE(std::isnan(target.z));
    EXPECT_EQ(target.maxY, 9.0f);
}

TEST(KVProfileZ, RecordBytesAndRoundTrip)
{
    QTemporaryDir dir;
    // The expected bytes fix the on-disk layout of one member; readFromFile then returns the point
    // count and leaves the bounds NaN.
    const QByteArray bytes = recordBytes(dir, profileZ(2.5f, { { 1, 2 }, { 3, 4 } }));
    EXPECT_EQ(bytes, hex("05 02 00 00 00 20 40 00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40"));
    KVProfileZ back;
    EXPECT_EQ(back.readFromFile(dir.filePath("z.bin")), 2);
    EXPECT_EQ(back.z, 2.5f);
    EXPECT_EQ(back.points[1].y, 4.0f);
    EXPECT_TRUE(std::isnan(back.minX));
}

TEST(KVProfileZ, CutAndForeignRecords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("in.bin");
    const QByteArray full = recordBytes(dir, profileZ(2.5f, { { 1, 2 }, { 3, 4 }, { 5, 6 } })); // 7 + 24
    // Each case cuts the 31-byte record to length bytes and gives the expected return, the file
    // position afterwards, the points left in the member and whether z holds a number.
    const struct
    {
        int length;
        bool partial;
        int result;
        qint64 position;
        int pointsKept;
        bool zSet;
    } cases[] = {
        { 6, true, -1, 0, 0, false },  // cut inside z: never partial
        { 7, true, 0, 7, 0, true },    // cut before the first point
        { 19, true, 1, 19, 1, true },  // cut inside the second point
        { 19, false, -1, 0, 1, true }, // the same without partial: position restored, points kept
        { 31, false, 3, 31, 3, true },
    };
    // Length 19 is 7 header bytes, one 8-byte point and half of the next. A partial read returns 1
    // and stops at 19. A full read returns -1 and rewinds to 0 but keeps the point it read.
    for (const auto& c : cases) {
        // Each read starts from z 7, so a false zSet shows that the failed read reset z to NaN
        // rather than keeping the old value.
        KVProfileZ in(7.0f);
        qint64 pos = -1;
        EXPECT_EQ(readOnce(path, full.left(c.length), [&](QFile& f) { return in.readFromFile(f, c.partial); }, &pos),
                  c.result)
            << "length " << c.length;
        EXPECT_EQ(pos, c.position) << "length " << c.length;
        EXPECT_EQ(in.size(), c.pointsKept) << "length " << c.length;
        EXPECT_EQ(!std::isnan(in.z), c.zSet) << "length " << c.length;
    }
    KVProfileZ in;
    // These are the same bytes as the first record in TwoDimensionalRecordsAsMembers, and the
    // member reader refuses them with -1 even when partial reads are allowed.
    EXPECT_EQ(readOnce(path, hex("02 01 00 00 00 80 3F 00 00 00 40"), [&](QFile& f) { return in.readFromFile(f, true); }),
              -1);
    // A forged count ends at the end of the file.
    EXPECT_EQ(readOnce(path, hex("05 FF FF 00 00 00 00 00 00 80 3F"), [&](QFile& f) { return in.readFromFile(f, false); }),
              -1);
}

TEST(KVProfileZ, OversizedFullDeviceAndUnopenablePaths)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.bin");
    // 65536 points are more than writeToFile accepts, both for the member alone and for a set
    // holding it.
    KVProfileZ big(1.0f);
    for (int i = 0; i < 65536; ++i)
        big += KVPointXY(float(i), 0);
    // The file is seeded with other bytes so the later readBytes check shows that both failed
    // writes left it untouched.
    writeBytes(path, "keep");
    EXPECT_FALSE(big.writeToFile(path));
    KVProfileZSet set = setOf({ profileZ(0, { { 1, 1 } }), big });
    EXPECT_FALSE(set.writeToFile(path));
    EXPECT_EQ(readBytes(path), QByteArray("keep"));

    // This path runs through directories that do not exist: writes fail, a member read returns -1
    // and a set read returns 0 members.
    const QString missing = dir.filePath("no/such/dir/z.bin");
    KVProfileZ small = profileZ(1, { { 1, 2 } });
    EXPECT_FALSE(small.writeToFile(missing));
    EXPECT_EQ(small.readFromFile(missing), -1);
    KVProfileZSet smallSet = setOf({ profileZ(1, { { 1, 2 } }) });
    EXPECT_FALSE(smallSet.writeToFile(missing));
    EXPECT_EQ(smallSet.readFromFile(missing), 0);
    EXPECT_EQ(smallSet.readFromFile(missing, 0, 1), 0);
    // The two-dimensional overload still stores the step of 1 even though the file could not be
    // opened.
    EXPECT_EQ(smallSet.zStep, 1.0f);
    // Only runs where the system has /dev/full, which opens but fails writes for lack of space.
    if (QFile::exists("/dev/full")) {
        // Large enough to pass any buffering: the flush or a write fails.
        KVProfileZ many(1.0f);
        for (int i = 0; i < 60000; ++i)
            many += KVPointXY(float(i), 0);
        EXPECT_FALSE(many.writeToFile("/dev/full"));
        EXPECT_FALSE(setOf({ profileZ(1, { { 1, 2 } }) }).writeToFile("/dev/full"));
    }
}

TEST(KVProfileZSet, FileRoundTripAndTruncations)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("set.bin");
    KVProfileZSet set = setOf({ profileZ(0.5f, { { 1, 2 }, { 3, 4 } }), profileZ(1.0f, {}),
                                profileZ(1.5f, { { 5, 6 } }) });
    set.calcRange();
    ASSERT_TRUE(set.writeToFile(path));
    const QByteArray bytes = readBytes(path);
    // Each member record is 7 bytes plus 8 per point: 7 + 16 = 23 bytes, then 7 bytes for the
    // empty member and 7 + 8 = 15 bytes for the last.
    EXPECT_EQ(bytes.size(), 23 + 7 + 15);

    KVProfileZSet back;
    EXPECT_EQ(back.readFromFile(path), 3);
    expectSameMembers(back, set, "round trip");
    // Reading fills members only: set bounds and zFirst stay NaN even though calcRange was run on
    // the set that was written.
    EXPECT_TRUE(std::isnan(back.minX));
    EXPECT_TRUE(std::isnan(back.zFirst));

    // Every truncation keeps exactly the complete members before the cut.
    const int ends[] = { 23, 30, 45 };
    for (int len = 0; len <= bytes.size(); ++len) {
        writeBytes(path, bytes.left(len));
        // ends holds the cumulative end of each record (23, 23 + 7, 30 + 15); a length of 29, for
        // example, leaves complete at 1.
        int complete = 0;
        while (complete < 3 && ends[complete] <= len)
            ++complete;
        KVProfileZSet cut;
        ASSERT_EQ(cut.readFromFile(path), complete) << "length " << len;
        for (int k = 0; k < complete; ++k)
            EXPECT_EQ(cut.profiles[k].size(), set.profiles[k].size());
    }
    // A foreign record ends the read, keeping the members before it.
    writeBytes(path, bytes.left(23) + hex("02 00 00") + bytes.mid(23));
    KVProfileZSet foreign;
    EXPECT_EQ(foreign.readFromFile(path), 1);
}

TEST(KVProfileZSet, ReadersSurviveRandomCorruption)
{
    const QString shm = scratchTemplate();
    // The XXXXXX pattern from scratchTemplate names a fresh directory under /dev/shm.
    QTemporaryDir dir = shm.isEmpty() ? QTemporaryDir() : QTemporaryDir(shm);
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("corrupt.bin");
    KVProfileZSet set = setOf({ profileZ(0.5f, { { 1, 2 }, { 3, 4 } }), profileZ(1.0f, {}),
                                profileZ(1.5f, { { 5, 6 }, { 7, 8 }, { 9, 10 } }) });
    ASSERT_TRUE(set.writeToFile(path));
    const QByteArray valid = readBytes(path);
    // The first 23 bytes are exactly the first member's record, swept through the single-member
    // reader once with partial reads off and once with them on.
    const QByteArray record = valid.left(23);
    KVProfileZ one;
    sweep(dir, record, char(5), [&](QFile& f) { return one.readFromFile(f, false); });
    sweep(dir, record, char(5), [&](QFile& f) { return one.readFromFile(f, true); }, true);

    // A fixed seed makes every corrupted file reproducible between runs.
    std::mt19937 rng(1312u);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 10000; ++round) {
        QByteArray bytes = valid;
        // Rounds overwrite 1 to 4 random bytes in a cycle, and every third round also truncates at
        // a random length, possibly zero.
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i)
            bytes[int(rng() % bytes.size())] = char(byte(rng));
        if (round % 3 == 0)
            bytes.truncate(int(rng() % (bytes.size() + 1)));
        writeBytes(path, bytes);
        KVProfileZSet in;
        const int members = in.readFromFile(path);
        ASSERT_GE(members, 0);
        // Each member needs at least a 7-byte header, so a file of n bytes cannot yield more than
        // n / 7 members.
        ASSERT_LE(members, bytes.size() / 7);
        KVProfileZSet asClouds;
        ASSERT_GE(asClouds.readFromFile(path, 0.0f, 1.0f), 0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The single-member reader must stay within the file: a result of at least -1 and a
        // position no further than its end.
        const int r = one.readFromFile(f, round % 2 == 0);
        ASSERT_GE(r, -1);
        ASSERT_LE(f.pos(), bytes.size());
    }
}

TEST(KVProfileZSet, TwoDimensionalRecordsAsMembers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clouds.bin");
    // Three records read with start z 0 and step 1 give two members whose z of 0 and 2 follow each
    // record's place in the file, not the member's index.
    writeBytes(path, hex("02 01 00 00 00 80 3F 00 00 00 40") + hex("02 00 00") + hex("02 01 00 00 00 40 40 00 00 80 40"));
    KVProfileZSet set;
    EXPECT_EQ(set.readFromFile(path, 0.0f, 1.0f), 2);
    EXPECT_EQ(set.profiles[0].z, 0.0f);
    EXPECT_EQ(set.profiles[1].z, 2.0f);
    EXPECT_EQ(set.profiles[1].points[0].x, 3.0f);
    EXPECT_EQ(set.zStep, 1.0f);
}

TEST(KVProfileZSet, RangeAverageAndCopies)
{
    KVProfileZSet set = setOf({ profileZ(0, {}), profileZ(1, { { 1, 5 }, { 4, -1 } }), profileZ(2, { { -2, 3 } }) });
    // calcRange skips the empty first member for x and y, but takes zFirst and zLast from the
    // first and last members' z; zStep stays NaN because setZ was never called.
    set.calcRange();
    EXPECT_EQ(set.minX, -2.0f);
    EXPECT_EQ(set.maxX, 4.0f);
    EXPECT_EQ(set.minY, -1.0f);
    EXPECT_EQ(set.maxY, 5.0f);
    EXPECT_EQ(set.zFirst, 0.0f);
    EXPECT_EQ(set.zLast, 2.0f);
    EXPECT_TRUE(std::isnan(set.zStep));
    // The expected value is a mean of per-member means, with the empty member counting as 0:
    // member 1 gives (5 - 1) / 2 = 2 and member 2 gives 3, so (0 + 2 + 3) / 3.
    EXPECT_FLOAT_EQ(set.calcAverageY(), (0.0f + 2.0f + 3.0f) / 3.0f);
    EXPECT_EQ(KVProfileZSet().calcAverageY(), 0.0f);

    KVProfileZSet out;
    // Asks for the range 1 to 1 and expects one member back, the one at z 1.
    EXPECT_EQ(set.getRange(1, 1, out), 1);
    EXPECT_EQ(out.profiles[0].z, 1.0f);
    EXPECT_EQ(set.getRange(0, 2, set), 3); // into itself

    // The copy owns its points: editing it leaves set unchanged, and clear keeps the copied
    // bounds.
    KVProfileZSet copy(set);
    copy.profiles[1].points[0].y = 100;
    copy.clear();
    EXPECT_EQ(copy.minX, -2.0f); // floats stay
    EXPECT_EQ(set.profiles[1].points[0].y, 5.0f);

    // setZ numbers members from the start value by the step: member 2 gets 10 + 2 × 0.5 = 11.
    set.setZ(10, 0.5f);
    EXPECT_EQ(set.profiles[2].z, 11.0f);
    EXPECT_EQ(set.zStep, 0.5f);
}

TEST(KVProfileZSet, RemoveCountersFromZ)
{
    KVProfileZSet plain = setOf({ profileZ(0.5f, {}), profileZ(1.5f, {}) });
    // Ordinary z values give false and are left as they are; an empty set also gives false.
    EXPECT_FALSE(plain.removePCfromZ());
    EXPECT_EQ(plain.profiles[1].z, 1.5f);
    EXPECT_FALSE(KVProfileZSet().removePCfromZ());

    // Builds a member whose z has exactly the given bit pattern, bypassing float arithmetic.
    auto withBits = [](quint32 bits) {
        float z;
        std::memcpy(&z, &bits, sizeof z);
        return KVProfileZ(z);
    };
    KVProfileZSet counted = setOf({ withBits(0x40200001u), withBits(0x40201234u) });
    // With these bit patterns the call returns true and replaces each z with the value the test
    // spells out.
    EXPECT_TRUE(counted.removePCfromZ());
    EXPECT_EQ(counted.profiles[0].z, 1.0f);
    EXPECT_EQ(counted.profiles[1].z, float(0x1234));
}

TEST(KVProfileZSet, FromPointCloud)
{
    KVPointCloud<KVPointXYZ> cloud;
    cloud += KVPointXYZ(1, 1, 0.0f);
    cloud += KVPointXYZ(2, 2, 0.24f);
    cloud += KVPointXYZ(3, 3, 0.25f);
    cloud += KVPointXYZ(4, 4, 1.0f);
    cloud += KVPointXYZ(5, 5, kNaN);
    KVProfileZSet set;
    // With step 0.5 the levels are 0, 0.5 and 1. Points at 0 and 0.24 go to the first level, 0.25
    // to the second and 1 to the third. The NaN z point joins no member.
    EXPECT_EQ(set.calcFromPointCloud(cloud, 0.5f), 3);
    EXPECT_EQ(set.zStep, 0.5f);
    EXPECT_EQ(set.profiles[1].z, 0.5f);
    EXPECT_EQ(set.profiles[0].size(), 2);
    EXPECT_EQ(set.profiles[1].size(), 1); // 0.25 is half a step: the upper level
    EXPECT_EQ(set.profiles[1].points[0].x, 3.0f);
    EXPECT_EQ(set.profiles[2].size(), 1);
    EXPECT_TRUE(std::isnan(set.minX));

    KVPointCloud<KVPointXYZ> back;
    // Flattens members in order, each point taking its member's z, so the third point comes from
    // member 1 at 0.5.
    EXPECT_EQ(set.toPointCloud(back), 4);
    EXPECT_EQ(back.points[2].z, 0.5f);
    // Ranges reaching past the members still count those that exist: 1 to 99 covers members 1 and
    // 2, -5 to 0 covers member 0, and a reversed range yields nothing.
    EXPECT_EQ(set.toPointCloud(back, 1, 99), 2);
    EXPECT_EQ(set.toPointCloud(back, -5, 0), 2);
    EXPECT_EQ(set.toPointCloud(back, 2, 1), 0);
    EXPECT_TRUE(std::isnan(back.minX));
}

TEST(KVProfileZSet, FromPointCloudDegenerateInputs)
{
    KVProfileZSet set = setOf({ profileZ(1, {}) });
    KVPointCloud<KVPointXYZ> empty;
    // An empty cloud returns 0 and also empties a set that held a member before.
    EXPECT_EQ(set.calcFromPointCloud(empty, 1.0f), 0);
    EXPECT_TRUE(set.isEmpty());

    KVPointCloud<KVPointXYZ> cloud;
    cloud += KVPointXYZ(1, 1, 0.0f);
    cloud += KVPointXYZ(2, 2, 5.0f);
    // Steps of zero, negative, NaN or infinity all return 0, as does a step so small that the span
    // of 5 would need about 5e30 levels.
    for (float step : { 0.0f, -1.0f, kNaN, 1e-30f, INFINITY })
        EXPECT_EQ(set.calcFromPointCloud(cloud, step), 0) << step;

    KVPointCloud<KVPointXYZ> flat;
    flat += KVPointXYZ(1, 1, 3.0f);
    flat += KVPointXYZ(2, 2, 3.0f);
    // A cloud with no z span gives a single level at its z, holding both points.
    EXPECT_EQ(set.calcFromPointCloud(flat, 0.1f), 1);
    EXPECT_EQ(set.profiles[0].size(), 2);
    EXPECT_EQ(set.profiles[0].z, 3.0f);
}

TEST(KVProfileZSet, FromPointCloudMatchesLinearSearch)
{
    std::mt19937 rng(77u);
    for (int round = 0; round < 40; ++round) {
        KVPointCloud<KVPointXYZ> cloud;
        // Every fourth round uses 0.1, which floats cannot hold exactly, so rounding in the level
        // arithmetic is exercised; other rounds draw a random step.
        const float step = (round % 4 == 0) ? 0.1f : std::uniform_real_distribution<float>(0.01f, 2.0f)(rng);
        const float base = std::uniform_real_distribution<float>(-50, 50)(rng);
        for (int i = 0; i < 300; ++i) {
            float z;
            // Points spread over 30 steps above base. Some sit exactly on levels, some exactly at
            // half steps to test the upward tie, and the rest are random.
            switch (i % 4) {
            case 0: // exactly on a level
                z = float(int(rng() % 30)) * step + base;
                break;
            case 1: // at half a step
                z = float(int(rng() % 30)) * step + base + step / 2.0f;
                break;
            default:
                z = base + std::uniform_real_distribution<float>(0, 30 * step)(rng);
            }
            cloud += KVPointXYZ(float(i), float(i), z);
        }
        // No z lies below base, so this point pins minZ to base when calcRange runs.
        cloud += KVPointXYZ(-1, -1, base); // the floor
        // expected comes from a copy taken before minZ is made stale, so its levels follow the
        // true range.
        KVPointCloud<KVPointXYZ> copy(cloud);
        const KVProfileZSet expected = literalCalcFromPointCloud(copy, step);
        if (round % 5 == 0)
            cloud.minZ = base - 3 * step; // stale bounds: points above the last level are skipped
        KVProfileZSet set;
        set.calcFromPointCloud(cloud, step);
        if (round % 5 == 0) {
            // In stale rounds the literal version runs on the stale cloud as well, since it
            // recomputes only a NaN minZ, so both use the lowered minZ.
            KVPointCloud<KVPointXYZ> stale(cloud);
            expectSameMembers(set, literalCalcFromPointCloud(stale, step), "stale");
        } else {
            expectSameMembers(set, expected, "random");
        }
    }
}

TEST(KVProfileZSet, ToMatrixCloud)
{
    KVProfileZSet set = setOf({ profileZ(0, { { 2, 20 }, { 0, 0 } }), profileZ(1, { { 0, 5 } }), profileZ(2, {}) });
    KVMatrixCloud m;
    // A set with no z step gives 0.
    EXPECT_EQ(set.toMatrixCloud(m, kNaN, kNaN), 0); // no z step
    set.setZ(0, 1);
    // With zStep 1, a third argument of 0.5 is refused with 0, while NaN lets the grid spacing
    // follow zStep.
    EXPECT_EQ(set.toMatrixCloud(m, kNaN, 0.5f), 0);
    EXPECT_EQ(set.toMatrixCloud(m, kNaN, kNaN), 2);
    EXPECT_EQ(m.nx, 2); // maxX is left out
    EXPECT_EQ(m.ny, 3);
    EXPECT_EQ(m.step, 1.0f);
    EXPECT_EQ(m.rows[0][0], 0.0f);
    // Member 0's points (0, 0) and (2, 20) give 20 × 1 / 2 = 10 at x 1; member 2 is empty, so its
    // row stays NaN.
    EXPECT_EQ(m.rows[0][1], 10.0f);
    EXPECT_TRUE(std::isnan(m.rows[1][0])); // one point, NaN tolerance
    EXPECT_TRUE(std::isnan(m.rows[2][1]));
    EXPECT_EQ(set.profiles[0].points[0].x, 0.0f); // sorted in place
    EXPECT_EQ(m.minX, 0.0f);
    EXPECT_EQ(m.maxZ, 2.0f);
    // A tolerance of 0.5: the single point answers near its own x, the pair 2 apart nowhere between.
    EXPECT_EQ(set.toMatrixCloud(m, 0.5f, 1.0f), 2);
    EXPECT_EQ(m.rows[1][0], 5.0f);
    EXPECT_TRUE(std::isnan(m.rows[0][1]));
    EXPECT_EQ(KVProfileZSet().toMatrixCloud(m, kNaN, kNaN), 0);

    // A grid whose cell count does not fit an int is refused.
    KVProfileZSet wide = setOf({ profileZ(0, { { 0, 0 }, { 1e12f, 0 } }) });
    wide.setZ(0, 1);
    EXPECT_EQ(wide.toMatrixCloud(m, kNaN, kNaN), 0);
}

TEST(KVProfileZSet, ToMatrixCloudMatchesCalcYAtEveryCell)
{
    std::mt19937 rng(4242u);
    std::uniform_real_distribution<float> coord(-20, 20);
    for (int round = 0; round < 30; ++round) {
        KVProfileZSet set;
        for (int k = 0; k < 12; ++k) {
            // Twelve members with z 0 to 11, each with up to 39 points.
            KVProfileZ member{ float(k) };
            const int n = int(rng() % 40);
            for (int i = 0; i < n; ++i) {
                // Some points take integer x values so they fall exactly on grid columns. Others
                // are given NaN x or repeat the previous x, and every even member arrives already
                // sorted.
                float x = (i % 7 == 3) ? float(int(coord(rng))) : coord(rng); // some exact grid hits
                if (round % 6 == 0 && i % 13 == 5)
                    x = kNaN;
                if (i % 11 == 0 && i > 0)
                    x = member.points.last().x; // repeated x
                member += KVPointXY(x, coord(rng) * ((k % 3 == 0) ? 5.0f : 0.2f));
            }
            if (k % 2 == 0)
                member.sort(KVSortOrder(1), KVSortOrder(1));
            set.profiles.append(member);
        }
        set.setZ(0, (round % 3 == 0) ? 1.0f : 0.37f);
        const float tolerance = (round % 4 == 0) ? kNaN : std::uniform_real_distribution<float>(0.1f, 5)(rng);
        // reference is copied before toMatrixCloud sorts set's members in place, and each member
        // is sorted below so calcY sees the same order.
        KVProfileZSet reference(set);
        KVMatrixCloud m;
        set.toMatrixCloud(m, tolerance, kNaN);
        reference.calcRange();
        ASSERT_EQ(m.ny, 12);
        for (int k = 0; k < 12; ++k) {
            KVProfileZ& member = reference.profiles[k];
            member.sort(KVSortOrder(1), KVSortOrder(1));
            for (int j = 0; j < m.nx; ++j) {
                // Column j lies at minX + j × zStep, the spacing used when the third argument is
                // NaN.
                const float expected = member.calcY(float(j) * reference.zStep + reference.minX, tolerance, nullptr);
                // Cells must match calcY bit for bit, or both be NaN whatever their bits.
                ASSERT_TRUE(sameFloat(m.rows[k][j], expected) || (std::isnan(expected) && std::isnan(m.rows[k][j])))
                    << "round " << round << " row " << k << " column " << j;
            }
        }
    }
}

TEST(KVProfileZSet, ClearEdgeEffect)
{
    KVProfileZSet set = setOf({ profileZ(3, { { 0, 1 }, { 1, -2 }, { 2, 0 }, { 3, -1 }, { 4, 5 }, { 5, 2 } }),
                                profileZ(4, { { 0, 3 }, { 1, 1 }, { 2, 4 } }), profileZ(5, {}) });
    // Member 0 has y values 1, -2, 0, -1, 5, 2, so its low point is x 1 (y -2) and its high point
    // is x 4 (y 5), and x 1 to 4 remain. Member 1 has y values 3, 1, 4, so its high point is its
    // last.
    set.clearEdgeEffect();
    // Low point: the last at or below every y before it (from 0); high point: the last at
    // or above every y before it.
    ASSERT_EQ(set.profiles[0].size(), 4);
    EXPECT_EQ(set.profiles[0].points[0].x, 1.0f);
    EXPECT_EQ(set.profiles[0].points[3].x, 4.0f);
    EXPECT_EQ(set.profiles[0].z, 3.0f);
    // Fresh running values: nothing at or below 0 in the second member, so it keeps its start.
    ASSERT_EQ(set.profiles[1].size(), 3);
    EXPECT_EQ(set.profiles[1].z, 4.0f);
    EXPECT_TRUE(set.profiles[2].isEmpty());
    EXPECT_EQ(set.profiles[2].z, 5.0f);
}
