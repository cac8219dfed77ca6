/*
 * Writes the server half of a unit's save as a run of untagged fields, some of which depend on the
 * format version. WriteServerHalf lets WriteHead write the part up to the action state and then
 * goes on through postures, orders, parameter block, brain and the later additions.
 * ActionStateOffset measures the output of the same WriteHead, so offset and image stay in step.
 * With no tags in the stream, the order of the writes is the format.
 */
#include "writers/unit_server_writer.h"
#include "writers/byte_appender.h"

#include <cstring>

namespace unitserverwriter {
namespace {

using namespace writerbytes;

void Sequence(Bytes& b, const SequenceFields& s) {
    // A given count replaces the list's length but not the steps themselves: a count of 1000 with
    // two steps claims 1000 and holds two.
    I32(b, std::int32_t(s.count ? *s.count : std::int64_t(s.steps.size())));
    for (const StepFields& step : s.steps) {
        U8(b, step.first);
        U8(b, step.second);
        U8(b, step.tag);
        U8(b, step.frame);
        I32(b, step.ticks);
        I32(b, step.mode);
    }
    I32(b, s.start);
}
void Posture(Bytes& b, const PostureFields& p) {
    I32(b, p.posture);
    U8(b, p.combatStance);
    U8(b, p.runBits);
    // Two zero bytes bring a posture to eight bytes.
    U8(b, 0);
    U8(b, 0);
}
void Order(Bytes& b, const OrderFields& o, std::int32_t version) {
    I32(b, o.type);
    I32(b, o.parameter);
    I32(b, o.targetKey);
    for (float v : o.point)
        F32(b, v);
    I32(b, o.extra);
    // An order is 29 bytes long up to here, and 30 from version 72 on.
    U8(b, o.runFlag);
    if (version >= 72)
        U8(b, o.pointFlag);
}
// The limits are inclusive: 68 gives 1784, 69 to 79 give 1788, 80 to 98 give 1792, and 99 onward
// gives 1796.
std::size_t StatsLength(std::int32_t version) {
    if (version <= 68)
        return 1784;
    if (version <= 79)
        return 1788;
    if (version <= 98)
        return 1792;
    return 1796;
}

// Fields 1 to 20, up to the action state.
void WriteHead(Bytes& b, const HalfFields& h, std::int32_t version) {
    U8(b, h.held);
    U8(b, h.delayed);
    Sequence(b, h.currentSequence);
    Append(b, routewriter::BuildRoute(h.route));
    Sequence(b, h.planSequence);
    I32(b, h.planStart);
    I32(b, h.planStrike);
    I32(b, h.planTarget);
    I32(b, h.planHitLocation);
    F32(b, h.planRange);
    U8(b, h.planCast);
    U8(b, h.planCalledShot);
    I32(b, h.planProjectile);
    if (version >= 72)
        for (float v : h.planDirection)
            F32(b, v);
    U8(b, h.interrupted);
    U8(b, h.unreachable);
    U8(b, h.replan);
    U8(b, h.resume);
    Sequence(b, h.savedSequence);
    I32(b, h.requestedAnimation);
}

} // namespace

std::size_t ActionStateOffset(const HalfFields& half, std::int32_t version) {
    Bytes b;
    // The offset has to be measured, as it moves with the content: each step in one of the three
    // sequences adds 12 bytes, and so does the plan direction from version 72.
    WriteHead(b, half, version);
    return b.size();
}

Bytes WriteServerHalf(const HalfFields& h, std::int32_t version) {
    Bytes b;
    WriteHead(b, h, version);
    I32(b, h.actionState);
    Posture(b, h.currentPosture);
    Posture(b, h.wantedPosture);
    I32(b, h.nextStrike);
    I32(b, h.pursuit);
    I32(b, h.runCheck);
    Order(b, h.current, version);
    Order(b, h.pending, version);
    Append(b, unitstatswriter::StatsImage(h.stats, StatsLength(version)));
    for (float f : h.perception)
        F32(b, f);
    I32(b, h.tameState);
    I32(b, h.sideBeforeTaming);
    I32(b, h.tamerSide);
    I32(b, h.stepNoiseMask);
    U32(b, h.knownEnemySides);
    // A given brain image goes in untouched, so the version has no effect on it.
    Append(b, h.brainImage ? *h.brainImage : brainwriter::WriteBrain(h.brain, version));
    // The alarm state's image is four values.
    for (std::int32_t v : h.alarm)
        I32(b, v);
    U8(b, h.orderDone);
    U8(b, h.deathHandled);
    F32(b, h.fallSpeed);
    I32(b, h.effectKey);
    I32(b, std::int32_t(h.spellItemCount ? *h.spellItemCount : std::int64_t(h.spellItems.size())));
    for (const SpellItemFields& item : h.spellItems) {
        I32(b, item.key);
        I32(b, item.value);
    }
    U8(b, h.waiting);
    I32(b, h.blockingKey);
    // The later additions stand in version order, so an older image simply ends sooner: version 70
    // stops after the refresh tick, version 79 after the armour values.
    if (version >= 68)
        I32(b, h.layerRefreshTick);
    if (version >= 72)
        I32(b, h.formatMark);
    if (version >= 74)
        U8(b, h.postureForAction);
    if (version >= 76)
        for (std::uint16_t v : h.armour)
            U16(b, v);
    if (version >= 84)
        I32(b, h.idleCounter);
    if (version >= 105)
        Append(b, unitstatswriter::HitRecordImage(h.blow));
    return b;
}

} // namespace unitserverwriter
