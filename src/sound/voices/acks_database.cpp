/*
 * Loads the voice tables from an archive image and answers lookups by record name and by event
 * number. The image is read into local tables, which replace the stored ones only after the reader
 * has finished without failure; then the name indexes and the event maps are rebuilt. Indexes and
 * maps hold raw pointers into the records, so any change to the tables must be followed by that
 * rebuild.
 */
#include "sound/voices/acks_database.h"

#include "foundation/tagged_archive.h"
#include "gamedata/database_file.h"

namespace {

constexpr const char* kMissingEntry = "Can't open acks database\n";

// Shared by plain and conditional lists; a conditional entry adds only its mask to these four
// fields.
void ReadEntryFields(CTaggedArchive& a, SoundEntry& e) {
    e.sampleName = ReadText(a, 1);
    e.chance = ReadInt(a, 2);
    e.text = ReadText(a, 3);
    e.key = ReadText(a, 4);
}

// Enters the nested record `tag` of the current record; a missing one leaves
// `list` as it is. Else the list holds one entry per tag-1 record inside.
template <class Entry, class ReadEntry>
void ReadList(CTaggedArchive& a, int tag, std::vector<Entry>& list, ReadEntry read) {
    a.SetOrdinal(1);
    if (!a.OpenRecord(tag))
        return;
    list.clear();
    const int n = a.CountFields(1);
    // Sized once before filling. A count of zero or less gives an empty list.
    list.resize(std::size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        // Ordinals count from 1, so index 0 reads the first tag-1 record and index 1 the second.
        a.SetOrdinal(i + 1);
        // An entry that cannot be opened keeps its place with default values, so later entries do
        // not shift.
        if (a.OpenRecord(1)) {
            read(a, list[std::size_t(i)]);
            a.CloseRecord();
        }
    }
    a.CloseRecord();
}

void ReadSoundList(CTaggedArchive& a, int tag, SoundList& list) {
    ReadList(a, tag, list, ReadEntryFields);
}

template <class Set, class ReadSet>
void ReadTable(CDatabaseReader& reader, int tag, std::vector<Set>& table, ReadSet read) {
    // Returns without telling the caller that the block is absent, which is why ReadImage probes
    // for each block itself.
    if (!reader.OpenBlock(tag))
        return;
    table.clear();
    const int n = reader.Count();
    table.resize(std::size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        if (reader.Enter(i)) {
            read(reader.Archive(), table[std::size_t(i)]);
            reader.Leave();
        }
    }
    reader.CloseBlock();
}

// The index points at the vector's own elements and holds only while the vector is neither resized
// nor replaced.
template <class Set>
void IndexTable(const std::vector<Set>& table, std::unordered_map<std::string, const Set*>& index) {
    index.clear();
    for (const Set& s : table)
        index[s.name] = &s; // a later record of a name replaces the earlier one
}

template <class Set>
const Set* FindIn(const std::unordered_map<std::string, const Set*>& index, const std::string& name) {
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

const SoundList* FindEvent(const SayEventMap& events, std::uint32_t event) {
    auto it = events.find(event);
    return it == events.end() ? nullptr : it->second;
}

} // namespace

// Tags 10 to 44 each fill a different position from 0 to 34, but not in order: tag 20 goes to 11
// and tag 36 to 10. Tag 32 is the conditional list, stored in its own member, so its position 33
// is not filled in the plain array.
const AcksDatabase::ListTag AcksDatabase::kAckListTags[35] = {
    {10, 0},  {11, 1},  {12, 2},  {13, 3},  {14, 4},  {15, 5},  {16, 6},  {17, 7},  {18, 8},
    {19, 9},  {20, 11}, {21, 13}, {22, 14}, {23, 15}, {24, 16}, {25, 17}, {26, 18}, {27, 19},
    {28, 22}, {29, 23}, {30, 24}, {31, 25}, {32, 33}, {33, 12}, {34, 20}, {35, 21}, {36, 10},
    {37, 26}, {38, 27}, {39, 28}, {40, 29}, {41, 34}, {42, 30}, {43, 31}, {44, 32},
};

const SoundList* AckSet::Find(std::uint32_t event) const {
    return FindEvent(events, event);
}
const SoundList* AlarmSoundSet::Find(std::uint32_t event) const {
    return FindEvent(events, event);
}
const SoundList* ExtraSoundSet::Find(std::uint32_t event) const {
    return FindEvent(events, event);
}

int AcksDatabase::Load(const std::string& resourcesPath) {
    const std::vector<std::uint8_t> bytes =
        ReadDatabaseEntry(resourcesPath, "database.res", "acks.db", kMissingEntry);
    if (!ReadImage(bytes.data(), bytes.size()))
        ReportDatabaseRefused(kMissingEntry);
    return 1;
}

bool AcksDatabase::ReadImage(const std::uint8_t* data, std::size_t size) {
    CDatabaseReader reader;
    if (!reader.Open(data, size))
        return false;
    // Read into copies of the tables so that a refused image changes nothing.
    std::vector<AckSet> acks;
    std::vector<AlarmSoundSet> alarms;
    std::vector<ExtraSoundSet> extras;
    bool hadAcks = false, hadAlarms = false, hadExtras = false;
    ReadTable(reader, 1, acks, [](CTaggedArchive& a, AckSet& s) {
        s.name = ReadText(a, 1);
        for (const ListTag& t : kAckListTags) {
            if (t.tag == kConditionalTag) {
                ReadList(a, t.tag, s.conditional, [](CTaggedArchive& r, ConditionalSoundEntry& e) {
                    ReadEntryFields(r, e);
                    e.situationMask = ReadUInt(r, 10);
                });
            } else {
                ReadSoundList(a, t.tag, s.lists[t.position]);
            }
        }
    });
    // Opened again only to learn whether the block exists. A present but empty table must replace
    // the stored one, while an absent table must leave it alone, and the local vector is empty in
    // both cases.
    hadAcks = reader.OpenBlock(1);
    if (hadAcks)
        reader.CloseBlock();
    ReadTable(reader, 2, alarms, [](CTaggedArchive& a, AlarmSoundSet& s) {
        s.name = ReadText(a, 1);
        // Tags 10 to 14 fill lists 0 to 4, which answer events 46 to 50.
        for (int i = 0; i < 5; ++i)
            ReadSoundList(a, 10 + i, s.lists[i]);
    });
    hadAlarms = reader.OpenBlock(2);
    if (hadAlarms)
        reader.CloseBlock();
    ReadTable(reader, 3, extras, [](CTaggedArchive& a, ExtraSoundSet& s) {
        s.name = ReadText(a, 1);
        for (int i = 0; i < 2; ++i)
            ReadSoundList(a, 10 + i, s.lists[i]);
    });
    hadExtras = reader.OpenBlock(3);
    if (hadExtras)
        reader.CloseBlock();
    // Must come before the moves below: a failure found only here still leaves the stored tables
    // untouched.
    if (!reader.Finish())
        return false;
    // Moving a vector keeps its elements where they are.
    if (hadAcks)
        ackSets_ = std::move(acks);
    if (hadAlarms)
        alarmSets_ = std::move(alarms);
    if (hadExtras)
        extraSets_ = std::move(extras);
    // Needed even when just one table was replaced, since its index still points at records that
    // are now gone.
    BuildIndexesAndMaps();
    return true;
}

void AcksDatabase::BuildIndexesAndMaps() {
    IndexTable(ackSets_, ackIndex_);
    IndexTable(alarmSets_, alarmIndex_);
    IndexTable(extraSets_, extraIndex_);
    // Each map points at lists inside its own record, so a copied record would still refer to the
    // lists of the one it came from.
    for (AckSet& s : ackSets_) {
        s.events.clear();
        for (std::uint32_t e = 0; e <= 21; ++e)
            s.events[e] = &s.lists[e];
        // A null entry and a missing one look the same to Find, so these codes have no voice, just
        // like 37 and 38.
        for (std::uint32_t e = 22; e <= 27; ++e)
            s.events[e] = nullptr;
        // Codes 22 to 27 own no list, so codes run six ahead of positions: event 28 reads
        // lists[22], event 31 lists[25].
        for (std::uint32_t e = 28; e <= 31; ++e)
            s.events[e] = &s.lists[e - 6];
        // Positions 26 and 27 belong to events 35 and 36, so the gap shrinks to four: event 32
        // reads lists[28], event 34 lists[30].
        for (std::uint32_t e = 32; e <= 34; ++e)
            s.events[e] = &s.lists[e - 4];
        s.events[35] = &s.lists[26];
        s.events[36] = &s.lists[27];
        s.events[39] = &s.lists[31];
        s.events[40] = &s.lists[32];
        // Event 41 gets no entry, because its lines come from the conditional list.
        s.events[42] = &s.lists[34];
    }
    for (AlarmSoundSet& s : alarmSets_) {
        s.events.clear();
        for (std::uint32_t i = 0; i < 5; ++i)
            s.events[46 + i] = &s.lists[i];
    }
    for (ExtraSoundSet& s : extraSets_) {
        s.events.clear();
        s.events[44] = &s.lists[0];
        s.events[45] = &s.lists[1];
    }
}

const AckSet* AcksDatabase::FindAckSet(const std::string& name) const {
    return FindIn(ackIndex_, name);
}
const AlarmSoundSet* AcksDatabase::FindAlarmSoundSet(const std::string& name) const {
    return FindIn(alarmIndex_, name);
}
const ExtraSoundSet* AcksDatabase::FindExtraSoundSet(const std::string& name) const {
    return FindIn(extraIndex_, name);
}

AcksDatabase& GetAcksDatabase() {
    // Built on the first call and empty until something is loaded into it.
    static AcksDatabase database;
    return database;
}
