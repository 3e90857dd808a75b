#pragma once
// Helpers shared by the PCS tests: byte builders for own-format files, gzip
// files written through zlib, and a capture of the Qt debug output.

#include "PointCloud.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace pcstest {

// A temporary folder, in memory where the system offers one: the robustness
// tests write thousands of small files.
class TempDir : public QTemporaryDir
{
public:
    TempDir() : QTemporaryDir(base() + QStringLiteral("/pcs-test-XXXXXX")) {}

private:
    static QString base()
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        return (shm.isDir() && shm.isWritable()) ? shm.filePath() : QDir::tempPath();
    }
};

// Little-endian record bytes, built field by field.
class Bytes
{
public:
    Bytes& raw(const QByteArray& b) { data.append(b); return *this; }
    Bytes& raw(const char* text) { data.append(text); return *this; }
    Bytes& u8(int v) { data.append(char(quint8(v))); return *this; }
    Bytes& u16(int v) { return put<quint16>(quint16(v)); }
    Bytes& u32(quint32 v) { return put<quint32>(v); }
    Bytes& i32(qint32 v) { return put<qint32>(v); }
    Bytes& f32(float v) { return put<float>(v); }

    // A type-133 record: counters in file order position[0], start[0], ...
    Bytes& scanner(const std::vector<std::pair<float, float>>& xz, qint32 p0 = 0, qint32 s0 = 0,
                   qint32 p1 = 0, qint32 s1 = 0, qint32 p2 = 0, qint32 s2 = 0)
    {
        u8(133).u16(int(xz.size())).i32(p0).i32(s0).i32(p1).i32(s1).i32(p2).i32(s2);
        for (const auto& p : xz)
            f32(p.first).f32(p.second);
        return *this;
    }
    Bytes& cloud(const std::vector<Vector3D>& points)
    {
        u8(3).u32(quint32(points.size()));
        for (const Vector3D& p : points)
            f32(p.x).f32(p.y).f32(p.z);
        return *this;
    }
    Bytes& level(float levelValue, const std::vector<std::pair<float, float>>& xz)
    {
        u8(5).u16(int(xz.size())).f32(levelValue);
        for (const auto& p : xz)
            f32(p.first).f32(p.second);
        return *this;
    }

    QByteArray data;

private:
    template<typename T>
    Bytes& put(T v)
    {
        char b[sizeof(T)];
        qToLittleEndian<T>(v, b);
        data.append(b, int(sizeof(T)));
        return *this;
    }
};

// A header with the given <param> elements (already formatted).
inline QByteArray header(const QStringList& params = {})
{
    QByteArray h("<?xml version=\"1.0\" encoding=\"utf-8\"?><pcd>");
    for (const QString& p : params)
        h.append(p.toLatin1());
    h.append("</pcd>");
    return h;
}

inline QString param(const QString& name, const QString& type, const QString& value)
{
    return QStringLiteral("<param name=\"%1\" type=\"%2\">%3</param>").arg(name, type, value);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes as one gzip stream, as gzwrite makes it.
inline bool writeGzipFile(const QString& path, const QByteArray& bytes)
{
    gzFile f = gzopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.isEmpty() || gzwrite(f, bytes.constData(), unsigned(bytes.size())) == bytes.size();
    return gzclose(f) == Z_OK && ok;
}

inline QByteArray gunzipFile(const QString& path)
{
    QByteArray out;
    gzFile f = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return out;
    char buf[4096];
    int got;
    while ((got = gzread(f, buf, sizeof buf)) > 0)
        out.append(buf, got);
    gzclose(f);
    return out;
}

// Collects the Qt debug output while it lives, and keeps it off the console.
class DebugCapture
{
public:
    DebugCapture() { previous = qInstallMessageHandler(&DebugCapture::handler); active() = this; }
    ~DebugCapture()
    {
        qInstallMessageHandler(previous);
        active() = nullptr;
    }
    bool contains(const QString& text) const
    {
        for (const QString& line : lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    QStringList lines;

private:
    static DebugCapture*& active()
    {
        static DebugCapture* current = nullptr;
        return current;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (active())
            active()->lines.append(message);
    }
    QtMessageHandler previous;
};

inline bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool samePoint(const Vector3D* a, const Vector3D* b)
{
    return sameFloat(a->x, b->x) && sameFloat(a->y, b->y) && sameFloat(a->z, b->z);
}

} // namespace pcstest
