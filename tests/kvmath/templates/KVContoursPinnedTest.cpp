// The outline of a scan pinned bit for bit. The expected fingerprints were taken
// from the straightforward implementation (a heap object per column point, every
// hull step scanning every border point) before the faster internal paths went in;
// they hold those paths to exactly the old results: the segments, the border and
// outline points handed out, the columns and the traces at level 2. Each case also
// runs with and without a caller's profile set, which take different internal paths.

#include "templates/KVContours.h"

#include "core/KVVersion.h"

#include "PointCloud.h"
#include "Profile3D.h"
#include "Vector3D.h"

#include "TraceFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

using namespace KVMath;

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

class Fingerprint
{
public:
    void bytes(const void* data, size_t size)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash ^= p[i];
            hash *= 1099511628211ull;
        }
    }
    void add(double v) { bytes(&v, sizeof v); }
    void add(float v) { bytes(&v, sizeof v); }
    void add(int v) { bytes(&v, sizeof v); }
    uint64_t value() const { return hash; }

private:
    uint64_t hash = 14695981039346656037ull;
};

struct Params
{
    double zStep = 0.5, minimumLevel = 10, Rmax = 1, maxWidth = 0.3, Lmax = 1, Lmin = 1;
    int maxPointsNumber = 100000;
    double maxDistanceBetweenPoints = 3, minimumLineLength = 2;
    int simplification = 0;
    bool useEdgePoints = true;
};

struct Result
{
    QList<LinePP> lines;
    KVProfile points;
    KVProfile hull;
    QByteArray trace;
};

Result run(const PointCloud& cloud, const Params& p, KVProfileZSet* set)
{
    Result r;
    TraceFile trace(2);
    r.lines = convertProfilesZ2Lines(cloud, p.zStep, p.minimumLevel, p.Rmax, p.maxWidth, p.Lmax, p.Lmin,
                                     p.maxPointsNumber, p.maxDistanceBetweenPoints, p.minimumLineLength,
                                     p.simplification, set, &r.points, &r.hull, p.useEdgePoints);
    r.trace = trace.text();
    return r;
}

uint64_t fingerprint(const Result& r)
{
    Fingerprint f;
    f.add(r.lines.size());
    for (const LinePP& s : r.lines) {
        f.add(s.x1);
        f.add(s.y1);
        f.add(s.x2);
        f.add(s.y2);
    }
    for (const KVProfile* prof : {&r.points, &r.hull}) {
        f.add(prof->size());
        for (const KVPointXY& q : prof->points) {
            f.add(q.x);
            f.add(q.y);
        }
    }
    f.bytes(r.trace.constData(), size_t(r.trace.size()));
    return f.value();
}

void expectSameBits(const KVProfile& a, const KVProfile& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(std::memcmp(&a.points[i].x, &b.points[i].x, sizeof(float)), 0) << what << " " << i;
        EXPECT_EQ(std::memcmp(&a.points[i].y, &b.points[i].y, sizeof(float)), 0) << what << " " << i;
    }
}

// Runs the case with and without a profile set, checks that both agree bit for bit
// and returns the fingerprint.
uint64_t checkedFingerprint(const PointCloud& cloud, const Params& p, const char* name)
{
    KVProfileZSet set;
    const Result withSet = run(cloud, p, &set);
    const Result without = run(cloud, p, nullptr);
    EXPECT_EQ(withSet.lines.size(), without.lines.size()) << name;
    for (int i = 0; i < std::min(withSet.lines.size(), without.lines.size()); ++i) {
        const LinePP& a = withSet.lines[i];
        const LinePP& b = without.lines[i];
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(LinePP)), 0) << name << " segment " << i;
    }
    expectSameBits(withSet.points, without.points, name);
    expectSameBits(withSet.hull, without.hull, name);
    EXPECT_EQ(withSet.trace, without.trace) << name;
    return fingerprint(without);
}

// A generator of fixed pseudo-random numbers in [0, 1).
class Lcg
{
public:
    explicit Lcg(uint32_t seed) : state(seed) {}
    double next()
    {
        state = state * 1103515245u + 12345u;
        return double((state >> 8) & 0xFFFF) / 65536.0;
    }

private:
    uint32_t state;
};

// The block of the notch test: raised over scan 10..30 and across 20..40, notched
// across 20..25 at scan 16..24.
bool notchedBlock(double scan, double across)
{
    const bool block = scan >= 10 && scan <= 30 && across >= 20 && across <= 40;
    const bool notch = scan >= 16 && scan <= 24 && across < 25;
    return block && !notch;
}

void blockScan(PointCloud& cloud)
{
    for (int k = 0; k <= 80; ++k) {
        const double scan = 0.5 * k;
        auto* p = new Profile3D;
        const float shift = 0.001f * float(k);
        for (int i = 0; i <= 120; ++i) {
            const double across = 0.5 * i;
            p->append(new Vector3D(float(across) + shift, float(scan), notchedBlock(scan, across) ? 5.0f : 20.0f));
        }
        cloud.append(static_cast<const Profile3D*>(p));
    }
}

// A raised disc with a bite out of it, on jittered sample positions: slanted and
// curved sides, uneven gaps.
void discScan(PointCloud& cloud)
{
    Lcg rnd(7);
    for (int k = 0; k < 120; ++k) {
        const float scan = 0.25f * float(k);
        auto* p = new Profile3D;
        for (int i = 0; i < 160; ++i) {
            const float across = 0.25f * float(i) + 0.0003f * float(k) + float(0.08 * rnd.next());
            const double dx = scan - 15.0, dy = across - 20.0;
            const double bx = scan - 22.0, by = across - 26.0;
            const bool raised = dx * dx + dy * dy < 100 && bx * bx + by * by > 16;
            p->append(new Vector3D(across, scan, raised ? float(4 + rnd.next()) : float(18 + rnd.next())));
        }
        cloud.append(static_cast<const Profile3D*>(p));
    }
}

// Profiles out of scan order, points out of x order, repeated x, NaN x, points at
// the level itself, two raised strips.
void messyScan(PointCloud& cloud)
{
    const float order[] = {0, 1, 2, 4, 3, 5, 6, 8, 9, 7, 10, 11, 12, 14, 13, 15, 16, 17, 19, 18,
                           20, 21, 22, 23, 25, 24, 26, 27, 28, 29, 31, 30, 32, 33, 34, 35};
    int k = 0;
    for (float s : order) {
        auto* p = new Profile3D;
        for (int i = 0; i < 90; ++i) {
            float across = 0.5f * float(i) + 0.001f * float(k);
            if (i % 7 == 3)
                across = 0.5f * float(i - 1) + 0.001f * float(k); // repeats the previous x
            if (i % 11 == 5 && k % 3 == 0)
                across = std::numeric_limits<float>::quiet_NaN();
            const bool strip = (across > 5 && across < 15) || (across > 25 && across < 38 && s > 8 && s < 28);
            float z = strip ? 5.0f : 20.0f;
            if (i % 13 == 0)
                z = 10.0f; // on the level: not below it
            p->append(new Vector3D(across, 0.5f * s, z));
        }
        // Swap a few neighbours so that the column has to be sorted.
        for (int i = 0; i + 1 < p->size(); i += 9)
            p->points.swapItemsAt(i, i + 1);
        cloud.append(static_cast<const Profile3D*>(p));
        ++k;
    }
}

void emptyTheMiddleProfile(Profile3D* profile, QList<QVariant>*)
{
    if (profile->size() > 0 && profile->at(0)->y == 20.0f)
        profile->clear(true);
}

} // namespace

TEST(ContoursPinned, NotchedBlock)
{
    PointCloud cloud;
    blockScan(cloud);
    struct Case
    {
        const char* name;
        int simplification;
        bool edges;
        double Rmax, Lmax;
        uint64_t expected;
    };
    const Case cases[] = {
        {"edges", 0, true, 1, 1, 12232254100952042996ull},
        {"edges thinned 1", 1, true, 1, 1.5, 3719321130214252287ull},
        {"edges thinned 3", 3, true, 1.5, 2.5, 7257307958612426823ull},
        {"all points", 0, false, 1, 1, 9312031325697608344ull},
        {"all points thinned 2", 2, false, 2, 1, 8081755545367998031ull},
    };
    for (const Case& c : cases) {
        Params p;
        p.simplification = c.simplification;
        p.useEdgePoints = c.edges;
        p.Rmax = c.Rmax;
        p.Lmax = c.Lmax;
        EXPECT_EQ(checkedFingerprint(cloud, p, c.name), c.expected) << c.name;
    }
}

TEST(ContoursPinned, RaisedDisc)
{
    PointCloud cloud;
    discScan(cloud);
    struct Case
    {
        const char* name;
        bool edges;
        double Rmax, Lmax, Lmin;
        uint64_t expected;
    };
    const Case cases[] = {
        {"edges", true, 0.6, 0.5, 1, 7510631431389828772ull},
        {"edges wide disc", true, 3, 0.5, 1, 7279503290774279161ull},
        {"edges tight runs", true, 0.45, 0.3, 0.2, 10486105032597108962ull},
        {"all points", false, 0.6, 0.5, 1, 4658113685973967939ull},
    };
    for (const Case& c : cases) {
        Params p;
        p.zStep = 0.25;
        p.useEdgePoints = c.edges;
        p.Rmax = c.Rmax;
        p.Lmax = c.Lmax;
        p.Lmin = c.Lmin;
        p.maxWidth = 0.2;
        p.minimumLineLength = 1;
        EXPECT_EQ(checkedFingerprint(cloud, p, c.name), c.expected) << c.name;
    }
}

TEST(ContoursPinned, MessyScan)
{
    PointCloud cloud;
    messyScan(cloud);
    struct Case
    {
        const char* name;
        bool edges;
        double minimumLevel;
        int simplification;
        uint64_t expected;
    };
    const Case cases[] = {
        {"edges", true, 10, 0, 4734142486150517769ull},
        {"edges, no level", true, kNan, 0, 1163763830403147758ull},
        {"edges thinned", true, 10, 2, 413831676675690085ull}, // runs of 1.5 steps, Lmax 2
        {"all points", false, 10, 0, 7384109278385084855ull},
    };
    for (const Case& c : cases) {
        Params p;
        p.useEdgePoints = c.edges;
        p.minimumLevel = c.minimumLevel;
        p.simplification = c.simplification;
        p.Lmax = c.simplification > 0 ? 2 : 1;
        p.Rmax = 0.8;
        EXPECT_EQ(checkedFingerprint(cloud, p, c.name), c.expected) << c.name;
    }

    // An empty profile in the middle (as a read filter may leave it): a column with z
    // NaN that the later columns are never placed before.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("scan.pcs");
    ASSERT_EQ(cloud.write(path, PointCloud::FormatPcs), cloud.profiles()->size());
    PointCloud withEmpty;
    ASSERT_EQ(withEmpty.read(path, PointCloud::FormatPcs, false, emptyTheMiddleProfile, nullptr),
              cloud.profiles()->size());
    Params p;
    p.Rmax = 0.8;
    EXPECT_EQ(checkedFingerprint(withEmpty, p, "empty profile"), 8474185364147101043ull);
}

TEST(ContoursPinned, RadiusEdgeCases)
{
    PointCloud cloud;
    blockScan(cloud);
    struct Case
    {
        const char* name;
        double Rmax;
        uint64_t expected;
    };
    const Case cases[] = {
        {"zero", 0, 12328024415145713457ull},
        {"negative", -1, 7684006366522956347ull},
        {"NaN", kNan, 13656886998643654988ull},
        {"infinite", kInfinity, 14822768739956976068ull},
        {"tiny", 1e-300, 6298324328873113095ull},
        {"below the spacing", 0.2, 13539277486232487641ull},
        {"just the spacing", 0.25, 7851142680540978421ull},
        {"huge", 1e300, 1162359335065258135ull},
    };
    for (const Case& c : cases) {
        Params p;
        p.Rmax = c.Rmax;
        EXPECT_EQ(checkedFingerprint(cloud, p, c.name), c.expected) << c.name;
    }
}
