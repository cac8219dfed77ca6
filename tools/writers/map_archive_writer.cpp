/*
 * Builds the map header, the sector files and the pack that holds them. ArchivePack gathers the
 * entries, and BuildArchive and WriteArchive differ only in where the pack goes, to memory or to a
 * file. Counts in the header come from the vectors themselves, while magics, sizes and flags are
 * written as given. Size changes come last in each entry, so they alter its end and leave the
 * earlier fields as they were.
 */
#include "writers/map_archive_writer.h"
#include "writers/byte_appender.h"

#include <bit>
#include <cstdio>

#include "writers/res_writer.h"

namespace mapwriter {

namespace {

using namespace writerbytes;




// Ten bytes with a change of -3 leave seven; with -12 they leave none. Without the first test the
// negative sum would turn into a huge unsigned size.
void Resize(std::vector<std::uint8_t>& out, int change) {
    if (change < 0 && std::size_t(-change) > out.size())
        out.clear();
    else
        out.resize(std::size_t(std::int64_t(out.size()) + change), 0);
}

// Eight bytes a vertex, so a full layer of 33 x 33 vertices takes 8712.
void Layer(std::vector<std::uint8_t>& out, const std::vector<VertexFields>& layer) {
    for (const VertexFields& v : layer) {
        out.push_back(std::uint8_t(v.dx));
        out.push_back(std::uint8_t(v.dy));
        U16(out, v.height);
        U32(out, v.normal);
    }
}

void Table(std::vector<std::uint8_t>& out, const std::vector<std::uint16_t>& table) {
    for (std::uint16_t t : table)
        U16(out, t);
}

} // namespace

// Adding 1000 maps -1000..1000 to 0..2000, which fits 11 bits. nz has no such offset, so its ten
// bits hold 0..1023 and a negative nz wraps. The upright normal (0, 0, 1000) packs to 0xFA1F43E8.
std::uint32_t PackNormal(int nx, int ny, int nz) {
    return (std::uint32_t(nz & 0x3FF) << 22) | (std::uint32_t((nx + 1000) & 0x7FF) << 11) |
           std::uint32_t((ny + 1000) & 0x7FF);
}

std::vector<std::uint8_t> BuildMapHeader(const MapFields& map) {
    std::vector<std::uint8_t> out;
    U32(out, map.magic);
    F32(out, map.maxHeight);
    U32(out, std::uint32_t(map.width));
    U32(out, std::uint32_t(map.height));
    U32(out, std::uint32_t(map.pageCount));
    U32(out, std::uint32_t(map.pageSize));
    U32(out, std::uint32_t(map.kinds.size()));
    U32(out, std::uint32_t(map.tileSize));
    U16(out, std::uint16_t(map.materials.size()));
    U32(out, std::uint32_t(map.animated.size()));
    for (const MaterialFields& m : map.materials) {
        U32(out, std::uint32_t(m.type));
        F32(out, m.red);
        F32(out, m.green);
        F32(out, m.blue);
        F32(out, m.opacity);
        F32(out, m.gain);
        F32(out, m.waveFactor);
        // Sixteen zero bytes follow the seven values, making 44 bytes a material.
        out.insert(out.end(), 16, 0);
    }
    for (std::int32_t k : map.kinds)
        U32(out, std::uint32_t(k));
    for (const auto& [id, frames] : map.animated) {
        U16(out, id);
        U16(out, frames);
    }
    // A cut removes the animated pairs first, while the counts above still state the full numbers.
    Resize(out, map.sizeChange);
    return out;
}

std::vector<std::uint8_t> BuildSector(const SectorFields& s) {
    std::vector<std::uint8_t> out;
    U32(out, s.magic);
    out.push_back(s.flags);
    Layer(out, s.ground);
    if (s.flags & 1)
        Layer(out, s.water);
    Table(out, s.groundTiles);
    // Water alone also brings in the second table, even with bit 1 clear. With the default vectors
    // a sector takes 5229 bytes for flags 0, 5741 for 2 and 14965 for 1 or 3.
    if (s.flags & 3)
        Table(out, s.secondTiles);
    if (s.flags & 1)
        Table(out, s.waterMaterials);
    Resize(out, s.sizeChange);
    return out;
}

// Pads each coordinate to three digits: "zone", 2, 11 gives "zone002011.SEC". A coordinate of 1000
// or more widens the name.
std::string SectorName(const std::string& base, int x, int y) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%3.3i%3.3i", x, y);
    return base + digits + ".SEC";
}

namespace {

reswriter::ResPackWriter ArchivePack(const ArchiveFields& a) {
    reswriter::ResPackWriter pack;
    if (a.withHeader)
        pack.Add(a.base + ".mp", BuildMapHeader(a.map));
    for (int y = 0; y < a.map.height; ++y)
        for (int x = 0; x < a.map.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(a.map.width) + std::size_t(x);
            // Fewer sectors than width x height simply means fewer entries, not a read past the
            // end.
            if (i >= a.sectors.size())
                continue;
            bool skip = false;
            for (const auto& [mx, my] : a.missing)
                skip = skip || (mx == x && my == y);
            if (!skip)
                pack.Add(SectorName(a.base, x, y), BuildSector(a.sectors[i]));
        }
    // Added after the generated entries. Together with `missing`, this lets a fixture replace a
    // sector with bytes of its own.
    for (const auto& [name, bytes] : a.extra)
        pack.Add(name, bytes);
    return pack;
}

} // namespace

std::vector<std::uint8_t> BuildArchive(const ArchiveFields& a) {
    return ArchivePack(a).Build();
}

void WriteArchive(const ArchiveFields& a, const std::string& path) {
    ArchivePack(a).WriteFile(path);
}

ArchiveFields FlatArchive(int width, int height, std::uint16_t heightValue) {
    ArchiveFields a;
    a.map.width = width;
    a.map.height = height;
    a.map.materials.push_back(MaterialFields{});
    a.map.kinds.assign(16, 0);
    a.sectors.assign(std::size_t(width) * std::size_t(height), SectorFields{});
    // Only the ground is raised. Water heights stay 0, but with flags 0 that layer is not written.
    for (SectorFields& s : a.sectors)
        for (VertexFields& v : s.ground)
            v.height = heightValue;
    return a;
}

} // namespace mapwriter
