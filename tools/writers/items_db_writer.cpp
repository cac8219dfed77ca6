/*
 * Builds database records for materials and item kinds, and packs tables of them into one image.
 * Apart from materials, which have their own numbering, a record gets the shared fields from Head,
 * with ids up to 15, and then its kind's fields from 21 up. Those upper ids are reused with other
 * meanings: 22 is a protection block for armour but the quick value for a quick item. Callers
 * collect the finished records in an ItemsFile, and ItemsImage gives each table its block number.
 */
#include "writers/items_db_writer.h"

#include <algorithm>
#include <cstring>

namespace itemswriter {

namespace {

// Takes any kind through its Prototype base and writes only the shared part. Ids 4 and 9 are not
// written here.
void Head(dbwriter::Record& r, const Prototype& p) {
    r.Text(0, p.name)
        .Text(1, p.secondText)
        .Int(2, p.klass)
        .Text(3, p.materialType)
        .Int(5, p.modelNumber)
        .Int(6, p.modelVariant)
        .Float(7, p.baseValue)
        .Float(8, p.weight)
        .Float(10, p.magicEnergy)
        .Int(11, p.magicLevel)
        .Float(12, p.durability)
        .UInt(13, p.materialAmount)
        .Int(14, p.traderMask);
    // A zero flag leaves the field out of the record, which is not the same as storing a 0 in it.
    if (p.materialFlag != 0)
        r.Byte(15, p.materialFlag);
}

std::vector<float> Seven(const std::array<float, 7>& v) {
    return std::vector<float>(v.begin(), v.end());
}

// Packs one protection into 36 bytes: the multiplier, seven values and the flags, four bytes each.
std::vector<std::uint8_t> ProtectionBytes(const Protection& p) {
    std::vector<float> floats{p.multiplier};
    floats.insert(floats.end(), p.values.begin(), p.values.end());
    std::vector<std::uint8_t> out;
    for (float f : floats) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        // Lowest byte first, on any host: a multiplier of 1 has the bits 0x3F800000 and gives 00
        // 00 80 3F.
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(bits >> (8 * i)));
    }
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(std::uint32_t(p.flags) >> (8 * i)));
    return out;
}

} // namespace

dbwriter::Record MaterialRecord(const Material& m) {
    dbwriter::Record r;
    r.Text(0, m.name)
        .Text(1, m.materialType)
        .Text(2, m.textureWord)
        .Int(3, m.number)
        .Float(4, m.valuePerUnit)
        .Float(5, m.weightFactor)
        .Float(6, m.magicEnergyBonus)
        .Int(7, m.magicLevelBonus)
        .Float(8, m.durabilityFactor)
        .Float(10, m.damageFactor)
        .Floats(11, Seven(m.protectionFactors))
        .Int(12, m.protectionFlags)
        .Int(13, m.traderMask);
    return r;
}

dbwriter::Record WeaponRecord(const Weapon& w) {
    dbwriter::Record r;
    Head(r, w);
    r.Int(21, w.subtype);
    // Only an unset bonus drops field 28; a bonus of eight zero bytes is still written. Quick
    // items differ, as their three bytes are written in every case.
    if (w.skillBonus)
        r.Bytes(28, std::vector<std::uint8_t>(w.skillBonus->begin(), w.skillBonus->end()));
    r.Float(29, w.attackBonus)
        .Float(30, w.defenceBonus)
        .Float(23, w.reach)
        .Float(24, w.minDamage)
        .Float(25, w.damageSpread)
        .Floats(26, Seven(w.damageFactors));
    return r;
}

dbwriter::Record ArmorRecord(const Armor& a) {
    dbwriter::Record r;
    Head(r, a);
    r.Bytes(21, ProtectionBytes(a.protection1))
        .Bytes(22, ProtectionBytes(a.protection2))
        .Byte(23, a.woundDisplay)
        .Int(24, a.textureOrder);
    return r;
}

dbwriter::Record QuickItemRecord(const QuickItem& q) {
    dbwriter::Record r;
    Head(r, q);
    r.Int(21, q.subtype)
        .Int(22, q.quickValue)
        .Text(25, q.spellDescriptor)
        .Bytes(26, std::vector<std::uint8_t>(q.skillBonus.begin(), q.skillBonus.end()));
    return r;
}

dbwriter::Record QuestItemRecord(const QuestItem& q) {
    dbwriter::Record r;
    Head(r, q);
    r.Int(21, q.useParameter).TextList(22, q.texts);
    return r;
}

dbwriter::Record LootRecord(const Loot& l) {
    dbwriter::Record r;
    Head(r, l);
    r.Int(21, l.lootKind).Int(22, l.instructionShape).Int(23, l.index);
    return r;
}

std::vector<std::uint8_t> ItemsImage(const ItemsFile& file) {
    // Position decides the block number: entry 0 is block 1, and so on. Reordering this list would
    // put records under the wrong block.
    const std::vector<dbwriter::Record>* tables[] = {&file.materials,  &file.weapons,    &file.armors,
                                                     &file.quickItems, &file.questItems, &file.loot};
    std::vector<dbwriter::Block> blocks;
    for (int b = 1; b <= 6; ++b) {
        // A missing block leaves a gap and the others keep their numbers: {2} gives blocks 1, 3,
        // 4, 5 and 6. A table that is merely empty is still passed on as a block.
        if (std::find(file.missingBlocks.begin(), file.missingBlocks.end(), b) == file.missingBlocks.end())
            blocks.emplace_back(b, *tables[b - 1]);
    }
    return dbwriter::DatabaseImage(blocks);
}

} // namespace itemswriter
