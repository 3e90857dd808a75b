#include "core/KVLevelHistogram.h"
#include "core/KVPointCloud.h"
#include "core/KVProfile.h"
#include "core/KVProfileSD.h"
#include "core/KVProfileZ.h"

#include "ChildProcess.h"
#include "ClosedFolderSave.h"
#include "RandomPoints.h"
#include "RecordFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

using namespace KVMath;
using RecordFiles::readBytes;
using testsupport::randomPoints;

namespace {

KVPointCloud<KVPointXY> randomCloudXY(unsigned seed, int count)
{
    KVPointCloud<KVPointXY> cloud;
    for (const KVPointXYZ& q : randomPoints<KVPointXYZ>(seed, count))
        cloud.points.append(KVPointXY(q.x, q.y));
    return cloud;
}

KVProfile randomProfile(unsigned seed, int count)
{
    KVProfile p;
    p.points = randomCloudXY(seed, count).points;
    return p;
}

KVPointCloud<KVPointXYZ> randomCloudXYZ(unsigned seed, int count)
{
    KVPointCloud<KVPointXYZ> cloud;
    for (const KVPointXYZ& q : randomPoints<KVPointXYZ>(seed, count))
        cloud.points.append(q);
    return cloud;
}

// One file kind: a save of the contents of a seed; every seed gives a file of
// about the same size, well beyond a write buffer.
struct SaveCase
{
    const char* name;
    std::function<bool(const QString& path, unsigned seed)> save;
};

std::vector<SaveCase> saveCases()
{
    constexpr int n = 6000;
    return {
        {"profile CSV", [](const QString& path, unsigned seed) { return randomProfile(seed, n).writeToCSVFile(path); }},
        {"level histogram CSV",
         [](const QString& path, unsigned seed) {
             KVPointCloud<KVPointXY> cloud = randomCloudXY(seed, n);
             KVLevelHistogram<KVPointXY> h;
             h.calcFromPointCloud(cloud, 20.0f);
             return h.writeToCSV(path);
         }},
        {"2-D cloud record", [](const QString& path, unsigned seed) { return randomCloudXY(seed, n).writeToFile(path); }},
        {"3-D cloud record", [](const QString& path, unsigned seed) { return randomCloudXYZ(seed, n).writeToFile(path); }},
        {"compatibility XYZ file",
         [](const QString& path, unsigned seed) { return randomCloudXYZ(seed, n).compat_writeToXYZFile(path); }},
        {"profile with z",
         [](const QString& path, unsigned seed) {
             KVProfileZ p(KVProfileZ(randomProfile(seed, n)));
             p.z = 12.5f;
             return p.writeToFile(path);
         }},
        {"profile set",
         [](const QString& path, unsigned seed) {
             KVProfileZSet set;
             for (int i = 0; i < 4; ++i) {
                 KVProfileZ member(randomProfile(seed + unsigned(i), n / 4));
                 member.z = float(i) * 0.75f;
                 set.profiles.append(member);
             }
             return set.writeToFile(path);
         }},
        {"profile with scanner data",
         [](const QString& path, unsigned seed) {
             KVProfileSD p(randomProfile(seed, n));
             p.scanData1.value = int(seed);
             return p.writeToFile(path, false);
         }},
    };
}

} // namespace

TEST(ReplacingSaves, FailingLastBytesKeepThePreviousFile)
{
    // A limit of one byte short leaves only the last buffered bytes to fail; one
    // just under a write buffer short fails the same way with a full buffer.
    for (const SaveCase& c : saveCases()) {
        QTemporaryDir dir;
        const QString path = dir.filePath("saved");
        const QString reference = dir.filePath("reference");
        ASSERT_TRUE(c.save(reference, 2)) << c.name;
        const qint64 size = readBytes(reference).size();
        ASSERT_GT(size, 32 * 1024) << c.name;
        QFile::remove(reference);

        for (const qint64 limit : {size - 1, size - 16 * 1024 + 1}) {
            SCOPED_TRACE(testing::Message() << c.name << ", limit " << limit);
            ASSERT_TRUE(c.save(path, 1));
            const QByteArray previous = readBytes(path);
            EXPECT_EQ(testsupport::saveUnderSizeLimit(limit, [&] { return c.save(path, 2); }), 0);
            EXPECT_TRUE(readBytes(path) == previous) << "the previous file was replaced";
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved"});
        }
    }
}

TEST(ReplacingSaves, FolderClosedToNewFilesTakesOnlyAWholeFile)
{
    // Such a folder has no room for a temporary beside the file, which is then written over
    // in place: a save that fails leaves it as it was, one that succeeds cuts off its tail.
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        const testsupport::ClosedFolderSaves saves = testsupport::saveInClosedFolder(c.save);
        ASSERT_TRUE(saves.ready);
        EXPECT_TRUE(saves.refused);
        EXPECT_TRUE(saves.afterFailure == saves.previous) << "the previous file was cut short";
        EXPECT_TRUE(saves.saved);
        EXPECT_TRUE(saves.afterSave == saves.reference);
        EXPECT_EQ(saves.files, QStringList{"saved"});
    }
}

TEST(ReplacingSaves, AppendingKeepsWritingInPlace)
{
    // An appended record adds to what the file holds; only a replacing save goes
    // through a new file.
    QTemporaryDir dir;
    const QString path = dir.filePath("records");
    KVProfileSD first(randomProfile(5, 10));
    KVProfileSD second(randomProfile(6, 20));
    ASSERT_TRUE(first.writeToFile(path, false));
    const QByteArray one = readBytes(path);
    ASSERT_TRUE(second.writeToFile(path, true));
    const QByteArray both = readBytes(path);
    EXPECT_TRUE(both.startsWith(one));
    ASSERT_TRUE(second.writeToFile(path, false));
    EXPECT_TRUE(both.endsWith(readBytes(path)));
    EXPECT_EQ(readBytes(path).size(), both.size() - one.size());
}
