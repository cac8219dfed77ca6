/*
 * Turns an "items.idb" image into the six item tables. ReadImage has ReadTable collect each block
 * into a local vector, with one ReadRecord overload per record type picking fields out of the
 * archive by tag. The live tables are replaced only after every block has been read and the reader
 * has finished without error, so a refused image changes nothing. Replacing or clearing a table
 * ends the life of its old records, and the announcer is told before and after.
 */
#include "gamedata/items_database.h"

#include "foundation/little_endian.h"

namespace {

// Tags 0 to 15 are common to all prototype kinds. The kind's own fields start at tag 21, so the
// two ranges never meet.
void ReadHead(CTaggedArchive& a, ItemPrototype& p) {
    p.name = ReadText(a, 0);
    p.secondText = ReadText(a, 1);
    p.klass = ReadInt(a, 2);
    p.materialType = ReadText(a, 3);
    p.kept4 = ReadInt(a, 4);
    p.modelNumber = ReadInt(a, 5);
    p.modelVariant = ReadInt(a, 6);
    p.baseValue = ReadFloat(a, 7);
    p.weight = ReadFloat(a, 8);
    p.copied9 = ReadInt(a, 9);
    p.magicEnergy = ReadFloat(a, 10);
    p.magicLevel = ReadInt(a, 11);
    p.durability = ReadFloat(a, 12);
    p.materialAmount = ReadUInt(a, 13);
    p.traderMask = ReadInt(a, 14);
    p.kept15 = ReadByte(a, 15);
}

void ReadRecord(CTaggedArchive& a, ItemMaterial& m) {
    m.name = ReadText(a, 0);
    m.materialType = ReadText(a, 1);
    m.textureWord = ReadText(a, 2);
    m.number = ReadInt(a, 3);
    m.valuePerUnit = ReadFloat(a, 4);
    m.weightFactor = ReadFloat(a, 5);
    m.magicEnergyBonus = ReadFloat(a, 6);
    m.magicLevelBonus = ReadInt(a, 7);
    m.durabilityFactor = ReadFloat(a, 8);
    m.kept9 = ReadFloat(a, 9);
    m.damageFactor = ReadFloat(a, 10);
    ReadFloats(a, 11, m.protectionFactors.data(), kDamageKinds);
    m.protectionFlags = ReadInt(a, 12);
    m.traderMask = ReadInt(a, 13);
}

// The numbers are field tags, not a running count, so each must stay with its member when lines
// are moved.
void ReadRecord(CTaggedArchive& a, WeaponPrototype& w) {
    ReadHead(a, w);
    w.subtype = ReadInt(a, 21);
    ReadBytes(a, 22, w.kept22.data(), 8);
    ReadBytes(a, 27, w.kept27.data(), 3);
    ReadBytes(a, 28, w.skillBonus.data(), 8);
    w.attackBonus = ReadFloat(a, 29);
    w.defenceBonus = ReadFloat(a, 30);
    w.reach = ReadFloat(a, 23);
    w.minDamage = ReadFloat(a, 24);
    w.damageSpread = ReadFloat(a, 25);
    ReadFloats(a, 26, w.damageFactors.data(), kDamageKinds);
}

// The field is a packed little-endian block of 36 bytes: the multiplier at 0, seven floats from 4,
// the flags at 32. The last float, i = 6, starts at 4 + 24 = 28 and ends just before the flags, so
// the layout holds only while kDamageKinds is seven.
void ReadProtection(CTaggedArchive& a, int tag, ProtectionSet& set) {
    std::uint8_t raw[36];
    ReadBytes(a, tag, raw, 36);
    set.multiplier = GetF32LE(raw);
    for (int i = 0; i < kDamageKinds; ++i)
        set.values[std::size_t(i)] = GetF32LE(raw + 4 + 4 * i);
    set.flags = std::int32_t(GetU32LE(raw + 32));
}

void ReadRecord(CTaggedArchive& a, ArmorPrototype& r) {
    ReadHead(a, r);
    ReadProtection(a, 21, r.protection1);
    ReadProtection(a, 22, r.protection2);
    r.woundDisplay = ReadByte(a, 23);
    r.textureOrder = ReadInt(a, 24);
    ReadBytes(a, 25, r.kept25.data(), 3);
    ReadBytes(a, 26, r.kept26.data(), 8);
}

void ReadRecord(CTaggedArchive& a, QuickItemPrototype& q) {
    ReadHead(a, q);
    q.subtype = ReadInt(a, 21);
    q.quickValue = ReadInt(a, 22);
    q.kept23 = ReadInt(a, 23);
    q.kept24 = ReadInt(a, 24);
    q.spellDescriptor = ReadText(a, 25);
    ReadBytes(a, 26, q.skillBonus.data(), 3);
    ReadBytes(a, 27, q.kept27.data(), 8);
}

void ReadRecord(CTaggedArchive& a, QuestItemPrototype& q) {
    ReadHead(a, q);
    q.useParameter = ReadInt(a, 21);
    q.texts = ReadTextList(a, 22);
}

void ReadRecord(CTaggedArchive& a, LootPrototype& l) {
    ReadHead(a, l);
    l.lootKind = ReadInt(a, 21);
    l.instructionShape = ReadInt(a, 22);
    l.index = ReadInt(a, 23);
}

// Reads block `block` into `out`. False when the block holds more records
// than positions can name.
template <class Record> bool ReadTable(CDatabaseReader& reader, int block, std::vector<Record>& out) {
    // The record type selects the ReadRecord overload. An overload for a new type must be declared
    // above this template, or the call will not find it.
    const int n = ReadRecords(reader, block, ItemsDatabase::kMaxRecords, out,
                              [](CTaggedArchive& a, Record& r) { ReadRecord(a, r); });
    // A full table of 65535 records uses positions 0 to 65534, which leaves 0xFFFF free to mean
    // none.
    if (n <= ItemsDatabase::kMaxRecords)
        return true;
    GameDataLog("items.idb: block " + std::to_string(block) + " holds " + std::to_string(n) +
                " records, more than item identifiers can name");
    return false;
}

} // namespace

bool ItemsDatabase::ReadImage(const std::uint8_t* data, std::size_t size) {
    CDatabaseReader reader;
    if (!reader.Open(data, size))
        return false;
    // Filled locally first, so that a failure in a late block cannot leave some tables new and
    // others old.
    std::vector<ItemMaterial> materials;
    std::vector<WeaponPrototype> weapons;
    std::vector<ArmorPrototype> armors;
    std::vector<QuickItemPrototype> quick;
    std::vector<QuestItemPrototype> quest;
    std::vector<LootPrototype> loot;
    // Stops at the first block that is refused. The block numbers are fixed by the file and must
    // match the record types.
    bool ok = ReadTable(reader, 1, materials) && ReadTable(reader, 2, weapons) &&
              ReadTable(reader, 3, armors) && ReadTable(reader, 4, quick) && ReadTable(reader, 5, quest) &&
              ReadTable(reader, 6, loot);
    // Finish stands on the left so that it runs even when a table was refused; its own failure
    // refuses the image too.
    ok = reader.Finish() && ok;
    if (!ok)
        return false;

    // Every reader takes a material's number for its position.
    for (std::size_t i = 0; i < materials.size(); ++i) {
        // A material numbered 7 at position 3 is logged and becomes 3. The mismatch does not
        // refuse the image.
        if (materials[i].number != std::int32_t(i)) {
            GameDataLog("items.idb: material \"" + materials[i].name + "\" has number " +
                        std::to_string(materials[i].number) + " at position " + std::to_string(i) +
                        "; it takes its position");
            materials[i].number = std::int32_t(i);
        }
    }

    // Comes after the last check that can fail, so a refused image announces nothing, and before
    // the first Fill, while the old records still exist.
    announcer_.AnnounceReloading("items");
    materials_.Fill(std::move(materials));
    weapons_.Fill(std::move(weapons));
    armors_.Fill(std::move(armors));
    quickItems_.Fill(std::move(quick));
    questItems_.Fill(std::move(quest));
    loot_.Fill(std::move(loot));
    announcer_.AnnounceReloaded("items");
    return true;
}

// Announces like a reload, because pointers to records obtained earlier end here as well.
void ItemsDatabase::Clear() {
    announcer_.AnnounceReloading("items");
    materials_.Clear();
    weapons_.Clear();
    armors_.Clear();
    quickItems_.Clear();
    questItems_.Clear();
    loot_.Clear();
    announcer_.AnnounceReloaded("items");
}

// The tables start empty and stay so until an image is read into them.
ItemsDatabase& GetItemsDatabase() {
    static ItemsDatabase database;
    return database;
}

int LoadItemsDatabase(ItemsDatabase& database, const std::string& resourcePath, const char* packName) {
    return LoadDatabaseEntry(database, resourcePath, packName, "items.idb", "Can't open items database\n");
}
