/*
 * Buffers output in one block of blockSize bytes, filled by put or by room followed by advance,
 * and hands full blocks to fwrite with stdio buffering turned off. After the first short write the
 * sink discards everything that follows, and close() ends by flushing, closing and reporting both
 * results.
 */
#include "StdioSink.h"

#include <QFile>

#include <cstring>

namespace PCS {
namespace detail {

StdioSink::StdioSink(const QString& path)
    : m_file(std::fopen(QFile::encodeName(path).constData(), "wb"))
{
    if (m_file) {
        // The block exists only for an opened file, so callers check isOpen() before putting
        // bytes.
        m_block.reset(new char[blockSize]);
        // Blocks go out whole; stdio's own buffer would only copy them.
        std::setvbuf(m_file, nullptr, _IONBF, 0);
    }
}

StdioSink::~StdioSink()
{
    if (m_file)
        std::fclose(m_file);
}

void StdioSink::put(const char* data, std::size_t size)
{
    while (size > 0) {
        // A block is flushed only when it is full and more bytes are waiting, so an exactly full
        // block stays buffered until the next put or close.
        if (m_used == blockSize)
            flushBlock();
        const std::size_t step = std::min(size, blockSize - m_used);
        std::memcpy(m_block.get() + m_used, data, step);
        m_used += step;
        data += step;
        size -= step;
    }
}

void StdioSink::put(const char* text)
{
    put(text, std::strlen(text));
}

bool StdioSink::close()
{
    if (!m_file)
        return false;
    flushBlock();
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return closed && !m_failed;
}

void StdioSink::flushBlock()
{
    // m_used is reset even after a failure, so later puts reuse the block without writing it.
    if (m_used > 0 && !m_failed && m_file)
        m_failed = std::fwrite(m_block.get(), 1, m_used, m_file) != m_used;
    m_used = 0;
}

} // namespace detail
} // namespace PCS
