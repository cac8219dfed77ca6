// Writes party forms (the serialized party of saves, party messages and party
// files) byte by byte at any form version, and party files around them, so
// that tests check the reader against the layout itself. Item and spell
// states are given as the bytes their own families write.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace partywriter {

struct InstanceFields {
    std::int32_t key = 0;
    std::int32_t type = 0;
    std::int32_t userWord = 0;
};

struct ObjectStateFields {
    std::int32_t key = 0;
    std::vector<std::uint8_t> state;
};

struct HeroFields {
    std::string name;
    std::string figureText;
    std::string appearance1;
    std::string appearance2;
    std::string unitType;
    std::int32_t unitId = -1;
    // The statistics image as long as the version reads it (unit stats writer).
    std::vector<std::uint8_t> statsImage;
    float build[3] = {0.8f, 0.2f, 1.0f};
    std::vector<std::int32_t> weapons;
    std::vector<std::int32_t> quickItems;
    std::vector<std::int32_t> armour;
    std::vector<std::int32_t> spells;
    std::string objectName;
    std::int32_t posture = 2;
    std::int32_t weaponSet = 0;
    std::uint8_t interfaceMark = 0;
    std::int32_t linkedUnit = -1;
    std::int32_t initiative = 1;
    std::string equippedUnitType;
};

struct PartyFields {
    std::string zone;
    std::int32_t entryPoint = 0;
    std::vector<InstanceFields> itemInstances;
    std::vector<InstanceFields> spellInstances;
    std::vector<ObjectStateFields> itemStates;
    std::vector<ObjectStateFields> spellStates;
    std::vector<std::int32_t> inventory;
    std::vector<HeroFields> heroes;
    // Written only when the form carries variables.
    std::vector<std::pair<std::string, float>> variables;
    std::int32_t money = 0;
    // The mask word of forms from version 108 on.
    std::uint32_t moneyMask = 0x5A5AA5A5u;
};

// The form as a stream of that version holds it: version-dependent hero
// fields are left out below their versions, money is one plain word before
// 108 and masked after.
std::vector<std::uint8_t> BuildPartyForm(const PartyFields& fields, std::int32_t version, bool withVariables);

// A party file: the form with variables in a save chunk of the party-file tag
// (version 107 and older hold a plain money word and no check value).
std::vector<std::uint8_t> BuildPartyFile(const PartyFields& fields, std::int32_t version);
// Throws std::runtime_error when the file cannot be written.
void WritePartyFile(const std::string& path, const PartyFields& fields, std::int32_t version);

// The sample data's party folder: "mp/1.mp" under the work folder, one hero
// of the sample unit type "Hero". Throws std::runtime_error on failure.
void WriteSamplePartyFolder(const std::string& workFolder);

} // namespace partywriter
