/*
 * Writes each byte pattern to one file in a temporary directory and checks which
 * PointCloud::FileFormat detectFileFormat reports for it. A missing path and a directory must both
 * give FormatUnknown. The cases pin down the rules the detector is expected to keep: a file needs
 * at least 256 bytes, and a pcd tag past byte 256 is not seen. A gzip header only counts with a
 * zero flags byte, and text may hold only number characters.
 */
#include "PcsTestSupport.h"
#include "PointCloud.h"

#include <gtest/gtest.h>

using namespace pcstest;

namespace {

// Pads head up to size bytes with fill. A head that is already that long or longer comes back
// unchanged, because qMax keeps the count at zero.
QByteArray padded(QByteArray head, int size, char fill)
{
    head.append(QByteArray(qMax(0, size - head.size()), fill));
    return head;
}

} // namespace

TEST(FormatDetection, ByFirstBytes)
{
    TempDir dir;
    const QByteArray gzipMagic("\x1f\x8b\x08\x00", 4);
    struct Case
    {
        const char* what;
        QByteArray bytes;
        PointCloud::FileFormat format;
    };
    const Case cases[] = {
        { "own", padded(header(), 300, 'x'), PointCloud::FormatPcs },
        { "xml without pcd", padded("<?xml version=\"1.0\"?><other/>", 300, ' '), PointCloud::FormatUnknown },
        { "pcd tag after 256", padded(padded("<?xml ", 260, ' ') + "<pcd>", 300, ' '), PointCloud::FormatUnknown },
        { "gzip", padded(gzipMagic, 300, 'x'), PointCloud::FormatPcsCompressed },
        { "gzip with name", padded(QByteArray("\x1f\x8b\x08\x08", 4), 300, 'x'), PointCloud::FormatUnknown },
        { "pcd ascii", padded("# .PCD v.7 - Point Cloud Data\nVERSION .7\nDATA ascii\n", 300, '1'),
          PointCloud::FormatPcdAscii },
        { "pcd binary", padded("# .PCD v.7\nFIELDS x y z\nDATA binary\n", 300, '\0'), PointCloud::FormatPcdBinary },
        { "ply", padded("ply\nformat ascii 1.0\n", 300, ' '), PointCloud::FormatPly },
        { "text", padded("1.5\t-2e3\t+3.25\r\n4 5 6\n", 300, ' '), PointCloud::FormatText },
        { "text with letters", padded("1.5 abc\n", 300, ' '), PointCloud::FormatUnknown },
        { "zero first", padded(QByteArray(1, '\0'), 300, 'q'), PointCloud::FormatText },
        { "binary", padded(QByteArray("\x85\x02\x00", 3), 300, 'q'), PointCloud::FormatUnknown },
        { "exactly 256", padded(header(), 256, ' '), PointCloud::FormatPcs },
        { "255 bytes", padded(header(), 255, ' '), PointCloud::FormatUnknown },
        { "empty", QByteArray(), PointCloud::FormatUnknown },
    };
    for (const Case& c : cases) {
        // Every case reuses the same file name, so each write replaces the previous case's bytes.
        const QString path = dir.filePath(QStringLiteral("f"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        EXPECT_EQ(PointCloud::detectFileFormat(path), c.format) << c.what;
    }
    EXPECT_EQ(PointCloud::detectFileFormat(dir.filePath(QStringLiteral("missing"))), PointCloud::FormatUnknown);
    EXPECT_EQ(PointCloud::detectFileFormat(dir.path()), PointCloud::FormatUnknown);
}
