#pragma once
// The fixed image and table geometry of a calibration recording.
//
// A raw row value counts 1/32 pixel (0: no line in that column). Tables and column
// maps hold a coordinate as cell × range / 16384; 32768 marks a cell without value.

namespace KVMath {
namespace calibration {

constexpr int kColumns = 648;
constexpr int kCentreColumn = 324;
constexpr int kPixelRows = 488;
constexpr int kFrames = 1000;
constexpr int kImageRaw = 15616;        // 488 × 32, the image height in raw units
constexpr int kMapCells = 16384;        // cells of one column of a column map
constexpr int kHalfRows = 1000;         // rows of one half of a whole table
constexpr int kTableCells = 2 * kHalfRows * kColumns;
constexpr int kOnePixelHalfRows = 512;  // rows of one half of a one-pixel table
constexpr int kOnePixelCells = 2 * kOnePixelHalfRows * kColumns;
constexpr int kGradientRows = 976;
constexpr int kGradientCells = kGradientRows * kColumns;
constexpr unsigned short kNoValue = 32768;
constexpr double kNoGradient = 1e300;

} // namespace calibration
} // namespace KVMath
