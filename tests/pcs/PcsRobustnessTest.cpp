/*
 * Checks that PointCloud::read survives damaged PCS input: every prefix of three sample files,
 * plain and gzip, and ten thousand randomly edited copies. Each sample carries its bytes, the
 * plain lengths at which a record ends and its full record count, so recordsAt can predict the
 * result for any prefix. The fixture owns a temporary folder that each read's file is written
 * into, and a debug capture that keeps the reader's messages off the console.
 */
#include "PcsTestSupport.h"
#include "PointCloud.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace pcstest;

namespace {

struct Sample
{
    const char* what;
    QByteArray bytes;
    std::set<int> boundaries; // plain lengths that end a record, with the records read there
    // Records read from the whole file.
    int records;
};

QByteArray scannerHeader()
{
    return header({ param("x_step", "float", "0.5"), param("y_step", "float", "0.25"),
                    param("ZOLM_AxisCurvature", "float", "30"), param("x_dist", "float", "10"),
                    param("label", "string", "a&amp;b") });
}

Sample scannerSample()
{
    // Starts from the header bytes; the records are appended after them through b, and the
    // sample's bytes are replaced at the end.
    Sample s { "scanner", scannerHeader(), {}, 0 };
    Bytes b;
    b.raw(s.bytes);
    // The zero-point record still has its 27 bytes of type, count and six counters, so it adds a
    // boundary of its own.
    const int counts[] = { 3, 0, 5, 2 };
    for (int k = 0; k < 4; ++k) {
        std::vector<std::pair<float, float>> xz;
        for (int i = 0; i < counts[k]; ++i)
            xz.push_back({ float(i) * 0.5f, float(k) });
        b.scanner(xz, k, 0, k * 7, 2, 0, 0);
        s.boundaries.insert(b.data.size());
    }
    s.bytes = b.data;
    s.records = 4;
    return s;
}

Sample cloudSample()
{
    Bytes b;
    b.raw(header({ param("n", "int", "3") })).cloud({ { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } });
    return { "cloud", b.data, { b.data.size() }, 1 };
}

Sample levelSample()
{
    Bytes b;
    // With no header, the first boundary is the 23 bytes of the first record: type, count, level
    // and two x,z pairs.
    b.level(1.0f, { { 1, 1 }, { 2, 2 } }); // no header
    const int first = b.data.size();
    b.level(2.0f, { { 3, 3 } });
    return { "level", b.data, { first, b.data.size() }, 2 };
}

// Walks the boundaries in ascending order and returns the number of records when length is exactly
// a boundary, and -1 otherwise. For the level sample, boundaries 23 and 38 give 1 at length 23, 2
// at 38, and -1 at 0, 10 or 30.
int recordsAt(const Sample& s, int length)
{
    int records = 0;
    for (int boundary : s.boundaries) {
        if (boundary <= length)
            ++records;
        if (boundary == length)
            return records;
    }
    return -1;
}

class PcsRobustness : public ::testing::Test
{
protected:
    QString file(const QByteArray& bytes, bool compressed)
    {
        const QString path = dir.filePath(compressed ? QStringLiteral("f.gz") : QStringLiteral("f.pcs"));
        EXPECT_TRUE(compressed ? writeFile(path, bytes) : writeFile(path, bytes));
        return path;
    }

    TempDir dir;
    DebugCapture debug;
};

} // namespace

TEST_F(PcsRobustness, EveryTruncationOfAPlainFile)
{
    // One cloud for all reads: every read starts by emptying it.
    PointCloud c;
    for (const Sample& s : { scannerSample(), cloudSample(), levelSample() }) {
        // The whole file must give its full count; the loop below stops one byte short of it.
        ASSERT_EQ(c.read(file(s.bytes, false), PointCloud::FormatPcs), s.records) << s.what;
        for (int length = 0; length < s.bytes.size(); ++length) {
            const int result = c.read(file(s.bytes.left(length), false), PointCloud::FormatPcs);
            EXPECT_EQ(result, recordsAt(s, length)) << s.what << " length " << length;
        }
    }
}

TEST_F(PcsRobustness, EveryTruncationOfACompressedFile)
{
    PointCloud c;
    for (const Sample& s : { scannerSample(), cloudSample(), levelSample() }) {
        const QString path = dir.filePath(QStringLiteral("whole.gz"));
        ASSERT_TRUE(writeGzipFile(path, s.bytes));
        const QByteArray gz = readFile(path);
        ASSERT_EQ(c.read(path, PointCloud::FormatPcsCompressed), s.records) << s.what;
        for (int length = 0; length < gz.size(); ++length) {
            // No strict prefix of the gzip stream may be read as any record, even one cut after
            // whole records.
            EXPECT_EQ(c.read(file(gz.left(length), true), PointCloud::FormatPcsCompressed), -1)
                << s.what << " length " << length;
        }
    }
}

TEST_F(PcsRobustness, RandomCorruptions)
{
    // A fixed seed makes every run make the same edits, so a failing round can be repeated.
    std::mt19937 random(20240607);
    const Sample samples[] = { scannerSample(), cloudSample(), levelSample() };
    // Each sample appears as its plain bytes and as its gzip file, giving six inputs that are
    // taken in turn.
    std::vector<std::pair<QByteArray, bool>> inputs;
    for (const Sample& s : samples) {
        inputs.push_back({ s.bytes, false });
        const QString path = dir.filePath(QStringLiteral("whole.gz"));
        ASSERT_TRUE(writeGzipFile(path, s.bytes));
        inputs.push_back({ readFile(path), true });
    }
    QList<QVariant> args { 1 };
    // Callback for the extended read. It removes every second point of a profile, counting down
    // from the last, and deletes each removed point, so a profile of 5 keeps its points 1 and 3.
    // The argument list is ignored.
    auto dropOdd = [](Profile3D* p, QList<QVariant>*) {
        for (int i = p->size() - 1; i >= 0; i -= 2) {
            const Vector3D* v = p->at(i);
            p->removeAt(i);
            delete v;
        }
    };
    int failures = 0;
    PointCloud c;
    for (int round = 0; round < 10000; ++round) {
        const auto& input = inputs[std::size_t(round) % inputs.size()];
        QByteArray bytes = input.first;
        const int edits = 1 + int(random() % 4);
        // One to four edits: overwrite a byte, flip one bit, cut the tail or insert a byte. The
        // loop stops once a cut leaves nothing, which also keeps the modulo below from dividing by
        // zero.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const int at = int(random() % quint32(bytes.size()));
            switch (random() % 4) {
            case 0: bytes[at] = char(random()); break;
            case 1: bytes[at] = char(bytes.at(at) ^ (1 << (random() % 8))); break;
            case 2: bytes.truncate(at); break;
            default: bytes.insert(at, char(random())); break;
            }
        }
        const bool compressed = input.second;
        // Every seventh round leaves the format to detection.
        const auto format = (round % 7 == 0) ? PointCloud::FormatUnknown
            : compressed                     ? PointCloud::FormatPcsCompressed
                                             : PointCloud::FormatPcs;
        // Every third round uses the extended read with the callback and a value from 0 to 2.
        const int result = (round % 3 == 0)
            ? c.read(file(bytes, compressed), format, false, dropOdd, &args, quint16(random() % 3))
            : c.read(file(bytes, compressed), format);
        // Any result must lie between -1, a failure, and 1000.
        ASSERT_GE(result, -1);
        ASSERT_LE(result, 1000);
        if (result == -1)
            ++failures;
        // The lists hold live points only: touch every one.
        float sum = 0.0f;
        for (const Vector3D* p : *c.points())
            sum += p->x + p->y + p->z;
        for (const Profile3D* p : *c.profiles()) {
            for (int i = 0; i < p->size(); ++i)
                sum += p->at(i)->z;
        }
        (void)sum;
    }
    EXPECT_GT(failures, 1000); // most corruptions are caught
}
