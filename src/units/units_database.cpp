/*
 * Loads four unit tables (armours, stats, prototypes, hero presets) from a tagged archive in a
 * resource pack and answers lookups in them by index and by name. A load reads the tables into a
 * temporary set first; only when that succeeds does Adopt move them into the database, rebuild the
 * name maps and turn the names that link prototypes to stats, and stats to armours, into indices.
 * The lookups depend on those maps and indices matching the tables held, so whatever replaces a
 * table must rebuild them. Counting step sounds is a separate pass that needs the stats table
 * already loaded.
 */
#include "units/units_database.h"

#include <unordered_set>

#include "foundation/error_report.h"
#include "foundation/little_endian.h"
#include "foundation/resource_pack.h"
#include "foundation/stream.h"
#include "foundation/tagged_archive.h"
#include "gamedata/database_file.h"
#include "platform/code_page.h"

// Staging area for one load. A present flag is kept apart from its vector because a table that is
// present but empty replaces the held one, while an absent table does not.
struct CUnitsDatabase::Tables {
    bool hasArmors = false;
    bool hasStats = false;
    bool hasPrototypes = false;
    bool hasPresets = false;
    std::vector<UnitArmorRecord> armors;
    std::vector<UnitStatsRecord> stats;
    std::vector<UnitPrototype> prototypes;
    std::vector<HeroPresetRecord> presets;
};

namespace {

void ReadText(CTaggedArchive& a, int tag, std::string& text) {
    a.SerializeCString(tag, text);
}

void ReadInt(CTaggedArchive& a, int tag, std::int32_t& value) {
    a.SerializeInt32(tag, value);
}

void ReadFloat(CTaggedArchive& a, int tag, float& value) {
    a.SerializeFloat(tag, value);
}

void ReadByte(CTaggedArchive& a, int tag, std::uint8_t& value) {
    a.SerializeUInt8(tag, value);
}

// n singles in a row, as one field.
template <std::size_t N> void ReadFloats(CTaggedArchive& a, int tag, float (&values)[N]) {
    // The archive delivers the field as one raw block, so the values are decoded from
    // little-endian bytes here instead of being read straight into the array; three floats take 12
    // bytes.
    std::uint8_t bytes[4 * N];
    a.SerializeData(tag, bytes, static_cast<int>(sizeof bytes));
    for (std::size_t i = 0; i < N; ++i)
        values[i] = GetF32LE(bytes + 4 * i);
}

// Same block layout as ReadFloats. The words are fetched unsigned and cast, so FF FF FF FF comes
// out as -1.
template <std::size_t N> void ReadInts(CTaggedArchive& a, int tag, std::int32_t (&values)[N]) {
    std::uint8_t bytes[4 * N];
    a.SerializeData(tag, bytes, static_cast<int>(sizeof bytes));
    for (std::size_t i = 0; i < N; ++i)
        values[i] = static_cast<std::int32_t>(GetU32LE(bytes + 4 * i));
}

// Single bytes have no byte order, so the block goes straight into the destination.
template <std::size_t N> void ReadBytes(CTaggedArchive& a, int tag, std::uint8_t (&values)[N]) {
    a.SerializeData(tag, values, static_cast<int>(N));
}

// Two floats, an integer and a float in a nested record; if the record cannot be opened, the drop
// keeps the values it had.
void ReadMoney(CTaggedArchive& a, int tag, UnitMoneyDrop& money) {
    if (!a.OpenRecord(tag))
        return;
    ReadFloat(a, 0, money.chance);
    ReadInt(a, 1, money.unused);
    ReadFloat(a, 2, money.minimum);
    ReadFloat(a, 3, money.maximum);
    a.CloseRecord();
}

// The tag numbers in this and the other ReadRecord overloads are the file format: renumbering one
// makes existing files load into the wrong field. Overload resolution on the record type is what
// lets ReadTable serve all four tables.
void ReadRecord(CTaggedArchive& a, UnitArmorRecord& r) {
    ReadText(a, 0, r.name);
    ReadFloats(a, 1, r.values);
    ReadFloats(a, 2, r.secondValues);
    ReadInt(a, 3, r.cripplingMask);
    ReadInt(a, 4, r.bodyPartClass);
}

void ReadRecord(CTaggedArchive& a, UnitStatsRecord& r) {
    ReadText(a, 0, r.name);
    ReadInt(a, 1, r.objectKind);
    ReadBytes(a, 2, r.hitPointWord);
    ReadBytes(a, 3, r.manaWord);
    ReadBytes(a, 4, r.spareWord);
    ReadInt(a, 5, r.bodyType);
    ReadFloat(a, 6, r.viewAngle);
    ReadFloats(a, 7, r.gaitFactors);
    ReadFloat(a, 8, r.reachFactor);
    ReadInt(a, 9, r.uprightLayer);
    ReadInt(a, 10, r.lowLayers);
    ReadFloats(a, 11, r.naturalDamage);
    // The six locations sit in nested records under tags 12 to 17, and the tags inside start again
    // from 0. A location that cannot be opened keeps its defaults, and the loop goes on so that
    // the later ones keep their positions.
    for (int i = 0; i < 6; ++i) {
        HitLocationEntry& location = r.hitLocations[i];
        if (!a.OpenRecord(12 + i))
            continue;
        ReadText(a, 0, location.armorName);
        // Read for completeness of the format only; Adopt overwrites it with the index found from
        // armorName.
        ReadInt(a, 1, location.armorIndex);
        ReadFloat(a, 2, location.baseMaximum);
        ReadFloat(a, 3, location.weight);
        a.CloseRecord();
    }
    ReadText(a, 30, r.figureName);
    r.spareList1 = ReadTextList(a, 31);
    r.spareList2 = ReadTextList(a, 32);
    ReadFloat(a, 33, r.offsetTerm);
    ReadText(a, 34, r.soundFolder);
    r.stepFolders = ReadTextList(a, 35);
    ReadFloats(a, 36, r.animationSpeeds);
    ReadInt(a, 37, r.idleSoundChance);
    ReadInt(a, 38, r.attackSoundChance);
    ReadFloats(a, 39, r.naturalProtection);
    ReadInt(a, 40, r.bloodKind);
    ReadInt(a, 41, r.castCarriesEffect);
    ReadInt(a, 42, r.footprintKind);
    ReadInt(a, 43, r.footprintSize);
    ReadText(a, 44, r.bodyMaterial);
    ReadByte(a, 45, r.swapFootprints);
    ReadFloat(a, 46, r.bodyHeightScale);
    for (int i = 0; i < 4; ++i)
        ReadInt(a, 47 + i, r.mouthArea[i]);
}

void ReadRecord(CTaggedArchive& a, UnitPrototype& r) {
    ReadText(a, 0, r.name);
    ReadText(a, 1, r.statsName);
    // Replaced in Adopt by the index that statsName resolves to.
    ReadInt(a, 2, r.statsIndex);
    ReadInt(a, 3, r.headNumber);
    ReadInt(a, 4, r.hairNumber);
    // The three coefficients are separate fields, tags 5 to 7, unlike the perception arrays below,
    // which are one block per tag.
    for (int i = 0; i < 3; ++i)
        ReadFloat(a, 5 + i, r.morph[i]);
    ReadText(a, 8, r.soundFolder);
    ReadFloat(a, 9, r.hitPoints);
    ReadFloat(a, 10, r.mana);
    ReadFloat(a, 11, r.protectionFactor);
    ReadFloat(a, 12, r.attackTime);
    ReadFloat(a, 13, r.speed);
    ReadFloat(a, 14, r.reach);
    ReadFloat(a, 15, r.attack);
    ReadFloat(a, 16, r.defence);
    ReadFloat(a, 17, r.weight);
    ReadInt(a, 18, r.weaponClass);
    ReadFloat(a, 19, r.damageMinimum);
    ReadFloat(a, 20, r.damageRange);
    ReadFloat(a, 21, r.skills);
    ReadFloat(a, 22, r.actionSkills);
    ReadFloat(a, 23, r.tamingSkill);
    ReadFloat(a, 24, r.peripheralRange);
    ReadFloats(a, 25, r.perceptionA);
    ReadFloats(a, 26, r.perceptionB);
    ReadMoney(a, 27, r.money[0]);
    ReadMoney(a, 28, r.money[1]);
    r.loot = ReadTextList(a, 29);
    ReadFloats(a, 30, r.combatSkills);
    r.spells = ReadTextList(a, 31);
    r.armor = ReadTextList(a, 32);
    ReadText(a, 33, r.weapon);
    ReadInt(a, 34, r.panelValue);
    ReadFloat(a, 35, r.hoverHeight);
    ReadFloat(a, 36, r.attackSpread);
    ReadFloat(a, 37, r.dialogueDistance);
    ReadFloat(a, 38, r.dialogueHeight);
    ReadByte(a, 39, r.hitSoundClass);
    ReadFloat(a, 40, r.shakeStrength);
    ReadInt(a, 41, r.considerLevel);
    ReadText(a, 42, r.secondWeapon);
    ReadFloat(a, 43, r.experience);
}

void ReadRecord(CTaggedArchive& a, HeroPresetRecord& r) {
    ReadText(a, 0, r.name);
    ReadBytes(a, 1, r.spareWord);
    ReadFloat(a, 2, r.experience);
    ReadFloat(a, 3, r.strength);
    ReadFloat(a, 4, r.dexterity);
    ReadFloat(a, 5, r.intelligence);
    ReadBytes(a, 6, r.actionSkills);
    ReadBytes(a, 7, r.combatSkills);
    r.perks = ReadTextList(a, 8);
    r.weapons = ReadTextList(a, 9);
    r.quickItems = ReadTextList(a, 10);
    r.spells = ReadTextList(a, 11);
    ReadFloat(a, 12, r.startExperience);
    ReadInt(a, 13, r.money);
    ReadByte(a, 14, r.offersVoice);
}

// Reads one table from a fresh archive over the file. False (with the reason)
// for a table too large to take; `present` tells whether the file has it.
template <typename Record>
bool ReadTable(CMemoryStream& file, int tableTag, std::vector<Record>& table, bool& present,
               std::string* error) {
    // Failure is carried in `ok` rather than returned at once, so the table record and the archive
    // are closed on the oversized path too. A missing table is not a failure: the result is true
    // with `present` false.
    CTaggedArchive archive;
    // The stream was left wherever writing it or reading the previous table ended, so it is
    // rewound before the archive opens on it.
    file.Seek(0);
    archive.Open(file, true, 1);
    present = archive.OpenRecord(tableTag);
    bool ok = true;
    if (present) {
        const int count = archive.CountFields(1);
        // Checked before the vector is sized, so a huge count in the file cannot cause a huge
        // allocation.
        if (count > CUnitsDatabase::kMaxTableEntries) {
            if (error)
                *error = "table " + std::to_string(tableTag) + " holds " + std::to_string(count) + " entries";
            ok = false;
        } else {
            // All entries are created up front with defaults. One that cannot be opened stays as a
            // default record instead of being dropped, so later entries keep their index.
            table.assign(static_cast<std::size_t>(count), Record{});
            for (int i = 0; i < count; ++i) {
                // Ordinals count from 1 while the vector counts from 0: entry 0 is read with
                // ordinal 1.
                archive.SetOrdinal(i + 1);
                if (!archive.OpenRecord(1))
                    continue;
                ReadRecord(archive, table[static_cast<std::size_t>(i)]);
                archive.CloseRecord();
            }
        }
        archive.CloseRecord();
    }
    archive.Close(file);
    return ok;
}

template <typename Record>
void BuildNameMap(const std::vector<Record>& table, std::unordered_map<std::string, std::size_t>& names) {
    // Assignment lets the last of several equal names win: for A, B, A the map holds A at 2 and B
    // at 1. The first A can then be reached by index only.
    names.clear();
    for (std::size_t i = 0; i < table.size(); ++i)
        names[table[i].name] = i;
}

// The bounds test also handles the -1 of an unresolved name. Cast to std::size_t it becomes the
// largest value, which is never below the table size, so callers get a null pointer without
// testing for -1 themselves.
template <typename Record> const Record* At(const std::vector<Record>& table, std::size_t index) {
    return index < table.size() ? &table[index] : nullptr;
}

template <typename Record>
const Record* Named(const std::vector<Record>& table,
                    const std::unordered_map<std::string, std::size_t>& names, const std::string& name) {
    // Matching is exact, including case. The index found is used without a bounds check, which
    // holds only while the map was built from this very table.
    const auto it = names.find(name);
    return it == names.end() ? nullptr : &table[it->second];
}

// The -1 for an unknown name is meant to be stored and later passed through At, which turns it
// into a null pointer.
std::int32_t IndexOf(const std::unordered_map<std::string, std::size_t>& names, const std::string& name) {
    const auto it = names.find(name);
    return it == names.end() ? -1 : static_cast<std::int32_t>(it->second);
}

} // namespace

int CUnitsDatabase::Load(const std::string& resourcePath, const std::string& packName) {
    const std::string path = resourcePath + packName;
    CMappedResource pack;
    if (!pack.TryOpenResource(path.c_str(), 0))
        ReportError("Can't open database file \"%s\"\n", path.c_str());
    int size = 0;
    void* data = pack.OpenFile(kEntryName, &size);
    if (!data)
        ReportError("Can't open units database\n");
    std::string error;
    const bool ok = LoadBytes(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size), &error);
    // The entry's data is used only by LoadBytes, which copies it into its own stream, so it can
    // be released here. The pack is closed before a damaged file is reported.
    pack.CloseFile(data);
    pack.Close();
    if (!ok)
        ReportError("Units database \"%s\" is damaged: %s.\n", path.c_str(), error.c_str());
    return 1;
}

bool CUnitsDatabase::LoadBytes(const std::uint8_t* data, std::size_t size, std::string* error) {
    CMemoryStream file;
    if (size > 0 && data)
        file.Write(data, static_cast<int>(size));
    // Filled completely before anything is adopted: the first table that fails ends the chain, its
    // reason is left in `error`, and the tables already held stay as they were.
    Tables tables;
    if (!ReadTable(file, kArmorTable, tables.armors, tables.hasArmors, error) ||
        !ReadTable(file, kStatsTable, tables.stats, tables.hasStats, error) ||
        !ReadTable(file, kPrototypeTable, tables.prototypes, tables.hasPrototypes, error) ||
        !ReadTable(file, kHeroPresetTable, tables.presets, tables.hasPresets, error))
        return false;
    Adopt(tables);
    return true;
}

void CUnitsDatabase::Adopt(Tables& tables) {
    // A table missing from the file leaves the one held.
    if (tables.hasArmors)
        armors_ = std::move(tables.armors);
    if (tables.hasStats)
        stats_ = std::move(tables.stats);
    if (tables.hasPrototypes)
        prototypes_ = std::move(tables.prototypes);
    if (tables.hasPresets)
        presets_ = std::move(tables.presets);
    // All four maps are rebuilt, even for tables that were kept, and this must come before the
    // loops below, which look names up in them. Kept prototypes need resolving again as well,
    // since a new stats table may have moved the record they name: one that was at 5 may now be at
    // 7.
    BuildNameMap(armors_, armorNames_);
    BuildNameMap(stats_, statsNames_);
    BuildNameMap(prototypes_, prototypeNames_);
    BuildNameMap(presets_, presetNames_);
    // Indices stored in the file are never trusted: they are resolved from the names.
    for (UnitPrototype& prototype : prototypes_)
        prototype.statsIndex = IndexOf(statsNames_, prototype.statsName);
    for (UnitStatsRecord& stats : stats_)
        for (HitLocationEntry& location : stats.hitLocations)
            location.armorIndex = IndexOf(armorNames_, location.armorName);
}

// Must run after a load, and again after one that brings a new stats table, because the step
// counts are not read from the file. Sample names and folders are both lowercased so that they
// compare equal whatever their case; the folder stays lowercased in the record.
void CUnitsDatabase::LoadUnitSounds(IUnitSampleLister& samples) {
    std::vector<std::string> names;
    samples.ListFiles(names, "*.wav");
    const CodePage& page = GetActiveCodePage();
    // A name found in two packs is one sample.
    std::unordered_set<std::string> present;
    present.reserve(names.size());
    for (const std::string& name : names)
        present.insert(page.ToLower(name));
    names.clear();
    for (UnitStatsRecord& stats : stats_) {
        stats.stepCounts.assign(stats.stepFolders.size(), 0);
        for (std::size_t t = 0; t < stats.stepFolders.size(); ++t) {
            std::string& folder = stats.stepFolders[t];
            folder = page.ToLower(folder);
            // Only the unbroken run of numbered samples: the step chooser asks
            // for any number up to the count.
            std::int32_t count = 0;
            // Numbering starts at 1 and stops at the first gap: with 1.wav, 2.wav and 4.wav the
            // count is 2, and 4.wav is not used. A folder without 1.wav gets 0.
            while (present.count(folder + "\\" + std::to_string(count + 1) + ".wav"))
                ++count;
            stats.stepCounts[t] = count;
        }
    }
}

// Tables and maps are emptied together: a name left in a map would make Named index into an empty
// vector.
void CUnitsDatabase::Clear() {
    armors_.clear();
    stats_.clear();
    prototypes_.clear();
    presets_.clear();
    armorNames_.clear();
    statsNames_.clear();
    prototypeNames_.clear();
    presetNames_.clear();
}

// This and the other lookups return pointers into the tables, so they stay valid only until a load
// replaces that table or Clear is called.
const UnitPrototype* CUnitsDatabase::GetPrototype(std::size_t index) const {
    return At(prototypes_, index);
}

const UnitStatsRecord* CUnitsDatabase::GetStatsRecord(std::size_t index) const {
    return At(stats_, index);
}

const UnitArmorRecord* CUnitsDatabase::GetArmorRecord(std::size_t index) const {
    return At(armors_, index);
}

const HeroPresetRecord* CUnitsDatabase::GetHeroPreset(std::size_t index) const {
    return At(presets_, index);
}

const UnitPrototype* CUnitsDatabase::FindPrototype(const std::string& name) const {
    return Named(prototypes_, prototypeNames_, name);
}

const UnitStatsRecord* CUnitsDatabase::FindStatsRecord(const std::string& name) const {
    return Named(stats_, statsNames_, name);
}

const UnitArmorRecord* CUnitsDatabase::FindArmorRecord(const std::string& name) const {
    return Named(armors_, armorNames_, name);
}

const HeroPresetRecord* CUnitsDatabase::FindHeroPreset(const std::string& name) const {
    return Named(presets_, presetNames_, name);
}

std::int32_t CUnitsDatabase::FindPrototypeIndex(const std::string& name) const {
    return IndexOf(prototypeNames_, name);
}

// Null both for a prototype index out of range and for a prototype whose stats name was not found;
// the latter has statsIndex -1, which the cast puts past the end of the table.
const UnitStatsRecord* CUnitsDatabase::GetStatsRecordOf(std::size_t prototypeIndex) const {
    const UnitPrototype* prototype = GetPrototype(prototypeIndex);
    return prototype ? GetStatsRecord(static_cast<std::size_t>(prototype->statsIndex)) : nullptr;
}

std::int32_t CUnitsDatabase::GetObjectKind(std::size_t prototypeIndex) const {
    const UnitStatsRecord* stats = GetStatsRecordOf(prototypeIndex);
    return stats ? stats->objectKind : kDefaultKind;
}

// Unlike GetStatsRecordOf this always yields a record: the fallback is a shared
// default-constructed one, static so that the reference outlives the call.
const UnitStatsRecord& CUnitsDatabase::GetStatsForUnit(std::size_t prototypeIndex) const {
    static const UnitStatsRecord kReset;
    const UnitStatsRecord* stats = GetStatsRecordOf(prototypeIndex);
    return stats ? *stats : kReset;
}

HitLocationSetup CUnitsDatabase::GetHitLocationSetup(const UnitStatsRecord& stats, int location) const {
    HitLocationSetup setup;
    if (location < 0 || location >= 6)
        return setup;
    const HitLocationEntry& entry = stats.hitLocations[location];
    // A base maximum of zero marks a location the unit does not have, so the default setup is
    // returned, just as for a location number outside 0..5.
    if (entry.baseMaximum == 0.0f)
        return setup;
    // 3 is kWhole in LocationState: an existing location starts undamaged.
    setup.state = 3;
    setup.baseMaximum = entry.baseMaximum;
    setup.weight = entry.weight;
    // An armour name that did not resolve left armorIndex at -1, so no record is found and the
    // location gets body-part class 4 (none) with no crippling mask, while keeping its hit points
    // and weight.
    if (const UnitArmorRecord* armor = GetArmorRecord(static_cast<std::size_t>(entry.armorIndex))) {
        setup.bodyPartClass = armor->bodyPartClass;
        setup.cripplingMask = armor->cripplingMask;
    } else {
        setup.bodyPartClass = 4;
        setup.cripplingMask = 0;
    }
    return setup;
}

// Created on the first call and never deleted, so it can still be used from destructors that run
// at program exit.
CUnitsDatabase& GetUnitsDatabase() {
    static CUnitsDatabase* database = new CUnitsDatabase();
    return *database;
}
