/*
 * Decides which unit of a group voices an alarm level. Raise collects the highest request, and
 * Step compares it with passedOn, the level neighbours have written into this unit since its last
 * step. A request that wins is logged, sent to viewers and then written into the passedOn of
 * friendly candidates while the countdown runs. The four fields carry over between ticks, so Save
 * and Load keep them all.
 */
#include "ai/alarm_state.h"

#include <ostream>
#include <string>

#include "ai/perception.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"
#include "services/log_channels.h"

const char* CAlarmState::LevelText(std::int32_t level) {
    switch (level) {
    case 1:
    case 2:
        return "idleSound = SDw1DxN";
    case 3:
        return "back from Suspection";
    case 4:
        return "back from Aggression";
    case 5:
        return "to Suspection";
    case 6:
        return "to Aggression";
    case 7:
        return "to Alarm!";
    case 8:
        return "ALARM ALARM ALARM";
    case 9:
        return "hero killed";
    default:
        return "error... :)";
    }
}

// Levels 3, 4, 7 and 8 fall to the default: Step still logs and passes them on, but sends no
// event.
int CAlarmState::LevelEvent(std::int32_t level) {
    switch (level) {
    case 1:
        return 49;
    case 2:
        return 50;
    case 5:
        return 47;
    case 6:
        return 46;
    case 9:
        return 48;
    default:
        return 0;
    }
}

void CAlarmState::Step(IPerceptionUnit& unit, IPerceptionWorld& world) {
    CMapObject& u = unit.GetUnitObject();
    if (request != 0) {
        // With passedOn at 6, requests 5 and 6 stay quiet and 7 is acknowledged. Either way the
        // request is cleared below, so a silenced one is not tried again next tick.
        if (request > passedOn) {
            acknowledged = request;
            countdown = kAlarmPassTicks;
            if ((LogFilterMask & kLogUnitAcks) != 0)
                UnitAcksLog << "Unit " << u.GetKey() << " acknowledges with " << LevelText(acknowledged)
                            << std::endl;
            const int event = LevelEvent(acknowledged);
            if (event != 0)
                world.SendUnitEventToViewers(u, event);
        }
        request = 0;
    }
    // Cleared only after the comparison above; friendly units fill it again in their own steps, so
    // it lapses once they stop.
    passedOn = 0;
    if (acknowledged == 0)
        return;
    --countdown;
    // The acknowledging step already takes the countdown from 20 to 19, and the step that reaches
    // 0 drops the level without passing it on.
    if (countdown <= 0) {
        acknowledged = 0;
        return;
    }
    const CPerceptionRecord* record = unit.GetPerceptionRecord();
    if (!record)
        return;
    const std::uint32_t friends = world.GetFriendMask(unit.GetSide());
    for (std::size_t i = 0; i < record->candidates.size(); ++i) {
        IPerceptionUnit* other = record->CandidateUnit(i);
        if (!other || other == &unit)
            continue;
        const int side = other->GetSide();
        // The range check comes first because shifting the 32-bit mask by a side outside 0..31 is
        // undefined.
        if (side < 0 || side > 31 || !((friends >> side) & 1u))
            continue;
        CAlarmState* state = other->GetAlarmState();
        // Only ever raised here, so with several neighbours the highest level counts, whatever
        // order they step in.
        if (state && acknowledged > state->passedOn)
            state->passedOn = acknowledged;
    }
}

void CAlarmState::Save(CStream& stream) const {
    stream.WriteInt32(passedOn);
    stream.WriteInt32(request);
    stream.WriteInt32(acknowledged);
    stream.WriteInt32(countdown);
}

bool CAlarmState::Load(CStream& stream) {
    if (stream.GetRemaining() < 16)
        return false;
    passedOn = stream.ReadInt32();
    request = stream.ReadInt32();
    acknowledged = stream.ReadInt32();
    countdown = stream.ReadInt32();
    return true;
}
