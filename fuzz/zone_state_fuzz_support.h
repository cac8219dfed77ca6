// A server world over the sample zone's files in a fresh temporary folder,
// for the zone-state fuzz target and its seeds. The folder is removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mapobjects/map_object_manager.h"
#include "mapobjects/mob_records.h"
#include "models/figure_manager.h"
#include "services/settings.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_server.h"
#include "writers/figure_writer.h"
#include "writers/message_base_writer.h"
#include "writers/res_writer.h"
#include "writers/units_db_writer.h"
#include "writers/zone_writer.h"

namespace zonestatefuzz {

// A source effect that only keeps its id and count.
class SourceEffect : public IWorldEffect {
public:
    explicit SourceEffect(std::int32_t id) : id_(id) {}
    void AddRef() override { ++refs_; }
    // A new effect starts with one reference, its creator's, so the Release that brings the count
    // to zero deletes it. It must therefore live on the heap.
    void Release() override {
        if (--refs_ == 0)
            delete this;
    }
    std::int32_t GetId() const override { return id_; }
    std::int32_t GetFlags() const override { return flags_; }
    void SetFlags(std::int32_t flags) override { flags_ = flags; }
    int Segment() override { return 1; }
    void SetBirthTick(std::int32_t /*tick*/) override {}
    void MarkChanged(std::int32_t segment) override { changed_ = segment; }
    std::int32_t GetChangeTick() const override { return changed_; }
    void Detach() override {}
    Vector3 GetPosition(const std::vector<std::int32_t>& /*visible*/) override { return {}; }
    float GetRange() const override { return 50.0f; }

private:
    std::int32_t id_;
    std::int32_t flags_ = 0;
    std::int32_t changed_ = 0;
    int refs_ = 1;
};

class SourceEffects : public IWorldSourceEffects {
public:
    IWorldEffect* CreateSourceEffect(int /*code*/, const CMobRecord& record) override {
        // The caller receives the effect's first reference and has to release it.
        return new SourceEffect(record.id);
    }
};

// The string is one object shared by all includers, made on the first call. Open makes that call
// before it registers RemoveRoot, so at exit the folder is removed before the string is destroyed.
inline std::string& Root() {
    static std::string root;
    return root;
}

inline void RemoveRoot() {
    // The error_code overload keeps a failed removal from throwing during exit.
    std::error_code error;
    if (!Root().empty())
        std::filesystem::remove_all(Root(), error);
}

// Member order matters: prototypes is built on units, and world comes last so that it is destroyed
// first, while the objects its links point to still exist. Moving a ZoneWorld after Open would
// leave those links dangling.
struct ZoneWorld {
    CUnitsDatabase units;
    CUnitPrototypeSource prototypes{units};
    CFigureManager figures;
    SourceEffects sources;
    std::unique_ptr<CWorldServer> world;

    // Writes the files, makes the world and loads the sample zone "zone1".
    bool Open() {
        // mkdtemp writes the folder's name over the X's, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/morvaith-zonestate.XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        Root() = pattern;
        std::atexit(RemoveRoot);
        const std::string root = Root() + "/";
        GetSettings().resourcesPath = root;
        GetSettings().workPath = root;
        messagebasewriter::SampleMessageBase().WriteFile(root + "SMessBase.reg");
        RegisterUnitClasses();
        // The pack has to be on disk before units.Load opens it by name.
        reswriter::ResPackWriter database;
        database.Add("units.udb", unitsdbwriter::SampleUnitsDatabase());
        database.WriteFile(root + "database.res");
        if (units.Load(root, "database.res") != 1)
            return false;
        reswriter::ResPackWriter models;
        zonewriter::AddSampleZoneModels(models);
        models.WriteFile(root + "figures.res");
        reswriter::ResPackWriter menus;
        menus.Add("menus.reg", figurewriter::WriteMenuRects());
        menus.WriteFile(root + "menus.res");
        if (figures.Init() != 1)
            return false;
        zonewriter::WriteSampleZone(root + "maps", Root(), "zone1", 0);
        WorldServerLinks links;
        links.prototypes = &prototypes;
        links.sourceEffects = &sources;
        links.figures = &figures;
        world = std::make_unique<CWorldServer>();
        world->SetLinks(links);
        if (world->Create() != 1)
            return false;
        return world->NewZone("zone1.mpr", "zone1.mob", "zone1") == 1;
    }
};

// The version a fuzz input's first byte picks: 66 to 113.
inline std::int32_t VersionOf(std::uint8_t byte) {
    // The remainder keeps all byte values in range: 0 gives 66, 47 gives 113, 48 wraps to 66 and
    // 255 gives 81.
    return 66 + byte % 48;
}

} // namespace zonestatefuzz
