// Writes map-object files (".mob"): environment, record list (objects,
// units with behaviour records and route groups, fires, magic traps,
// levers, lights, sounds, particle sources), side table, relation markers
// and both script chunks, each record's fields in the order the records
// write them themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/chunk_writer.h"

namespace mobwriter {

struct V3 {
    float x = 0, y = 0, z = 0;
};

struct ObjectFields {
    std::int32_t id = -1;
    bool withId = true; // false: no id chunk at all
    std::int32_t kind = 0;
    std::string label1 = "none";
    std::string modelName = "none";
    std::string primaryTextureSet = "none";
    std::string secondaryTextureSet = "none";
    V3 position;
    float orientation[4] = {1, 0, 0, 0}; // w, x, y, z
    float morph[3] = {0.5f, 0.5f, 0.5f}; // first, second, third
    std::vector<std::string> bodyparts;
    std::string prototypeName = "none";
    std::string label2 = "none";
    std::uint8_t side = 0;
    std::int32_t typeNumber = -1;
    std::uint8_t dynamic = 0;
    std::uint8_t shown = 1;
    std::string scriptName;
};

struct RouteEntryFields {
    V3 point;
    std::int32_t value = 0;
    float amount = 0;
    std::uint8_t flag = 0;
};
struct RouteGroupFields {
    V3 point;
    std::vector<RouteEntryFields> entries;
};

struct BehaviourFields {
    std::uint8_t option4 = 0;
    float range3 = 10.0f;
    std::uint8_t option1 = 1;
    // The mode chunk and the older mode bytes, each only when set.
    int mode = -1;
    int olderMode1 = -1; // 0xBBBC0001
    int olderMode8 = -1; // 0xBBBC0008
    int olderMode9 = -1; // 0xBBBC0009
    std::uint8_t optionBit3 = 0;
    std::int32_t kind = 3;
    float range1 = 10.0f;
    float range2 = -1.0f;
    V3 home;
    std::uint8_t option3 = 0;
    std::uint8_t option2 = 0;
    std::vector<RouteGroupFields> groups;
};

struct UnitFields {
    ObjectFields object;
    std::uint8_t customStats = 0;
    std::string unitPrototype = "none";
    std::vector<std::string> armour, weapons, spells, quickItems, backpack;
    std::vector<std::uint8_t> stats = std::vector<std::uint8_t>(172, 0);
    std::vector<BehaviourFields> behaviours; // as many as given
};

struct FireFields {
    ObjectFields object;
    V3 flameOffset;
    float flameSize = 0.7f;
    std::string sound = "nature\\fire\\small.wav";
};

struct MagicTrapFields {
    ObjectFields object;
    std::int32_t targetSides = -1;
    std::string spell;
    std::int32_t period = 15;
    std::uint8_t aimAtOne = 0;
    std::vector<std::array<float, 3>> zones;
    std::vector<std::array<float, 2>> points;
};

struct LeverFields {
    ObjectFields object;
    std::int32_t requirement[3] = {1, 0, 0};
    std::uint8_t state = 0;
    std::uint8_t states = 2;
    std::uint8_t cycling = 0;
    std::uint8_t noScienceCursor = 0;
    std::uint8_t passability = 0;
};

struct LightFields {
    std::int32_t id = -1;
    std::uint8_t switchedOn = 1;
    V3 position;
    V3 colour{1, 1, 1};
    float range = 10.0f;
    std::string label1 = "none", label2 = "none";
};

struct SoundFields {
    std::vector<std::string> waves;
    std::int32_t id = -1;
    V3 position;
    std::int32_t nearDistance = 10, farDistance = 15;
    std::string label1 = "none", label2 = "none";
    std::int32_t interval1 = 1500, interval2 = 3000;
    std::uint8_t ambient = 0, secondFlag = 0;
};

struct ParticleFields {
    std::int32_t id = -1;
    V3 position;
    std::string label1 = "none", label2 = "none";
    std::int32_t particleType = 0;
    float strength = 1.0f;
};

ChunkFields Object(const ObjectFields& f);
// The unit's behaviour records are written as given (the record class
// writes its five with the home point set to the unit position).
ChunkFields Unit(const UnitFields& f);
ChunkFields Behaviour(const BehaviourFields& f);
ChunkFields Fire(const FireFields& f);
ChunkFields MagicTrap(const MagicTrapFields& f);
ChunkFields Lever(const LeverFields& f);
ChunkFields Light(const LightFields& f);
ChunkFields Sound(const SoundFields& f);
ChunkFields Particle(const ParticleFields& f);

struct EnvironmentFields {
    V3 windDirection{0, 1, 0};
    float windForce = 0.0f;
    float timeOfDay = 14.0f;
    float value4 = 0.2f;
    float value5 = 0.6f;
};
ChunkFields Environment(const EnvironmentFields& f);
ChunkFields RecordList(std::vector<ChunkFields> records);
// relations[i][j]: side i towards side j.
using RelationTable = std::array<std::array<std::int32_t, 32>, 32>;
RelationTable DefaultRelations();
ChunkFields SideTable(const RelationTable& relations, const std::vector<std::string>& names);
ChunkFields ApplyRelationsMarker();
ChunkFields KeepRelationsMarker();
ChunkFields Script(const std::string& text);
ChunkFields ScrambledScript(std::uint32_t seed, const std::string& text);
// The root chunk (its id is not read) holding the top-level chunks.
ChunkFields File(std::vector<ChunkFields> topLevel);

} // namespace mobwriter
