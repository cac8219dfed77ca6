// Writes the game-data block of the scenario save: one tagged-record archive
// (traders as archive class 1, party presets as class 2, parties by number
// in the root) in a length-prefixed block. Knobs make damaged blocks too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/item_save_writer.h"

namespace gamedatablockwriter {

struct Trader {
    std::int32_t number = -1;
    std::uint8_t itemTrade = 0, spellTrade = 0;
    std::array<float, 10> priceFactors{};
    std::uint8_t restockPending = 1;
    // Party forms without variables (partywriter::BuildPartyForm).
    std::vector<std::uint8_t> itemParty, spellParty;
    itemsavewriter::InstructionSetForm itemSet, spellSet;
};

struct Preset {
    std::string name;
    // A party form with variables.
    std::vector<std::uint8_t> party;
};

struct StoredParty {
    std::int32_t number = 0;
    std::vector<std::uint8_t> party; // with variables
};

struct KeptRecord {
    std::string first, second;
    std::vector<std::int32_t> numbers;
};

struct GameDataFields {
    std::int32_t version = 110;
    std::vector<StoredParty> parties;
    std::vector<KeptRecord> kept;
    std::int32_t keptWord = 0;
    std::vector<Trader> traders;
    std::vector<Preset> presets;
    std::string nextPreset, currentPreset;
    // Object identifiers the root names instead of the traders' (1..T) and
    // the presets' (T+1..); 0 names none.
    std::optional<std::vector<std::int32_t>> traderRefs, presetRefs;
    // Leaves the last party record out while its number stays.
    bool dropLastParty = false;
};

// The archive's bytes.
std::vector<std::uint8_t> GameDataArchive(const GameDataFields& fields);
// The archive as the save holds it: in a length-prefixed block.
std::vector<std::uint8_t> GameDataBlock(const GameDataFields& fields);

} // namespace gamedatablockwriter
