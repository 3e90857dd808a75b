#include "ChildProcess.h"
#include "ProcessMemory.h"
#include "ReportTestSupport.h"
#include "SmallFileSystem.h"

#include "report/ReportEngine.h"

#include "ReplaceFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A report whose every record shows a copy of picture (as it is when the record is drawn) in a
// square field of size template units, on a data band of bandHeight.
bool loadPictureReport(ReportEngine& engine, const QTemporaryDir& dir, const QImage& picture, int bandHeight, int size)
{
    QObject::connect(&engine, &ReportEngine::setValueImage,
                     [&picture](int&, QString&, QImage& image, int) { image = picture.copy(); });
    return engine.loadReport(writeReportTemplate(
        dir, QStringLiteral(R"t(<ReportBand type="MasterData" height="%1"><TContainerField type="labelImage" )t"
                            R"t(left="0" top="0" width="%2" height="%2" value="[image1]"/></ReportBand>)t")
                 .arg(bandHeight)
                 .arg(size)));
}

// Saves into an open folder, and into one closed to new files, where they write in place.
void addFolderRows()
{
    QTest::addColumn<bool>("folderClosed");
    QTest::newRow("open folder") << false;
    QTest::newRow("folder closed to new files") << true;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Closes a folder to new files for the rest of a forked child, root included: the file in it
// stays writable, and readable unless its mode says otherwise.
bool closeToNewFiles(const QString& folder, const QString& file, mode_t fileMode = 0644)
{
    return chmod(QFile::encodeName(file).constData(), fileMode) == 0
        && chmod(QFile::encodeName(folder).constData(), 0555) == 0 && testsupport::dropPermissionOverride();
}

// Sets room aside as the C library does on a file system that has no call for it (ramfs): it
// reads a byte of every block that the file holds, which it cannot through a descriptor open
// for writing only.
int reserveByReading(int fd, off_t length)
{
    return (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY ? EBADF : posix_fallocate(fd, 0, length);
}

#if defined(__GLIBC__)
// How much more the process held while act ran, at the peak, and after it. What the process left
// free before is given back first, so that only act's heap counts.
struct HeapGrowth
{
    bool acted = false;
    qint64 peak = 0;
    qint64 after = 0;
    QString text() const
    {
        return QStringLiteral("%1 KiB more at the peak, %2 KiB more after").arg(peak >> 10).arg(after >> 10);
    }
};

template<typename Act>
HeapGrowth heapGrowth(Act act)
{
    malloc_trim(0);
    HeapGrowth growth;
    const qint64 before = testsupport::residentBytes();
    if (!testsupport::resetPeakResident())
        return growth;
    growth.acted = act();
    growth.peak = testsupport::peakResidentBytes() - before;
    growth.after = testsupport::residentBytes() - before;
    return growth;
}
#endif
} // namespace

// Saving the report as a PDF replaces an earlier file only when the new one is
// whole on disk.
class ReportSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void failingLastBytesKeepTheEarlierReport_data();
    void failingLastBytesKeepTheEarlierReport();
    void folderClosedToNewFilesIsWrittenInPlace();
    void failingRenderKeepsTheEarlierReport_data();
    void failingRenderKeepsTheEarlierReport();
    void fullDiskKeepsTheEarlierReport_data();
    void fullDiskKeepsTheEarlierReport();
    void noRoomForTheReportKeepsTheEarlierOne_data();
    void noRoomForTheReportKeepsTheEarlierOne();
    void writeOnlyReportIsWrittenInPlace_data();
    void writeOnlyReportIsWrittenInPlace();
    void fileSizeLimitFailsTheSave_data();
    void fileSizeLimitFailsTheSave();
    void programOutlivesTheFileSizeLimit();
    void reportIsNotHeldInMemory_data();
    void reportIsNotHeldInMemory();
    void pagesTakeNoFreshMemory();
    void renderGivesItsHeapBack();
    void actionGivesBackWhatItHeld_data();
    void actionGivesBackWhatItHeld();

private:
    // A report of a few pages, so that it spans several write buffers.
    bool loadReport(ReportEngine& engine);
    QString pdfPath() const { return m_dir->filePath(QStringLiteral("out.pdf")); }

    QScopedPointer<QTemporaryDir> m_dir;
};

void ReportSaveTest::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

bool ReportSaveTest::loadReport(ReportEngine& engine)
{
    engine.recordCount << 1000;
    QObject::connect(&engine, &ReportEngine::setValue, [](int& recNo, QString& name, QVariant& value, int) {
        if (name == QLatin1String("y"))
            value = QString::number(recNo * 0.37, 'f', 4);
    });
    return engine.loadReport(QStringLiteral(KV_TEST_DATA_DIR "/report/records.xml"));
}

void ReportSaveTest::failingLastBytesKeepTheEarlierReport_data()
{
    QTest::addColumn<qint64>("shortBy"); // how far the file-size limit lies below the report's size

    // Only the last buffered bytes fail, or a buffer's worth less one.
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("a write buffer") << qint64(16 * 1024 - 1);
}

void ReportSaveTest::failingLastBytesKeepTheEarlierReport()
{
    QFETCH(qint64, shortBy);

    ReportEngine engine;
    QVERIFY(loadReport(engine));
    QVERIFY(engine.printPDF(pdfPath()));
    const QByteArray earlier = readAll(pdfPath());
    QVERIFY2(earlier.size() > 32 * 1024, qPrintable(QString::number(earlier.size())));

    // The same report again is as long as the first (the date in it keeps its length). The
    // reason is the system's, though the file took part of the failing write.
    const QString tooLarge = QStringLiteral("Cannot write %1: %2").arg(pdfPath(), qt_error_string(EFBIG));
    const int refused = testsupport::saveUnderSizeLimit(earlier.size() - shortBy, [&] {
        const bool printed = engine.printPDF(pdfPath());
        if (engine.errorString() != tooLarge)
            qWarning("%s", qPrintable(engine.errorString()));
        return !printed && engine.errorString() == tooLarge;
    });
    QCOMPARE(refused, 1);
    QVERIFY2(readAll(pdfPath()) == earlier, "the earlier report was replaced");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
}

void ReportSaveTest::folderClosedToNewFilesIsWrittenInPlace()
{
    {
        QFile earlier(pdfPath());
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(1 << 20, 'x')); // longer than the report: its tail must go
    }
    const QByteArray dirName = QFile::encodeName(m_dir->path());
    QCOMPARE(chmod(QFile::encodeName(pdfPath()).constData(), 0644), 0);
    QCOMPARE(chmod(dirName.constData(), 0555), 0);

    ReportEngine engine;
    QVERIFY(loadReport(engine));
    const int saved = testsupport::inChild([&] {
        if (!testsupport::dropPermissionOverride())
            _exit(2);
        return engine.printPDF(pdfPath());
    });
    chmod(dirName.constData(), 0700);

    QCOMPARE(saved, 1);
    // The last record shows that the whole report went in.
    QVERIFY(pdfText(pdfPath()).contains(QStringLiteral("v=369.6300")));
    QVERIFY(!readAll(pdfPath()).contains("xxxxxxxx"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
}

void ReportSaveTest::failingRenderKeepsTheEarlierReport_data()
{
    addFolderRows();
}

void ReportSaveTest::failingRenderKeepsTheEarlierReport()
{
    QFETCH(bool, folderClosed);

    ReportEngine engine;
    QVERIFY(loadReport(engine));
    QVERIFY(engine.printPDF(pdfPath()));
    const QByteArray earlier = readAll(pdfPath());

    // The first page renders; the second one's margins leave no room on its paper.
    QTemporaryDir templateDir;
    QFile broken(templateDir.filePath(QStringLiteral("broken.xml")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(R"t(<Reports>
        <Report pageWidth="840" pageHeight="1188" marginsLeft="40" marginsRight="40" marginsTop="40" marginsBottom="40">
          <ReportBand type="ReportTitle" height="50"><TContainerField width="400" height="50" value="first page"/></ReportBand>
        </Report>
        <Report pageWidth="7" pageHeight="1188" marginsLeft="6"/>
      </Reports>)t");
    broken.close();
    QVERIFY2(engine.loadReport(broken.fileName()), qPrintable(engine.errorString()));

    const QByteArray dirName = QFile::encodeName(m_dir->path());
    if (folderClosed) {
        QCOMPARE(chmod(QFile::encodeName(pdfPath()).constData(), 0644), 0);
        QCOMPARE(chmod(dirName.constData(), 0555), 0);
    }
    const int refused = testsupport::inChild([&] {
        if (folderClosed && !testsupport::dropPermissionOverride())
            _exit(2);
        return !engine.printPDF(pdfPath())
            && engine.errorString().contains(QLatin1String("could not be rendered: page 2 has no area to paint on"));
    });
    chmod(dirName.constData(), 0700);

    QCOMPARE(refused, 1);
    QVERIFY2(readAll(pdfPath()) == earlier, "the earlier report was replaced");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
}

void ReportSaveTest::fullDiskKeepsTheEarlierReport_data()
{
    QTest::addColumn<bool>("folderClosed"); // to new files: the save then writes in place
    QTest::addColumn<bool>("writeOnly");    // the earlier file, on a disk that cannot set room aside for it
    QTest::addColumn<qint64>("holeTo");     // the earlier file runs on in a hole up to here (0: it does not)

    QTest::newRow("open folder") << false << false << qint64(0);
    QTest::newRow("folder closed to new files") << true << false << qint64(0);
    // Room is then set aside by writing past the file's end, and in its holes.
    QTest::newRow("write-only file") << true << true << qint64(0);
    QTest::newRow("write-only file with a hole beyond the report") << true << true << qint64(4 << 20);
}

void ReportSaveTest::fullDiskKeepsTheEarlierReport()
{
    QFETCH(bool, folderClosed);
    QFETCH(bool, writeOnly);
    QFETCH(qint64, holeTo);

    ReportEngine engine;
    QVERIFY(loadReport(engine));
    const QString disk = m_dir->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(disk));
    const QString path = QDir(disk).filePath(QStringLiteral("out.pdf"));
    const QByteArray text("the earlier report.\n");
    const QByteArray earlier = holeTo > 0 ? text + QByteArray(int(holeTo - text.size()), '\0') : text;

    // A disk with two pages to spare takes part of the report's first write, never all of it.
    const int refused = testsupport::inChild([&] {
        QString reason;
        if (!testsupport::mountSmallFileSystem(disk, 256 * 1024, &reason)) {
            qWarning("%s", qPrintable(reason));
            _exit(4);
        }
        if (!writeFile(path, text) || (holeTo > 0 && truncate(QFile::encodeName(path).constData(), off_t(holeTo)) != 0)
            || !testsupport::fillFileSystem(QDir(disk).filePath(QStringLiteral("filler")), 8192)
            || (folderClosed && !closeToNewFiles(disk, path, writeOnly ? 0200 : 0644)))
            _exit(2);
        if (writeOnly)
            kvcommon::reserveFileRoom = reserveByReading;
        const bool printed = engine.printPDF(path);
        // Its owner may read it again.
        if (writeOnly && chmod(QFile::encodeName(path).constData(), 0600) != 0)
            _exit(2);
        const QString expected = QStringLiteral("Cannot write %1: %2").arg(path, qt_error_string(ENOSPC));
        const QStringList files = QDir(disk).entryList(QDir::Files);
        if (printed || engine.errorString() != expected || readAll(path) != earlier
            || files != QStringList({QStringLiteral("filler"), QStringLiteral("out.pdf")})) {
            qWarning("printed %d, %s; earlier report %s; files %s", printed, qPrintable(engine.errorString()),
                     readAll(path) == earlier ? "kept" : "changed", qPrintable(files.join(QLatin1Char(' '))));
            return false;
        }
        return true;
    });
    if (refused == 4)
        QSKIP("no small file system can be mounted here (the reason is above)");
    QCOMPARE(refused, 1);
}

void ReportSaveTest::noRoomForTheReportKeepsTheEarlierOne_data()
{
    QTest::addColumn<bool>("lengthens"); // the file, before the full disk is reported

    QTest::newRow("no room") << false;
    // As a reservation that took part of the room it asked for before the disk was full.
    QTest::newRow("no room once the file is longer") << true;
}

void ReportSaveTest::noRoomForTheReportKeepsTheEarlierOne()
{
    QFETCH(bool, lengthens);

    // Where no file system can be mounted, a disk that cannot set room aside stands in for a
    // full one.
    const QByteArray earlier("the earlier report.\n");
    QVERIFY(writeFile(pdfPath(), earlier));
    ReportEngine engine;
    QVERIFY(loadReport(engine));

    const int refused = testsupport::inChild([&] {
        if (!closeToNewFiles(m_dir->path(), pdfPath()))
            _exit(2);
        if (lengthens)
            kvcommon::reserveFileRoom = [](int fd, off_t length) { return ftruncate(fd, length) == 0 ? ENOSPC : errno; };
        else
            kvcommon::reserveFileRoom = [](int, off_t) { return ENOSPC; };
        const bool printed = engine.printPDF(pdfPath());
        return !printed
            && engine.errorString() == QStringLiteral("Cannot write %1: %2").arg(pdfPath(), qt_error_string(ENOSPC));
    });
    chmod(QFile::encodeName(m_dir->path()).constData(), 0700);

    QCOMPARE(refused, 1);
    QVERIFY2(readAll(pdfPath()) == earlier, "the earlier report was replaced");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
}

void ReportSaveTest::writeOnlyReportIsWrittenInPlace_data()
{
    QTest::addColumn<bool>("ramfs");       // a real one; else a stand-in for its way of setting room aside
    QTest::addColumn<int>("earlierSize");  // of the earlier file; the report takes some 40 KB

    QTest::newRow("shorter earlier file") << false << 20000;
    QTest::newRow("longer earlier file") << false << (1 << 20);
    QTest::newRow("ramfs, shorter earlier file") << true << 20000;
    QTest::newRow("ramfs, longer earlier file") << true << (1 << 20);
}

void ReportSaveTest::writeOnlyReportIsWrittenInPlace()
{
    QFETCH(bool, ramfs);
    QFETCH(int, earlierSize);

    // A report the user may write but not read, in a folder closed to new files, on a disk that
    // sets room aside only by reading the file.
    ReportEngine engine;
    QVERIFY(loadReport(engine));
    const QString disk = m_dir->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(disk));
    const QString path = QDir(disk).filePath(QStringLiteral("out.pdf"));
    const QString copy = m_dir->filePath(QStringLiteral("copy.pdf"));
    const int saved = testsupport::inChild([&] {
        QString reason;
        if (ramfs && !testsupport::mountRamFileSystem(disk, &reason)) {
            qWarning("%s", qPrintable(reason));
            _exit(4);
        }
        const QByteArray name = QFile::encodeName(path);
        if (!writeFile(path, QByteArray(earlierSize, 'x')) || !closeToNewFiles(disk, path, 0200)
            || ::open(name.constData(), O_RDONLY | O_CLOEXEC) >= 0)
            _exit(2);
        if (!ramfs)
            kvcommon::reserveFileRoom = reserveByReading;
        const bool printed = engine.printPDF(path);
        if (!printed)
            qWarning("%s", qPrintable(engine.errorString()));
        // Its owner may read it again; the file system goes with this process.
        return printed && chmod(name.constData(), 0600) == 0 && QFile::copy(path, copy)
            && QDir(disk).entryList(QDir::Files) == QStringList{QStringLiteral("out.pdf")};
    });
    chmod(QFile::encodeName(disk).constData(), 0700);
    if (saved == 4)
        QSKIP("no ramfs can be mounted here (the reason is above)");

    QCOMPARE(saved, 1);
    // The last record shows that the whole report went in, and the earlier file's tail is gone.
    QVERIFY(pdfText(copy).contains(QStringLiteral("v=369.6300")));
    QVERIFY(!readAll(copy).contains("xxxxxxxx"));
}

void ReportSaveTest::fileSizeLimitFailsTheSave_data()
{
    addFolderRows();
}

void ReportSaveTest::fileSizeLimitFailsTheSave()
{
    QFETCH(bool, folderClosed);

    ReportEngine engine;
    QVERIFY(loadReport(engine));
    QVERIFY(engine.printPDF(pdfPath()));
    const QByteArray earlier = readAll(pdfPath());
    QVERIFY2(earlier.size() > 32 * 1024, qPrintable(QString::number(earlier.size())));

    const QByteArray dirName = QFile::encodeName(m_dir->path());
    if (folderClosed) {
        QCOMPARE(chmod(QFile::encodeName(pdfPath()).constData(), 0644), 0);
        QCOMPARE(chmod(dirName.constData(), 0555), 0);
    }
    // The signal of a write past the limit, left as it is by default, would end the process
    // (and the child with -1). The save leaves it as it found it.
    const QString tooLarge = QStringLiteral("Cannot write %1: %2").arg(pdfPath(), qt_error_string(EFBIG));
    const int refused = testsupport::underFileSizeLimit(16 * 1024, [&] {
        if (folderClosed && !testsupport::dropPermissionOverride())
            _exit(2);
        const bool printed = engine.printPDF(pdfPath());
        struct sigaction now = {};
        const bool left = sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL;
        if (printed || engine.errorString() != tooLarge || !left)
            qWarning("printed %d, %s; signal %s", printed, qPrintable(engine.errorString()), left ? "left" : "changed");
        return !printed && engine.errorString() == tooLarge && left;
    });
    chmod(dirName.constData(), 0700);

    QCOMPARE(refused, 1);
    QVERIFY2(readAll(pdfPath()) == earlier, "the earlier report was replaced");
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
}

void ReportSaveTest::programOutlivesTheFileSizeLimit()
{
    // The program's standard error goes to a log that has reached a file size limit of 16 KiB,
    // and Qt is given a platform that it cannot find: it says so on the standard error twice and
    // then ends the program (SIGABRT). Were the signal of a write past the limit left as it is
    // by default, the first of them would end it (SIGXFSZ).
    const QString log = m_dir->filePath(QStringLiteral("log"));
    const QByteArray full(16 * 1024, '.');
    QVERIFY(writeFile(log, full));
    QByteArrayList variables;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name != QLatin1String("QT_QPA_PLATFORM"))
            variables << (name + QLatin1Char('=') + environment.value(name)).toLocal8Bit();
    }
    variables << "QT_QPA_PLATFORM=none-such" << "QT_FORCE_STDERR_LOGGING=1";
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const QByteArray logName = QFile::encodeName(log);
    char program[] = KV_PROGRAM;
    char* argv[] = {program, nullptr};

    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        const rlimit limit{16 * 1024, 16 * 1024};
        const rlimit noCore{0, 0};
        const int fd = ::open(logName.constData(), O_WRONLY | O_APPEND);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0
            || setrlimit(RLIMIT_CORE, &noCore) != 0 || std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR)
            _exit(2);
        execve(program, argv, envp.data());
        _exit(3);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        QCOMPARE(errno, EINTR);
    }
    const QString ended = WIFSIGNALED(status) ? QStringLiteral("signal %1").arg(WTERMSIG(status))
                                              : QStringLiteral("exit %1").arg(WEXITSTATUS(status));
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, qPrintable(ended));
    QVERIFY(readAll(log) == full);
}

void ReportSaveTest::reportIsNotHeldInMemory_data()
{
    addFolderRows();
}

void ReportSaveTest::reportIsNotHeldInMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
    QFETCH(bool, folderClosed);

    // Every record shows a noise picture of its own, which the PDF holds in some 330 KB:
    // 400 records make a report of 130 MB.
    QImage noise(400, 400, QImage::Format_ARGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    }
    ReportEngine engine;
    QTemporaryDir templateDir;
    QVERIFY(loadPictureReport(engine, templateDir, noise, 100, 100));
    // The earlier report, and a first one that loads what a report needs (fonts, plug-ins).
    engine.recordCount << 2;
    QVERIFY(engine.printPDF(pdfPath()));
    engine.recordCount = {400};

    const QByteArray dirName = QFile::encodeName(m_dir->path());
    if (folderClosed) {
        QCOMPARE(chmod(QFile::encodeName(pdfPath()).constData(), 0644), 0);
        QCOMPARE(chmod(dirName.constData(), 0555), 0);
    }
    // The peak of resident memory stays far below the report's size; an address-space limit
    // keeps a report held whole from taking the machine.
    const int saved = testsupport::inChild([&] {
        if (folderClosed && !testsupport::dropPermissionOverride())
            _exit(2);
        const qint64 mapped = testsupport::mappedBytes();
        const rlimit limit{rlim_t(mapped + (256 << 20)), rlim_t(mapped + (256 << 20))};
        if (mapped < 0 || setrlimit(RLIMIT_AS, &limit) != 0 || !testsupport::resetPeakResident())
            _exit(2);
        const qint64 resident = testsupport::residentBytes();
        const bool printed = engine.printPDF(pdfPath());
        const qint64 peak = testsupport::peakResidentBytes() - resident;
        if (!printed || peak > (48 << 20))
            qWarning("peak %lld MiB: %s", peak >> 20, qPrintable(engine.errorString()));
        return printed && peak <= (48 << 20);
    });
    chmod(dirName.constData(), 0700);

    QCOMPARE(saved, 1);
    QVERIFY2(QFileInfo(pdfPath()).size() > 100 * 1000 * 1000, qPrintable(QString::number(QFileInfo(pdfPath()).size())));
    QCOMPARE(pdfInfo(pdfPath(), QStringLiteral("Pages")), QStringLiteral("37")); // eleven records a page
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
}

void ReportSaveTest::pagesTakeNoFreshMemory()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("the heap kept between pages is the C library's own, glibc's");
#endif
    // A page for every record.
    ReportEngine engine;
    QTemporaryDir templateDir;
    QVERIFY(engine.loadReport(writeReportTemplate(
        templateDir, QStringLiteral(R"t(<ReportBand type="MasterData" height="1100"><TContainerField left="0" top="0" )t"
                                    R"t(width="400" height="30" value="[v]"/></ReportBand>)t"))));
    QObject::connect(&engine, &ReportEngine::setValue, [](int& recNo, QString&, QVariant& value, int) { value = recNo; });
    const auto faultsOfRender = [&](int pages) {
        engine.recordCount = {pages};
        const qint64 before = testsupport::pageFaults();
        const bool printed = engine.printPDF(pdfPath());
        const qint64 faults = testsupport::pageFaults() - before;
        return printed && engine.pageCount() == pages ? faults : qint64(-1);
    };
    // The first render loads what a report needs (fonts, plug-ins).
    QVERIFY(faultsOfRender(200) >= 0);

    // Memory handed back to the system after a page and taken again for the next is touched
    // afresh, a page fault for every page of it: two to twenty for every page of the report,
    // which made a render of many pages several times slower. Kept, a render of 2000 pages
    // touches hardly more memory afresh than one of 200.
    const qint64 few = faultsOfRender(200);
    const qint64 many = faultsOfRender(2000);
    QVERIFY(few >= 0 && many >= 0);
    QVERIFY2(many - few < 1800 / 5, qPrintable(QStringLiteral("%1 page faults for 200 pages, %2 for 2000").arg(few).arg(many)));
}

void ReportSaveTest::renderGivesItsHeapBack()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("the heap kept between pages is the C library's own, glibc's");
#else
    // Every record a picture of 16 MB, copied for its page: below the size that glibc maps
    // apart and unmaps when it is freed, so it comes from the heap and goes back to it.
    QImage picture(10, 10, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    ReportEngine engine;
    QTemporaryDir templateDir;
    QVERIFY(loadPictureReport(engine, templateDir, picture, 1100, 400));
    // A first small render loads what a report needs (fonts, plug-ins).
    engine.recordCount = {1};
    QVERIFY(engine.printPDF(pdfPath()));
    picture = QImage(2000, 2000, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    engine.recordCount = {5};
    const HeapGrowth growth = heapGrowth([&] { return engine.printPDF(pdfPath()); });
    QVERIFY(growth.acted);
    // The render took tens of MiB, and all but a little of that went back to the system.
    QVERIFY2(growth.peak > (24 << 20), qPrintable(growth.text()));
    QVERIFY2(growth.after < (4 << 20), qPrintable(growth.text()));
#endif
}

void ReportSaveTest::actionGivesBackWhatItHeld_data()
{
    QTest::addColumn<QString>("held");

    QTest::newRow("rows of a report") << "rows";
    QTest::newRow("rows refused at the data limit") << "refused";
    QTest::newRow("pictures of a report that is gone") << "pictures";
}

void ReportSaveTest::actionGivesBackWhatItHeld()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("the heap given back is the C library's own, glibc's");
#else
    // Whatever an action held, rows or a template's pictures, all but a little of it goes back
    // to the system once it is released, so that an idle program holds what it held before.
    QFETCH(QString, held);

    QTemporaryDir dataDir;
    const auto database = [&dataDir](int rows) {
        const QString path = dataDir.filePath(QStringLiteral("rows%1.sqlite").arg(rows));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery query(db);
                query.exec(QStringLiteral("CREATE TABLE t (y REAL, z TEXT)"));
                db.transaction();
                query.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?)"));
                for (int row = 0; row < rows; ++row) {
                    query.addBindValue(row * 0.25);
                    query.addBindValue(QStringLiteral("wheel %1").arg(row));
                    query.exec();
                }
                db.commit();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("rows"));
        return path;
    };
    // Pictures of 16 MB each: below the size that glibc maps apart and unmaps when it is freed.
    const auto pictures = [](int side) {
        QString fields;
        for (const QColor color : {Qt::darkCyan, Qt::darkRed, Qt::darkGreen}) {
            QImage picture(side, side, QImage::Format_ARGB32);
            picture.fill(color);
            QByteArray png;
            QBuffer buffer(&png);
            picture.save(&buffer, "PNG");
            fields += QStringLiteral(R"t(<TContainerField type="image" left="0" top="%1" width="100" height="100" )t"
                                     R"t(picture="%2"/>)t")
                          .arg(fields.size() > 0 ? 100 : 0)
                          .arg(QString::fromLatin1(png.toBase64()));
        }
        return QStringLiteral(R"t(<ReportBand type="ReportTitle" height="300">%1</ReportBand>)t").arg(fields);
    };
    const auto act = [&](int size) {
        QTemporaryDir templateDir;
        ReportEngine engine;
        if (held == QLatin1String("pictures"))
            return engine.loadReport(writeReportTemplate(templateDir, pictures(size))) && engine.printPDF(pdfPath());
        const QString title = QStringLiteral(R"t(<ReportBand type="ReportTitle" height="30"><TContainerField left="0" )t"
                                             R"t(top="0" width="700" height="30" value="&lt;SUM(&quot;y&quot;)&gt;"/>)t"
                                             R"t(</ReportBand>)t");
        const QString source = QStringLiteral(R"t(<DataSource type="SQL" dbType="QSQLITE" dbName="%1">)t"
                                              R"t(SELECT y, z FROM t</DataSource>)t")
                                   .arg(database(size).toHtmlEscaped());
        if (held == QLatin1String("refused"))
            engine.setDataBudget(32 << 20);
        if (!engine.loadReport(writeReportTemplate(templateDir, source + title)))
            return false;
        // Only the large data are refused.
        return engine.printPDF(pdfPath()) == (size < 100 || held == QLatin1String("rows"));
    };
    // A small action first loads what a report needs (fonts, plug-ins, the database's driver).
    QVERIFY(act(10));
    const int size = held == QLatin1String("pictures") ? 2000 : 500000;
    const HeapGrowth growth = heapGrowth([&] { return act(size); });
    QVERIFY(growth.acted);
    QVERIFY2(growth.peak > (32 << 20), qPrintable(growth.text()));
    QVERIFY2(growth.after < (8 << 20), qPrintable(growth.text()));
#endif
}

QTEST_MAIN(ReportSaveTest)
#include "ReportSaveTest.moc"
