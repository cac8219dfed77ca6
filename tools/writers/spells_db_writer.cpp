/*
 * Turns plain spell and rune descriptions into database records, with each value put under an
 * explicit field number, and joins two lists of such records into one image. A caller makes
 * records with PrototypeRecord and RuneRecord, may still add fields to them, and then hands both
 * lists to SpellsImage.
 */
#include "writers/spells_db_writer.h"

namespace spellswriter {

dbwriter::Record PrototypeRecord(const Prototype& p) {
    dbwriter::Record r;
    // The first argument of each call is the field number, and the calls do not follow its order:
    // 19 comes right after 4.
    r.Text(0, p.name)
        .Text(1, p.identifier)
        .Float(3, p.baseValue)
        .Int(4, p.school)
        .Int(19, p.skillIndex)
        .Float(5, p.manaCost)
        .Int(6, p.rankCount)
        .Float(7, p.carriedFirst)
        .Float(8, p.range)
        .Float(9, p.area)
        .Float(10, p.effect)
        .Int(11, p.targetKind)
        .UInt(12, p.targetCount)
        .UInt(13, p.duration)
        .Float(14, p.carriedSecond)
        .Int(21, p.baseSkillLevel)
        .Float(23, p.lightColour[0])
        .Float(24, p.lightColour[1])
        .Float(25, p.lightColour[2])
        .Float(26, p.lightRange)
        .Float(27, p.lightDivisor)
        .Bytes(20, std::vector<std::uint8_t>(p.runePermissions.begin(), p.runePermissions.end()))
        .Int(22, p.traderMask);
    // Left out when 0, so tests can still write field 18 raw.
    if (p.picture != 0)
        r.Int(18, p.picture);
    return r;
}

dbwriter::Record RuneRecord(const Rune& rune) {
    // Four zeros to start with, so a short code is padded and a long one is cut: "ab" gives 61 62
    // 00 00, while "abcde" keeps its first four characters and no zero.
    std::vector<std::uint8_t> code(4, 0);
    for (std::size_t i = 0; i < rune.code.size() && i < 4; ++i)
        code[i] = std::uint8_t(rune.code[i]);
    dbwriter::Record r;
    r.Text(0, rune.name)
        .Bytes(1, code)
        .Float(2, rune.value)
        .Float(4, rune.mana)
        .Float(5, rune.factor)
        .Int(6, rune.skillLevel)
        .Int(8, rune.traderMask);
    return r;
}

std::vector<std::uint8_t> SpellsImage(const std::vector<dbwriter::Record>& prototypes,
                                      const std::vector<dbwriter::Record>& runes) {
    return dbwriter::DatabaseImage({{1, prototypes}, {2, runes}});
}

} // namespace spellswriter
