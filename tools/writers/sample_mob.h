// The map-object file of the sample campaign's first zone: a record of every
// class (two equipped units of hostile sides with behaviour routes, a unit
// showing the sample scene, a lever of the sample levers table), the
// environment, the side table and a small mission script.
#pragma once

#include <string>

#include "writers/chunk_writer.h"

namespace writers {

// Sides of the sample units: villagers and wolves are hostile both ways.
inline constexpr int kSampleVillagerSide = 1;
inline constexpr int kSampleWolfSide = 2;
// Records in the sample file (each creates one world object or effect).
inline constexpr int kSampleMobRecords = 21;
// The zone's sources: a light (400), the lake's ambient sound (401), a smoke
// source (402) and the well's looped sound.
inline constexpr int kSampleLightId = 400;
inline constexpr int kSampleAmbientSoundId = 401;
inline constexpr int kSampleLoopedSoundId = 403;
// The building the start view shows ("bd.hut", a closed box 6 wide, 4 deep
// and 4 high standing on its centre).
inline constexpr int kSampleHutId = 102;
inline constexpr float kSampleHutX = 50.0f, kSampleHutY = 112.0f;
inline constexpr float kSampleHutHalfWidth = 3.0f, kSampleHutHalfDepth = 2.0f, kSampleHutHeight = 4.0f;
// A stone ("st.rock1", 2.4 wide, 2 deep and 1.4 high) on the grass beyond the
// lake's left shore, also in the start view.
inline constexpr int kSampleRockId = 100;
inline constexpr float kSampleRockX = 22.0f, kSampleRockY = 112.0f;
// The villager walks between two points with look stops; a wolf keeps watch beside
// its walk (kSampleScoutId), a second villager guards the well
// (kSampleWardenId) and a wolf walks its line once (kSampleProwlerId).
inline constexpr int kSampleVillagerId = 200;
inline constexpr int kSampleWolfId = 201;
inline constexpr int kSampleScoutId = 203;
inline constexpr int kSampleWardenId = 204;
inline constexpr int kSampleProwlerId = 205;
// A villager healer carrying a healing spell item (kSampleHealingSpell), a
// villager archer with only a bow, and a villager who follows the elder.
inline constexpr int kSampleHealerId = 206;
inline constexpr int kSampleArcherId = 207;
inline constexpr int kSampleFollowerId = 208;
// In the south-west corner, away from the others: a wolf of a side of its
// own (kSampleAnimalSide), neutral to every side, that a hero can tame, and
// the body of a traveller (the mission script kills him as it starts) that
// a hero can loot: the villagers' purse of 25 and whatever he still
// carries. He is of the heroes' side (kSampleTravellerSide).
inline constexpr int kSampleAnimalId = 209;
inline constexpr int kSampleAnimalSide = 3;
inline constexpr float kSampleAnimalX = 12.0f, kSampleAnimalY = 16.0f;
inline constexpr int kSampleBodyId = 210;
inline constexpr int kSampleTravellerSide = 0;
inline constexpr float kSampleBodyX = 16.0f, kSampleBodyY = 12.0f;
// A fire (a torch record) among the villagers, with the sample pack's fire
// loop.
inline constexpr int kSampleFireId = 300;
inline constexpr float kSampleFireX = 62.0f, kSampleFireY = 60.0f;
// The spell item whose prototype the brains rate as healing.
inline constexpr const char* kSampleHealingSpell = "en";

ChunkFields SampleMobFile();
// Writes "<folder>/<sample zone map>.mob".
void WriteSampleMobFile(const std::string& folder);

// The campaign's second zone ("Stonewatch"): the sample terrain under its own
// map name, and an object file with a rock, a wolf, a lever, a torch fire, a
// light, an ambient sound, a smoke source and a map script, followed by an
// empty path-graph record (the zone's graph is computed from its map).
inline constexpr const char* kSecondZoneMap = "stonewatch";
inline constexpr int kSecondZoneRockId = 110;
inline constexpr int kSecondZoneWolfId = 210;
inline constexpr int kSecondZoneFireId = 310;
inline constexpr int kSecondZoneLeverId = 311;
ChunkFields SecondZoneMobFile();
// Writes "<folder>/stonewatch.mpr" and "<folder>/stonewatch.mob".
void WriteSecondSampleZone(const std::string& folder);

} // namespace writers
