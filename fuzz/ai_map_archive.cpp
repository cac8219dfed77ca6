// Loads the AI map from a pack whose map header and one sector come from the
// input: a u32 (little-endian) length L, L bytes of header, the rest the
// sector. An accepted map is sized from its header; objects and a unit are
// stamped and taken out again, and the queries run over it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ai/ai_map.h"
#include "ai/ai_unit.h"
#include "mapobjects/map_object.h"
#include "writers/aiinfo_writer.h"
#include "writers/res_writer.h"

namespace {

class FuzzUnit : public CMapObject, public IAIUnit {
public:
    const char* GetClassName() const override { return "FuzzUnit"; }
    int GetClassCode() const override { return kClassCodeUnit; }
    int GetAILayer() const override { return 3; }
    float GetAIRadius() const override { return 0.5f; }
    bool HasUniformCost() const override { return false; }
    bool UsesSecondPresenceLayer() const override { return false; }
    void GetMoveSpeeds(float& move, float& turn) const override { move = turn = 0.1f; }
};

class FuzzObject : public CMapObject {
public:
    FuzzObject() {
        partNames_ = {"deck", "wall"};
        PartRecord deck{};
        deck.flags = 0x400;
        deck.first[0] = -2, deck.first[1] = -2, deck.first[2] = 0.2f;
        deck.second[0] = 2, deck.second[1] = 2, deck.second[2] = 0.4f;
        PartRecord wall{};
        wall.first[0] = -3, wall.first[1] = -0.2f, wall.first[2] = 0;
        wall.second[0] = 3, wall.second[1] = 0.2f, wall.second[2] = 2;
        partRecords_ = {deck, wall};
    }
    const char* GetClassName() const override { return "FuzzObject"; }
    int GetClassCode() const override { return 83; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const std::size_t headerSize = std::size_t(data[0]) | std::size_t(data[1]) << 8 |
                                   std::size_t(data[2]) << 16 | std::size_t(data[3]) << 24;
    if (headerSize > size - 4)
        return 0;
    static const std::string folder = "/tmp/fuzz_ai_map_archive." + std::to_string(::getpid()) + "/";
    static const bool written = [] {
        ::mkdir(folder.c_str(), 0700);
        aiinfowriter::AiInfoFields info;
        info.types = aiinfowriter::SampleTileTypes();
        aiinfowriter::WriteAiInfoPack(info, folder + "aiinfo.res");
        return true;
    }();
    (void)written;
    reswriter::ResPackWriter pack;
    pack.Add("zone.mp", std::vector<std::uint8_t>(data + 4, data + 4 + headerSize));
    pack.Add("zone000000.SEC", std::vector<std::uint8_t>(data + 4 + headerSize, data + size));
    const std::string path = folder + "zone.mpr";
    pack.WriteFile(path);

    static CAIMap map;
    map.Reset();
    map.BeginUpdate();
    if (!map.Load(path, folder)) {
        if (map.IsLoaded() || map.GetWidth() != 1)
            std::abort(); // a refused archive leaves the map empty
        return 0;
    }
    if (map.GetWidth() != 64 || map.GetHeight() != 64)
        std::abort(); // one sector entry can only back a 1 x 1 map
    map.EndUpdate();
    FuzzObject object;
    object.SetLocalPosition(Vector3{16.0f, 16.0f, 0.0f});
    FuzzUnit unit;
    unit.SetLocalPosition(Vector3{10.0f, 10.0f, 0.0f});
    CSectorGrid& grid = map.GetSectorGrid();
    const bool placed = grid.AddObject(&object);
    grid.AddObject(&unit);
    std::vector<CMapObject*> found;
    grid.QueryRadius(Vector3{10.0f, 10.0f, 0.0f}, found, 5.0f);
    for (int i = 0; i < 16; ++i) {
        const Vector3 a{float(i) * 2.0f + 0.3f, float((i * 7) % 32) + 0.6f, 2.0f};
        const Vector3 b{31.0f - a.x, a.y, 0.5f};
        map.IsLineOfSight(a, b);
        map.GetMaxStepAlong(a, b);
        map.GetSurfaceHeight(a);
        if (map.GetTileType(a) > 31)
            std::abort();
    }
    grid.RemoveObject(&unit);
    if (placed)
        grid.RemoveObject(&object);
    return 0;
}
