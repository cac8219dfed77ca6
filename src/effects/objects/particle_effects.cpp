/*
 * Moves and ages a particle source tick by tick, sends its state, and shows it on a client through
 * one emitter. ReadState stores a complete state and calls Start, which makes the emitter or
 * adjusts the present one, then ApplyExtra for what a derived class adds. Segment carries a moving
 * source towards its target and reports its end once its lifetime is over. A wall is such a source
 * with one more vector, which also shapes its fire print.
 */
#include "effects/objects/particle_effects.h"

#include <algorithm>
#include <cmath>

#include "effects/particle.h"
#include "foundation/stream.h"
#include "mapobjects/object3d.h"

namespace {
constexpr int kExplosionType = 8194;
constexpr int kWallType = 8208;
constexpr int kTendrilType = 8240;
// A source without a lifetime shows at most this many ticks of history.
constexpr int kCatchUpLimit = 30;

float Strength(float param) { return std::min(1.0f, 0.6f * param); }
} // namespace

// Counted in ticks. 0 means no limit: Segment never ends such a source, and Start uses
// kCatchUpLimit instead.
int CEffectParticle::GetLifetime(int type) {
    if (type == 8217)
        return 120;
    if (type == 8194 || type == 8198 || (type >= 8203 && type <= 8207) || type == 8216 ||
        (type >= 8219 && type <= 8230) || (type >= 8240 && type <= 8243) || (type >= 8255 && type <= 8259))
        return 60;
    return 0;
}

// Never gives 0 or a number that isn't finite, since Start turns the result into a scale factor,
// and nothing scaled by 0 can be scaled up again. 0.0002 becomes 0.001, and -0.0002 becomes
// -0.001.
float CEffectParticle::AppliedSize(float wanted) {
    if (!std::isfinite(wanted))
        return 1.0f;
    if (std::fabs(wanted) < 0.001f)
        return std::signbit(wanted) ? -0.001f : 0.001f;
    return wanted;
}

void CEffectParticle::ResetParticle() {
    if (emitter) {
        emitter->StopAndDetach();
        emitter->Release();
        emitter = nullptr;
    }
    followPoint = Vector3{};
    typeId = 0;
    size = 1.0f;
    param1 = 1.0f;
    param2 = 1.0f;
    carrierId = -1;
    target = Vector3{};
    shooterId = -1;
    ResetBase();
}

void CEffectParticle::Reset() { ResetParticle(); }

void CEffectParticle::SetCarrier(std::int32_t id) {
    carrierId = id;
    MarkChanged();
}

void CEffectParticle::SetSize(float value) {
    size = value;
    MarkChanged();
}

void CEffectParticle::SetParams(float first, float second) {
    param1 = first;
    param2 = second;
    MarkChanged();
}

void CEffectParticle::SetTarget(const Vector3& point) {
    target = point;
    MarkChanged();
}

// `seen` must be sorted by id, or the binary search can miss the carrier. An offset of (0, 0, 2)
// from a carrier at (50, 60, 1) gives (50, 60, 3). A viewer who doesn't see the carrier gets a
// far-off point instead.
Vector3 CEffectParticle::GetPosition(const std::vector<std::int32_t>& seen) {
    Vector3 carrier;
    if (carrierId == -1 || !host_ || !host_->GetObjectPosition(carrierId, carrier))
        return position;
    // The position is then an offset from the carrier, and only those who
    // see the carrier see the effect.
    if (std::binary_search(seen.begin(), seen.end(), carrierId)) {
        followPoint = VecAdd(position, carrier);
        return followPoint;
    }
    return Vector3{-1000000.0f, -1000000.0f, 0.0f};
}

int CEffectParticle::Segment() {
    // The shooter matters only for a state sent before the first tick; later, ReadState must not
    // put the source back at the shot origin.
    shooterId = -1;
    if (moving && host_) {
        const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
        const float dx = target.x - position.x;
        const float dy = target.y - position.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d > 0.0f) {
            // Only the length of velocity counts; the target gives the direction. At speed 2 and
            // distance 10 the step is 0.2 of the way; at distance 1 it is the whole way, so the
            // source does not overshoot.
            const float step = speed / std::max(d, speed);
            // The target's height above its own ground is the least height kept on the way: a
            // target at 7 over ground at 5 gives 2, so over ground at 9 the source is at 11 or
            // higher.
            const float rise = target.z - host_->GetSurfaceHeight(target.x, target.y);
            Vector3 next = VecAdd(position, VecScale(VecSub(target, position), step));
            next.z = std::max(next.z, host_->GetSurfaceHeight(next.x, next.y) + rise);
            position = next;
            if (emitter)
                emitter->localPosition = position;
        }
    }
    const int lifetime = GetLifetime(typeId);
    // Born at tick 100 with a lifetime of 60, the source still lives at 160 and ends at 161. The
    // 64-bit sum keeps a high birth tick from overflowing.
    if (lifetime > 0 && host_ &&
        static_cast<std::int64_t>(host_->GetTickCount()) > static_cast<std::int64_t>(birthTick) + lifetime)
        return 0;
    return 1;
}

void CEffectParticle::UpdateCarrier() {
    if (!emitter)
        return;
    CObject3D* carrier = emitter->GetCarrier();
    // Nothing changes when the emitter already rides the wanted carrier. A wanted carrier that
    // wasn't found fails this test, so the next call looks for it again.
    if ((carrier && carrier->GetKey() == carrierId) || (!carrier && carrierId == -1))
        return;
    CObject3D* next = carrierId != -1 && host_ ? host_->FindCarrier(carrierId) : nullptr;
    const Vector3 local = emitter->localPosition;
    emitter->SetCarrier(next);
    if (!next)
        emitter->localPosition = local;
}

void CEffectParticle::WriteState() {
    WriteCoord(position);
    WriteWord(birthTick);
    WriteWord(typeId);
    state.WriteFloat16(size);
    WriteWord(carrierId);
    WriteVec3(velocity);
    WriteCoord(target);
    WriteWord(shooterId);
    state.WriteFloat16(param1);
    state.WriteFloat16(param2);
    WriteExtra();
}

int CEffectParticle::ReadState(int mode) {
    Vector3 at, v, aim;
    std::int32_t birth = 0, type = 0, carrier = -1, shooter = -1;
    ReadCoord(at);
    ReadWord(birth);
    ReadWord(type);
    const float newSize = state.ReadFloat16();
    ReadWord(carrier);
    ReadVec3(v);
    ReadCoord(aim);
    ReadWord(shooter);
    const float p1 = state.ReadFloat16();
    const float p2 = state.ReadFloat16();
    ReadExtra();
    if (!state.IsReadComplete())
        return 0;
    birthTick = birth;
    typeId = type;
    size = newSize;
    carrierId = carrier;
    velocity = v;
    moving = IsMoving(v) ? 1 : 0;
    target = aim;
    shooterId = shooter;
    param1 = p1;
    param2 = p2;
    Vector3 origin;
    if (shooterId != -1 && host_ && host_->IsUnit(shooterId) && host_->GetShotOrigin(shooterId, origin))
        at = origin;
    position = at;
    Start(mode);
    // ApplyExtra may write to the emitter, so it must follow Start, which may only just have made
    // it.
    ApplyExtra(mode);
    return 1;
}

void CEffectParticle::Start(int mode) {
    if (!host_)
        return;
    if (mode == kEffectCreateMode && emitter) {
        emitter->StopAndDetach();
        emitter->Release();
        emitter = nullptr;
    }
    const float applied = AppliedSize(size);
    // A living emitter is only adjusted, so a changed typeId shows only after a create. ScaleSize
    // takes a factor: a wanted 3 at a present scale of 2 gives 1.5. Without an emitter, even an
    // update goes on to try to make one.
    if (emitter) {
        emitter->localPosition = position;
        emitter->ScaleSize(applied / emitter->sizeScale);
        emitter->areaHalfWidth = param1;
        emitter->areaHalfDepth = param2;
        UpdateCarrier();
        return;
    }
    // An unknown type gives no emitter; the effect lives on without one.
    emitter = host_->CreateParticle(typeId);
    if (!emitter)
        return;
    emitter->localPosition = position;
    emitter->ScaleSize(applied / emitter->sizeScale);
    emitter->SetCarrier(nullptr);
    emitter->areaHalfWidth = param1;
    emitter->areaHalfDepth = param2;
    UpdateCarrier();

    // Catch up with the server: an explosion seen late shows the stage it
    // has reached, a steady source at most 29 ticks of history. The count
    // never exceeds a lifetime, and a client counter behind the server's
    // catches up nothing.
    const int lifetime = GetLifetime(typeId);
    // The loop runs n - 1 steps: 10 ticks after birth gives 9, and a source 1000 ticks old with a
    // lifetime of 60 gives 59.
    std::int64_t n = static_cast<std::int64_t>(host_->GetTickCount()) - birthTick;
    n = std::min<std::int64_t>(n, lifetime > 0 ? lifetime : kCatchUpLimit);
    for (std::int64_t i = 1; i < n; ++i)
        emitter->Segment();

    // Reached only when an emitter has just been made, so updating a living one adds no second
    // print or shake.
    if (typeId != kExplosionType && typeId != kTendrilType)
        return;
    // Maps a 32-bit draw onto a full turn: 2147483648 gives half a turn.
    const float angle =
        static_cast<float>(static_cast<double>(IsaacNextRandom(host_->GetRandom())) * (6.283185307179586 / 4294967296.0));
    if (typeId == kExplosionType) {
        host_->AddFirePrint(position.x, position.y, param2, param2, angle, Strength(param1));
    } else {
        host_->AddFirePrint(position.x, position.y, size, size, angle, Strength(param1));
        host_->AddCameraShake(position, size, 2.0f, 0.25f);
    }
}

void CEffectParticle::SaveCommon(CStream& out) {
    effectsave::WriteVector(out, position);
    out.WriteInt32(typeId);
    out.WriteFloat(size);
    out.WriteInt32(carrierId);
    effectsave::WriteVector(out, velocity);
    out.WriteInt32(birthTick);
    effectsave::WriteVector(out, target);
    // LoadCommon repeats these version tests and CEffectWall::LoadRecord counts their bytes, so
    // all three must change together.
    if (out.GetVersion() >= effectversion::kShooter)
        out.WriteInt32(shooterId);
    if (out.GetVersion() >= effectversion::kParticleParams) {
        out.WriteFloat(param1);
        out.WriteFloat(param2);
    }
}

void CEffectParticle::Save(CStream& out) { SaveCommon(out); }

bool CEffectParticle::LoadCommon(CStream& in) {
    Vector3 at, v, aim;
    std::int32_t type = 0, carrier = -1, birth = 0, shooter = -1;
    float newSize = 1.0f, p1 = 1.0f, p2 = 1.0f;
    if (!effectsave::ReadVector(in, at) || !effectsave::ReadInt(in, type) || !effectsave::ReadFloat(in, newSize) ||
        !effectsave::ReadInt(in, carrier) || !effectsave::ReadVector(in, v) || !effectsave::ReadInt(in, birth) ||
        !effectsave::ReadVector(in, aim))
        return false;
    if (in.GetVersion() >= effectversion::kShooter && !effectsave::ReadInt(in, shooter))
        return false;
    if (in.GetVersion() >= effectversion::kParticleParams &&
        (!effectsave::ReadFloat(in, p1) || !effectsave::ReadFloat(in, p2)))
        return false;
    position = at;
    typeId = type;
    size = newSize;
    carrierId = carrier;
    velocity = v;
    moving = IsMoving(v) ? 1 : 0;
    birthTick = birth;
    target = aim;
    shooterId = shooter;
    param1 = p1;
    param2 = p2;
    return true;
}

bool CEffectParticle::LoadRecord(CStream& in) { return LoadCommon(in); }

// ---------------------------------------------------------------------------
// A wall

void CEffectWall::Reset() {
    wallVector = Vector3{};
    pendingWall_ = Vector3{};
    ResetParticle();
}

void CEffectWall::SetWallVector(const Vector3& v) {
    wallVector = v;
    MarkChanged();
}

void CEffectWall::ApplyExtra(int mode) {
    wallVector = pendingWall_;
    if (!emitter)
        return;
    emitter->auxVector = wallVector;
    if (mode == kEffectCreateMode && typeId == kWallType && host_) {
        // With size 2 and a wall vector of (3, 4), inner is 1.3 and outer is 5 + 1.3 = 6.3, with
        // the print turned to the vector's angle.
        const float inner = size * 0.5f + 0.3f;
        const float outer = std::sqrt(wallVector.x * wallVector.x + wallVector.y * wallVector.y) + inner;
        host_->AddFirePrint(position.x, position.y, outer, inner, std::atan2(wallVector.y, wallVector.x),
                            std::min(1.0f, 0.6f * param1));
    }
}

void CEffectWall::Save(CStream& out) {
    SaveCommon(out);
    effectsave::WriteVector(out, wallVector);
}

bool CEffectWall::LoadRecord(CStream& in) {
    // The common fields are applied only when the whole record is there.
    std::int64_t common = 52;
    if (in.GetVersion() >= effectversion::kShooter)
        common += 4;
    if (in.GetVersion() >= effectversion::kParticleParams)
        common += 8;
    // The 52 bytes are three vectors of 12 and four values of 4; with both version parts and the
    // wall vector the record takes 76. LoadCommon stores its fields itself, so the length must be
    // checked before it runs.
    if (in.GetRemaining() < common + 12 || !LoadCommon(in))
        return false;
    return effectsave::ReadVector(in, wallVector);
}
