// Writes "perks.pdb": block 1 skills, block 2 perks (three levels per group).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/database_writer.h"

namespace perkswriter {

struct Skill {
    std::string name, secondText;
    std::int32_t number = 0;
    std::vector<std::string> statLetters;
};

struct Perk {
    std::string title, name;
    std::int32_t number = 0;
    std::string prerequisite, requiredSkill;
    std::int32_t exclusionGroup = 0, skillNumber = 0x7FFFFFFF;
    std::uint32_t requiredSkillValue = 0;
    float requiredStrength = 0, requiredDexterity = 0, requiredIntelligence = 0;
    std::int32_t power = 0;
    std::uint32_t amount = 0;
    std::uint8_t learnable = 1;
};

dbwriter::Record SkillEntry(const Skill& s);
dbwriter::Record PerkEntry(const Perk& p);

// A block whose records vector is absent is left out of the file.
std::vector<std::uint8_t> PerksImage(const std::vector<dbwriter::Record>* skills,
                                     const std::vector<dbwriter::Record>* perks);

} // namespace perkswriter
