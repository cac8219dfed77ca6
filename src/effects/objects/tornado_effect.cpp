/*
 * Moves a point along a straight path by one fixed velocity step per tick, strikes units around it
 * on the server, and keeps a particle column and a looped sample at the same place. Launch sets
 * position, velocity and tick count; WriteState and ReadState carry these three, and ReadState
 * ends in Start, which makes the column and the sound. Segment then moves everything and counts
 * down. Loading restores the numbers alone, so column and sound exist only once Start has run.
 */
#include "effects/objects/tornado_effect.h"

#include <algorithm>
#include <cmath>

#include "effects/particle.h"
#include "foundation/stream.h"

namespace {
constexpr char kHowl[] = "nature\\tornado\\circle.wav";
constexpr float kHowlNear = 10.0f;
constexpr float kHowlFar = 40.0f;
// The column stops emitting this many ticks before the end and fades out.
constexpr int kFadeTicks = 110;
// Bounds the replay in Start: its loop runs from 1 to n - 1, so at most 29 extra column ticks.
constexpr int kCatchUpLimit = 30;
} // namespace

// Also run by the destructor. The pointer and the id are cleared once released, so a second call
// finds nothing to free.
void CEffectTornado::Reset() {
    if (column) {
        column->Kill();
        column->Release();
        column = nullptr;
    }
    if (soundId != -1 && host_)
        host_->StopSample(soundId);
    soundId = -1;
    ticksLeft = 0;
    startTick = 0;
    ResetBase();
}

void CEffectTornado::Launch(const Vector3& from, const Vector3& to) {
    // Drawn before the path is looked at, so with a host each launch takes exactly one word from
    // the generator, even for an empty path.
    const std::uint32_t r = host_ ? IsaacNextRandom(host_->GetRandom()) : 0u;
    ticksLeft = 0;
    const Vector3 d = VecSub(to, from);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f) {
        // Step length per tick, from 0.096 up to about 0.144. Without a host r is 0 and gives
        // 0.096; a path of 12 then takes 125 ticks.
        const float w = static_cast<float>(static_cast<double>(r) * 0.4 / 4294967296.0 * 0.12 + 0.096);
        ticksLeft = std::max(0, static_cast<int>(std::lround(length / w)));
        velocity = VecScale(d, w / length);
    } else {
        // Avoids dividing by a zero length. The count stays 0, so the first Segment ends the
        // effect.
        velocity = d;
    }
    moving = IsMoving(velocity) ? 1 : 0;
    MarkChanged();
    position = from;
    startTick = host_ ? host_->GetTickCount() : 0;
}

int CEffectTornado::Segment() {
    if (moving) {
        position = VecAdd(position, velocity);
        if (column)
            column->localPosition = position;
        if (soundId != -1 && host_)
            host_->MoveSample(soundId, position, kHowlNear, kHowlFar);
    }
    // Sprites already in the air play out. The repeat on later ticks is harmless, as flags and
    // carrier are already cleared.
    if (ticksLeft <= kFadeTicks && column)
        column->StopAndDetach();
    if (host_ && host_->IsServer()) {
        const int a = ticksLeft;
        // Uses the count before it drops: from 125, strikes fall at 120, 112 and so on to 24.
        if (a > 20 && a % 8 == 0) {
            std::vector<std::int32_t> near;
            host_->QueryUnits(position, kStrikeRadius, near);
            for (std::int32_t id : near)
                if (host_->HasPlayer(id))
                    host_->StrikeUnit(id, 100.0f, 5.0f, 1);
        }
    }
    // A count from the wire or a save may already be spent (or at the floor
    // of the type): it stays at -1 and the column ends.
    ticksLeft = ticksLeft > 0 ? ticksLeft - 1 : -1;
    return ticksLeft >= 0 ? 1 : 0;
}

void CEffectTornado::WriteState() {
    const float p[3] = {position.x, position.y, position.z};
    const float v[3] = {velocity.x, velocity.y, velocity.z};
    state.Write(p, 12);
    WriteWord(ticksLeft);
    state.Write(v, 12);
}

// Reads into locals first, in the order WriteState wrote, so a short state returns 0 with no
// member changed.
int CEffectTornado::ReadState(int mode) {
    float p[3] = {}, v[3] = {};
    std::int32_t left = 0;
    state.Read(p, 12);
    ReadWord(left);
    state.Read(v, 12);
    if (!state.IsReadComplete())
        return 0;
    ticksLeft = left;
    velocity = Vector3{v[0], v[1], v[2]};
    moving = IsMoving(velocity) ? 1 : 0;
    // The launch tick does not travel: the client counts from its own tick
    // at the create message, so a column seen late starts fresh.
    if (mode == kEffectCreateMode && host_)
        startTick = host_->GetTickCount();
    // Must precede Start, which places sound and column here.
    position = Vector3{p[0], p[1], p[2]};
    Start(mode);
    return 1;
}

void CEffectTornado::Start(int mode) {
    if (!host_)
        return;
    if (mode == kEffectCreateMode && column) {
        column->StopAndDetach();
        column->Release();
        column = nullptr;
    }
    if (column)
        return;
    if (soundId == -1)
        soundId = host_->PlaySampleAt(kHowl, 0, position, kHowlNear, kHowlFar, true);
    column = host_->CreateParticle(kColumnType);
    if (!column)
        return;
    column->localPosition = position;
    column->ScaleSize(1.0f);
    // Subtracted in 64 bits so that two distant ticks cannot overflow. Started at 100 and now at
    // 105, n is 5 and four ticks are replayed; a start in the future replays none.
    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(host_->GetTickCount()) - startTick, kCatchUpLimit);
    for (std::int64_t i = 1; i < n; ++i)
        column->Segment();
}

void CEffectTornado::Save(CStream& out) {
    effectsave::WriteVector(out, position);
    effectsave::WriteVector(out, velocity);
    out.WriteInt32(ticksLeft);
    out.WriteInt32(startTick);
}

// Members change only after all four reads succeed; moving is not stored but derived again.
bool CEffectTornado::LoadRecord(CStream& in) {
    Vector3 at, v;
    std::int32_t left = 0, start = 0;
    if (!effectsave::ReadVector(in, at) || !effectsave::ReadVector(in, v) || !effectsave::ReadInt(in, left) ||
        !effectsave::ReadInt(in, start))
        return false;
    position = at;
    velocity = v;
    moving = IsMoving(v) ? 1 : 0;
    ticksLeft = left;
    startTick = start;
    return true;
}
