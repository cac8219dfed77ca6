// The sample campaign's zone map pictures for the minimap: "greenfold_mini",
// the picture the map list names for the first game zone, in one colour per
// quadrant so that a test can tell which part of the zone a pixel shows.
#pragma once

#include <cstdint>

namespace reswriter {
class ResPackWriter;
}

namespace writers {

inline constexpr const char* kSampleMinimapPicture = "greenfold_mini";
// The quadrants' colours, by the zone's compass: north is the picture's top.
inline constexpr std::uint32_t kMinimapNorthWest = 0xFFC02020u;
inline constexpr std::uint32_t kMinimapNorthEast = 0xFF20C020u;
inline constexpr std::uint32_t kMinimapSouthWest = 0xFF2020C0u;
inline constexpr std::uint32_t kMinimapSouthEast = 0xFFC0C020u;

void AddMinimapPictures(reswriter::ResPackWriter& textures);

} // namespace writers
