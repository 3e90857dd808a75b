/*
 * Gathers output bytes in one 1 MiB block and writes each full block to the device, skipping all
 * writes after the first failure.
 */
#include "BlockSink.h"

#include "ReplaceFile.h"

#include <algorithm>
#include <cstring>

namespace PCS {
namespace detail {

BlockSink::BlockSink(QIODevice& device)
    : m_device(device)
    , m_block(new char[blockSize])
{
}

void BlockSink::put(const char* data, std::size_t size)
{
    while (size > 0) {
        // A full block is written only when more bytes arrive, so finish() must be called to write
        // out the last part.
        if (m_used == blockSize)
            flushBlock();
        const std::size_t step = std::min(size, blockSize - m_used);
        std::memcpy(m_block.get() + m_used, data, step);
        m_used += step;
        data += step;
        size -= step;
    }
}

void BlockSink::put(const char* text)
{
    put(text, std::strlen(text));
}

bool BlockSink::finish()
{
    flushBlock();
    return !m_failed;
}

void BlockSink::flushBlock()
{
    if (m_used > 0 && !m_failed)
        m_failed = !kvcommon::writeAll(m_device, m_block.get(), qint64(m_used));
    // The block is emptied even after a failure, so later puts keep dropping bytes without running
    // past its end.
    m_used = 0;
}

} // namespace detail
} // namespace PCS
