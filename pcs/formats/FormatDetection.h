#pragma once

#include "PointCloud.h"

namespace PCS {
namespace detail {

// Recognition of every format the library knows, by a file's first 256 bytes.
PointCloud::FileFormat detectFileFormat(const QString& path);

} // namespace detail
} // namespace PCS
