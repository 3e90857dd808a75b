#pragma once

#include <QString>

#include <cstddef>
#include <cstdio>
#include <memory>

namespace PCS {
namespace detail {

// A new file (truncated when it exists) written through C stdio in large
// blocks, for the export formats. The first failed write is remembered: later
// bytes are dropped and close() reports false, so a failure is never reported
// as success. The path keeps its non-Latin-1 characters (QFile::encodeName).
class StdioSink
{
public:
    static constexpr std::size_t blockSize = std::size_t(1) << 20;

    explicit StdioSink(const QString& path);
    // Closes a file that close() did not; its result is then lost.
    ~StdioSink();

    StdioSink(const StdioSink&) = delete;
    StdioSink& operator=(const StdioSink&) = delete;

    bool isOpen() const { return m_file != nullptr; }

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

    // Writes out the rest and closes; false when any write or the close failed.
    bool close();

private:
    void flushBlock();

    std::FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_block;
    std::size_t m_used = 0;
    bool m_failed = false;
};

} // namespace detail
} // namespace PCS
