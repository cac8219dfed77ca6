/*
 * Reads map header and sector files from byte images that the writers build out of editable
 * fields, so a test can spoil one field and see whether the reader refuses. Both formats must have
 * exactly the size their counts or flags call for: a header file is 38 bytes plus 4 per tile id,
 * 44 per material and 4 per animated entry. Sector reads are also told how many tile ids and
 * materials the map has, here 16 and 1, and check the ids in the file against them. The sector
 * view points into the caller's bytes, so those must outlive it.
 */
#include "terrain/map_archive.h"

#include <cstring>

#include <gtest/gtest.h>

#include "writers/map_archive_writer.h"

namespace {

using mapwriter::BuildMapHeader;
using mapwriter::BuildSector;
using mapwriter::MapFields;
using mapwriter::SectorFields;

// Drops the reason, for tests that only need the verdict and the tables.
bool ReadHeader(const std::vector<std::uint8_t>& bytes, MapHeaderFile& out) {
    std::string reason;
    return ReadMapHeaderFile(bytes.data(), bytes.size(), out, reason);
}

TEST(MapHeaderFile, EmptyTablesMakeExactlyTheHeader) {
    MapFields fields;
    // The default fields come with materials and kinds but no animated entries, so two tables are
    // cleared and the third count is 0 anyway.
    fields.materials.clear();
    fields.kinds.clear();
    const auto bytes = BuildMapHeader(fields);
    ASSERT_EQ(bytes.size(), 38u);
    MapHeaderFile file;
    ASSERT_TRUE(ReadHeader(bytes, file));
    EXPECT_EQ(file.header.magic, kMapHeaderMagic);
    EXPECT_EQ(file.header.tileIdCount, 0);
    EXPECT_EQ(file.header.materialCount, 0);
    EXPECT_EQ(file.header.animatedCount, 0u);
}

TEST(MapHeaderFile, ReadsEveryTable) {
    MapFields fields;
    fields.maxHeight = 64.0f;
    fields.width = 3;
    fields.height = 2;
    fields.pageCount = 2;
    // The values differ from field to field in the first material, so reading green or waveFactor
    // from a neighbouring position would show.
    fields.materials = {{4, 0.1f, 0.2f, 0.3f, 0.4f, 2.0f, 0.5f}, {0, 1, 1, 1, 0, 1, 0}};
    fields.kinds = {0, 6, 14, 7};
    fields.animated = {{2, 4}};
    const auto bytes = BuildMapHeader(fields);
    // 38 + 16 for four kinds + 88 for two materials + 4 for one animated entry makes 146 bytes.
    EXPECT_EQ(bytes.size(), 38u + 4 * 4 + 44 * 2 + 4);
    MapHeaderFile file;
    ASSERT_TRUE(ReadHeader(bytes, file));
    EXPECT_EQ(file.header.width, 3);
    EXPECT_EQ(file.header.height, 2);
    EXPECT_EQ(file.header.maxHeight, 64.0f);
    ASSERT_EQ(file.materials.size(), 2u);
    EXPECT_EQ(file.materials[0].type, 4);
    EXPECT_EQ(file.materials[0].green, 0.2f);
    EXPECT_EQ(file.materials[0].waveFactor, 0.5f);
    EXPECT_EQ(file.surfaceKinds, (std::vector<std::int32_t>{0, 6, 14, 7}));
    ASSERT_EQ(file.animated.size(), 1u);
    EXPECT_EQ(file.animated[0].tileId, 2);
    EXPECT_EQ(file.animated[0].frames, 4);
}

// One way to spoil a valid header. The change is a plain function pointer, so the lambdas below
// cannot capture anything and work only on the fields they are handed.
struct HeaderCase {
    const char* what;
    void (*change)(MapFields&);
};

TEST(MapHeaderFile, RefusesAndLeavesTheOutputAlone) {
    // The unspoiled file is 38 + 44 + 64 + 4 = 150 bytes. The third case takes off 150 and gives
    // back 37, which leaves one byte less than the fixed header.
    const HeaderCase cases[] = {
        {"one byte longer", [](MapFields& s) { s.sizeChange = 1; }},
        {"one byte shorter", [](MapFields& s) { s.sizeChange = -1; }},
        {"shorter than a header", [](MapFields& s) { s.sizeChange = -int(38 + 44 + 64 + 4) + 37; }},
        {"wrong magic", [](MapFields& s) { s.magic ^= 1; }},
        {"no sectors along x", [](MapFields& s) { s.width = 0; }},
        {"negative sectors along y", [](MapFields& s) { s.height = -2; }},
        {"tile size zero", [](MapFields& s) { s.tileSize = 0; }},
        {"page smaller than a tile", [](MapFields& s) { s.pageSize = 32; }},
        {"negative page count", [](MapFields& s) { s.pageCount = -1; }},
        {"surface kind 16", [](MapFields& s) { s.kinds[3] = 16; }},
        {"negative surface kind", [](MapFields& s) { s.kinds[0] = -1; }},
        {"animated id N",
         [](MapFields& s) {
             // With 16 tile ids the valid ones are 0 to 15, so 16 is the first that must be
             // refused.
             s.animated = {{16, 2}};
         }},
        {"maximum height not finite",
         [](MapFields& s) { s.maxHeight = std::numeric_limits<float>::infinity(); }},
        {"material colour NaN",
         [](MapFields& s) { s.materials[0].red = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const HeaderCase& c : cases) {
        // Every case starts from fresh fields that are valid, with the animated id at its highest
        // allowed value, so a refusal can only come from the one change.
        MapFields fields;
        fields.materials = {mapwriter::MaterialFields{}};
        fields.kinds.assign(16, 0);
        fields.animated = {{15, 2}};
        c.change(fields);
        MapHeaderFile file;
        // A marker that a refused read must leave in place; a reader that filled the output before
        // finishing its checks would overwrite it.
        file.header.width = 77;
        std::string reason;
        const auto bytes = BuildMapHeader(fields);
        EXPECT_FALSE(ReadMapHeaderFile(bytes.data(), bytes.size(), file, reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        EXPECT_EQ(file.header.width, 77) << c.what;
    }
}

TEST(MapHeaderFile, AnimatedIdJustBelowNIsKept) {
    MapFields fields;
    fields.kinds.assign(16, 0);
    // Id 15 is the last of 16, the counterpart to the refused 16 above, so the limit is not one
    // too strict either.
    fields.animated = {{15, 3}};
    MapHeaderFile file;
    EXPECT_TRUE(ReadHeader(BuildMapHeader(fields), file));
}

TEST(MapHeaderFile, SizeRuleUsesWideArithmetic) {
    MapHeader h;
    // 4 * 0x7FFFFFFF is already 8589934588, past 32 bits. A sum that wrapped round could come out
    // small and match a short file whose counts are huge.
    h.tileIdCount = 0x7FFFFFFF;
    h.materialCount = 0xFFFF;
    h.animatedCount = 0xFFFFFFFFu;
    EXPECT_EQ(MapHeaderFileSize(h), 38u + 4ull * 0x7FFFFFFF + 44ull * 0xFFFF + 4ull * 0xFFFFFFFFull);
}

TEST(SectorFile, SizesFollowTheFlags) {
    struct Case {
        std::uint8_t flags;
        std::size_t size;
        bool water;
        bool second;
    };
    // Flag 2 alone adds 512 bytes for the second table. Flag 1 adds 9736 and brings a second table
    // of its own, so setting both gives the same 18965 as flag 1 alone.
    const Case cases[] = {
        {0, 9229, false, false}, {2, 9741, false, false}, {1, 18965, true, true}, {3, 18965, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(SectorFileSize(c.flags), c.size);
        SectorFields fields;
        fields.flags = c.flags;
        // One byte short, exact and one byte long: only the exact size may be accepted.
        for (int change : {-1, 0, 1}) {
            fields.sizeChange = change;
            const auto bytes = BuildSector(fields);
            SectorFileView view;
            std::string reason;
            const bool ok = ReadSectorFile(bytes.data(), bytes.size(), 16, 1, view, reason);
            EXPECT_EQ(ok, change == 0) << int(c.flags) << " " << change;
            if (!ok)
                continue;
            EXPECT_EQ(view.hasWater, c.water);
            EXPECT_EQ(view.hasSecondTable, c.second);
            EXPECT_EQ(view.waterMaterials != nullptr, c.water);
            // A second table without the water flag is not paired with anything.
            EXPECT_EQ(view.secondTiles != nullptr, c.water);
            // With water the ground tiles start 8712 bytes later, so their offset has to be worked
            // out from the flags. The subtraction also relies on the view pointing into the buffer
            // that was read.
            EXPECT_EQ(view.groundTiles - bytes.data(), c.water ? 17429 : 8717);
        }
    }
    // A flags-0 sector's bytes with the water flag set are too short.
    SectorFields dry;
    auto bytes = BuildSector(dry);
    // Byte 4 holds the flags. The reader now expects 18965 bytes but gets 9229.
    bytes[4] = 1;
    SectorFileView view;
    std::string reason;
    EXPECT_FALSE(ReadSectorFile(bytes.data(), bytes.size(), 16, 1, view, reason));
}

TEST(SectorFile, RefusesBadHeadsAndIds) {
    struct Case {
        const char* what;
        void (*change)(SectorFields&);
        bool ok;
    };
    // With N = 16, ground ids up to 31 pass and 32 does not. The two top bits are not part of the
    // id, so 0xC000 | 32 is refused for its 32. The value 0xFFFF marks a hole and passes, although
    // its lower bits are far above the limit.
    const Case cases[] = {
        {"wrong magic", [](SectorFields& s) { s.magic = 0xCF4BF775u; }, false},
        {"ground id N+16", [](SectorFields& s) { s.groundTiles[7] = 32; }, false},
        {"ground id N+15", [](SectorFields& s) { s.groundTiles[7] = 31; }, true},
        {"ground id N+16 turned", [](SectorFields& s) { s.groundTiles[7] = std::uint16_t(0xC000 | 32); },
         false},
        {"hole", [](SectorFields& s) { s.groundTiles[7] = 0xFFFF; }, true},
        {"water id N+16",
         [](SectorFields& s) {
             // Giving tile 3 a water material is what makes its water id count, so 32 is now out
             // of range.
             s.flags = 1;
             s.waterMaterials[3] = 0;
             s.secondTiles[3] = 32;
         },
         false},
        {"water id beyond N+16 on a dry tile",
         [](SectorFields& s) {
             // Tile 3 keeps its default, which is dry, so its water id is not held against the
             // limit.
             s.flags = 1;
             s.secondTiles[3] = 40;
         },
         true},
        {"water material M",
         [](SectorFields& s) {
             // There is one material, so 0 is the only valid index.
             s.flags = 1;
             s.waterMaterials[3] = 1;
         },
         false},
    };
    for (const Case& c : cases) {
        SectorFields fields;
        c.change(fields);
        const auto bytes = BuildSector(fields);
        SectorFileView view;
        std::string reason;
        EXPECT_EQ(ReadSectorFile(bytes.data(), bytes.size(), 16, 1, view, reason), c.ok) << c.what;
    }
    SectorFileView view;
    std::string reason;
    // The input ends just before the flags byte at offset 4, so the length has to be checked
    // before the flags are read.
    const std::uint8_t four[4] = {0x74, 0xF7, 0x4B, 0xCF};
    EXPECT_FALSE(ReadSectorFile(four, 4, 16, 1, view, reason));
}

TEST(SectorFile, DecodesVertexRecords) {
    // The first two bytes are signed offsets, so 0x80 is -128. The next two are an unsigned
    // height, low byte first: FE FF is 0xFFFE, or 65534.
    const std::uint8_t east[8] = {127, 0x80, 0xFE, 0xFF, 0, 0, 0, 0};
    const SectorVertexRecord v = DecodeSectorVertex(east);
    EXPECT_EQ(v.dx, 127);
    EXPECT_EQ(v.dy, -128);
    EXPECT_EQ(v.height, 65534);
    // One step is 1 / 252, so a vertex can be moved by slightly more than a half, from about
    // -0.508 to 0.504.
    EXPECT_NEAR(float(v.dx) * kOffsetUnit, 127.0f / 252.0f, 1e-6f);
    EXPECT_NEAR(float(v.dy) * kOffsetUnit, -128.0f / 252.0f, 1e-6f);
    float nx, ny, nz;
    // Components are packed in thousandths: -600 comes back as -0.6.
    DecodePackedNormal(mapwriter::PackNormal(-600, 250, 750), nx, ny, nz);
    EXPECT_FLOAT_EQ(nx, -0.6f);
    EXPECT_FLOAT_EQ(ny, 0.25f);
    EXPECT_FLOAT_EQ(nz, 0.75f);
    // Both sector numbers are padded to three digits, x first.
    EXPECT_EQ(SectorFileName("zone", 3, 12), "zone003012.SEC");
}

} // namespace
