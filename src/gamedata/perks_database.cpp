/*
 * Reads skills and perks from one image into two vectors and serves lookups by index, name or
 * record address. ReadImage works on local tables, repairs perk skill numbers there, and replaces
 * the members only after the reader has accepted the image. Replacing or clearing is bracketed by
 * two announcements, because record pointers handed out earlier die in between.
 */
#include "gamedata/perks_database.h"

#include "platform/ascii.h"

namespace {

void ReadRecord(CTaggedArchive& a, SkillRecord& s) {
    s.name = ReadText(a, 0);
    s.secondText = ReadText(a, 1);
    s.number = ReadInt(a, 2);
    s.statLetters = ReadTextList(a, 10);
}

void ReadRecord(CTaggedArchive& a, PerkRecord& p) {
    p.title = ReadText(a, 0);
    p.name = ReadText(a, 1);
    p.number = ReadInt(a, 2);
    p.prerequisite = ReadText(a, 10);
    p.exclusionGroup = ReadInt(a, 23);
    p.requiredSkill = ReadText(a, 11);
    p.skillNumber = ReadInt(a, 12);
    p.value13 = ReadInt(a, 13);
    p.requiredSkillValue = ReadUInt(a, 14);
    p.requiredStrength = ReadFloat(a, 15);
    p.requiredDexterity = ReadFloat(a, 16);
    p.requiredIntelligence = ReadFloat(a, 17);
    p.power = ReadInt(a, 18);
    p.amount = ReadUInt(a, 19);
    p.value20 = ReadInt(a, 20);
    p.value21 = ReadInt(a, 21);
    p.learnable = ReadByte(a, 22);
}

// The record type picks the ReadRecord overload, so both tables share this one path.
template <class Record>
void ReadTable(CDatabaseReader& reader, int block, int limit, std::vector<Record>& out) {
    const int n =
        ReadRecords(reader, block, limit, out, [](CTaggedArchive& a, Record& r) { ReadRecord(a, r); });
    // With a limit of 108, a count of 110 is logged and loading carries on. Skills pass the
    // largest int as limit, so this test cannot hold for them.
    if (n > limit)
        GameDataLog("perks.pdb: " + std::to_string(n) + " perks; those past " + std::to_string(limit) +
                    " belong to no group a unit keeps and are ignored");
}

} // namespace

const SkillRecord* PerksDatabase::GetSkill(int index) const {
    return index >= 0 && index < int(skills_.size()) ? &skills_[std::size_t(index)] : nullptr;
}

const PerkRecord* PerksDatabase::GetPerk(int index) const {
    return index >= 0 && index < int(perks_.size()) ? &perks_[std::size_t(index)] : nullptr;
}

const PerkRecord* PerksDatabase::FindPerkByName(const std::string& name) const {
    return GetPerk(FindPerkIndexByName(name));
}

// A linear scan; no match gives -1, which GetPerk turns into null for FindPerkByName.
int PerksDatabase::FindPerkIndexByName(const std::string& name) const {
    for (std::size_t i = 0; i < perks_.size(); ++i)
        if (AsciiEqualNoCase(perks_[i].name, name))
            return int(i);
    return -1;
}

int PerksDatabase::IndexOfPerk(const PerkRecord* record) const {
    // Compares addresses, not contents: a copy of a perk gives -1 even when all its fields match.
    for (std::size_t i = 0; i < perks_.size(); ++i)
        if (&perks_[i] == record)
            return int(i);
    return -1;
}

bool PerksDatabase::ReadImage(const std::uint8_t* data, std::size_t size) {
    CDatabaseReader reader;
    if (!reader.Open(data, size))
        return false;
    std::vector<SkillRecord> skills;
    std::vector<PerkRecord> perks;
    ReadTable(reader, 1, 0x7FFFFFFF, skills);
    ReadTable(reader, 2, kMaxPerks, perks);
    if (!reader.Finish())
        return false;
    // A skill number outside the unit's skill bytes would read past them.
    for (PerkRecord& p : perks) {
        // Valid numbers run from 0 to 10. Both -1 and 11 become kUnknownSkill, while a number that
        // is already kUnknownSkill passes without a log line.
        if (p.skillNumber != PerkRecord::kUnknownSkill &&
            (p.skillNumber < 0 || p.skillNumber >= kUnitSkills)) {
            GameDataLog("perks.pdb: perk \"" + p.name + "\" requires skill number " +
                        std::to_string(p.skillNumber) + ", which no unit has; the skill counts as unknown");
            p.skillNumber = PerkRecord::kUnknownSkill;
        }
    }
    // Nothing has been announced or changed up to here, so a refused image leaves listeners
    // undisturbed. This call must come before the moves, while the old records still exist.
    announcer_.AnnounceReloading("perks");
    skills_ = std::move(skills);
    perks_ = std::move(perks);
    announcer_.AnnounceReloaded("perks");
    return true;
}

// Uses the same bracket as ReadImage, since clearing also ends the life of the records.
void PerksDatabase::Clear() {
    announcer_.AnnounceReloading("perks");
    skills_.clear();
    perks_.clear();
    announcer_.AnnounceReloaded("perks");
}

PerksDatabase& GetPerksDatabase() {
    static PerksDatabase database;
    return database;
}

int LoadPerksDatabase(PerksDatabase& database, const std::string& resourcePath, const char* packName) {
    return LoadDatabaseEntry(database, resourcePath, packName, "perks.pdb", "Can't open perks database\n");
}
