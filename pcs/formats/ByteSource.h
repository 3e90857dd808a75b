#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>

class QIODevice;
class gzstreambuf;

namespace PCS {
namespace detail {

// Forward-only buffered input over an open QIODevice or an open gzstreambuf.
// The reader parses straight out of the buffer: require() makes bytes
// available, data() shows them and consume() moves past them.
class ByteSource
{
public:
    static constexpr std::size_t capacity = std::size_t(1) << 16;

    explicit ByteSource(QIODevice* device);
    explicit ByteSource(gzstreambuf* stream);
    ~ByteSource();

    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // True when at least count bytes (count <= capacity) are buffered, reading
    // more as needed; false when the data end (or fail) first.
    bool require(std::size_t count);
    const uchar* data() const { return m_buffer.get() + m_begin; }
    std::size_t available() const { return m_end - m_begin; }
    void consume(std::size_t count) { m_begin += count; }

    // The source reported an error: a failed read, or compressed data that are
    // damaged or end before their stream does.
    bool failed() const;

private:
    qint64 readInto(uchar* target, qint64 size);

    QIODevice* m_device = nullptr;
    gzstreambuf* m_stream = nullptr;
    std::unique_ptr<uchar[]> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_exhausted = false;
    bool m_readError = false;
};

} // namespace detail
} // namespace PCS
