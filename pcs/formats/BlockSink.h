#pragma once

#include <QIODevice>

#include <cstddef>
#include <memory>

namespace PCS {
namespace detail {

// Output of the export formats to an open device, in large blocks. The first
// failed write is remembered: later bytes are dropped and finish() reports
// false, so a failure is never reported as success.
class BlockSink
{
public:
    static constexpr std::size_t blockSize = std::size_t(1) << 20;

    explicit BlockSink(QIODevice& device);

    BlockSink(const BlockSink&) = delete;
    BlockSink& operator=(const BlockSink&) = delete;

    // At least count free bytes (count <= blockSize) at the returned address;
    // advance() says how many of them were filled.
    char* room(std::size_t count)
    {
        if (blockSize - m_used < count)
            flushBlock();
        return m_block.get() + m_used;
    }
    void advance(std::size_t count) { m_used += count; }
    void put(const char* data, std::size_t size);
    void put(const char* text);

    // Writes out the rest; false when any write failed.
    bool finish();

private:
    void flushBlock();

    QIODevice& m_device;
    std::unique_ptr<char[]> m_block;
    std::size_t m_used = 0;
    bool m_failed = false;
};

} // namespace detail
} // namespace PCS
