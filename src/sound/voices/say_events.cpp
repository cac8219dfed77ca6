/*
 * Chooses a spoken line for a unit and hands it to the unit's client half. For a unit of the
 * world, a short-lived view of its key, position, postures and names is built first. The event
 * chooser then finds the voice set, rolls a percentage, keeps the entries whose chance reaches it
 * and draws one of them. Phrases asked for by key skip the dice and take the first match. Returned
 * entries point into the database and stay good only while its tables are not replaced.
 */
#include "sound/voices/say_events.h"

#include "foundation/named_variables.h"
#include "models/animation_system.h"
#include "sound/sound_services.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/units_database.h"

namespace voices {

// Time, ground and weather each give exactly one bit; an unlisted posture or island gives none.
// Posture 2 on "ennsk" at hour 22, in the open and dry, gives 0x2 + 0x20 + 0x100 + 0x200 + 0x2000
// = 0x2322.
std::uint32_t BuildSituationMask(int requestedPosture, const std::string& island, int hour, bool dungeon,
                                 bool rain, bool snow) {
    std::uint32_t mask = 0;
    switch (requestedPosture) {
    case 3:
        mask |= kPosture3;
        break;
    case 2:
        mask |= kPostureStand;
        break;
    case 1:
        mask |= kPostureCrawl;
        break;
    case 0:
        mask |= kPosture0;
        break;
    default:
        break;
    }
    if (island == "tolvar")
        mask |= kIslandTolvar;
    else if (island == "ennsk")
        mask |= kIslandEnnsk;
    else if (island == "dravholm")
        mask |= kIslandDravholm;
    mask |= (hour >= 6 && hour < 22) ? kDay : kNight;
    mask |= dungeon ? kDungeon : kOpenAir;
    // Rain wins when both rain and snow are set.
    mask |= rain ? kRain : (snow ? kSnow : kDry);
    return mask;
}

int RollPercent(int rand15) {
    // The last modulo matters only at the top of the range: 32766 gives 99, but 32767 gives 100,
    // which becomes 0.
    return ((rand15 * 100) / 32767) % 100;
}

namespace {

// ((n * rand()) / 32767) mod n, in 64 bits so that long lists cannot overflow.
std::size_t DrawIndex(std::size_t n, int rand15) {
    // n must not be zero. With n = 3, a draw of 32766 gives 2, while 32767 gives 3 and wraps to 0.
    const std::int64_t v = (static_cast<std::int64_t>(n) * rand15) / 32767;
    return static_cast<std::size_t>(v % static_cast<std::int64_t>(n));
}

template <class List, class Accept>
const SoundEntry* Pick(const List& list, int roll, const std::function<int()>& rand15, Accept accept) {
    // A chance of 50 passes rolls 0 to 50, so an entry of 99 or more passes every roll and one of
    // 0 passes only a roll of 0.
    std::vector<const SoundEntry*> candidates;
    for (const auto& e : list)
        if (e.chance >= roll && accept(e))
            candidates.push_back(&e);
    if (candidates.empty())
        return nullptr;
    // The second random number is drawn only when there is a candidate, so the roll's outcome
    // affects how far the shared sequence advances.
    return candidates[DrawIndex(candidates.size(), rand15())];
}

// Folds many codes into two: 8 becomes 39, and 29 becomes 40. Codes outside the ranges, such as 6
// or 20, pass unchanged.
std::uint32_t LowPostureEvent(std::uint32_t e) {
    if (e <= 5 || (e >= 7 && e <= 10))
        return 39;
    if ((e >= 11 && e <= 19) || e == 29)
        return 40;
    return e;
}

} // namespace

const SoundEntry* PickSoundEntry(const SoundList& list, int roll, const std::function<int()>& rand15) {
    return Pick(list, roll, rand15, [](const SoundEntry&) { return true; });
}

const SoundEntry* PickConditionalSoundEntry(const ConditionalSoundList& list, std::uint32_t mask, int roll,
                                            const std::function<int()>& rand15) {
    // The entry must allow every bit of the situation: for a mask of 0x2322, an entry with 0x2302
    // fails because it lacks 0x20. Extra bits in the entry do no harm.
    return Pick(list, roll, rand15,
                [mask](const ConditionalSoundEntry& e) { return (e.situationMask & mask) == mask; });
}

const SoundEntry* SayUnitEvent(const AcksDatabase& db, const VoiceSpeaker* unit, std::uint32_t e,
                               IVoiceWorld& world) {
    if (!unit)
        return nullptr;
    // Handled before the prototype check, so a unit without a prototype can still be silenced.
    if (e == 255) {
        if (unit->half)
            unit->half->StopSay();
        return nullptr;
    }
    // The new code is used from here on, both for the lookup and as the event passed to the half.
    if (IsNameObjectId(unit->key) && unit->posture < 2)
        e = LowPostureEvent(e);
    if (!unit->prototypeName)
        return nullptr;
    const std::string& name = *unit->prototypeName;
    const auto crash = [&](const char* sample) {
        world.Sounds().PlaySampleAt(sample, 0, unit->position.x, unit->position.y, unit->position.z, 8.0f,
                                    20.0f, false, false);
    };
    // These two codes make only the sound and never reach the voice sets.
    if (e == 37 || e == 38) {
        crash("weapons\\timecrash.wav");
        return nullptr;
    }
    // Unlike the pair above, these go on to choose a line too; the crash is heard even if the unit
    // has no voice set.
    if (e == 35 || e == 36)
        crash("weapons\\crash.wav");
    const std::function<int()> rand15 = [&world] { return world.Rand15(); };
    const SoundList* list = nullptr;
    const SoundEntry* entry = nullptr;
    if (e <= 41) {
        const AckSet* set = db.FindAckSet(name);
        if (!set)
            return nullptr;
        if (e == 41) {
            const int category = unit->animationCategory;
            // The default category of -1 fails here as well, so a unit without an animation record
            // makes no idle remark. No random number has been used yet.
            if (category < 4 || category > 6)
                return nullptr;
            const std::uint32_t mask = world.GetSituationMask(unit->requestedPosture);
            const int roll = RollPercent(world.Rand15());
            entry = PickConditionalSoundEntry(set->conditional, mask, roll, rand15);
        } else {
            list = set->Find(e);
            if (!list)
                return nullptr;
        }
    } else if (e <= 45) {
        // Codes 42 and 43 also land here, but the extra map holds only 44 and 45, so they say
        // nothing. The phrases of 42 are reached by key through SayUnitPhrase.
        const ExtraSoundSet* set = db.FindExtraSoundSet(name);
        if (!set)
            return nullptr;
        list = set->Find(e);
        if (!list)
            return nullptr;
    } else if (e <= 50) {
        const AlarmSoundSet* set = db.FindAlarmSoundSet(name);
        // The stats record's name is tried only when the prototype's own name has no alarm set.
        if (!set && unit->statsName)
            set = db.FindAlarmSoundSet(*unit->statsName);
        if (!set)
            return nullptr;
        list = set->Find(e);
        if (!list)
            return nullptr;
    } else {
        return nullptr;
    }
    // The list is null here only for event 41, whose entry was already picked above.
    if (list) {
        const int roll = RollPercent(world.Rand15());
        entry = PickSoundEntry(*list, roll, rand15);
    }
    // Without a half nothing is spoken, but the chosen entry is still returned.
    if (entry && unit->half)
        unit->half->Say(*entry, e);
    return entry;
}

const SoundEntry* SayUnitPhrase(const AcksDatabase& db, const VoiceSpeaker* unit, const std::string& key,
                                bool blocking) {
    if (!unit || !unit->prototypeName)
        return nullptr;
    const AckSet* set = db.FindAckSet(*unit->prototypeName);
    if (!set)
        return nullptr;
    const SoundList* phrases = set->Find(42);
    if (!phrases)
        return nullptr;
    // Chance is ignored, and of several entries with the same key the first one wins.
    for (const SoundEntry& entry : *phrases) {
        if (entry.key == key) {
            if (unit->half)
                unit->half->Say(entry, blocking ? 43 : 42);
            return &entry;
        }
    }
    return nullptr;
}

namespace {

class UnitHalfSpeaker : public IVoiceHalf {
public:
    explicit UnitHalfSpeaker(CUnitSpecific* half) : half_(half) {}
    void Say(const SoundEntry& entry, std::uint32_t event) override {
        // The half receives the address of the database's own entry, not of a copy made here.
        half_->QueueVoice(static_cast<const VoicePhrase*>(&entry), static_cast<int>(event));
    }
    void StopSay() override { half_->ClearVoices(); }

private:
    CUnitSpecific* half_;
};

// Fills the view of a unit; the half speaker must outlive it.
VoiceSpeaker ViewOf(CUnit& unit, UnitHalfSpeaker* speaker) {
    VoiceSpeaker view;
    view.key = unit.GetKey();
    view.position = unit.GetPosition();
    view.posture = unit.GetPosture();
    view.requestedPosture = unit.GetRequestedPosture();
    if (const UnitPrototype* prototype = unit.GetTemplatePrototypeRecord()) {
        view.prototypeName = &prototype->name;
        // Tested before the cast, which would turn a negative index into a huge one.
        if (prototype->statsIndex >= 0) {
            if (const UnitStatsRecord* stats =
                    GetUnitsDatabase().GetStatsRecord(static_cast<std::size_t>(prototype->statsIndex)))
                view.statsName = &stats->name;
        }
    }
    CAnimationSystem2* animation = unit.GetAnimationSystem();
    if (const AnimationRecord* record = animation ? animation->GetCurrentAnimation() : nullptr)
        view.animationCategory = unitanim::EventKind(*record);
    // The speaker may wrap a null half, and its methods do not check for that; leaving the view's
    // half null keeps them from being called.
    view.half = unit.GetHalf() ? speaker : nullptr;
    return view;
}

} // namespace

const SoundEntry* SayUnitEvent(CUnit* unit, std::uint32_t event, IVoiceWorld& world) {
    if (!unit)
        return nullptr;
    // Speaker and view live on the stack for this one call, so the chooser must not keep pointers
    // to them.
    UnitHalfSpeaker speaker(unit->GetHalf());
    const VoiceSpeaker view = ViewOf(*unit, &speaker);
    return SayUnitEvent(GetAcksDatabase(), &view, event, world);
}

const SoundEntry* SayUnitPhrase(CUnit* unit, const std::string& key, bool blocking) {
    if (!unit)
        return nullptr;
    UnitHalfSpeaker speaker(unit->GetHalf());
    const VoiceSpeaker view = ViewOf(*unit, &speaker);
    return SayUnitPhrase(GetAcksDatabase(), &view, key, blocking);
}

} // namespace voices
