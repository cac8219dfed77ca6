// What the skills and character panels ask the information panel to
// describe: a stat, skill, science or perk row, a hit location, a weapon's
// attack or defence, the skill table or a plain text.
#pragma once

#include <string>

class CItem;

// The hero values the skill texts show, worked out from the hero's stats.
class ISkillInfoValues {
public:
    virtual ~ISkillInfoValues() = default;
    virtual float GetStrengthShare() const = 0;
    virtual float GetStrengthLoadValue() const = 0;
    virtual float GetDexterityShare() const = 0;
    virtual float GetDexteritySpeedValue() const = 0;
    virtual float GetDexterity() const = 0;
    virtual float GetIntelligence() const = 0;
    virtual float GetSpellCostFactor() const = 0;
    virtual int GetSkillLevel(int skill) const = 0;
    virtual int GetSkillEffectiveLevel(int skill) const = 0;
    // Skill 2's bonus as a factor (0.25 is 25%).
    virtual float GetSkillBonusValue() const = 0;
    virtual int GetScienceLevel(int science) const = 0;
    virtual int GetScienceEffectiveLevel(int science) const = 0;
    // The protection of a hit location's armour layer against a damage kind.
    virtual float GetLayerProtection(int location, int layer, int damageKind) const = 0;
    // What learning the perk record costs these stats; negative when it cannot be learnt.
    virtual int GetPerkCost(int perkRecord) const = 0;
    virtual float GetSkillValue(int skill) const = 0;
    // The skill of a weapon class and the bonus of the class's perk.
    virtual float GetWeaponClassSkill(int weaponClass) const = 0;
    virtual float GetWeaponClassPerkBonus(int weaponClass) const = 0;
    // The weapon class's base value plus the weapon's defence (or attack) bonus.
    virtual float GetWeaponBaseValue(const CItem& weapon, bool defence) const = 0;
};

struct SkillInfoRequest {
    // -1: nothing to describe.
    int type = -1;
    // The row's index, or for perk groups the number of levels owned.
    int index = 0;
    int location = 0;
    const CItem* item = nullptr;
    const ISkillInfoValues* hero = nullptr;
    std::string name;
};
