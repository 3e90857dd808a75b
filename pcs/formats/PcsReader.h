#pragma once
// Reading the own point-cloud format (layout in PcsRecords.h).

#include "PointCloud.h"

#include <limits>

namespace PCS {
namespace detail {

// The most entries the cloud's lists may take: QList's limit, with margin.
constexpr int maxListEntries = std::numeric_limits<int>::max() / int(sizeof(void*)) - 64;

// The largest header accepted, end tag included.
constexpr int maxHeaderSize = 1 << 20;

// PointCloud::read, with the list limit as a parameter.
PCS_AUTOTEST_EXPORT int readPcs(PointCloud& cloud, const QString& path, PointCloud::FileFormat format,
                                bool headerOnly, ProfileReadCallback callback, QList<QVariant>* args,
                                unsigned short decimation, int maxEntries = maxListEntries);

} // namespace detail
} // namespace PCS
