// Packed parameter records from the wire: any 264 bytes. Every query (shown
// armour, spell cost, weapon skill by class) answers without reading outside
// its tables, and the record writes back the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "units/unit_stats.h"

namespace {

// Bonuses for every perk record, so that the weapon skill reads whichever
// levels the packed record names.
class AnyPerks : public IPerkSource {
public:
    bool GetPerk(int index, std::uint32_t& amount, std::int32_t& power) const override {
        if (index < 0 || index >= 3 * kPerkGroups)
            return false;
        amount = std::uint32_t(index) * 7u;
        power = 0;
        return true;
    }
    char GetSkillStatLetter(int skill) const override { return "sdi"[(skill < 0 ? -skill : skill) % 3]; }
    const PerkRecord* GetPerkRecord(int) const override { return nullptr; }
    int FindPerkIndex(const std::string&) const override { return -1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < PackedUnitStats::kImageSize + 1)
        return 0;
    const PackedUnitStats packed = PackedUnitStats::FromImage(data);
    if (std::memcmp(packed.ToImage().data(), data, PackedUnitStats::kImageSize) != 0)
        std::abort();
    const RulesConfig rules;
    std::int16_t params[kDamageKinds];
    for (int k = 0; k < kDamageKinds; ++k)
        params[k] = static_cast<std::int16_t>(data[PackedUnitStats::kImageSize] * (k + 1));
    float out[kDamageKinds];
    const int difficulty = static_cast<std::int8_t>(data[PackedUnitStats::kImageSize]);
    packed.GetDisplayedArmour(params, out, true, rules, difficulty);
    packed.GetDisplayedArmour(params, out, false, rules, difficulty);
    packed.GetSpellCostFactor();
    const AnyPerks perks;
    WeaponPrototype weapon;
    weapon.skillBonus[0] = data[PackedUnitStats::kImageSize];
    weapon.skillBonus[1] = static_cast<std::uint8_t>(~data[PackedUnitStats::kImageSize]);
    for (int weaponClass = -1; weaponClass <= 10; ++weaponClass)
        for (int named = 0; named < 2; ++named) {
            packed.GetWeaponSkill(weaponClass, &weapon, named != 0, &perks);
            packed.GetWeaponSkill(weaponClass, nullptr, named != 0, nullptr);
        }
    return 0;
}
