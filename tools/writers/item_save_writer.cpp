/*
 * Turns plain item descriptions into byte streams. The weapon, armour, one-word and loot functions
 * first call BaseItemBytes and then append their own fields, so the shared state is the prefix of
 * those forms. Instruction sets take a separate path, built from counted lists of names. Numbers
 * pass through AppendU32, whatever their type, and values are written as given, without range
 * checks.
 */
#include "writers/item_save_writer.h"

#include <cstring>

#include "writers/res_writer.h"

namespace itemsavewriter {

namespace {

using reswriter::AppendU32;

void AppendI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    AppendU32(out, std::uint32_t(v));
}

// Copies the bit pattern rather than converting the value: 1.0f goes out as 0x3F800000, where a
// plain cast would write 1.
void AppendF32(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    AppendU32(out, bits);
}

// The zero byte is the only end mark, since no length is written. An empty name is therefore a
// single zero byte, and a name with a zero inside would end early for a reader that stops there.
void AppendName(std::vector<std::uint8_t>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}

// The count comes first, so an empty list still writes a 0.
void AppendNames(std::vector<std::uint8_t>& out, const std::vector<std::string>& names) {
    AppendI32(out, std::int32_t(names.size()));
    for (const std::string& n : names)
        AppendName(out, n);
}

} // namespace

std::vector<std::uint8_t> BaseItemBytes(const SavedItem& item) {
    std::vector<std::uint8_t> out;
    AppendU32(out, item.id);
    // This list sets the stream order, whatever the order of declaration in SavedItem.
    for (float f : {item.condition, item.maxCondition, item.magicEnergy, item.maxMagicEnergy,
                    item.rechargeRate, item.weight, item.value})
        AppendF32(out, f);
    AppendI32(out, item.prototypeValue9);
    AppendI32(out, item.spellKey);
    AppendI32(out, item.count);
    AppendI32(out, item.magicLevel);
    return out;
}

std::vector<std::uint8_t> WeaponBytes(const SavedItem& item, const SavedWeapon& weapon) {
    std::vector<std::uint8_t> out = BaseItemBytes(item);
    AppendI32(out, weapon.hitValue);
    AppendF32(out, weapon.minDamage);
    AppendF32(out, weapon.damageSpread);
    AppendF32(out, weapon.reach);
    return out;
}

std::vector<std::uint8_t> ArmorBytes(const SavedItem& item, const SavedArmor& armor) {
    std::vector<std::uint8_t> out = BaseItemBytes(item);
    for (float f : armor.protection1)
        AppendF32(out, f);
    for (float f : armor.protection2)
        AppendF32(out, f);
    return out;
}

std::vector<std::uint8_t> OneWordItemBytes(const SavedItem& item, std::int32_t word) {
    std::vector<std::uint8_t> out = BaseItemBytes(item);
    AppendI32(out, word);
    return out;
}

std::vector<std::uint8_t> LootBytes(const SavedItem& item, const SavedLoot& loot) {
    std::vector<std::uint8_t> out = BaseItemBytes(item);
    AppendI32(out, loot.lootKind);
    AppendI32(out, loot.instructionType);
    AppendI32(out, loot.index);
    return out;
}

std::vector<std::uint8_t> InstructionSetBytes(const InstructionSetForm& form) {
    std::vector<std::uint8_t> out;
    AppendNames(out, form.armors);
    AppendNames(out, form.weapons);
    AppendNames(out, form.quickItems);
    // Materials cannot use AppendNames, because three numbers follow each name before the next one
    // starts.
    AppendI32(out, std::int32_t(form.materials.size()));
    for (const SetMaterial& m : form.materials) {
        AppendName(out, m.name);
        AppendI32(out, m.minimum);
        AppendI32(out, m.maximum);
        AppendI32(out, m.stock);
    }
    AppendNames(out, form.spells);
    AppendNames(out, form.runes);
    return out;
}

} // namespace itemsavewriter
