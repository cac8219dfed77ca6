// The voice-set database: for every unit kind the lines it speaks for the say
// events of play, its alarm phrases and two extra lists, read once at
// start-up from the entry "acks.db" of "database.res" and read-only after.
//
// Entries are the unit client half's voice phrases (their sample name is the
// sound spoken), so the half can queue them as they are; records and entries
// never move once loaded, and callers keep pointers to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "units/unit_client.h"

// One spoken line. `sampleName` (of the phrase) is the sample played.
struct SoundEntry : VoicePhrase {
    std::int32_t chance = 0;
    std::string text;
    std::string key;

    const std::string& sound() const { return sampleName; }
};

// An idle remark: said only in the situations its mask lists.
struct ConditionalSoundEntry : SoundEntry {
    std::uint32_t situationMask = 0;
};

using SoundList = std::vector<SoundEntry>;
using ConditionalSoundList = std::vector<ConditionalSoundEntry>;

// Say event to list; an event without an entry, or whose entry is null, has
// no voice.
using SayEventMap = std::unordered_map<std::uint32_t, const SoundList*>;

struct AckSet {
    static constexpr int kListCount = 34; // plain lists; the conditional one apart
    static constexpr int kConditionalPosition = 33;

    std::string name;
    SayEventMap events;
    // Lists by position (0..34 without 33).
    SoundList lists[kListCount + 1];
    ConditionalSoundList conditional;

    const SoundList* Find(std::uint32_t event) const;
};

struct AlarmSoundSet {
    std::string name;
    SayEventMap events;
    SoundList lists[5]; // say events 46..50

    const SoundList* Find(std::uint32_t event) const;
};

struct ExtraSoundSet {
    std::string name;
    SayEventMap events;
    SoundList lists[2]; // say events 44, 45

    const SoundList* Find(std::uint32_t event) const;
};

class AcksDatabase {
public:
    // The tags of an AckSet's lists in the file and the positions they fill.
    struct ListTag {
        int tag;
        int position;
    };
    static const ListTag kAckListTags[35];
    // The tag of the conditional list.
    static constexpr int kConditionalTag = 32;

    AcksDatabase() = default;
    AcksDatabase(const AcksDatabase&) = delete;
    AcksDatabase& operator=(const AcksDatabase&) = delete;

    // Reads "acks.db" out of `resourcesPath` + "database.res". A pack that
    // cannot be opened, a missing entry or one that is no archive is fatal
    // ("Can't open database file ...", "Can't open acks database\n"). 1.
    int Load(const std::string& resourcesPath);
    // Reads an "acks.db" image. A table the image lacks keeps its records;
    // false, and nothing changed, when the image is no whole archive or a
    // field was cut short.
    bool ReadImage(const std::uint8_t* data, std::size_t size);

    // The record of that exact name (a later one of a name wins), or none.
    const AckSet* FindAckSet(const std::string& name) const;
    const AlarmSoundSet* FindAlarmSoundSet(const std::string& name) const;
    const ExtraSoundSet* FindExtraSoundSet(const std::string& name) const;

    const std::vector<AckSet>& GetAckSets() const { return ackSets_; }
    const std::vector<AlarmSoundSet>& GetAlarmSets() const { return alarmSets_; }
    const std::vector<ExtraSoundSet>& GetExtraSets() const { return extraSets_; }

private:
    void BuildIndexesAndMaps();

    std::vector<AckSet> ackSets_;
    std::vector<AlarmSoundSet> alarmSets_;
    std::vector<ExtraSoundSet> extraSets_;
    std::unordered_map<std::string, const AckSet*> ackIndex_;
    std::unordered_map<std::string, const AlarmSoundSet*> alarmIndex_;
    std::unordered_map<std::string, const ExtraSoundSet*> extraIndex_;
};

// The program's one database.
AcksDatabase& GetAcksDatabase();
