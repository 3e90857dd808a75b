#include "PcsTestSupport.h"
#include "formats/gzstreambuf.h"

#include <gtest/gtest.h>


#include <fcntl.h>
#include <ios>
#include <string>

using namespace pcstest;

namespace {

class GzStreamBuf : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return QFile::encodeName(dir.filePath(name)).toStdString(); }
    TempDir dir;
};

// Bytes that deflate cannot shrink much.
QByteArray pattern(int size)
{
    QByteArray b;
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        b.append(char(state >> 24));
    }
    return b;
}

// A stream buffer whose protected members the tests may call.
class OpenBuf : public gzstreambuf
{
public:
    using gzstreambuf::overflow;
    using gzstreambuf::sync;
    using gzstreambuf::underflow;
};

} // namespace

TEST_F(GzStreamBuf, ThousandBytesRoundTripThroughZlib)
{
    const QByteArray data = pattern(1000);
    gzstreambuf out;
    ASSERT_EQ(out.open(path("a.gz").c_str(), std::ios_base::out), &out);
    EXPECT_TRUE(out.isOpen());
    EXPECT_EQ(out.sputn(data.constData(), data.size()), data.size());
    EXPECT_EQ(out.close(), &out);
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(gunzipFile(dir.filePath("a.gz")), data);

    const QByteArray head = readFile(dir.filePath("a.gz")).left(4);
    EXPECT_EQ(head, QByteArray("\x1f\x8b\x08\x00", 4));
}

TEST_F(GzStreamBuf, ReadsByteByByteThenEndOfFile)
{
    const QByteArray data = pattern(10);
    ASSERT_TRUE(writeGzipFile(dir.filePath("b.gz"), data));
    gzstreambuf in;
    ASSERT_EQ(in.open(path("b.gz").c_str(), std::ios_base::in), &in);
    for (int i = 0; i < data.size(); ++i)
        EXPECT_EQ(in.sbumpc(), int(uchar(data.at(i)))) << i;
    EXPECT_EQ(in.sbumpc(), std::char_traits<char>::eof());
    EXPECT_FALSE(in.hasError());
}

TEST_F(GzStreamBuf, LargeReadsAcrossManyRefills)
{
    const QByteArray data = pattern(100000);
    ASSERT_TRUE(writeGzipFile(dir.filePath("c.gz"), data));
    gzstreambuf in;
    ASSERT_TRUE(in.open(path("c.gz").c_str(), std::ios_base::in));
    QByteArray got(data.size() + 10, 0);
    EXPECT_EQ(in.sgetn(got.data(), got.size()), data.size());
    got.truncate(data.size());
    EXPECT_EQ(got, data);
}

TEST_F(GzStreamBuf, PutBackKeepsFourBytesOfThePreviousRefill)
{
    const QByteArray data = pattern(700);
    ASSERT_TRUE(writeGzipFile(dir.filePath("d.gz"), data));
    gzstreambuf in;
    ASSERT_TRUE(in.open(path("d.gz").c_str(), std::ios_base::in));
    // One refill holds 299 bytes: read them, then one more to force a refill.
    QByteArray first(299, 0);
    ASSERT_EQ(in.sgetn(first.data(), first.size()), 299);
    ASSERT_EQ(in.sbumpc(), int(uchar(data.at(299))));
    // The byte just read and the last four of the previous refill.
    for (int k = 299; k >= 295; --k)
        EXPECT_EQ(in.sungetc(), int(uchar(data.at(k)))) << k;
    EXPECT_EQ(in.sungetc(), std::char_traits<char>::eof());
    EXPECT_EQ(in.sbumpc(), int(uchar(data.at(295))));

    // Put back one byte with sputbackc after a short refill at the end.
    QByteArray rest(1000, 0);
    EXPECT_EQ(in.sgetn(rest.data(), rest.size()), 700 - 296);
    EXPECT_EQ(in.sputbackc(data.at(699)), int(uchar(data.at(699))));
    EXPECT_EQ(in.sbumpc(), int(uchar(data.at(699))));
}

TEST_F(GzStreamBuf, PutBackAfterAShortLastRefill)
{
    // 601 bytes come in refills of 299, 299 and 3. Keeping four bytes for
    // put-back after the 3-byte refill copies within overlapping ranges; the
    // kept bytes must still be the last four read, also after the end of data.
    const QByteArray data = pattern(601);
    ASSERT_TRUE(writeGzipFile(dir.filePath("e.gz"), data));
    gzstreambuf in;
    ASSERT_TRUE(in.open(path("e.gz").c_str(), std::ios_base::in));
    QByteArray got(601, 0);
    ASSERT_EQ(in.sgetn(got.data(), got.size()), 601);
    EXPECT_EQ(got, data);
    EXPECT_EQ(in.sgetc(), std::char_traits<char>::eof());
    for (int k = 600; k >= 597; --k)
        EXPECT_EQ(in.sungetc(), int(uchar(data.at(k)))) << k;
    EXPECT_EQ(in.sungetc(), std::char_traits<char>::eof());
    EXPECT_EQ(in.sbumpc(), int(uchar(data.at(597))));
}

TEST_F(GzStreamBuf, RefusedModes)
{
    struct Case
    {
        int mode;
        const char* what;
    };
    const Case cases[] = {
        { std::ios_base::in | std::ios_base::out, "in|out" },
        { std::ios_base::out | std::ios_base::app, "out|app" },
        { std::ios_base::out | std::ios_base::ate, "out|ate" },
        { std::ios_base::in | std::ios_base::ate, "in|ate" },
        { 0, "none" },
    };
    for (const Case& c : cases) {
        gzstreambuf b;
        EXPECT_EQ(b.open(path("f.gz").c_str(), c.mode), nullptr) << c.what;
        EXPECT_FALSE(b.isOpen()) << c.what;
    }

    // The same modes are refused for a file that exists, and leave it as it was.
    {
        gzstreambuf out;
        ASSERT_EQ(out.open(path("f.gz").c_str(), std::ios_base::out), &out);
        ASSERT_EQ(out.sputn("kept", 4), 4);
        ASSERT_EQ(out.close(), &out);
    }
    const QByteArray before = readFile(dir.filePath("f.gz"));
    ASSERT_FALSE(before.isEmpty());
    for (const Case& c : cases) {
        gzstreambuf b;
        EXPECT_EQ(b.open(path("f.gz").c_str(), c.mode), nullptr) << c.what << " on an existing file";
        EXPECT_FALSE(b.isOpen()) << c.what << " on an existing file";
    }
    EXPECT_EQ(readFile(dir.filePath("f.gz")), before);
}

TEST_F(GzStreamBuf, OpenTwiceCloseTwiceAndMissingFile)
{
    gzstreambuf b;
    EXPECT_EQ(b.open(path("missing/x.gz").c_str(), std::ios_base::in), nullptr);
    EXPECT_EQ(b.open(path("missing/x.gz").c_str(), std::ios_base::out), nullptr);
    EXPECT_FALSE(b.isOpen());
    ASSERT_EQ(b.open(path("g.gz").c_str(), std::ios_base::out), &b);
    EXPECT_EQ(b.open(path("g.gz").c_str(), std::ios_base::out), nullptr);
    EXPECT_TRUE(b.isOpen());
    EXPECT_EQ(b.close(), &b);
    EXPECT_EQ(b.close(), nullptr);
    // A closed buffer may be opened again.
    EXPECT_EQ(b.open(path("g.gz").c_str(), std::ios_base::in), &b);
}

TEST_F(GzStreamBuf, WrongDirectionGivesEndOfFile)
{
    ASSERT_TRUE(writeGzipFile(dir.filePath("h.gz"), pattern(10)));
    OpenBuf in;
    ASSERT_TRUE(in.open(path("h.gz").c_str(), std::ios_base::in));
    EXPECT_EQ(in.sputc('x'), std::char_traits<char>::eof());
    EXPECT_EQ(in.overflow('x'), std::char_traits<char>::eof());

    OpenBuf out;
    ASSERT_TRUE(out.open(path("i.gz").c_str(), std::ios_base::out));
    EXPECT_EQ(out.underflow(), std::char_traits<char>::eof());
    EXPECT_EQ(out.sgetc(), std::char_traits<char>::eof());
}

TEST_F(GzStreamBuf, FailedWritesAreReportedAndStayInTheBuffer)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    OpenBuf out;
    ASSERT_TRUE(out.open("/dev/full", std::ios_base::out));
    const QByteArray data = pattern(1 << 20);
    // gzwrite buffers its input; the device error shows once zlib writes out.
    EXPECT_LT(out.sputn(data.constData(), data.size()), data.size());
    EXPECT_TRUE(out.hasError());
    // Further overflows keep failing without writing past the buffer.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(out.sputc('x'), std::char_traits<char>::eof());
    EXPECT_EQ(out.sync(), -1);
    EXPECT_EQ(out.close(), nullptr);
    EXPECT_FALSE(out.isOpen());
}

TEST_F(GzStreamBuf, DamagedStreamIsAnError)
{
    QByteArray data = pattern(5000);
    ASSERT_TRUE(writeGzipFile(dir.filePath("j.gz"), data));
    QByteArray bytes = readFile(dir.filePath("j.gz"));
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    QByteArray crc = bytes;
    crc[crc.size() - 6] = char(crc.at(crc.size() - 6) ^ 0x55); // in the CRC-32 trailer
    const Case cases[] = {
        { "cut", bytes.left(bytes.size() / 2) },
        { "crc", crc },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(dir.filePath("k.gz"), c.bytes));
        gzstreambuf in;
        ASSERT_TRUE(in.open(path("k.gz").c_str(), std::ios_base::in));
        QByteArray got(data.size(), 0);
        in.sgetn(got.data(), got.size());
        EXPECT_EQ(in.sgetc(), std::char_traits<char>::eof()) << c.what;
        EXPECT_TRUE(in.hasError()) << c.what;
    }
}

TEST_F(GzStreamBuf, OpenOnADescriptorOwnsItOnceOpen)
{
    const QByteArray data = pattern(1000);
    const int fd = ::open(path("d.gz").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        gzstreambuf refused;
        EXPECT_EQ(refused.open(fd, std::ios_base::in | std::ios_base::out), nullptr);
        EXPECT_FALSE(refused.isOpen());
    }
    // A refused descriptor is still the caller's: open after the buffer is gone.
    ASSERT_NE(fcntl(fd, F_GETFD), -1);

    gzstreambuf out;
    ASSERT_EQ(out.open(fd, std::ios_base::out), &out);
    EXPECT_EQ(out.open(fd, std::ios_base::out), nullptr); // already open
    EXPECT_EQ(out.sputn(data.constData(), data.size()), data.size());
    EXPECT_EQ(out.close(), &out);
    // The close took the descriptor with it.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(gunzipFile(dir.filePath("d.gz")), data);
}
