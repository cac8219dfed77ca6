// Writes "items.idb": block 1 materials, 2 weapons, 3 armours, 4 quick items,
// 5 quest items, 6 loot; each record's fields by id.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/database_writer.h"

namespace itemswriter {

struct Material {
    std::string name, materialType, textureWord;
    std::int32_t number = 0;
    float valuePerUnit = 0, weightFactor = 1, magicEnergyBonus = 0;
    std::int32_t magicLevelBonus = 0;
    float durabilityFactor = 1, damageFactor = 1;
    std::array<float, 7> protectionFactors{1, 1, 1, 1, 1, 1, 1};
    std::int32_t protectionFlags = 0, traderMask = 0;
};

// The head every prototype shares.
struct Prototype {
    std::string name, secondText;
    std::int32_t klass = 0;
    std::string materialType;
    std::int32_t modelNumber = 0, modelVariant = 0;
    float baseValue = 0, weight = 0;
    float magicEnergy = 0;
    std::int32_t magicLevel = 0;
    float durability = 0;
    std::uint32_t materialAmount = 0;
    std::int32_t traderMask = 0;
    // Field 15: 0 for items not made of their material; left out when 0.
    std::uint8_t materialFlag = 0;
};

struct Weapon : Prototype {
    std::int32_t subtype = 0;
    // Left out of the record when empty.
    std::optional<std::array<std::uint8_t, 8>> skillBonus;
    float attackBonus = 0, defenceBonus = 0, reach = 0, minDamage = 0, damageSpread = 0;
    std::array<float, 7> damageFactors{};
};

struct Protection {
    float multiplier = 1;
    std::array<float, 7> values{};
    std::int32_t flags = 0;
};

struct Armor : Prototype {
    Protection protection1, protection2;
    std::uint8_t woundDisplay = 1;
    std::int32_t textureOrder = 0;
};

struct QuickItem : Prototype {
    std::int32_t subtype = 0, quickValue = 0;
    std::string spellDescriptor;
    std::array<std::uint8_t, 3> skillBonus{};
};

struct QuestItem : Prototype {
    std::int32_t useParameter = 0;
    std::vector<std::string> texts;
};

struct Loot : Prototype {
    std::int32_t lootKind = 0, instructionShape = 0, index = 0;
};

dbwriter::Record MaterialRecord(const Material& m);
dbwriter::Record WeaponRecord(const Weapon& w);
dbwriter::Record ArmorRecord(const Armor& a);
dbwriter::Record QuickItemRecord(const QuickItem& q);
dbwriter::Record QuestItemRecord(const QuestItem& q);
dbwriter::Record LootRecord(const Loot& l);

struct ItemsFile {
    std::vector<dbwriter::Record> materials, weapons, armors, quickItems, questItems, loot;
    // Blocks left out of the file altogether (1..6).
    std::vector<int> missingBlocks;
};

std::vector<std::uint8_t> ItemsImage(const ItemsFile& file);

} // namespace itemswriter
