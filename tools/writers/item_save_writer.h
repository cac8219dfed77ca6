// Writes the saved forms of items (the state every item shares, then each
// kind's own fields) and the stream form of a trader's instruction set, from
// plain descriptions, so tests and fuzz seeds can make sound and damaged
// streams alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace itemsavewriter {

struct SavedItem {
    std::uint32_t id = 0; // prototype position << 16 | material number
    float condition = 10, maxCondition = 10, magicEnergy = 0, maxMagicEnergy = 0;
    float rechargeRate = 0.001f, weight = 1, value = 1;
    std::int32_t prototypeValue9 = 0;
    std::int32_t spellKey = -1;
    std::int32_t count = 1;
    std::int32_t magicLevel = 0;
};

struct SavedWeapon {
    std::int32_t hitValue = 0;
    float minDamage = 1, damageSpread = 1, reach = 1;
};

struct SavedArmor {
    std::array<float, 7> protection1{}, protection2{};
};

struct SavedLoot {
    std::int32_t lootKind = 0, instructionType = 0, index = 0;
};

std::vector<std::uint8_t> BaseItemBytes(const SavedItem& item);
std::vector<std::uint8_t> WeaponBytes(const SavedItem& item, const SavedWeapon& weapon);
std::vector<std::uint8_t> ArmorBytes(const SavedItem& item, const SavedArmor& armor);
// Quick items, spell items (the quick value) and quest items (the parameter).
std::vector<std::uint8_t> OneWordItemBytes(const SavedItem& item, std::int32_t word);
std::vector<std::uint8_t> LootBytes(const SavedItem& item, const SavedLoot& loot);

struct SetMaterial {
    std::string name;
    std::int32_t minimum = 0, maximum = 0, stock = 0;
};

struct InstructionSetForm {
    std::vector<std::string> armors, weapons, quickItems;
    std::vector<SetMaterial> materials;
    std::vector<std::string> spells, runes;
};

std::vector<std::uint8_t> InstructionSetBytes(const InstructionSetForm& form);

} // namespace itemsavewriter
