#pragma once

#include "KVMathGlobal.h"
#include "KVPointCloud.h"

#include <QMap>
#include <QString>

namespace KVMath {

// Counts a cloud's points by height: bins of one width from the cloud's least y,
// keyed by their lower level. Only y is read. Instantiated for KVPointXY, KVPointXYZ
// and KVPointXYZRGB.
template<typename T>
class KVLevelHistogram
{
public:
    KVLevelHistogram() = default;

    void clear() { bins.clear(); }
    int count() const { return bins.size(); }

    // Builds the bins from the cloud's stored y bounds (computed first when one is
    // NaN). No bins and 0 for a width that is not a positive number, a y range that
    // is not finite, or more than 2^24 bins. Points with NaN y are not counted.
    int calcFromPointCloud(KVPointCloud<T>& cloud, float binWidth);
    // Count-weighted mean bin position, 1-based; NaN without counts.
    float calcMassCenter() const;
    // "level;count" lines, CR LF ended; false when the file cannot be opened or a
    // write, flush or close fails.
    bool writeToCSV(QString fileName) const;

    QMap<float, int> bins;
};

extern template class KVMATH_EXPORT KVLevelHistogram<KVPointXY>;
extern template class KVMATH_EXPORT KVLevelHistogram<KVPointXYZ>;
extern template class KVMATH_EXPORT KVLevelHistogram<KVPointXYZRGB>;

} // namespace KVMath
