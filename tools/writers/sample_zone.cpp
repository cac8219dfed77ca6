/*
 * Computes the sample zone's terrain from formulas and turns it into a map archive and its tile
 * pages. GroundAt is the single source of height: the vertices, their normals, the pool's level
 * and SampleGroundHeight derive from it, so a change to it moves them together. TileAt picks the
 * ground tiles from the same feature positions. The archive and the pages are made separately and
 * meet only through the map name and the tile numbers.
 */
#include "writers/sample_zone.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "writers/mmp_writer.h"
#include "writers/res_writer.h"

namespace writers {

namespace {

// The archive stores this as its maxHeight and HeightValue divides by it, so the two must stay the
// same or the stored heights change scale.
constexpr float kMaxHeight = 60.0f;
constexpr float kLakeLevel = 8.0f;

float Distance(float x, float y, float cx, float cy) {
    return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
}

// Ground height of the sample zone at a world point.
float GroundAt(float x, float y) {
    // The rolling base stays between 8 and 20, the range the later features raise or cut.
    float h = 14.0f + 6.0f * std::sin(x / 13.0f) * std::cos(y / 17.0f);
    // The ridge runs north-south east of the centre; its steep west face
    // shades its foot when the sun is low in the east.
    if (y > 12.0f && y < 116.0f) {
        // A bell curve adds 24 on the crest and about 8.8 three units to either side, where the
        // factor is exp(-1).
        const float d = (x - kSampleRidgeX) / 3.0f;
        h += 24.0f * std::exp(-d * d);
    }
    const float lake = Distance(x, y, kSampleLakeX, kSampleLakeY);
    // The bed lies at 5 inside the radius, then the limit climbs by 2 per unit to 13 at the outer
    // edge. It passes the lake level of 8 at 1.5 units outside the radius. Taking the minimum only
    // digs, so ground that is already lower stays.
    if (lake < kSampleLakeRadius + 4.0f)
        h = std::min(h, kLakeLevel - 3.0f + std::max(0.0f, lake - kSampleLakeRadius) * 2.0f);
    const float swamp = Distance(x, y, kSampleSwampX, kSampleSwampY);
    if (swamp < kSampleSwampRadius)
        h = std::min(h, 10.0f);
    return std::clamp(h, 0.0f, kMaxHeight);
}

// Maps 0 to 60 onto 0 to 65534; the lake level of 8 becomes 8738. The height must already lie in
// that range, as the cast to 16 bits would wrap anything beyond it.
std::uint16_t HeightValue(float h) {
    return std::uint16_t(std::lround(h / kMaxHeight * 65534.0f));
}

// The samples lie one unit apart, so their differences are the slopes themselves. The normal is
// (-gx, -gy, 1) brought to length 1 and scaled by 1000; flat ground gives (0, 0, 1000).
std::uint32_t NormalAt(float x, float y) {
    const float gx = (GroundAt(x + 0.5f, y) - GroundAt(x - 0.5f, y));
    const float gy = (GroundAt(x, y + 0.5f) - GroundAt(x, y - 0.5f));
    const float len = std::sqrt(gx * gx + gy * gy + 1.0f);
    return mapwriter::PackNormal(int(std::lround(-gx / len * 1000.0f)), int(std::lround(-gy / len * 1000.0f)),
                                 int(std::lround(1.0f / len * 1000.0f)));
}

// The first match wins, so the order is a priority: where the road crosses the ridge at (96, 64)
// the road tile is used. Variants alternate by position; grass at (5, 3) gives (2 + 1) % 4, tile
// 3. Results must stay below 40 to have an entry in the kinds table.
int TileAt(float x, float y) {
    if (Distance(x, y, kSampleSwampX, kSampleSwampY) < kSampleSwampRadius)
        return kSampleSwampTile;
    if (std::fabs(y - kSampleRoadY) < 2.5f)
        return kSampleRoadTile + (int(x) / 2) % 2;
    if (std::fabs(x - kSampleRidgeX) < 3.0f && y > 12.0f && y < 116.0f)
        return kSampleRockTile;
    if (x < 24.0f && y < 24.0f)
        return kSampleFieldTile + (int(x) / 2) % 8;
    return kSampleGrassTile + (int(x / 2) + int(y / 2)) % 4;
}

} // namespace

float SampleGroundHeight(float x, float y) {
    return GroundAt(x, y);
}

mapwriter::ArchiveFields SampleZoneArchive() {
    mapwriter::ArchiveFields a;
    a.base = kSampleZoneMap;
    mapwriter::MapFields& m = a.map;
    m.maxHeight = kMaxHeight;
    m.width = 4;
    m.height = 4;
    m.pageCount = 2;
    m.pageSize = 256;
    m.tileSize = 64;
    // Material 0: the lake, wavy; material 1: the still pool on the ground grid.
    m.materials = {{0, 0.10f, 0.30f, 0.50f, 0.60f, 1.2f, 0.8f}, {4, 0.20f, 0.35f, 0.30f, 0.40f, 1.0f, 0.1f}};
    m.kinds.assign(40, 0);
    m.kinds[4] = m.kinds[5] = 1;                  // ground
    m.kinds[kSampleRoadTile] = m.kinds[7] = 7;    // road
    m.kinds[kSampleWaterTile] = m.kinds[9] = 6;   // water
    m.kinds[kSampleSwampTile] = m.kinds[11] = 14; // swamp
    m.kinds[kSampleRockTile] = 4;
    m.kinds[13] = 3;
    for (int k = 32; k < 40; ++k)
        m.kinds[std::size_t(k)] = 5; // field
    m.animated = {{std::uint16_t(kSampleSwampTile), 4}, {std::uint16_t(kSampleWaterTile), 2}};

    a.sectors.assign(16, mapwriter::SectorFields{});
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            mapwriter::SectorFields& s = a.sectors[std::size_t(sy * 4 + sx)];
            for (int r = 0; r < 33; ++r)
                for (int c = 0; c < 33; ++c) {
                    // Row and column 32 fall on the same world points as row and column 0 of the
                    // next sector, so neighbours store equal heights and normals along their
                    // shared edge.
                    const float x = float(sx * 32 + c), y = float(sy * 32 + r);
                    mapwriter::VertexFields& v = s.Ground(c, r);
                    v.height = HeightValue(GroundAt(x, y));
                    v.normal = NormalAt(x, y);
                    // A little jitter inside the sector keeps the height walk honest.
                    if (c > 0 && c < 32 && r > 0 && r < 32) {
                        // Taking 10 from a remainder of 21 keeps each offset within -10 to 10:
                        // column 1, row 1 gives 0 and 6. Edge vertices get none, because the
                        // neighbouring sector holds them too and the seam would open.
                        v.dx = std::int8_t(((c * 7 + r * 3) % 21) - 10);
                        v.dy = std::int8_t(((c * 5 + r * 11) % 21) - 10);
                    }
                }
            bool water = false;
            for (int ty = 0; ty < 16; ++ty)
                for (int tx = 0; tx < 16; ++tx) {
                    const int tile = ty * 16 + tx;
                    // Tiles are two units wide, so the added 1 samples the tile's centre.
                    const float x = float(sx * 32 + tx * 2 + 1), y = float(sy * 32 + ty * 2 + 1);
                    // The tile number fills the low 14 bits and (tx + ty) % 4 the top two: tx 1
                    // and ty 2 add 0xC000.
                    s.groundTiles[std::size_t(tile)] = std::uint16_t(TileAt(x, y) | ((tx + ty) % 4) << 14);
                    // The material numbers written here index the archive's materials list, so its
                    // order matters.
                    if (Distance(x, y, kSampleLakeX, kSampleLakeY) < kSampleLakeRadius) {
                        s.waterMaterials[std::size_t(tile)] = 0;
                        s.secondTiles[std::size_t(tile)] = std::uint16_t(kSampleWaterTile);
                        water = true;
                    } else if (Distance(x, y, kSamplePoolX, kSamplePoolY) < kSamplePoolRadius) {
                        s.waterMaterials[std::size_t(tile)] = 1;
                        s.secondTiles[std::size_t(tile)] = std::uint16_t(kSampleWaterTile + 1);
                        water = true;
                    }
                }
            // Only sectors with at least one water tile get the flag and water heights.
            if (water) {
                s.flags = 1;
                const float pool = GroundAt(kSamplePoolX, kSamplePoolY) + 1.0f;
                for (int r = 0; r < 33; ++r)
                    for (int c = 0; c < 33; ++c) {
                        const float x = float(sx * 32 + c), y = float(sy * 32 + r);
                        // The margin covers the corners of the pool's tiles: a tile's centre may
                        // lie almost 6 units out and its corner about 1.4 further, still under 9.
                        // Without it the pool's rim would drop to the lake level.
                        const bool nearPool =
                            Distance(x, y, kSamplePoolX, kSamplePoolY) < kSamplePoolRadius + 3.0f;
                        s.Water(c, r).height = HeightValue(nearPool ? pool : kLakeLevel);
                        s.Water(c, r).normal = mapwriter::PackNormal(0, 0, 1000);
                    }
            }
        }
    return a;
}

void AddSampleZoneTilePages(reswriter::ResPackWriter& pack) {
    // Each tile a flat colour with a darker rim, so pages and positions show.
    const std::uint32_t palette[] = {0xFF3C8C32, 0xFF46962D, 0xFF37823C, 0xFF418C37, 0xFF785A3C, 0xFF6E5032,
                                     0xFF8C8278, 0xFF7D7364, 0xFF2D5A96, 0xFF326496, 0xFF4B5A32, 0xFF505F37,
                                     0xFF828282, 0xFFC8B478, 0xFF5A7D3C, 0xFF648241};
    // The ground stores its tiles' v as 1 - v: tile row 0 lies at the bottom
    // of a page's image, row 3 at its top. A one-row strip fills the page.
    auto page = [&](int first, int rows) {
        std::vector<std::uint32_t> pixels(256u * 256u, 0xFF000000u);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Image rows 192 to 255 hold tile row 0 and rows 0 to 63 hold tile row 3.
                const int row = rows == 1 ? 0 : 3 - y / 64;
                const int tile = row * 4 + x / 64;
                if (rows > 1 && row >= rows)
                    continue;
                // The palette has 16 colours, so the second page repeats the first one's.
                std::uint32_t colour = palette[std::size_t((first + tile) % 16)];
                // Halves the three colour channels at once; the mask drops the bit each channel
                // passes to the one below. 0xFF3C8C32 becomes 0x7F1E4619, and the alpha is set
                // back to full when the pixel is stored.
                if (x % 64 < 2 || y % 64 < 2)
                    colour = (colour >> 1) & 0xFF7F7F7Fu;
                pixels[std::size_t(y) * 256 + std::size_t(x)] = colour | 0xFF000000u;
            }
        MmpFile f;
        f.width = f.height = 256;
        f.format = kMmpFormat565;
        f.levels = MipChain(pixels, 256, 256, kMmpFormat565, 3);
        return BuildMmp(f);
    };
    const std::string base = kSampleZoneMap;
    pack.Add(base + "000.mmp", page(0, 4));
    pack.Add(base + "001.mmp", page(16, 4));
    pack.Add(base + "L00.mmp", page(32, 1));
}

void WriteSampleZone(const std::string& folder) {
    std::filesystem::create_directories(folder);
    mapwriter::WriteArchive(
        SampleZoneArchive(),
        (std::filesystem::path(folder) / (std::string(kSampleZoneMap) + ".mpr")).string());
}

} // namespace writers
