// Writes what units read: the saved form of a unit (after its map-object
// part), unit state-block streams through the delta coder, and unit
// appearance tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/map_object_writer.h"
#include "writers/route_writer.h"

namespace unitwriter {

using Bytes = std::vector<std::uint8_t>;

struct SavedUnit {
    mapobjectwriter::SavedMapObject object = [] {
        mapobjectwriter::SavedMapObject o;
        o.withServerHalf = false;
        return o;
    }();
    // The unit half's saved state, written as given between the map-object
    // part and the unit's own fields (empty for units without a server half).
    std::vector<std::uint8_t> serverHalf;
    std::string name;
    std::uint32_t enemySides = 0;
    std::int32_t playerNumber = -1;
    std::uint32_t side = 0;
    std::uint8_t animationA = 0xFF, animationB = 0xFF;
    std::int32_t animationStart = 0, animationMode = 0, animationHold = 0;
    std::int32_t posture = 2, requestedPosture = 2;
    std::int32_t currentWeapon = -1, wantedWeapon = -1, dead = 0, moving = 0;
    // The motion plan, in the layout of its own save.
    routewriter::PlanFields plan;
    float heightOffset = 0.0f;
    std::int32_t aiLayer = 3;
    float radius = 0.75f;
    std::array<std::int32_t, 23> items = [] {
        std::array<std::int32_t, 23> a{};
        a.fill(-1);
        return a;
    }();
    std::array<float, 5> margins{3, 3, 3, 3, 3};
    std::uint32_t targetMask = 0xFFFFFFFFu;
    std::vector<std::int32_t> backpack;
    // When set, written in place of the backpack's size.
    std::int64_t backpackCountOverride = INT64_MIN;
    float reachRadius = 0.5f;
    std::int32_t initiativeMode = 1;
    std::string prototypeName;
    std::string templateName;
};

// The fields a version holds: the initiative mode from 73, the names from 77.
Bytes WriteUnitSave(const SavedUnit& unit, std::int32_t version);

// The content of the fourteen state blocks of a unit.
struct UnitStateBlocks {
    std::array<std::uint8_t, 24> packedParameters{};
    std::array<float, 3> morph{0, 0, 0};
    std::uint8_t hidden = 0;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 4> orientation{1, 0, 0, 0};
    // code, level, ticks (low 16 bits), no-warning of each effect.
    std::vector<std::array<std::uint8_t, 5>> effects;
    std::array<std::uint8_t, 264> packedStats{};
    std::array<std::int32_t, 4> weaponCodes{-1, -1, -1, -1};
    std::array<std::int32_t, 7> armorCodes{-1, -1, -1, -1, -1, -1, -1};
    std::int32_t posture = 2, requestedPosture = 2, currentWeapon = -1;
    std::uint8_t animationBits = 0;
    std::uint8_t animationA = 0xFF, animationB = 0xFF;
    std::int32_t animationStart = 0;
    std::uint8_t animationByte = 0;
    std::string name;
    // Block 10: the unit's route motion.
    routewriter::MotionFields route;
    std::uint32_t enemyMask = 0;
    std::uint8_t side = 0;
    std::int32_t playerId = -1;
    std::array<float, 5> margins{3, 3, 3, 3, 3};
    std::int32_t initiativeMode = 1;
};

// A creation stream ([uint16 mask][blocks]) of the blocks in `mask`, coded
// against an empty baseline as a fresh client unit reads it. `cutBlock`
// (when 0..13) loses the last byte of that block's own data.
Bytes WriteUnitCreationStream(const UnitStateBlocks& blocks, std::uint16_t mask, int cutBlock = -1);

struct AppearanceRecord {
    std::uint16_t type = 0;
    std::vector<std::uint32_t> armorIds;
    std::vector<std::uint32_t> weaponIds;
    std::uint8_t weaponIndex = 0xFF;
    std::int32_t unitKey = -1;
    // Figure records only.
    float morph[3] = {0, 0, 0};
    std::vector<std::string> partNames;
    // When set, written in place of the lists' sizes.
    std::int64_t armorCountOverride = INT64_MIN;
    std::int64_t weaponCountOverride = INT64_MIN;
    std::int64_t nameCountOverride = INT64_MIN;
};

Bytes WriteAppearanceTable(const std::vector<AppearanceRecord>& figures,
                           const std::vector<AppearanceRecord>& units);

} // namespace unitwriter
