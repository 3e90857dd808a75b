/*
 * Buffers bytes in an array of the caller's chosen size and writes each full buffer to a QIODevice
 * or to a std::streambuf, whichever constructor was used. The other pointer stays null.
 */
#include "ByteSink.h"

#include "ReplaceFile.h"

#include <QIODevice>

namespace PCS {
namespace detail {

ByteSink::ByteSink(QIODevice* device, std::size_t capacity)
    : m_device(device)
    , m_buffer(new char[capacity])
    , m_capacity(capacity)
{
}

ByteSink::ByteSink(std::streambuf* stream, std::size_t capacity)
    : m_stream(stream)
    , m_buffer(new char[capacity])
    , m_capacity(capacity)
{
}

ByteSink::~ByteSink() = default;

void ByteSink::put(const void* data, std::size_t size)
{
    const char* from = static_cast<const char*>(data);
    while (size > 0) {
        if (m_used == m_capacity)
            flushBuffer();
        // Example: with capacity 8, 5 bytes used and 10 to put, 3 bytes fill the buffer, the next
        // pass flushes it, and the other 7 follow.
        const std::size_t step = qMin(size, m_capacity - m_used);
        std::memcpy(m_buffer.get() + m_used, from, step);
        m_used += step;
        from += step;
        size -= step;
    }
}

bool ByteSink::flush()
{
    flushBuffer();
    return !m_failed;
}

void ByteSink::flushBuffer()
{
    if (m_used > 0 && !m_failed) {
        const qint64 size = qint64(m_used);
        // For a device, writeAll decides success. For a stream, sputn returning fewer than size
        // bytes counts as a failure.
        if (m_device)
            m_failed = !kvcommon::writeAll(*m_device, m_buffer.get(), size);
        else
            m_failed = qint64(m_stream->sputn(m_buffer.get(), std::streamsize(size))) != size;
    }
    m_used = 0;
}

} // namespace detail
} // namespace PCS
