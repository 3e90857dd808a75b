#include "KVLevelHistogram.h"

#include "ReplaceFile.h"

#include <cmath>
#include <vector>

namespace KVMath {

namespace {

// Beyond this many bins, float keys can no longer tell neighbouring bins apart.
constexpr float kMaxBins = 16777216.0f; // 2^24

} // namespace

template<typename T>
int KVLevelHistogram<T>::calcFromPointCloud(KVPointCloud<T>& cloud, float binWidth)
{
    bins.clear();
    if (std::isnan(cloud.minY) || std::isnan(cloud.maxY))
        cloud.calcRange();
    const float minY = cloud.minY;
    const float maxY = cloud.maxY;
    // An infinite width would make the first key NaN (0 · inf).
    if (!(binWidth > 0.0f) || !std::isfinite(binWidth) || !std::isfinite(minY) || !std::isfinite(maxY))
        return 0;
    const float span = std::ceil((maxY - minY) / binWidth);
    if (std::isnan(span) || !(span + 1.0f <= kMaxBins))
        return 0;
    // Stale bounds with minY above maxY make no bins; their points still get counted.
    const int n = span >= 0.0f ? int(span) + 1 : 0;

    // Each point's bin is counted by index and the map filled once; a key is always
    // float(index) · binWidth + minY in single precision, so the bins and counts are
    // those of a map lookup per point. Points beyond the bins (stale bounds) get a
    // key of their own, built the same way from the truncated quotient.
    std::vector<int> counts(size_t(n), 0);
    QMap<float, int> beyond;
    for (const T& p : cloud.points) {
        if (std::isnan(p.y))
            continue;
        const float quotient = (p.y - minY) / binWidth;
        // Truncation towards zero: (-1, n) holds the indexes of the bins made above.
        if (n > 0 && quotient > -1.0f && quotient < float(n))
            ++counts[size_t(int(quotient))];
        else
            ++beyond[std::trunc(quotient) * binWidth + minY];
    }
    for (int i = 0; i < n; ++i)
        bins[float(i) * binWidth + minY] = 0;
    for (int i = 0; i < n; ++i)
        bins[float(i) * binWidth + minY] += counts[size_t(i)];
    for (auto it = beyond.cbegin(); it != beyond.cend(); ++it)
        bins[it.key()] += it.value();
    return bins.size();
}

template<typename T>
float KVLevelHistogram<T>::calcMassCenter() const
{
    qint64 s1 = 0;
    qint64 s0 = 0;
    qint64 k = 1;
    for (auto it = bins.cbegin(); it != bins.cend(); ++it, ++k) {
        s1 += qint64(it.value()) * k;
        s0 += it.value();
    }
    return s0 == 0 ? kNaN : float(s1) / float(s0);
}

template<typename T>
bool KVLevelHistogram<T>::writeToCSV(QString fileName) const
{
    return kvcommon::replaceFile(fileName, [this](QIODevice& file) {
        for (auto it = bins.cbegin(); it != bins.cend(); ++it) {
            const QByteArray line =
                QStringLiteral("%1;%2\r\n").arg(double(it.key()), 4, 'f', 6).arg(it.value()).toUtf8();
            if (!kvcommon::writeAll(file, line))
                return false;
        }
        return true;
    });
}

// Exported through the extern declarations in the header.
template class KVLevelHistogram<KVPointXY>;
template class KVLevelHistogram<KVPointXYZ>;
template class KVLevelHistogram<KVPointXYZRGB>;

} // namespace KVMath
