/*
 * Reads a QIODevice or gzstreambuf into a 64 KiB buffer, keeping unconsumed bytes at its front, so
 * a parser can view a run of contiguous bytes in place.
 */
#include "ByteSource.h"

#include "gzstreambuf.h"

#include <QIODevice>

#include <cstring>

namespace PCS {
namespace detail {

ByteSource::ByteSource(QIODevice* device)
    : m_device(device)
    , m_buffer(new uchar[capacity])
{
}

ByteSource::ByteSource(gzstreambuf* stream)
    : m_stream(stream)
    , m_buffer(new uchar[capacity])
{
}

ByteSource::~ByteSource() = default;

bool ByteSource::require(std::size_t count)
{
    if (available() >= count)
        return true;
    // Once a read has returned nothing or an error, no further reads are tried. A request larger
    // than capacity can never be met.
    if (m_exhausted || count > capacity)
        return false;
    const std::size_t kept = available();
    // Unconsumed bytes move to the start to make room: 10 bytes left at offset 65526 become bytes
    // 0–9, and the next read fills from offset 10.
    std::memmove(m_buffer.get(), data(), kept);
    m_begin = 0;
    m_end = kept;
    while (m_end < count) {
        const qint64 got = readInto(m_buffer.get() + m_end, qint64(capacity - m_end));
        if (got <= 0) {
            m_exhausted = true;
            if (got < 0)
                m_readError = true;
            return false;
        }
        m_end += std::size_t(got);
    }
    return true;
}

bool ByteSource::failed() const
{
    return m_readError || (m_stream && m_stream->hasError());
}

qint64 ByteSource::readInto(uchar* target, qint64 size)
{
    if (m_device)
        return m_device->read(reinterpret_cast<char*>(target), size);
    return qint64(m_stream->sgetn(reinterpret_cast<char*>(target), std::streamsize(size)));
}

} // namespace detail
} // namespace PCS
