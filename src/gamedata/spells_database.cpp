/*
 * Holds the prototype and rune tables and finds their records by position, by key or by display
 * name. ReadImage reads both tables into fresh vectors and replaces the old ones only when the
 * whole image is accepted, then rebuilds the two key indexes, which store positions in those
 * vectors. Lookups return pointers into the tables, so they last only until the next accepted
 * image or Clear. Both of those announce the change before and after it, which gives holders of
 * such pointers the moment to let go and look up again.
 */
#include "gamedata/spells_database.h"

#include <cstring>

#include "platform/ascii.h"

namespace {

// The number in each call is the field's number in the record, not its place in the struct: the
// skill index is field 19, though it is read between 4 and 5.
void ReadRecord(CTaggedArchive& a, SpellPrototype& p) {
    p.name = ReadText(a, 0);
    p.identifier = ReadText(a, 1);
    p.thirdText = ReadText(a, 2);
    p.baseValue = ReadFloat(a, 3);
    p.school = ReadInt(a, 4);
    p.skillIndex = ReadInt(a, 19);
    p.manaCost = ReadFloat(a, 5);
    p.rankCount = ReadInt(a, 6);
    p.carriedFirst = ReadFloat(a, 7);
    p.range = ReadFloat(a, 8);
    p.area = ReadFloat(a, 9);
    p.effect = ReadFloat(a, 10);
    p.targetKind = ReadInt(a, 11);
    p.targetCount = ReadUInt(a, 12);
    p.duration = ReadUInt(a, 13);
    p.carriedSecond = ReadFloat(a, 14);
    p.eleventh = ReadFloat(a, 15);
    p.baseSkillLevel = ReadInt(a, 21);
    p.numbers16 = ReadIntList(a, 16);
    p.numbers17 = ReadIntList(a, 17);
    p.field18 = ReadInt(a, 18);
    p.lightColour[0] = ReadFloat(a, 23);
    p.lightColour[1] = ReadFloat(a, 24);
    p.lightColour[2] = ReadFloat(a, 25);
    p.lightRange = ReadFloat(a, 26);
    p.lightDivisor = ReadFloat(a, 27);
    // The count must match the size of runePermissions, one byte for each rune type.
    ReadBytes(a, 20, p.runePermissions.data(), 5);
    p.traderMask = ReadInt(a, 22);
}

void ReadRecord(CTaggedArchive& a, SpellRune& r) {
    r.name = ReadText(a, 0);
    char code[4];
    ReadBytes(a, 1, reinterpret_cast<std::uint8_t*>(code), 4);
    // Four characters leave no room for the end of the text: no valid code.
    const void* end = std::memchr(code, 0, 4);
    // Only the bytes before the first zero count: 'r', 'a', 0, 0 puts the end at 2 and gives "ra".
    if (end) {
        r.code.assign(code, static_cast<const char*>(end) - code);
    } else {
        // The rune stays in the table without a code, because dropping it would shift the index of
        // every rune after it.
        r.code.clear();
        GameDataLog("spells.sdb: rune \"" + r.name + "\" has a code of four characters; it has no code");
    }
    r.value = ReadFloat(a, 2);
    r.field3 = ReadUInt(a, 3);
    r.mana = ReadFloat(a, 4);
    r.factor = ReadFloat(a, 5);
    r.skillLevel = ReadInt(a, 6);
    r.text7 = ReadText(a, 7);
    r.traderMask = ReadInt(a, 8);
}

template <class Record>
bool ReadTable(CDatabaseReader& reader, int block, int limit, const char* what, std::vector<Record>& out) {
    // The lambda lets the record type pick the matching ReadRecord. A count above the limit
    // refuses the image instead of cutting the table: 126 runes pass, 127 do not.
    const int n =
        ReadRecords(reader, block, limit, out, [](CTaggedArchive& a, Record& r) { ReadRecord(a, r); });
    if (n <= limit)
        return true;
    GameDataLog(std::string("spells.sdb: ") + std::to_string(n) + " " + what + ", more than " +
                std::to_string(limit) + " can be told apart");
    return false;
}

} // namespace

const SpellPrototype* SpellsDatabase::FindSpellPrototype(const std::string& identifier) const {
    return GetSpellPrototypeByIndex(FindPrototypeIndex(identifier));
}

const SpellRune* SpellsDatabase::FindSpellRune(const std::string& code) const {
    return GetSpellRuneByIndex(FindRuneIndex(code));
}

const SpellPrototype* SpellsDatabase::GetSpellPrototypeByIndex(int index) const {
    // An unknown key arrives here as -1 and becomes null, as does an index past the end of the
    // table.
    return index >= 0 && index < int(prototypes_.size()) ? &prototypes_[std::size_t(index)] : nullptr;
}

const SpellRune* SpellsDatabase::GetSpellRuneByIndex(int index) const {
    return index >= 0 && index < int(runes_.size()) ? &runes_[std::size_t(index)] : nullptr;
}

int SpellsDatabase::FindPrototypeIndex(const std::string& identifier) const {
    const int* p = prototypeIndex_.Find(identifier);
    // 0 is the index of the first record, so a missing key needs a value outside the table.
    return p ? *p : -1;
}

int SpellsDatabase::FindRuneIndex(const std::string& code) const {
    const int* p = runeIndex_.Find(code);
    return p ? *p : -1;
}

void SpellsDatabase::GetSpellPrototypeNames(std::vector<std::string>& names) const {
    names.clear();
    for (const SpellPrototype& p : prototypes_)
        names.push_back(p.name);
}

void SpellsDatabase::GetRuneNames(std::vector<std::string>& names) const {
    names.clear();
    for (const SpellRune& r : runes_)
        names.push_back(r.name);
}

const char* SpellsDatabase::FindPrototypeIdentifier(const std::string& name) const {
    // The index is keyed by identifier, so a display name takes a walk through the table; of equal
    // names the first wins.
    for (const SpellPrototype& p : prototypes_)
        if (AsciiEqualNoCase(p.name, name))
            return p.identifier.c_str();
    return nullptr;
}

const char* SpellsDatabase::FindRuneCode(const std::string& name) const {
    // A rune whose stored code was not valid yields an empty text here, while null means that no
    // rune has the name.
    for (const SpellRune& r : runes_)
        if (AsciiEqualNoCase(r.name, name))
            return r.code.c_str();
    return nullptr;
}

bool SpellsDatabase::ReadImage(const std::uint8_t* data, std::size_t size) {
    CDatabaseReader reader;
    if (!reader.Open(data, size))
        return false;
    std::vector<SpellPrototype> prototypes;
    std::vector<SpellRune> runes;
    bool ok = ReadTable(reader, 1, kMaxPrototypes, "prototypes", prototypes) &&
              ReadTable(reader, 2, kMaxRunes, "runes", runes);
    // Finish stands on the left so that it runs even after a table has failed; the other way
    // round, && would skip it.
    ok = reader.Finish() && ok;
    if (!ok)
        return false;
    // Announced only once the image is accepted, and while the old records still exist.
    announcer_.AnnounceReloading("spells");
    prototypes_ = std::move(prototypes);
    runes_ = std::move(runes);
    // The old entries are positions in the replaced tables and would point at the wrong records.
    prototypeIndex_.Clear();
    runeIndex_.Clear();
    for (std::size_t i = 0; i < prototypes_.size(); ++i)
        prototypeIndex_.Set(prototypes_[i].identifier, int(i));
    // Runes without a code can still be reached by index or by name, but not by code.
    for (std::size_t i = 0; i < runes_.size(); ++i)
        if (!runes_[i].code.empty())
            runeIndex_.Set(runes_[i].code, int(i));
    announcer_.AnnounceReloaded("spells");
    return true;
}

void SpellsDatabase::Clear() {
    announcer_.AnnounceReloading("spells");
    prototypes_.clear();
    runes_.clear();
    prototypeIndex_.Clear();
    runeIndex_.Clear();
    announcer_.AnnounceReloaded("spells");
}

SpellsDatabase& GetSpellsDatabase() {
    // Created at the first call and shared by every caller after that.
    static SpellsDatabase database;
    return database;
}

int LoadSpellsDatabase(SpellsDatabase& database, const std::string& resourcePath, const char* packName) {
    return LoadDatabaseEntry(database, resourcePath, packName, "spells.sdb", "Can't open spells database\n");
}
