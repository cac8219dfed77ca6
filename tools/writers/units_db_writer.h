// "units.udb" files: the four tables of the units database (armour records,
// unit-stats records, prototypes, hero presets) as database blocks 1 to 4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/database_writer.h"

namespace unitsdbwriter {

constexpr int kArmorTable = 1;
constexpr int kStatsTable = 2;
constexpr int kPrototypeTable = 3;
constexpr int kHeroPresetTable = 4;

// Common entries; add further fields to the returned records as a test needs.
dbwriter::Record Armor(const std::string& name, std::int32_t cripplingMask, std::int32_t bodyPartClass);
// A hit location (fields 12 to 17 of a unit-stats record).
dbwriter::Record HitLocation(const std::string& armorName, float baseMaximum, float weight);
dbwriter::Record Stats(const std::string& name, std::int32_t objectKind, const std::string& figure);
dbwriter::Record Prototype(const std::string& name, const std::string& statsName, float hitPoints,
                           float mana);
// A money entry of a prototype (fields 27 and 28): chance in percent, minimum, maximum.
dbwriter::Record MoneyDrop(float chance, float minimum, float maximum);
dbwriter::Record HeroPreset(const std::string& prototypeName, float strength, float dexterity,
                            float intelligence);

// The whole file; tables appear in the order given, and absent ones are left out.
std::vector<std::uint8_t> UnitsDatabaseImage(const std::vector<dbwriter::Block>& tables);

// The sample units: a hero (kind 50, with preset, armour and weapons), a
// villager and a beast, with their unit-stats and armour records; the
// unit-stats records name the step folders "steps\grass" and "steps\stone".
std::vector<std::uint8_t> SampleUnitsDatabase();
// Numbered step samples for the sample's two surfaces: short silent PCM
// waves named "steps\grass\1.wav" .. and "steps\stone\1.wav" ...
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleStepSounds();
// The sample units' attack, idle, death and hit samples, numbered as the
// sample animations name them: "units\\human\\attack\\1.wav" and the rest for
// the human, villager and wolf folders; short silent waves (the sound pack
// gives them their own tones).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleUnitSounds();
// A mono 8-bit PCM wave of `samples` silent samples at 11,025 Hz.
std::vector<std::uint8_t> SilentWaveBytes(std::uint32_t samples);

} // namespace unitsdbwriter
