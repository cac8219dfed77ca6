/*
 * Keeps a lever's state index, turns it into the second morph coefficient and replicates the move
 * between states. With a server world, SwitchState sets the final morph at once and marks block 5,
 * which carries the start, goal, end tick and rate. ReadStateBlocks stores these on the receiving
 * side, where Segment works out the morph in between from the current tick. A matching science
 * triggers the same switch through ApplyScience, which then sets the used flag. WriteStateBlocks
 * and ReadStateBlocks must agree on field order, as must Save and LoadLever.
 */
#include "mapobjects/lever_object.h"

#include <algorithm>
#include <cmath>

#include "foundation/little_endian.h"
#include "foundation/stream.h"
#include "mapobjects/map_object_services.h"
#include "mapobjects/map_unit.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/trap_objects.h"

namespace {

LeverRecordFinder& Finder() {
    static LeverRecordFinder finder = nullptr;
    return finder;
}

} // namespace

// Hands back the finder that was set before, so a caller can put it back later.
LeverRecordFinder SetLeverRecordFinder(LeverRecordFinder finder) {
    LeverRecordFinder previous = Finder();
    Finder() = finder;
    return previous;
}

// Null when no finder is set or the finder has no such record. The methods here cope with null:
// SwitchState takes 10 ticks, GetApproachPoints gives no points and ReadStateBlocks plays no
// sound.
const LeverModelData* FindLeverRecord(const std::string& modelName) {
    return Finder() ? Finder()(modelName) : nullptr;
}

bool MatchScience(const ScienceWords& offered, const ScienceWords& required) {
    // Only flag bits set on both sides count. Bit 0x8 asks for an equal value, the low three bits
    // for a level at least as high, and one success is enough. Offered {9, 5, 2} against required
    // {8, 5, 7} shares only 0x8, so the equal value 5 matches and the lower level does not matter.
    const std::int32_t c = offered.flags & required.flags;
    if (c == 0)
        return false;
    return ((c & 0x8) && offered.value == required.value) || ((c & 0x7) && offered.level >= required.level);
}

int CLeverObject::Init() {
    CMapObject::Init();
    state = 0;
    states = 1;
    cycling = false;
    requirement = ScienceWords{1, 0, 0};
    fromCoefficient = toCoefficient = endTick = rate = 0.0f;
    noScienceCursor = 0;
    passability = 0;
    // The base Init has just set four blocks. Block 5 needs six, so this must come after that
    // call.
    stateSet_.SetBlockCount(kStateBlocks);
    return 1;
}

// Spreads the states evenly over 0 to 1: three states give 0, 0.5 and 1. A single state gives 0
// and so avoids dividing by zero.
float CLeverObject::StateCoefficient(int stateIndex) const {
    return states < 2 ? 0.0f : static_cast<float>(stateIndex) / static_cast<float>(states - 1);
}

void CLeverObject::SetFromRecord(const CMobLeverRecord& record) {
    // A count below 1 would divide by zero when cycling; a state beyond the
    // last is held to it.
    states = std::max<std::int32_t>(1, record.states);
    state = std::clamp<std::int32_t>(record.state, 0, states - 1);
    cycling = record.cycling;
    requirement = ScienceWords{record.requirement[0], record.requirement[1], record.requirement[2]};
    noScienceCursor = record.noScienceCursor ? 1 : 0;
    passability = record.passability ? 1 : 0;
    // Only the second coefficient belongs to the state; the first and third are passed back as
    // they were.
    SetMorphCoefficients(morph_[0], StateCoefficient(state), morph_[2]);
    MarkChanged(1);
}

void CLeverObject::SwitchState(int target, int duration) {
    if (duration < 0) {
        const LeverModelData* data = FindLeverRecord(modelName_);
        // A lever without a record switches in 10 ticks, the same as the default of
        // LeverModelData.
        duration = data ? data->switchTime : 10;
    }
    // A given target is held to the valid range. Otherwise the next state is taken: from state 2
    // of 3 a cycling lever goes to 0, while another stays at 2.
    if (target >= 0)
        state = std::clamp(target, 0, states - 1);
    else if (cycling)
        state = (state + 1) % states;
    else
        state = std::min(state + 1, states - 1);
    // Without a server world only the state index changes; morph, animation fields and block 5
    // stay as they are.
    IMapObjectServerWorld* world = FindMapObjectServerWorld(*this);
    if (!world)
        return;
    std::vector<IMapUnit*> lifted;
    // The same list goes to EndLeverSwitch once the parts are reloaded, so a return added between
    // the two calls would leave the switch open.
    world->BeginLeverSwitch(*this, boundsRadius_ + 0.5f, passability != 0, lifted);
    const float k = StateCoefficient(state);
    if (duration > 0) {
        toCoefficient = k;
        // The start is the present morph, so it has to be taken before SetMorphCoefficients below
        // overwrites it.
        fromCoefficient = morph_[1];
        // The extra tick makes the move start on the tick after this one. With duration 10 at tick
        // 100 the end is 111 and the rate 0.1: Segment finds 1 left at tick 101, a half at 106 and
        // nothing at 111.
        endTick = static_cast<float>(duration + world->GetCurrentTick() + 1);
        rate = 1.0f / static_cast<float>(duration);
    } else {
        // Rate 0 makes the remaining part 0 in Segment, which then goes straight to the goal.
        fromCoefficient = toCoefficient = k;
        endTick = 0.0f;
        rate = 0.0f;
    }
    SetMorphCoefficients(morph_[0], k, morph_[2]);
    // The parts' shapes (and the surfaces units walk on) follow the morph.
    LoadFigureParts(modelName_);
    MarkChanged(5);
    world->EndLeverSwitch(*this, lifted);
}

int CLeverObject::Segment() {
    CMapObject::Segment();
    // With a server world the morph already has its final value from SwitchState, so there is
    // nothing to animate.
    if (FindMapObjectServerWorld(*this))
        return 0;
    IMapObjectWorld* world = FindMapObjectWorld(*this);
    if (!world)
        return 0;
    // The part of the move still to go, falling from 1 to 0. From 0 to 0.5 with x at 0.5, the
    // morph is 0.5 - 0.5 * 0.5 = 0.25.
    const float x = (endTick - static_cast<float>(world->GetCurrentTick())) * rate;
    if (x > 0.0f) {
        SetMorphCoefficients(morph_[0], toCoefficient - x * (toCoefficient - fromCoefficient), morph_[2]);
        world->UpdateObjectBridges(*this);
        return 1;
    }
    // Sets the exact goal once the time is up; later calls find it equal and leave the bridges
    // alone.
    if (toCoefficient != morph_[1]) {
        SetMorphCoefficients(morph_[0], toCoefficient, morph_[2]);
        world->UpdateObjectBridges(*this);
    }
    return 0;
}

int CLeverObject::IsScienceTarget() {
    return !(flags_ & kLeverScienceUsed) && requirement.flags != 0 ? 1 : 0;
}

int CLeverObject::GetScienceParameter() {
    return (requirement.flags & 0x8) ? requirement.value : 0;
}

bool CLeverObject::ApplyScience(CMapObject* unit) {
    if (!TestScience(unit))
        return false;
    // Both arguments are negative, so this takes the next state and the model's own switch time.
    SwitchState(-1, -10);
    flags_ |= kLeverScienceUsed;
    // SwitchState returns before its own mark when there is no server world, and the used flag
    // travels in block 5 too.
    MarkChanged(5);
    return true;
}

int CLeverObject::TestScience(CMapObject* unit) {
    // A null unit, or one that offers no science, casts to null and counts as no match.
    auto* offer = dynamic_cast<IScienceOffer*>(unit);
    return offer && MatchScience(offer->GetOfferedScience(), requirement) ? 1 : 0;
}

void CLeverObject::SetScienceEnabled(bool enabled) {
    if (enabled)
        flags_ &= ~kLeverScienceUsed;
    else
        flags_ |= kLeverScienceUsed;
    MarkChanged(5);
}

void CLeverObject::SetRequirement(const ScienceWords& words) {
    requirement = words;
    MarkChanged(5);
}

void CLeverObject::GetApproachPoints(std::vector<Vector3>& out, float distance) {
    out.clear();
    const LeverModelData* data = FindLeverRecord(modelName_);
    if (!data || data->offsetCount <= 0)
        return;
    // The record holds two offsets whatever its count says.
    const int count = std::min<std::int32_t>(data->offsetCount, 2);
    Vector3 axisX, axisY;
    QuaternionAxisX(axisX, localOrientation_);
    QuaternionAxisY(axisY, localOrientation_);
    const float m = morph_[2];
    for (int i = 0; i < count; ++i) {
        float dx = data->offsets[i][0], dy = data->offsets[i][1];
        const float length = std::sqrt(dx * dx + dy * dy);
        // An offset of length 0 has no direction, so its point is the lever's own position
        // whatever the distance.
        if (length > 0.0f) {
            dx /= length;
            dy /= length;
        }
        // The third morph coefficient blends the offset's length towards its opened length, then
        // the distance is added. Offset (3, 4) has length 5; with m 0 and distance 1, h is 6 and
        // the local point (3.6, 4.8). With m 1 and opening scale 2, h is 11.
        const float h = length * (m * data->openingScale + (1.0f - m)) + distance;
        out.push_back(Vector3{localPosition_.x + axisX.x * (dx * h) + axisY.x * (dy * h),
                              localPosition_.y + axisX.y * (dx * h) + axisY.y * (dy * h),
                              localPosition_.z + axisX.z * (dx * h) + axisY.z * (dy * h)});
    }
}

void CLeverObject::WriteStateBlocks() {
    CMapObject::WriteStateBlocks();
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(5)) {
        // The morph was set by something other than a switch, for example SetFromRecord. The goal
        // follows it and rate 0 drops the animation, so the receiver does not move to an outdated
        // position.
        if (toCoefficient != morph_[1]) {
            rate = 0.0f;
            toCoefficient = morph_[1];
        }
        const std::int32_t words[3] = {requirement.flags, requirement.value, requirement.level};
        block->Write(words, 12);
        const float values[4] = {fromCoefficient, toCoefficient, endTick, rate};
        block->Write(values, 16);
        const std::uint8_t used = (flags_ & kLeverScienceUsed) ? 1 : 0;
        block->Write(&used, 1);
        block->Finish();
    }
}

bool CLeverObject::ReadStateBlocks(bool isUpdate) {
    const bool ok = CMapObject::ReadStateBlocks(isUpdate);
    if (CDeltaStateBlock* block = stateSet_.SelectBlock(5)) {
        // Block 5 is read into locals and stored only when it is complete and its floats are
        // finite. A goal that is not a number would never equal the morph, so Segment would keep
        // writing it there.
        std::int32_t words[3] = {0, 0, 0};
        float values[4] = {0, 0, 0, 0};
        std::uint8_t used = 0;
        block->Read(words, 12);
        block->Read(values, 16);
        block->Read(&used, 1);
        const bool complete = block->IsReadComplete();
        block->Finish();
        if (!complete)
            return false;
        for (float v : values)
            if (!std::isfinite(v))
                return false;
        requirement = ScienceWords{words[0], words[1], words[2]};
        fromCoefficient = values[0];
        toCoefficient = values[1];
        endTick = values[2];
        rate = values[3];
        if (used)
            flags_ |= kLeverScienceUsed;
        else
            flags_ &= ~kLeverScienceUsed;
        if (IMapObjectWorld* world = FindMapObjectWorld(*this)) {
            // The client animates the switch tick by tick.
            world->RunEveryTick(*this);
            // The record is looked up only for updates, so a lever that has just been created
            // makes no sound. A switch of duration 0 has equal start and goal and is silent as
            // well.
            const LeverModelData* data = isUpdate ? FindLeverRecord(modelName_) : nullptr;
            if (data && !data->switchSound.empty() && fromCoefficient != toCoefficient)
                world->PlaySampleAt(data->switchSound, GetPosition(), kSwitchSoundNear, kSwitchSoundFar);
        }
    }
    return ok;
}

void CLeverObject::Save(CStream& stream) {
    CMapObject::Save(stream);
    // LoadLever reads these in the same order. The animation fields are not saved;
    // WriteStateBlocks brings the goal into line with the loaded morph.
    stream.WriteInt32(state);
    stream.WriteInt32(states);
    stream.WriteInt32(cycling ? 1 : 0);
    stream.WriteInt32(requirement.flags);
    stream.WriteInt32(requirement.value);
    stream.WriteInt32(requirement.level);
    stream.WriteUInt8(noScienceCursor);
    stream.WriteUInt8(passability);
}

bool CLeverObject::LoadLever(CStream& stream) {
    if (!LoadState(stream))
        return false;
    const std::int32_t s = stream.ReadInt32();
    const std::int32_t n = stream.ReadInt32();
    const std::int32_t c = stream.ReadInt32();
    ScienceWords r;
    r.flags = stream.ReadInt32();
    r.value = stream.ReadInt32();
    r.level = stream.ReadInt32();
    const std::uint8_t cursor = stream.ReadUInt8();
    const std::uint8_t pass = stream.ReadUInt8();
    if (!stream.IsGood())
        return false;
    // The count is raised to at least 1 first, because std::clamp needs its upper bound not to lie
    // below 0.
    states = std::max<std::int32_t>(1, n);
    state = std::clamp<std::int32_t>(s, 0, states - 1);
    cycling = c != 0;
    requirement = r;
    noScienceCursor = cursor;
    passability = pass;
    return true;
}
