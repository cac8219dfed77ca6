// Shared set-up of the AI map tests: archives and "aiinfo.res" written by the
// writers into a scratch folder and loaded through the real pack reader, test
// units (class code 80) that answer the unit interface from plain fields, and
// placeable test objects whose body parts are given directly.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"
#include "mapobjects/map_object.h"
#include "test_support.h"
#include "writers/aiinfo_writer.h"
#include "writers/map_archive_writer.h"

namespace aimaptest {
using testsupport::TempDir;
using testsupport::WriteBytes;

class TestUnit : public CMapObject, public IAIUnit {
public:
    const char* GetClassName() const override { return "CTestUnit"; }
    int GetClassCode() const override { return kClassCodeUnit; }
    bool IsDead() override { return dead; }
    int GetAILayer() const override { return layer; }
    float GetAIRadius() const override { return radius; }
    bool HasUniformCost() const override { return uniform; }
    bool UsesSecondPresenceLayer() const override { return second; }
    void GetMoveSpeeds(float& move, float& turn) const override {
        move = moveSpeed;
        turn = turnSpeed;
    }
    void Place(float x, float y) { SetLocalPosition(Vector3{x, y, 0.0f}); }

    int layer = 3;
    float radius = 0.4f;
    bool uniform = false;
    bool second = false;
    bool dead = false;
    float moveSpeed = 0.3f;
    float turnSpeed = 0.2f;
};

// One body part: a box in the object's frame and its flags.
struct PartFields {
    std::string name;
    std::uint32_t flags = 0;
    Vector3 minimum;
    Vector3 maximum;
};

inline constexpr std::uint32_t PartKind(int kind) {
    return std::uint32_t(kind) << 3;
}
inline constexpr std::uint32_t PartSight(int sight) {
    return std::uint32_t(sight) << 6;
}
inline constexpr std::uint32_t kPartSurface = 0x400;
inline constexpr std::uint32_t kPartNoFootprint = 0x800;

class TestObject : public CMapObject {
public:
    const char* GetClassName() const override { return "CTestObject"; }
    int GetClassCode() const override { return classCode; }
    void SetParts(const std::vector<PartFields>& parts) {
        partNames_.clear();
        partRecords_.clear();
        for (const PartFields& p : parts) {
            partNames_.push_back(p.name);
            PartRecord r{};
            r.flags = p.flags;
            r.first[0] = p.minimum.x;
            r.first[1] = p.minimum.y;
            r.first[2] = p.minimum.z;
            r.second[0] = p.maximum.x;
            r.second[1] = p.maximum.y;
            r.second[2] = p.maximum.z;
            partRecords_.push_back(r);
        }
    }
    // A name listed without a record behind it.
    void ListMissingPart(const std::string& name) { partNames_.insert(partNames_.begin(), name); }
    void Place(float x, float y, float z = 0.0f) { SetLocalPosition(Vector3{x, y, z}); }
    int classCode = 83;
};

inline std::vector<aiinfowriter::TileTypeFields> PlainTypes() {
    return {{"0", "Grass", 1024, 1, 100, 100, 100}, {"7", "Road", 1228, 1, 100, 100, 110}};
}

// A flat archive: every vertex at `heightValue`, maximum height 511 / 100 so
// that 100 height units make one world unit.
inline mapwriter::ArchiveFields FlatZone(int across = 1, int down = 1, std::uint16_t heightValue = 0) {
    mapwriter::ArchiveFields a = mapwriter::FlatArchive(across, down, heightValue);
    a.map.maxHeight = 5.11f;
    return a;
}

// The height value of a vertex at world height h under FlatZone's maximum.
inline std::uint16_t HeightValue(float h) {
    return std::uint16_t(std::lround(double(h) / 5.11 * 65534.0));
}

class AIMapTest : public ::testing::Test {
protected:
    // Writes the archive and the AI pack and loads the map; the load's answer.
    int Load(const mapwriter::ArchiveFields& archive, const aiinfowriter::AiInfoFields& info) {
        archivePath = dir.file("zone.mpr");
        mapwriter::WriteArchive(archive, archivePath);
        aiinfowriter::WriteAiInfoPack(info, dir.file("aiinfo.res"));
        return map.Load(archivePath, dir.path().string() + "/");
    }
    int Load(const mapwriter::ArchiveFields& archive) {
        aiinfowriter::AiInfoFields info;
        info.types = PlainTypes();
        return Load(archive, info);
    }

    // Every tile and cell word, to compare whole maps.
    struct Snapshot {
        std::vector<std::uint32_t> layers, cells;
        std::vector<std::uint16_t> heights, flags;
        std::vector<std::uint8_t> clearance, second;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() const {
        Snapshot s;
        for (int y = 0; y < map.GetHeight(); ++y)
            for (int x = 0; x < map.GetWidth(); ++x) {
                const AITile& t = map.Tile(x, y);
                s.layers.push_back(t.layers);
                s.cells.push_back(map.Cell(x, y));
                s.heights.push_back(t.height);
                s.flags.push_back(t.flags);
                s.clearance.push_back(t.clearance);
                s.second.push_back(map.SecondPresence(x, y));
            }
        return s;
    }

    TempDir dir;
    std::string archivePath;
    CAIMap map;
};

} // namespace aimaptest
