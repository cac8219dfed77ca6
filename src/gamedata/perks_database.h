// The perks and skills database ("perks.pdb"): the skills of units and the
// perks heroes learn. Perks come in groups of three consecutive records, the
// three levels of one perk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/database_file.h"

struct SkillRecord {
    std::string name;        // 0
    std::string secondText;  // 1
    std::int32_t number = 0; // 2
    // The first letter of the first entry names the parameter that adds to the skill.
    std::vector<std::string> statLetters; // 10
};

struct PerkRecord {
    // A required skill number that names no skill a unit keeps.
    static constexpr std::int32_t kUnknownSkill = 0x7FFFFFFF;

    std::string title;               // 0
    std::string name;                // 1
    std::int32_t number = 0;         // 2
    std::string prerequisite;        // 10
    std::int32_t exclusionGroup = 0; // 23
    std::string requiredSkill;       // 11
    std::int32_t skillNumber = 0;    // 12
    std::int32_t value13 = 0;
    std::uint32_t requiredSkillValue = 0; // 14
    float requiredStrength = 0.0f;        // 15
    float requiredDexterity = 0.0f;       // 16
    float requiredIntelligence = 0.0f;    // 17
    std::int32_t power = 0;               // 18
    std::uint32_t amount = 0;             // 19
    std::int32_t value20 = 0;
    std::int32_t value21 = 0;
    std::uint8_t learnable = 0; // 22

    int GetGroup(int index) const { return index / 3; }
};

class PerksDatabase {
public:
    // A unit keeps one level byte for each of 36 groups of three perks.
    static constexpr int kPerkGroups = 36;
    static constexpr int kMaxPerks = kPerkGroups * 3;
    // A unit keeps eleven skill bytes.
    static constexpr int kUnitSkills = 11;

    const SkillRecord* GetSkill(int index) const;
    const PerkRecord* GetPerk(int index) const;
    int GetSkillCount() const { return int(skills_.size()); }
    int GetPerkCount() const { return int(perks_.size()); }
    // First perk, in table order, whose name matches without regard to (ASCII) case.
    const PerkRecord* FindPerkByName(const std::string& name) const;
    int FindPerkIndexByName(const std::string& name) const;
    // -1 for a record not in the perk table.
    int IndexOfPerk(const PerkRecord* record) const;

    // Replaces both tables by those of a "perks.pdb" image (a missing block
    // leaves its table empty). False, with the tables as they were, when refused.
    bool ReadImage(const std::uint8_t* data, std::size_t size);
    void Clear();

    CReloadAnnouncer& Announcer() { return announcer_; }

private:
    std::vector<SkillRecord> skills_;
    std::vector<PerkRecord> perks_;
    CReloadAnnouncer announcer_;
};

PerksDatabase& GetPerksDatabase();

// Fills `database` from "perks.pdb" of the pack `resourcePath + packName`; returns 1.
int LoadPerksDatabase(PerksDatabase& database, const std::string& resourcePath, const char* packName);
