#pragma once
// Internal: checks and edits of feature frame sets (segment centres or vertices)
// shared by the table builders.

#include "core/KVProfile.h"

namespace KVMath {
namespace calibration {

// Drops every feature at column trunc(x) of each point (x, y) of the list: by pixel
// row (value div 32 equal to y) or by raw row (value equal to trunc(y)). Points
// outside the image columns, or NaN, are skipped.
void dropExcludedFeatures(unsigned short** features, const KVProfile& exclusions, bool byPixelRow);

// False when the features vanish within the first 500 frames after having been seen.
bool featuresContinuous(unsigned short** features);

} // namespace calibration
} // namespace KVMath
