#include "ai/unit_ai_params.h"

#include <cmath>

#include "mapobjects/mob_records.h"

namespace {

// The stay of a map file's look entry: whole ticks within the 16 bits the
// record keeps; what is not a number counts as 0.
std::int16_t StayTicks(float stay) {
    if (!std::isfinite(stay))
        return 0;
    const float r = std::nearbyint(stay);
    if (r <= -32768.0f)
        return -32768;
    if (r >= 32767.0f)
        return 32767;
    return std::int16_t(r);
}

} // namespace

CUnitAIParams AIParamsFromMob(const MobBehaviour& b) {
    CUnitAIParams p;
    p.mode = b.kind;
    p.loopFlag = b.option1;
    p.reaction = b.mode;
    p.guardRadius = b.range1;
    p.guardPoint = b.home;
    p.alarmNumber = b.option2;
    p.answersAlarm = b.option3;
    p.spareValue = b.range2;
    p.alarmMode = b.option4;
    p.callForHelpRadius = b.range3;
    p.flags = std::int32_t(b.optionWord);
    p.alarmCountdown = b.further;
    for (const MobRouteGroup& g : b.groups) {
        AIParamsPatrolPoint point;
        point.point = g.point;
        for (const MobRouteEntry& e : g.entries) {
            AIParamsLook look;
            look.lookAt = e.point;
            look.turnParameter = e.value;
            look.stay = StayTicks(e.amount);
            look.flags = e.flag;
            point.looks.push_back(look);
        }
        p.patrolPoints.push_back(std::move(point));
    }
    return p;
}
