/*
 * Maps skills and perks onto numbered record fields, then gathers finished records into blocks 1
 * and 2 for the database writer. Callers run SkillEntry or PerkEntry per item and pass the
 * collected records to PerksImage.
 */
#include "writers/perks_db_writer.h"

namespace perkswriter {

dbwriter::Record SkillEntry(const Skill& s) {
    dbwriter::Record r;
    r.Text(0, s.name).Text(1, s.secondText).Int(2, s.number).TextList(10, s.statLetters);
    return r;
}

dbwriter::Record PerkEntry(const Perk& p) {
    dbwriter::Record r;
    r.Text(0, p.title)
        .Text(1, p.name)
        .Int(2, p.number)
        .Text(10, p.prerequisite)
        .Int(23, p.exclusionGroup)
        .Text(11, p.requiredSkill)
        .Int(12, p.skillNumber)
        .UInt(14, p.requiredSkillValue)
        .Float(15, p.requiredStrength)
        .Float(16, p.requiredDexterity)
        .Float(17, p.requiredIntelligence)
        .Int(18, p.power)
        .UInt(19, p.amount)
        .Byte(22, p.learnable);
    return r;
}

std::vector<std::uint8_t> PerksImage(const std::vector<dbwriter::Record>* skills,
                                     const std::vector<dbwriter::Record>* perks) {
    std::vector<dbwriter::Block> blocks;
    // Null and empty differ: a null pointer drops the block, while an empty vector still adds one
    // without records.
    if (skills)
        blocks.emplace_back(1, *skills);
    if (perks)
        blocks.emplace_back(2, *perks);
    return dbwriter::DatabaseImage(blocks);
}

} // namespace perkswriter
