#pragma once
// Shared by both libraries' version functions; header-only and internal.

#include <cstdio>
#include <cstdlib>

namespace kvcommon {

struct BuildDate
{
    int year = 0;
    int month = 0;
    int day = 0;
};

// Reads a date in the compiler's __DATE__ form, "Mmm dd yyyy", where the day
// may start with a blank ("Jun  7 2019"). An unknown month gives 0.
inline BuildDate parseBuildDate(const char* text)
{
    BuildDate d;
    if (!text)
        return d;
    const char a = text[0];
    const char b = a ? text[1] : 0;
    const char c = b ? text[2] : 0;
    switch (a) {
    case 'J': d.month = (b == 'a') ? 1 : (b == 'u' && c == 'n') ? 6 : (b == 'u' && c == 'l') ? 7 : 0; break;
    case 'F': d.month = 2; break;
    case 'M': d.month = (b == 'a' && c == 'r') ? 3 : (b == 'a' && c == 'y') ? 5 : 0; break;
    case 'A': d.month = (b == 'p') ? 4 : (b == 'u') ? 8 : 0; break;
    case 'S': d.month = 9; break;
    case 'O': d.month = 10; break;
    case 'N': d.month = 11; break;
    case 'D': d.month = 12; break;
    default: d.month = 0; break;
    }
    // Fields are read only when the text is long enough to hold them.
    int len = 0;
    while (len < 11 && text[len])
        ++len;
    if (len >= 6) {
        char day[3] = { text[4], text[5], 0 };
        d.day = std::atoi(day);
    }
    if (len >= 11) {
        char year[5] = { text[7], text[8], text[9], text[10], 0 };
        d.year = std::atoi(year);
    }
    return d;
}

// "%u.%u.%u.%04d%02d%02d" of three version numbers and a build date.
inline void formatVersion(char* buffer, std::size_t size, unsigned major, unsigned minor,
                          unsigned patch, const char* dateText)
{
    const BuildDate d = parseBuildDate(dateText);
    std::snprintf(buffer, size, "%u.%u.%u.%04d%02d%02d", major, minor, patch, d.year, d.month, d.day);
}

} // namespace kvcommon
