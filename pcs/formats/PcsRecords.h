#pragma once
// Layout of the own point-cloud format, shared by its reader and its writer.
//
// A file is an optional XML header, from "<?xml" to the first "/pcd>" that
// begins at byte 5 or later, followed directly by records, all of the first
// record's type. Numbers are little-endian; floats IEEE-754 single precision.
//   3:   u8 type, u32 n, n x (f32 x, f32 y, f32 z)          every point of a cloud
//   5:   u8 type, u16 n, f32 level, n x (f32 x, f32 z)       a profile with a level
//   133: u8 type, u16 n, i32 position[0], start[0], position[1], start[1],
//        position[2], start[2], n x (f32 x, f32 z)           a scanner profile
// The compressed form is the same bytes as one gzip stream.

#include <cstddef>

namespace PCS {
namespace detail {

enum RecordType : unsigned char {
    RecordCloud = 3,
    RecordLevelProfile = 5,
    RecordScannerProfile = 133
};

constexpr std::size_t cloudRecordHead = 1 + 4;
constexpr std::size_t levelRecordHead = 1 + 2 + 4;
constexpr std::size_t scannerRecordHead = 1 + 2 + 6 * 4;
constexpr std::size_t cloudPointSize = 12;
constexpr std::size_t profilePointSize = 8;

// The 16-bit count of the profile records.
constexpr int maxProfilePoints = 65535;

constexpr char headerStart[] = "<?xml";
constexpr char headerEnd[] = "/pcd>";
constexpr std::size_t headerTagSize = 5;

} // namespace detail
} // namespace PCS
