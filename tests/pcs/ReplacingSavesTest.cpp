#include "PcsTestSupport.h"
#include "Profile3D.h"

#include "ChildProcess.h"
#include "ClosedFolderSave.h"
#include "RandomPoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace pcstest;
using testsupport::randomPoints;

namespace {

// A save of the contents of a seed; every seed gives a file well beyond a write buffer.
struct SaveCase
{
    const char* name;
    std::function<bool(const QString& path, unsigned seed)> save;
};

bool writeCloud(const QString& path, unsigned seed, PointCloud::FileFormat format)
{
    PointCloud cloud;
    for (const Vector3D& p : randomPoints<Vector3D>(seed, 6000))
        cloud.append(p.x, p.y, p.z);
    // One record for the own format, 1 for the exports.
    return cloud.write(path, format) == 1;
}

bool exportProfile(const QString& path, unsigned seed, bool svg)
{
    Profile3D profile;
    for (const Vector3D& p : randomPoints<Vector3D>(seed, 6000))
        profile.append(new Vector3D(p));
    return svg ? profile.exportSVG(path) : profile.exportCSV(path);
}

std::vector<SaveCase> saveCases()
{
    std::vector<SaveCase> cases;
    const std::pair<const char*, PointCloud::FileFormat> formats[] = {
        {"own format", PointCloud::FormatPcs},       {"own format, compressed", PointCloud::FormatPcsCompressed},
        {"text", PointCloud::FormatText},            {"PCD ascii", PointCloud::FormatPcdAscii},
        {"PCD binary", PointCloud::FormatPcdBinary}, {"PLY", PointCloud::FormatPly},
    };
    for (const auto& f : formats) {
        const PointCloud::FileFormat format = f.second;
        cases.push_back({f.first, [format](const QString& path, unsigned seed) { return writeCloud(path, seed, format); }});
    }
    cases.push_back({"profile CSV", [](const QString& path, unsigned seed) { return exportProfile(path, seed, false); }});
    cases.push_back({"profile SVG", [](const QString& path, unsigned seed) { return exportProfile(path, seed, true); }});
    return cases;
}

// A saved file's contents, unpacked where compressed, without the time of saving that the own
// format writes into its header: two saves of the same contents compare equal whenever they ran.
QByteArray withoutTimeStamp(const QByteArray& file)
{
    TempDir dir;
    const QString path = dir.filePath("file");
    if (!writeFile(path, file))
        return QByteArray();
    QByteArray contents = gunzipFile(path); // a plain file is read as it is
    const int stamp = contents.indexOf("<param name=\"ITimeStamp\"");
    const int end = stamp < 0 ? -1 : contents.indexOf("</param>", stamp);
    if (end >= 0)
        contents.remove(stamp, end - stamp);
    return contents;
}

} // namespace

TEST(ReplacingSaves, FailingLastBytesKeepThePreviousFile)
{
    // A limit of one byte short leaves only the last buffered bytes to fail; one
    // just under a write buffer short fails the same way with a full buffer.
    for (const SaveCase& c : saveCases()) {
        for (const qint64 shortBy : {qint64(1), qint64(16 * 1024 - 1)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", short by " << shortBy);
            TempDir dir;
            const QString path = dir.filePath("saved");
            const QString reference = dir.filePath("reference");
            // The own format stamps the minute into its header: a try is valid when
            // the same save before and after it gave the same bytes.
            bool tried = false;
            for (int attempt = 0; attempt < 3 && !tried; ++attempt) {
                ASSERT_TRUE(c.save(reference, 2));
                const QByteArray before = readFile(reference);
                ASSERT_GT(before.size(), 32 * 1024);
                ASSERT_TRUE(c.save(path, 1));
                const QByteArray previous = readFile(path);

                const int saved = testsupport::saveUnderSizeLimit(before.size() - shortBy, [&] { return c.save(path, 2); });
                const QByteArray now = readFile(path);
                ASSERT_TRUE(c.save(reference, 2));
                if (readFile(reference) != before)
                    continue;
                QFile::remove(reference);
                EXPECT_EQ(saved, 0);
                EXPECT_TRUE(now == previous) << "the previous file was replaced";
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved"});
                tried = true;
            }
            EXPECT_TRUE(tried) << "the clock changed the file on every try";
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
        EXPECT_TRUE(withoutTimeStamp(saves.afterSave) == withoutTimeStamp(saves.reference))
            << "the file is not the new contents alone";
        EXPECT_FALSE(saves.afterSave.contains(QByteArray(64, 'x')));
        EXPECT_EQ(saves.files, QStringList{"saved"});
    }
}
