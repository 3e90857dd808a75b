#include "gzstreambuf.h"

#include <zlib.h>

#include <cstring>
#include <ios>

gzstreambuf::gzstreambuf()
{
    resetAreas();
}

void gzstreambuf::resetAreas()
{
    // Only a buffer open for output has a put area: anything put into a closed
    // or reading buffer goes to overflow, which refuses it, and cannot overwrite
    // bytes waiting to be read.
    if (isOpenFor(std::ios_base::out))
        setp(buffer, buffer + putAreaSize);
    else
        setp(nullptr, nullptr);
    setg(buffer + putBackSize, buffer + putBackSize, buffer + putBackSize);
}

gzstreambuf::~gzstreambuf()
{
    close();
}

bool gzstreambuf::setMode(int openMode)
{
    if (opened)
        return false;
    mode = openMode;
    const int in = std::ios_base::in;
    const int out = std::ios_base::out;
    if (mode & (std::ios_base::ate | std::ios_base::app))
        return false;
    if ((mode & in) && (mode & out))
        return false;
    return (mode & (in | out)) != 0;
}

gzstreambuf* gzstreambuf::take(gzFile openedFile)
{
    if (!openedFile)
        return nullptr;
    file = openedFile;
    opened = true;
    resetAreas();
    return this;
}

gzstreambuf* gzstreambuf::open(const char* name, int openMode)
{
    if (!setMode(openMode))
        return nullptr;
    return take(gzopen(name, (mode & std::ios_base::in) ? "rb" : "wb"));
}

gzstreambuf* gzstreambuf::open(int fd, int openMode)
{
    if (!setMode(openMode))
        return nullptr;
    return take(gzdopen(fd, (mode & std::ios_base::in) ? "rb" : "wb"));
}

gzstreambuf* gzstreambuf::close()
{
    if (!opened)
        return nullptr;
    const bool flushed = sync() == 0;
    opened = false;
    const bool closed = gzclose(file) == Z_OK;
    file = nullptr;
    // Bytes that could not be written are dropped with the file.
    resetAreas();
    return (flushed && closed) ? this : nullptr;
}

bool gzstreambuf::hasError() const
{
    if (!file)
        return false;
    int errnum = Z_OK;
    gzerror(file, &errnum);
    return errnum != Z_OK;
}

bool gzstreambuf::isOpenFor(int modeBit) const
{
    return opened && (mode & modeBit);
}

bool gzstreambuf::flushBuffer()
{
    const int w = int(pptr() - pbase());
    if (w == 0)
        return true;
    if (gzwrite(file, pbase(), unsigned(w)) < w)
        return false;
    pbump(-w);
    return true;
}

gzstreambuf::int_type gzstreambuf::overflow(int_type c)
{
    if (!isOpenFor(std::ios_base::out))
        return traits_type::eof();
    const bool hasChar = !traits_type::eq_int_type(c, traits_type::eof());
    // The put pointer never passes the end of the put area, so the spare byte
    // behind it always has room for c. c joins the put area only once it has
    // been written: after a failed write the area holds what it held before and
    // the pointers stay within the buffer.
    if (hasChar)
        *pptr() = traits_type::to_char_type(c);
    const int w = int(pptr() - pbase()) + (hasChar ? 1 : 0);
    if (w > 0 && gzwrite(file, pbase(), unsigned(w)) < w)
        return traits_type::eof();
    resetAreas();
    return hasChar ? c : traits_type::not_eof(c);
}

gzstreambuf::int_type gzstreambuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!isOpenFor(std::ios_base::in))
        return traits_type::eof();

    // Keep up to four bytes of the previous refill for put-back. The source and
    // the target may overlap when the previous refill was short.
    int kept = int(gptr() - eback());
    if (kept > putBackSize)
        kept = putBackSize;
    std::memmove(buffer + putBackSize - kept, gptr() - kept, size_t(kept));
    // The kept bytes stay available for put-back even when nothing follows.
    setg(buffer + putBackSize - kept, buffer + putBackSize, buffer + putBackSize);

    const int got = gzread(file, buffer + putBackSize, unsigned(bufferSize - putBackSize));
    if (got <= 0)
        return traits_type::eof();
    setg(eback(), gptr(), gptr() + got);
    return traits_type::to_int_type(*gptr());
}

int gzstreambuf::sync()
{
    if (pptr() > pbase()) {
        if (!isOpenFor(std::ios_base::out) || !flushBuffer())
            return -1;
    }
    return 0;
}
