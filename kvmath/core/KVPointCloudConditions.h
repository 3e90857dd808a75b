#pragma once
// Internal: the point-type conditions of KVPointCloud's type-specific members,
// spelled at namespace scope so that their out-of-class definitions match the
// declarations (which use the class's own aliases of the same meaning).

#include "KVPoint.h"

#include <type_traits>

namespace KVMath {
namespace detail {

template<typename U> using OnlyXY = std::enable_if_t<std::is_same<U, KVPointXY>::value, int>;
template<typename U> using OnlyXYZ = std::enable_if_t<std::is_same<U, KVPointXYZ>::value, int>;
template<typename U>
using Only3D = std::enable_if_t<std::is_same<U, KVPointXYZ>::value || std::is_same<U, KVPointXYZRGB>::value, int>;

} // namespace detail
} // namespace KVMath
