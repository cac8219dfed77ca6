// The game databases of the sample data set: "database.res" with the items,
// spells, quests, perks and levers tables (and the units database and the
// voice sets "acks.db"), and the smaller network pack "databaseLMP.res".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gamedatawriter {

// Spell prototypes in spell-type order: the index is the type, 0 to 41; index
// 39 is "campfire". Runes of every type.
std::vector<std::uint8_t> SampleSpellsDatabase(bool small);
// (name, identifier) of every sample spell prototype, in table order.
std::vector<std::pair<std::string, std::string>> SampleSpellNames();
// (name, code) of every sample rune, in table order.
std::vector<std::pair<std::string, std::string>> SampleRuneNames();
// Materials (the same in both packs: the sample units' equipment names every
// one); the armour and weapons the sample units name; a potion, a wand, a
// scroll and "spell container"; a quest item; the loot prototypes "material",
// "instruction weapon", "instruction armor", "instruction quick item",
// "prototype" and "rune".
std::vector<std::uint8_t> SampleItemsDatabase(bool small);
// One quest with its three briefings.
std::vector<std::uint8_t> SampleQuestsDatabase();
// Eleven skills and 36 perk groups of three levels.
std::vector<std::uint8_t> SamplePerksDatabase(bool small);
// The sample lever model's record.
std::vector<std::uint8_t> SampleLeversDatabase();
// A quest folder's "quest.reg".
std::vector<std::uint8_t> SampleQuestFile();

// The entries of "database.res" (small: of "databaseLMP.res").
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SampleDatabaseEntries(bool small);

// Writes "database.res" and "databaseLMP.res" into the folder. Throws
// std::runtime_error on failure.
void WriteSampleDatabasePacks(const std::string& resFolder);

} // namespace gamedatawriter
