#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <memory>
#include <streambuf>

class QIODevice;

namespace PCS {
namespace detail {

// Buffered output to an open QIODevice or stream buffer. The first failed write
// is remembered: later bytes are dropped and flush() reports false.
class ByteSink
{
public:
    ByteSink(QIODevice* device, std::size_t capacity);
    ByteSink(std::streambuf* stream, std::size_t capacity);
    ~ByteSink();

    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    // At least count free bytes (count <= capacity()) at the returned address;
    // advance() says how many of them were filled.
    char* room(std::size_t count)
    {
        if (m_capacity - m_used < count)
            flushBuffer();
        return m_buffer.get() + m_used;
    }
    void advance(std::size_t count) { m_used += count; }
    // Room for count bytes (count <= capacity()) that the caller fills all of.
    char* reserve(std::size_t count)
    {
        char* at = room(count);
        advance(count);
        return at;
    }
    std::size_t capacity() const { return m_capacity; }

    void put(const void* data, std::size_t size);
    template<typename T>
    void putLittleEndian(T value) { qToLittleEndian<T>(value, reserve(sizeof(T))); }

    // Writes out the buffered bytes; false when any write so far failed.
    bool flush();

private:
    void flushBuffer();

    QIODevice* m_device = nullptr;
    std::streambuf* m_stream = nullptr;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_used = 0;
    bool m_failed = false;
};

} // namespace detail
} // namespace PCS
