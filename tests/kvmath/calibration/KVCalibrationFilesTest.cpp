/*
 * Tests saving and loading of the raw calibration file (frame values followed by stage positions)
 * and of the calibration tables. It checks exact sizes and byte layout, round trips, and that a
 * file of any wrong size is refused without touching the caller's arrays. It also checks that
 * failed saves leave the previous file in place with no stray file beside it. Failures are
 * provoked with a file-size limit, a directory closed to new files, read faults that stop part-way
 * and a FIFO as the target. Random data comes from seeds, so a save and its reload can be compared
 * bit for bit.
 */
#include "CalibrationFixtures.h"

#include "calibration/KVCalibrationFiles.h"
#include "calibration/KVCalibrationTables.h"
#include "calibration/KVSegmentTables.h"
#include "calibration/KVTriangleTables.h"
#include "core/KVProfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "ChildProcess.h"
#include "ReadFaults.h"

#include <QFile>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KVMath;
using namespace CalibrationFixtures;

namespace {

// 1000 frames per column × 648 columns × 2 bytes gives 1,296,000 bytes of frame values, then 1000
// positions × 8 bytes gives 8,000 more.
constexpr int kRawBytes = 1304000;
// 2 bytes per cell: 2000 rows × 648 columns.
constexpr int kTableBytes = 2592000;
// 1024 rows × 648 columns × 2 bytes, for a table saved with kOnePixelCells cells.
constexpr int kOnePixelBytes = 1327104;

// The two arrays a raw file holds. Positions start zeroed, so a default RawData has known
// contents.
struct RawData
{
    FrameSet frames;
    std::vector<double> positions = std::vector<double>(kFrames, 0.0);
};

// Frames are seeded with seed and positions with seed + 1, each uniform in ±1e6, so the same seed
// always rebuilds the same data.
RawData randomRaw(unsigned seed)
{
    RawData d;
    randomFill(d.frames.raw(), seed);
    std::mt19937 rng(seed + 1);
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    for (auto& p : d.positions)
        p = u(rng);
    return d;
}

// Positions are compared as bytes over kFrames × 8, so a match means identical bit patterns, not
// just equal doubles.
bool sameRaw(RawData& a, RawData& b)
{
    return a.frames == b.frames && std::memcmp(a.positions.data(), b.positions.data(), kFrames * 8) == 0;
}

// A file-size limit far below what a save needs.
template<typename Save>
int saveUnderSizeLimit(Save save)
{
    // Even the smallest file here, 1,327,104 bytes, is far past 4096 bytes.
    return testsupport::saveUnderSizeLimit(4096, save);
}

} // namespace

TEST(KVCalibrationFiles, RawDataRoundTripAndLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("raw.cbr");
    RawData d = randomRaw(7);
    // Known values in the first cells let the test check the byte order on disk.
    d.frames.at(0, 0) = 0x1234;
    d.positions[0] = 1.5; // 3F F8 00 00 00 00 00 00
    ASSERT_TRUE(saveRawCbrDataToFile(d.frames.get(), d.positions.data(), path));
    const QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.size(), kRawBytes);
    // Frame values are stored low byte first.
    EXPECT_EQ(uchar(bytes[0]), 0x34);
    EXPECT_EQ(uchar(bytes[1]), 0x12);
    // Column 1, frame 0 follows the 1000 frames of column 0.
    EXPECT_EQ(uchar(bytes[2000]) | uchar(bytes[2001]) << 8, d.frames.at(1, 0));
    // Positions begin at byte 1,296,000, right after the frames, and are stored high byte first,
    // the opposite of the frame values.
    EXPECT_EQ(uchar(bytes[1296000]), 0x3F);
    EXPECT_EQ(uchar(bytes[1296001]), 0xF8);

    RawData back;
    ASSERT_TRUE(loadRawCbrDataFromFile(back.frames.get(), back.positions.data(), path));
    EXPECT_TRUE(sameRaw(d, back));
}

TEST(KVCalibrationFiles, RawDataOfWrongSizeLeavesArraysUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("raw.cbr");
    RawData d = randomRaw(11);
    ASSERT_TRUE(saveRawCbrDataToFile(d.frames.get(), d.positions.data(), path));
    const QByteArray valid = readAll(path);

    std::mt19937 rng(3);
    // Sizes tried: empty, one byte short, one byte long, exactly column 0's 2000 bytes, and eight
    // random prefixes. Each must be refused.
    std::vector<QByteArray> cases = {QByteArray(), valid.left(kRawBytes - 1), valid + 'x', valid.left(2000)};
    for (int i = 0; i < 8; ++i)
        cases.push_back(valid.left(int(rng() % kRawBytes)));
    for (const QByteArray& bytes : cases) {
        writeAll(path, bytes);
        // The target holds other random data and a copy is kept, so any partial write by a refused
        // load would show.
        RawData target = randomRaw(99);
        RawData before = target;
        EXPECT_FALSE(loadRawCbrDataFromFile(target.frames.get(), target.positions.data(), path)) << bytes.size();
        EXPECT_TRUE(sameRaw(target, before)) << bytes.size();
    }
    RawData target;
    // A file that does not exist is refused too.
    EXPECT_FALSE(loadRawCbrDataFromFile(target.frames.get(), target.positions.data(), dir.filePath("none")));
}

TEST(KVCalibrationFiles, RandomRawContentsLoadAndFeedTheBuilders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("random.cbr");
    std::mt19937 rng(5);
    // Any bytes of the right length load, so positions may come back as NaN or infinite doubles.
    QByteArray bytes(kRawBytes, '\0');
    for (auto& b : bytes)
        b = char(rng());
    writeAll(path, bytes);

    RawData d;
    ASSERT_TRUE(loadRawCbrDataFromFile(d.frames.get(), d.positions.data(), path));
    std::vector<unsigned short> table(kTableCells);
    randomFill(table, 17);
    std::vector<KVProfile> profiles(kFrames);
    // The builders get this arbitrary data. Only profile sizes are checked: one point per column
    // for every frame. The calls below have no expectations beyond returning.
    calcProfsFromDtf(table.data(), d.frames.get(), 100.0, 100.0, profiles.data());
    for (const KVProfile& p : profiles)
        ASSERT_EQ(p.size(), kColumns);

    FrameSet centres;
    int left = -1, right = -1;
    calc_XandZ(d.frames.get(), d.positions.data(), 100.0f, 100.0f, 0.0f, 100.0f, 4000.0f, 65535, 0, 0, 0, &left,
               &right, table.data(), centres.get(), nullptr, false, false);
    // Both values of the parabola flag are run.
    for (bool parabola : {false, true}) {
        FrameSet vertices;
        left = right = -1;
        calc_XandZ_Triangles(d.frames.get(), d.positions.data(), 100.0f, 100.0f, 0.0f, 100.0f, 4000.0f, 65535, 0, 0,
                             0, &left, &right, table.data(), vertices.get(), nullptr, parabola, false);
    }
}

TEST(KVCalibrationFiles, TableRoundTripAndLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table.tbl");
    std::vector<unsigned short> table(kTableCells);
    randomFill(table, 21);
    // Stored as CD AB: table cells are low byte first, like frame values.
    table[0] = 0xABCD;
    ASSERT_TRUE(saveTableToFile(table.data(), path));
    const QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.size(), kTableBytes);
    EXPECT_EQ(uchar(bytes[0]), 0xCD);
    EXPECT_EQ(uchar(bytes[1]), 0xAB);
    std::vector<unsigned short> back(kTableCells, 0);
    ASSERT_TRUE(loadTableFromFile(back.data(), path));
    EXPECT_EQ(back, table);
}

TEST(KVCalibrationFiles, OnePixelTableFileFillsTheRestWithNoValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table740.tbl");
    std::vector<unsigned short> table(kTableCells);
    randomFill(table, 23);
    ASSERT_TRUE(saveTableToFile(table.data(), kOnePixelCells, path));
    ASSERT_EQ(readAll(path).size(), kOnePixelBytes);
    // Prefilled with 1, so the kNoValue fill of every cell past the 1024 saved rows is visible.
    std::vector<unsigned short> back(kTableCells, 1);
    ASSERT_TRUE(loadTableFromFile(back.data(), path));
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + kOnePixelCells, table.begin()));
    for (int i = kOnePixelCells; i < kTableCells; ++i)
        ASSERT_EQ(back[i], kNoValue) << i;
}

TEST(KVCalibrationFiles, TableOfWrongSizeLeavesTableUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("table.tbl");
    std::vector<unsigned short> table(kTableCells);
    randomFill(table, 29);
    ASSERT_TRUE(saveTableToFile(table.data(), path));
    const QByteArray valid = readAll(path);
    std::mt19937 rng(31);
    // Besides the full table length, one byte either side of the one-pixel length must also be
    // refused.
    std::vector<QByteArray> cases = {QByteArray(), valid.left(kTableBytes - 1), valid + 'x',
                                     valid.left(kOnePixelBytes - 1), valid.left(kOnePixelBytes + 1)};
    for (int i = 0; i < 8; ++i)
        cases.push_back(valid.left(int(rng() % kTableBytes)));
    for (const QByteArray& bytes : cases) {
        writeAll(path, bytes);
        std::vector<unsigned short> target(kTableCells);
        randomFill(target, 37);
        const auto before = target;
        EXPECT_FALSE(loadTableFromFile(target.data(), path)) << bytes.size();
        EXPECT_EQ(target, before) << bytes.size();
    }
}

TEST(KVCalibrationFiles, EmptyTableSaveWritesAnEmptyFile)
{
    QTemporaryDir dir;
    std::vector<unsigned short> table(10, 5);
    // Zero and negative counts both report success and leave a zero-byte file.
    for (int count : {0, -4}) {
        const QString path = dir.filePath(QString("empty%1.tbl").arg(count));
        EXPECT_TRUE(saveTableToFile(table.data(), count, path));
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(QFile(path).size(), 0);
    }
}

TEST(KVCalibrationFiles, FailedSavesKeepThePreviousFile)
{
    QTemporaryDir dir;
    RawData d = randomRaw(41);
    std::vector<unsigned short> table(kTableCells);
    randomFill(table, 43);

    // A save into a directory that does not exist fails.
    EXPECT_FALSE(saveRawCbrDataToFile(d.frames.get(), d.positions.data(), dir.filePath("missing/raw.cbr")));
    EXPECT_FALSE(saveTableToFile(table.data(), dir.filePath("missing/t.tbl")));

    const QString rawPath = dir.filePath("raw.cbr");
    const QString tablePath = dir.filePath("t.tbl");
    const QByteArray oldRaw("previous raw contents");
    const QByteArray oldTable("previous table contents");
    writeAll(rawPath, oldRaw);
    writeAll(tablePath, oldTable);

    // Each save kind fails under the 4096-byte limit, and the test expects 0 from the helper in
    // that case.
    EXPECT_EQ(saveUnderSizeLimit([&] { return saveRawCbrDataToFile(d.frames.get(), d.positions.data(), rawPath); }),
              0);
    EXPECT_EQ(saveUnderSizeLimit([&] { return saveTableToFile(table.data(), tablePath); }), 0);
    EXPECT_EQ(saveUnderSizeLimit([&] { return saveTableToFile(table.data(), kOnePixelCells, tablePath); }), 0);
    EXPECT_EQ(readAll(rawPath), oldRaw);
    EXPECT_EQ(readAll(tablePath), oldTable);
    // No temporary left beside the targets.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

namespace {

// One file kind with its save: the previous file is a save of other contents.
struct SaveCase
{
    // Used in the trace messages.
    const char* name;
    // Exact size of a successful save of this kind.
    qint64 fileBytes;
    // Writes the file. The seed picks the contents, so two seeds give two different files of the
    // same size.
    std::function<bool(const QString& path, unsigned seed)> save;
};

std::vector<SaveCase> saveCases()
{
    return {
        {"raw data", kRawBytes,
         [](const QString& path, unsigned seed) {
             RawData d = randomRaw(seed);
             return saveRawCbrDataToFile(d.frames.get(), d.positions.data(), path);
         }},
        {"table", kTableBytes,
         [](const QString& path, unsigned seed) {
             std::vector<unsigned short> table(kTableCells);
             randomFill(table, seed);
             return saveTableToFile(table.data(), path);
         }},
        {"one-pixel table", kOnePixelBytes,
         [](const QString& path, unsigned seed) {
             std::vector<unsigned short> table(kTableCells);
             randomFill(table, seed);
             return saveTableToFile(table.data(), kOnePixelCells, path);
         }},
    };
}

} // namespace

TEST(KVCalibrationFiles, SavesFailingAtTheLastBytesKeepThePreviousFile)
{
    // A limit of one byte short leaves only the last buffered bytes to fail; one
    // just under a write buffer short fails the same way with a full buffer. The
    // save must see both and keep the previous calibration loadable.
    for (const SaveCase& c : saveCases()) {
        // For raw data the limits are 1,303,999 and 1,304,000 − 16,384 + 1 = 1,287,617 bytes.
        for (const qint64 limit : {c.fileBytes - 1, c.fileBytes - 16 * 1024 + 1}) {
            SCOPED_TRACE(testing::Message() << c.name << ", limit " << limit);
            QTemporaryDir dir;
            const QString path = dir.filePath("calibration.bin");
            // Seed 51 makes the previous file. Seed 52 makes the save that must fail without
            // replacing it.
            ASSERT_TRUE(c.save(path, 51));
            const QByteArray previous = readAll(path);
            ASSERT_EQ(previous.size(), c.fileBytes);

            EXPECT_EQ(testsupport::saveUnderSizeLimit(limit, [&] { return c.save(path, 52); }), 0);
            EXPECT_TRUE(readAll(path) == previous) << "the previous file was replaced";
            // Only the target remains in the directory.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"calibration.bin"});
        }
    }
}

TEST(KVCalibrationFiles, SaveInAFolderClosedToNewFilesWritesInPlace)
{
    // No temporary can be made beside the file, but the file itself may be written:
    // a plain write would work, so the save does too. The previous file is longer
    // than the new one, which must not keep its tail.
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("calibration.bin");
        // 2,592,010 bytes of 0x5A, longer than any save kind writes. If the save wrote over it
        // without truncating, the old tail would stay.
        QByteArray previous(kTableBytes + 10, '\x5a');
        writeAll(path, previous);
        QTemporaryDir reference;
        // A save in a separate, writable directory gives the bytes the in-place save must produce.
        ASSERT_TRUE(c.save(reference.filePath("expected.bin"), 61));
        const QByteArray expected = readAll(reference.filePath("expected.bin"));

        const QByteArray dirName = QFile::encodeName(dir.path());
        // The file stays writable, while mode 0555 on the directory forbids creating or renaming
        // entries in it.
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0644), 0);
        ASSERT_EQ(chmod(dirName.constData(), 0555), 0);
        // The save runs in a child that first drops the permission override, so the 0555 mode
        // applies to it. Exit code 2 marks a failed drop and cannot match the 1 expected.
        const int saved = testsupport::inChild([&] {
            if (!testsupport::dropPermissionOverride())
                _exit(2);
            return c.save(path, 61);
        });
        // Write permission is restored before the checks, so the temporary directory can still be
        // removed.
        chmod(dirName.constData(), 0700);

        EXPECT_EQ(saved, 1);
        EXPECT_TRUE(readAll(path) == expected) << "the file does not hold the new save";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"calibration.bin"});
    }
}

TEST(KVCalibrationFiles, ReadFailingPartWayLeavesArraysUntouched)
{
    QTemporaryDir dir;
    const QString rawPath = dir.filePath("raw.cbr");
    const QString tablePath = dir.filePath("table.tbl");
    const QString onePixelPath = dir.filePath("table740.tbl");
    RawData d = randomRaw(71);
    std::vector<unsigned short> table(kTableCells);
    randomFill(table, 73);
    ASSERT_TRUE(saveRawCbrDataToFile(d.frames.get(), d.positions.data(), rawPath));
    ASSERT_TRUE(saveTableToFile(table.data(), tablePath));
    ASSERT_TRUE(saveTableToFile(table.data(), kOnePixelCells, onePixelPath));

    struct Case
    {
        const QString& path;
        qint64 fileBytes;
    };
    for (const Case& c : {Case{rawPath, kRawBytes}, Case{tablePath, kTableBytes}, Case{onePixelPath, kOnePixelBytes}}) {
        // Reads stop after 0 bytes, 1 byte, 8000 bytes, half the file, or all but the last byte.
        for (const qint64 delivered : {qint64(0), qint64(1), qint64(8000), c.fileBytes / 2, c.fileBytes - 1}) {
            SCOPED_TRACE(testing::Message() << c.path.toStdString() << ", failing after " << delivered);
            RawData raw = randomRaw(79);
            const RawData rawBefore = raw;
            std::vector<unsigned short> cells(kTableCells);
            randomFill(cells, 83);
            const auto cellsBefore = cells;
            {
                // The fault lasts only for this block, so the final loads below read normally.
                testsupport::ReadFault fault(c.path, delivered);
                // Case holds a reference, so the path's address tells the raw file from the two
                // table files.
                if (&c.path == &rawPath)
                    EXPECT_FALSE(loadRawCbrDataFromFile(raw.frames.get(), raw.positions.data(), c.path));
                else
                    EXPECT_FALSE(loadTableFromFile(cells.data(), c.path));
            }
            // A copy is needed because sameRaw takes non-const references. Both arrays are checked
            // every time, including the one that was not loaded.
            RawData rawCopy = rawBefore;
            EXPECT_TRUE(sameRaw(raw, rawCopy));
            EXPECT_EQ(cells, cellsBefore);
        }
    }
    // Once the reads work again, the same files load.
    RawData back;
    EXPECT_TRUE(loadRawCbrDataFromFile(back.frames.get(), back.positions.data(), rawPath));
    EXPECT_TRUE(sameRaw(back, d));
    std::vector<unsigned short> cells(kTableCells, 0);
    EXPECT_TRUE(loadTableFromFile(cells.data(), tablePath));
    EXPECT_EQ(cells, table);
}

TEST(KVCalibrationFiles, SaveToAPipeWritesIntoItAndLeavesItAPipe)
{
    // Replacing a pipe (or a device) would leave a plain file in its place.
    QTemporaryDir dir;
    const QString path = dir.filePath("pipe");
    const QByteArray name = QFile::encodeName(path);
    // A FIFO at the target path: if the save replaced it, a plain file would take its place.
    ASSERT_EQ(mkfifo(name.constData(), 0644), 0);
    std::vector<unsigned short> table(kTableCells);
    randomFill(table, 89);
    QTemporaryDir reference;
    ASSERT_TRUE(saveTableToFile(table.data(), reference.filePath("expected.tbl")));
    const QByteArray expected = readAll(reference.filePath("expected.tbl"));

    // The reader answers 1 when it received exactly the table file.
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        QFile pipe(path);
        // Opening a FIFO for reading blocks until a writer opens it, and readAll returns once the
        // writer closes.
        _exit(pipe.open(QIODevice::ReadOnly) && pipe.readAll() == expected ? 1 : 0);
    }
    const bool saved = saveTableToFile(table.data(), path);
    struct stat st = {};
    // The save must have written through the FIFO, not renamed a new file over it.
    const bool stillPipe = stat(name.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (!saved || !stillPipe)
        kill(reader, SIGKILL); // it would wait for a writer forever
    int status = 0;
    // Reaps the reader and collects its 0 or 1 answer.
    waitpid(reader, &status, 0);

    EXPECT_TRUE(saved);
    EXPECT_TRUE(stillPipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}
