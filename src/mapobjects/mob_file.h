// Reading a zone's map-object file (".mob") and bringing it into the server
// world: wind and time of day, side relations, the objects, units, fires,
// traps, levers and effect sources, the units' behaviour and the mission
// script.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "mapobjects/mob_records.h"

class CChunk;
class CSideRelations;

struct MobEnvironment {
    bool present = false;
    Vector3 windDirection{0.0f, 1.0f, 0.0f};
    float windForce = 0.0f;
    float timeOfDay = 14.0f;
    float value4 = 0.2f;
    float value5 = 0.6f;
};

// The side table of a file: relation values (row = side) and side names.
struct MobSideTable {
    static constexpr int kSides = 32;
    MobSideTable();
    std::array<std::array<std::int32_t, kSides>, kSides> relations;
    std::vector<std::string> names;
    bool present = false;
};

// Everything a file holds, records in file order. A record whose id an
// earlier one has replaces it (and takes its own place in the order);
// records without an id are all kept.
struct MobFileContents {
    MobEnvironment environment;
    MobSideTable sides;
    std::string script;
    bool applyRelations = true;
    std::vector<std::unique_ptr<CMobRecord>> records;
    // Set when the file proved damaged (cut short, sizes that do not fit).
    bool damaged = false;
};

// Reads the top-level chunks of a file whose outermost cursor `root` has
// not read its header yet. Returns the apply-relations flag.
bool ReadMobChunks(CChunk& root, MobFileContents& contents);

// What loading a map-object file needs of the server world.
class IMobWorld {
public:
    virtual ~IMobWorld() = default;
    virtual void SetWorldTime(float hours) = 0;
    // The world clamps the force to 0..1.
    virtual void SetWind(const Vector3& direction, float force) = 0;
    virtual CSideRelations& GetSideRelations() = 0;
    // Creates the world object of the record (the record keeps it in
    // `created`); its key, or -1.
    virtual int AddMapRecordObject(CMobRecord& record) = 0;
    // Hands the unit record's five behaviour records to its unit's AI.
    virtual void SetUnitBehaviours(CMobUnitRecord& record) = 0;
    virtual void ShowLoadingStage(int stage) = 0;
    // Compiles and starts the mission script on the world's script.
    virtual void LoadWorldScript(const std::string& text) = 0;
    // The settings "DefaultWindForce" (0.4) and "AutomaticQuantization" (0).
    virtual float GetDefaultWindForce() = 0;
    virtual int GetAutomaticQuantization() = 0;
};

// Brings the file into the world. False, with nothing applied, when the file
// proved damaged.
bool LoadMobFile(CChunk& root, IMobWorld& world, bool objectsOnly);
// Loads the contents already read.
void ApplyMobContents(MobFileContents& contents, IMobWorld& world, bool objectsOnly);

// Replaces the morph triples of static object records by the centres of
// their model's clusters.
void QuantiseMobMorphs(std::vector<std::unique_ptr<CMobRecord>>& records);
