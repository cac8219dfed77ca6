/*
 * Turns the raw bytes of map header and sector files into checked structures. Each reader first
 * proves that the buffer's size is exactly what the counts or flags in its head call for, and only
 * then walks the body with a bare pointer, so the order of the checks is what keeps later reads in
 * bounds. Header data is copied out into vectors, while a sector stays in the caller's buffer and
 * is reached through the view's accessors, so that buffer must outlive the view. Results are built
 * in locals and handed over after the last check, which leaves the output untouched on refusal.
 */
#include "terrain/map_archive.h"

#include <cmath>
#include <cstdio>

#include "foundation/little_endian.h"

namespace {

bool Finite(float v) {
    return std::isfinite(v);
}

} // namespace

// Works in 64 bits because the animated count alone can reach 4294967295, and four bytes for each
// would overflow 32 bits. With 10 tile ids, 2 materials and 3 animated tiles the result is 38 + 40
// + 88 + 12 = 178. A negative tile id count adds nothing here; ReadMapHeaderFile refuses it
// separately.
std::uint64_t MapHeaderFileSize(const MapHeader& h) {
    const std::uint64_t n = h.tileIdCount < 0 ? 0 : std::uint64_t(h.tileIdCount);
    return kMapHeaderSize + 4 * n + kMapMaterialRecordSize * std::uint64_t(h.materialCount) +
           4 * std::uint64_t(h.animatedCount);
}

// Needs 38 readable bytes and checks nothing itself. The material count takes only two bytes, so
// the animated count after it starts at offset 34, off a four-byte boundary, and is assembled
// through the byte readers.
MapHeader DecodeMapHeader(const std::uint8_t* b) {
    MapHeader h;
    h.magic = GetU32LE(b);
    h.maxHeight = GetF32LE(b + 4);
    h.width = std::int32_t(GetU32LE(b + 8));
    h.height = std::int32_t(GetU32LE(b + 12));
    h.pageCount = std::int32_t(GetU32LE(b + 16));
    h.pageSize = std::int32_t(GetU32LE(b + 20));
    h.tileIdCount = std::int32_t(GetU32LE(b + 24));
    h.tileSize = std::int32_t(GetU32LE(b + 28));
    h.materialCount = GetU16LE(b + 32);
    h.animatedCount = GetU32LE(b + 34);
    return h;
}

bool ReadMapHeaderFile(const std::uint8_t* bytes, std::size_t size, MapHeaderFile& out, std::string& reason) {
    if (bytes == nullptr || size < kMapHeaderSize) {
        reason = "shorter than the header";
        return false;
    }
    const MapHeader h = DecodeMapHeader(bytes);
    if (h.magic != kMapHeaderMagic) {
        reason = "wrong magic";
        return false;
    }
    if (h.tileIdCount < 0) {
        reason = "negative tile id count";
        return false;
    }
    // This match must come before the vectors are sized from the counts: it limits them to what
    // the file really holds, so a huge count cannot force a huge allocation.
    if (MapHeaderFileSize(h) != size) {
        reason = "size does not match the counts";
        return false;
    }
    // The sector count is checked against the archive by the loader; here only
    // what divides or indexes: positive sizes and at least one tile per page.
    if (h.width <= 0 || h.height <= 0) {
        reason = "sector counts not positive";
        return false;
    }
    // The tile size is tested for zero before it is used as divisor. A page must be at least one
    // tile and at most 4096 tiles along its side.
    if (h.pageCount < 0 || h.tileSize <= 0 || h.pageSize < h.tileSize || h.pageSize / h.tileSize > 4096) {
        reason = "tile page geometry out of range";
        return false;
    }
    if (!Finite(h.maxHeight)) {
        reason = "maximum height not finite";
        return false;
    }
    MapHeaderFile file;
    file.header = h;
    const std::uint8_t* p = bytes + kMapHeaderSize;
    file.materials.resize(h.materialCount);
    for (MapMaterialRecord& m : file.materials) {
        m.type = std::int32_t(GetU32LE(p));
        m.red = GetF32LE(p + 4);
        m.green = GetF32LE(p + 8);
        m.blue = GetF32LE(p + 12);
        m.opacity = GetF32LE(p + 16);
        m.gain = GetF32LE(p + 20);
        m.waveFactor = GetF32LE(p + 24);
        if (!Finite(m.red) || !Finite(m.green) || !Finite(m.blue) || !Finite(m.opacity) || !Finite(m.gain) ||
            !Finite(m.waveFactor)) {
            reason = "material value not finite";
            return false;
        }
        // Steps over the whole 44-byte record although only its first 28 bytes are decoded.
        p += kMapMaterialRecordSize;
    }
    file.surfaceKinds.resize(std::size_t(h.tileIdCount));
    for (std::int32_t& kind : file.surfaceKinds) {
        kind = std::int32_t(GetU32LE(p));
        p += 4;
        if (kind < 0 || kind >= kSurfaceKinds) {
            reason = "surface kind out of range";
            return false;
        }
    }
    file.animated.resize(h.animatedCount);
    for (AnimatedTilePair& a : file.animated) {
        a.tileId = GetU16LE(p);
        a.frames = GetU16LE(p + 2);
        p += 4;
        if (a.tileId >= h.tileIdCount) {
            reason = "animated tile id out of range";
            return false;
        }
    }
    out = std::move(file);
    return true;
}

SectorVertexRecord DecodeSectorVertex(const std::uint8_t* r) {
    SectorVertexRecord v;
    v.dx = static_cast<std::int8_t>(r[0]);
    v.dy = static_cast<std::int8_t>(r[1]);
    v.height = GetU16LE(r + 2);
    v.normal = GetU32LE(r + 4);
    return v;
}

// Horizontal parts are stored with 1000 added, so a field of 1000 means 0, 0 means -1.0 and 2000
// means 1.0. The cast to int before the subtraction lets the result go negative. The upward part
// has no offset and never comes out below 0.
void DecodePackedNormal(std::uint32_t packed, float& nx, float& ny, float& nz) {
    nx = float(int((packed >> 11) & 0x7FF) - 1000) * 0.001f;
    ny = float(int(packed & 0x7FF) - 1000) * 0.001f;
    nz = float(packed >> 22) * 0.001f;
}

// The index is not checked: tile must lie in 0..255. The same holds for the two accessors below,
// which answer 0xFFFF when the sector has no such table.
std::uint16_t SectorFileView::GroundTile(int tile) const {
    return GetU16LE(groundTiles + 2 * tile);
}

std::uint16_t SectorFileView::SecondTile(int tile) const {
    return secondTiles ? GetU16LE(secondTiles + 2 * tile) : kNoTile;
}

std::uint16_t SectorFileView::WaterMaterial(int tile) const {
    return waterMaterials ? GetU16LE(waterMaterials + 2 * tile) : kNoTile;
}

// Water is tested first, so it decides the size whether or not the second-table bit is set as
// well. The three possible sizes are 18965 with water, 9741 with a second table alone and 9229
// with neither.
std::size_t SectorFileSize(std::uint8_t flags) {
    if (flags & kSectorHasWater)
        return kSectorHeadSize + 2 * kSectorLayerSize + 3 * kSectorTableSize;
    if (flags & kSectorSecondTable)
        return kSectorHeadSize + kSectorLayerSize + 2 * kSectorTableSize;
    return kSectorHeadSize + kSectorLayerSize + kSectorTableSize;
}

bool ReadSectorFile(const std::uint8_t* bytes, std::size_t size, std::int32_t tileIdCount, int materialCount,
                    SectorFileView& out, std::string& reason) {
    if (bytes == nullptr || size < kSectorHeadSize) {
        reason = "shorter than the head";
        return false;
    }
    if (GetU32LE(bytes) != kSectorFileMagic) {
        reason = "wrong magic";
        return false;
    }
    const std::uint8_t flags = bytes[4];
    // An exact match here means that every table pointer set below lies within the buffer.
    if (size != SectorFileSize(flags)) {
        reason = "size does not match the flags";
        return false;
    }
    SectorFileView v;
    v.flags = flags;
    v.hasWater = (flags & kSectorHasWater) != 0;
    const std::uint8_t* p = bytes + kSectorHeadSize;
    v.groundVertices = p;
    p += kSectorLayerSize;
    if (v.hasWater) {
        v.waterVertices = p;
        p += kSectorLayerSize;
    }
    // The ground tiles follow the water vertices when there are any, so p must already have moved
    // past both layers.
    v.groundTiles = p;
    p += kSectorTableSize;
    if (v.hasWater) {
        v.hasSecondTable = true;
        v.secondTiles = p;
        v.waterMaterials = p + kSectorTableSize;
    }
    // A second table without the water flag has no material table to pair
    // with: such a sector is read as having no water layer at all.
    if (tileIdCount >= 0) {
        // The sum is formed in 64 bits so that a count near the 32-bit maximum cannot overflow.
        const std::int64_t limit = std::int64_t(tileIdCount) + 16;
        for (int t = 0; t < kSectorTileCount; ++t) {
            const std::uint16_t g = v.GroundTile(t);
            // Only the low 14 bits are the id, so the whole entry is compared with 0xFFFF before
            // masking. With 100 ids the limit is 116: 0xC073 masks to 115 and passes, 0x4074 masks
            // to 116 and is refused.
            if (g != kNoTile && std::int64_t(g & 0x3FFF) >= limit) {
                reason = "tile id out of range";
                return false;
            }
            if (!v.hasWater)
                continue;
            const std::uint16_t m = v.WaterMaterial(t);
            // A tile with no water material passes whatever its second entry holds, so look at the
            // material before using that entry.
            if (m == kNoTile)
                continue;
            if (m >= materialCount) {
                reason = "water material out of range";
                return false;
            }
            const std::uint16_t s = v.SecondTile(t);
            if (s != kNoTile && std::int64_t(s & 0x3FFF) >= limit) {
                reason = "tile id out of range";
                return false;
            }
        }
    }
    out = v;
    return true;
}

std::string SectorFileName(const std::string& base, int x, int y) {
    char digits[32];
    // Each number is padded with zeros to three digits, so 7 and 12 give "007012"; larger numbers
    // simply take more digits. Two 32-bit values need at most 22 characters, which fits the
    // buffer.
    std::snprintf(digits, sizeof digits, "%3.3i%3.3i", x, y);
    return base + digits + ".SEC";
}
