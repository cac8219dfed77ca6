// The terrain of the sample campaign's first zone ("the sample zone"): 4 x 4
// sectors of hills with a ridge that shades its foot, a wavy lake beside a
// still pool, a road, an animated swamp, two tile pages and one extra page.
#pragma once

#include <string>

#include "writers/map_archive_writer.h"

namespace reswriter {
class ResPackWriter;
}

namespace writers {

// The sample zone's map name: its archive is "<name>.mpr", its tile pages
// "<name>000", "<name>001" and "<name>L00". Every sample writer uses this one.
inline constexpr const char* kSampleZoneMap = "greenfold";

// Surface kinds by tile id of the sample zone.
inline constexpr int kSampleGrassTile = 0;
inline constexpr int kSampleRoadTile = 6;
inline constexpr int kSampleWaterTile = 8;
inline constexpr int kSampleSwampTile = 10;
inline constexpr int kSampleRockTile = 12;
inline constexpr int kSampleFieldTile = 32; // first tile of the extra page

// Where the features lie, in world units.
inline constexpr float kSampleRidgeX = 96.0f;
inline constexpr float kSampleLakeX = 30.0f, kSampleLakeY = 92.0f, kSampleLakeRadius = 16.0f;
inline constexpr float kSamplePoolX = 72.0f, kSamplePoolY = 36.0f, kSamplePoolRadius = 6.0f;
inline constexpr float kSampleRoadY = 64.0f;
inline constexpr float kSampleSwampX = 110.0f, kSampleSwampY = 110.0f, kSampleSwampRadius = 10.0f;

// The ground's height at a world point, as the archive's vertices hold it
// (between vertices the terrain's own surface differs a little). The zone's
// objects stand on the ground by themselves, but its light and particle
// sources are placed at heights of their own.
float SampleGroundHeight(float x, float y);

mapwriter::ArchiveFields SampleZoneArchive();
// Adds the three tile pages (256 x 256, 64-texel tiles) as ".mmp" entries to a
// texture pack; the sample data keeps them in "textures.res", where the
// texture manager finds them.
void AddSampleZoneTilePages(reswriter::ResPackWriter& pack);

// Writes "<folder>/greenfold.mpr".
void WriteSampleZone(const std::string& folder);

} // namespace writers
