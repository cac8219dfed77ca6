// Units' speech: the say event chooser picks a line of a unit's voice sets
// for an event of play (or a named phrase a script asks for) and hands it to
// the unit's client half, which queues it and plays it as speech. Codes 35 to
// 38 also play a crash sound at the unit, and 255 silences it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/vector_math.h"
#include "sound/voices/acks_database.h"

class CUnit;
class ISoundManager;

namespace voices {

// Bits of the situation an idle remark (say event 41) is said in.
enum SituationBit : std::uint32_t {
    kPosture3 = 0x1,
    kPostureStand = 0x2,
    kPostureCrawl = 0x4,
    kPosture0 = 0x8,
    kIslandTolvar = 0x10,
    kIslandEnnsk = 0x20,
    kIslandDravholm = 0x40,
    kDay = 0x80,
    kNight = 0x100,
    kOpenAir = 0x200,
    kDungeon = 0x400,
    kRain = 0x800,
    kSnow = 0x1000,
    kDry = 0x2000,
};

// The situation of a unit whose requested posture is `requestedPosture`, on
// the island `island` at `hour` of day.
std::uint32_t BuildSituationMask(int requestedPosture, const std::string& island, int hour, bool dungeon,
                                 bool rain, bool snow);

// What the chooser needs of the client world.
class IVoiceWorld {
public:
    virtual ~IVoiceWorld() = default;
    virtual std::uint32_t GetSituationMask(int requestedPosture) = 0;
    // The client's 15-bit sequence (0..32767).
    virtual int Rand15() = 0;
    virtual ISoundManager& Sounds() = 0;
};

// The unit's client half as a speaker.
class IVoiceHalf {
public:
    virtual ~IVoiceHalf() = default;
    virtual void Say(const SoundEntry& entry, std::uint32_t event) = 0;
    virtual void StopSay() = 0;
};

// The unit as the chooser sees it.
struct VoiceSpeaker {
    std::int32_t key = 0;
    Vector3 position{0, 0, 0};
    int posture = 2;
    int requestedPosture = 2;
    // The template prototype's name; null when the unit has none.
    const std::string* prototypeName = nullptr;
    // The name of the prototype's stats record; null when it has none.
    const std::string* statsName = nullptr;
    // Bits 18..21 of the current animation record's flags; -1 without one.
    int animationCategory = -1;
    IVoiceHalf* half = nullptr;
};

// ((rand() * 100) / 32767) mod 100: 0..99.
int RollPercent(int rand15);

// Entries whose chance reaches the roll, one of them drawn by a fresh
// rand(); none when none reaches it.
const SoundEntry* PickSoundEntry(const SoundList& list, int roll, const std::function<int()>& rand15);
// As PickSoundEntry, counting only entries whose mask holds every bit of
// `mask`.
const SoundEntry* PickConditionalSoundEntry(const ConditionalSoundList& list, std::uint32_t mask, int roll,
                                            const std::function<int()>& rand15);

const SoundEntry* SayUnitEvent(const AcksDatabase& db, const VoiceSpeaker* unit, std::uint32_t event,
                               IVoiceWorld& world);
const SoundEntry* SayUnitPhrase(const AcksDatabase& db, const VoiceSpeaker* unit, const std::string& key,
                                bool blocking);

// The same for a unit of the world, against the program's database; its
// client half speaks.
const SoundEntry* SayUnitEvent(CUnit* unit, std::uint32_t event, IVoiceWorld& world);
const SoundEntry* SayUnitPhrase(CUnit* unit, const std::string& key, bool blocking);

} // namespace voices
