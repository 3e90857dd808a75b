#pragma once

#include "KVMathGlobal.h"
#include "KVProfile.h"

#include <QString>

class QFile;

namespace KVMath {

// One 12-byte group of scanner data. Only the leading integer has a meaning here;
// the two words travel through files as they are.
struct KVScanDataGroup
{
    qint32 value = 0;
    quint32 words[2] = { 0, 0 };
};

// A profile with two groups of scanner data and a record of its own (type 133):
// type byte, 16-bit point count, the two groups, then x, y per point.
// No operation widens the bounds.
class KVMATH_EXPORT KVProfileSD : public KVProfile
{
public:
    KVProfileSD();
    KVProfileSD(int value1, int value2);
    KVProfileSD(int value1, int value2, float* buffer, unsigned short count);
    KVProfileSD(const KVProfile& profile);
    KVProfileSD(const KVProfileSD& other);
    ~KVProfileSD();

    // Appends the source's points after this profile's own and takes the leading
    // integer of each group; the other words stay. Assigning a profile to itself
    // changes nothing.
    void operator=(const KVProfileSD& other);
    // Appends the profile's points and sets the leading integers to 0.
    void operator=(const KVProfile& profile);

    // Removes the points and zeroes both groups; the bounds stay as they were.
    void clear();

    // False on a short write, with the part written left in the file. A profile of
    // more than 65535 points does not fit the count and is refused before anything
    // is written.
    bool writeToFile(QFile& file) const;
    // At the end of the file when `append`; otherwise the record replaces the file,
    // which a failed write leaves as it was.
    bool writeToFile(QString path, bool append) const;
    // The point count, or -1 with the file position restored. A record cut inside
    // its points gives, with `partial`, the number of complete points instead, the
    // file standing where the data ran out.
    int readFromFile(QFile& file, bool partial);
    int readFromFile(QString path);

    KVScanDataGroup scanData1;
    KVScanDataGroup scanData2;
};

} // namespace KVMath
