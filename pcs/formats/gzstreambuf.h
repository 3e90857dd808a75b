#pragma once

#include "PCSGlobal.h"

#include <streambuf>

typedef struct gzFile_s* gzFile;

// A standard stream buffer over one gzip file, opened either for reading or for
// writing (never both), through zlib's gzip file functions. Compressed
// point-cloud files are read with sgetn and written with sputn through it; it
// does not seek.
//
// Reading refills a 299-byte get area and keeps up to four bytes of the previous
// refill in front of it for put-back. Writing collects up to 302 bytes and hands
// them to gzwrite when the area is full, on sync and on close. Writing to a
// buffer that is not open for output, or reading from one that is not open for
// input, gives the end-of-file value.
class PCS_EXPORT gzstreambuf : public std::streambuf
{
public:
    gzstreambuf();
    ~gzstreambuf() override;

    gzstreambuf(const gzstreambuf&) = delete;
    gzstreambuf& operator=(const gzstreambuf&) = delete;

    // mode holds std::ios_base::openmode bits: in or out, never both, and
    // neither ate nor app. The name is already in the file system's 8-bit form.
    // Returns this buffer, or null when it is already open, the mode is refused
    // or the file cannot be opened; a failed open leaves the buffer closed.
    gzstreambuf* open(const char* name, int mode);
    // The same on an open file descriptor, which the buffer then owns and closes
    // with the file; after a failed open it is still the caller's.
    gzstreambuf* open(int fd, int mode);
    // Writes out pending bytes and closes the file. Null when the buffer was not
    // open or when flushing or closing failed; the buffer is closed either way.
    gzstreambuf* close();
    bool isOpen() const { return opened; }

    // True once zlib has reported an error on the open file: a failed write, or
    // damaged or truncated compressed input. The end of intact data is no error,
    // so a reader tells a clean end from a cut one by asking after its last read.
    bool hasError() const;

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    int sync() override;

private:
    static constexpr int bufferSize = 303;
    static constexpr int putBackSize = 4;
    static constexpr int putAreaSize = bufferSize - 1; // the last byte is overflow's spare

    // Hands the put area to gzwrite; the bytes stay in place when that fails.
    bool flushBuffer();
    // Takes the mode when the buffer is closed and the mode is one it accepts.
    bool setMode(int openMode);
    gzstreambuf* take(gzFile openedFile);
    bool isOpenFor(int modeBit) const;
    void resetAreas();

    char buffer[bufferSize];
    gzFile file = nullptr;
    bool opened = false;
    int mode = 0;
};
