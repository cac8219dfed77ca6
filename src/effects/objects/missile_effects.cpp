/*
 * Flies missiles at a target object and shares their flight with clients. Steer works out one
 * tick's velocity from the target's present place and Segment adds it to the position; WriteState
 * steers too, so the velocity sent fits the position sent. On a client, ReadState picks the start
 * through LaunchPoint and calls Start, after which MoveParts drags the visible parts along. One
 * missile has a particle source, a light and a sound as parts; the other moves a host figure and,
 * on the server, hits the target on arrival.
 */
#include "effects/objects/missile_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/stream.h"
#include "mapobjects/object3d.h"

// ---------------------------------------------------------------------------
// Steering

void CEffectProjectile::ResetProjectile() {
    arrived = 0;
    targetId = -1;
    launched = 0;
    ResetBase();
}

// Falls back to the sent point when the missile is not marked as just launched, has no shooter, or
// the host can't give the shooter's shot origin.
Vector3 CEffectProjectile::LaunchPoint(const Vector3& sent) const {
    Vector3 origin;
    if (launched == 1 && shooterId != -1 && host_ && host_->IsUnit(shooterId) && host_->GetShotOrigin(shooterId, origin))
        return origin;
    return sent;
}

float AimHeightOf(CObject3D* object) {
    if (!object)
        return 0.0f;
    if (!(object->GetBoundsFlags() & kBoundsBoxValid))
        object->ComputeBounds();
    if (!(object->GetBoundsFlags() & kBoundsBoxValid))
        return 0.0f;
    // A centre at z 1.0 and a top extent of 2.0 give 2.0. A height that isn't finite counts as 0,
    // as it would spoil the sums it enters.
    const float height = object->GetBoundsCentre().z + 0.5f * object->GetPositiveExtents().z;
    return std::isfinite(height) ? height : 0.0f;
}

// Sets velocity but never moves the missile, so a second call from the same place gives the same
// result while the target stands still. Steer never clears arrived; SetTarget and Reset do.
int CEffectProjectile::Steer() {
    Vector3 aim;
    if (!host_ || targetId == -1 || !host_->GetObjectPosition(targetId, aim)) {
        velocity = Vector3{};
        arrived = 1;
        return 0;
    }
    aim.z += host_->GetObjectAimHeight(targetId);
    velocity = VecSub(aim, position);
    const float step = GetClassCode() == effectclass::kArrowFigure ? kFigureStep : kStep;
    // The distance is level, and z shrinks by the same factor. With a step of 1.3333 and an aim 6
    // ahead and 3 up, the factor is 0.2222: 1.3333 ahead and 0.6667 up. After four such steps
    // 0.6667 is left, and the fifth call arrives. A distance of zero also counts as arrival, so it
    // never reaches the division.
    const float d = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    if (d < step) {
        // The last step covers the whole way.
        arrived = 1;
        return 0;
    }
    velocity = VecScale(velocity, step / d);
    if (!host_->IsServer()) {
        // A missile low over the ground climbs.
        const float h = host_->GetSurfaceHeight(position.x, position.y) + 1.0f;
        if (h > position.z) {
            const float b = h - position.z;
            // Replaces the aimed z. With h at 11, a missile at 10.2 gets 0.4, half the gap; one at
            // 8 gets 2.5 and ends half a unit below h.
            velocity.z = b - 0.5f * std::min(b, 1.0f);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// A spell's missile

void CEffectArrow::ShareHost() {
    // Each part is an effect with a host pointer of its own, so Reset, Start and MoveParts run
    // this before they touch the parts.
    trail.SetHost(host_);
    glow.SetHost(host_);
    flightSound.SetHost(host_);
}

void CEffectArrow::Reset() {
    ShareHost();
    trail.Reset();
    glow.Reset();
    flightSound.Reset();
    soundName.clear();
    lightColour = Vector3{};
    lightRange = 0.0f;
    particleType = 0;
    particleSize = 1.0f;
    shooterId = -1;
    ResetProjectile();
}

int CEffectArrow::Segment() {
    // Cleared from the first tick on, so that states sent in flight don't put the missile back at
    // the shooter's shot origin.
    launched = 0;
    const int result = Steer();
    // Added on the arriving tick too, when velocity holds the whole rest of the way, so the
    // missile ends on the aim point. With the target gone it adds zero.
    position = VecAdd(position, velocity);
    if (host_ && !host_->IsServer())
        MoveParts();
    return result;
}

void CEffectArrow::WriteState() {
    Steer();
    WriteWord(targetId);
    WriteWord(shooterId);
    state.WriteString(soundName.c_str());
    WriteVec3(lightColour);
    state.WriteFloat16(lightRange);
    WriteWord(particleType);
    state.WriteFloat16(particleSize);
    WriteCoord(position);
    WriteVec3(velocity);
    WriteWord(launched);
}

int CEffectArrow::ReadState(int mode) {
    std::int32_t target = -1, shooter = -1, type = 0;
    ReadWord(target);
    ReadWord(shooter);
    std::string sound = ReadText();
    Vector3 colour, at, v;
    ReadVec3(colour);
    const float lightR = state.ReadFloat16();
    ReadWord(type);
    const float partSize = state.ReadFloat16();
    ReadCoord(at);
    ReadVec3(v);
    std::uint8_t fired = 0;
    ReadWord(fired);
    if (!state.IsReadComplete())
        return 0;
    targetId = target;
    shooterId = shooter;
    soundName = std::move(sound);
    lightColour = colour;
    lightRange = lightR;
    particleType = type;
    particleSize = partSize;
    velocity = v;
    launched = fired;
    // LaunchPoint reads launched and shooterId, so both must be set first; Start then copies the
    // position to the parts.
    position = LaunchPoint(at);
    Start(mode);
    return 1;
}

void CEffectArrow::Start(int mode) {
    ShareHost();
    trail.position = position;
    glow.position = position;
    flightSound.position = position;
    trail.typeId = particleType;
    trail.size = particleSize;
    glow.colour = lightColour;
    glow.range = lightRange;
    // A light that counts as moving.
    glow.velocity = Vector3{0.0001f, 0.0f, 0.0f};
    glow.moving = 1;
    glow.lightFlags = 2112;
    flightSound.SetName(soundName);
    flightSound.maxDistance = 30.0f;
    flightSound.loop = 1;
    trail.Start(mode);
    glow.Start(mode);
    flightSound.Start(mode);
}

void CEffectArrow::MoveParts() {
    ShareHost();
    trail.position = position;
    glow.position = position;
    flightSound.position = position;
    // Update mode lets the trail keep its emitter and only adjust it; create mode would replace it
    // on each tick.
    trail.Start(kEffectUpdateMode);
    glow.Start(kEffectUpdateMode);
    flightSound.Start(kEffectUpdateMode);
}

void CEffectArrow::Save(CStream& out) {
    effectsave::WriteVector(out, position);
    out.WriteInt32(targetId);
    effectsave::WriteVector(out, velocity);
    out.WriteInt32(arrived);
    out.WriteCString(soundName.c_str());
    effectsave::WriteVector(out, lightColour);
    out.WriteFloat(lightRange);
    out.WriteInt32(particleType);
    out.WriteFloat(particleSize);
    if (out.GetVersion() >= effectversion::kShooter) {
        out.WriteInt32(shooterId);
        out.WriteUInt8(launched);
    }
}

bool CEffectArrow::LoadRecord(CStream& in) {
    Vector3 at, v, colour;
    std::int32_t target = -1, hasArrived = 0, type = 0, shooter = -1;
    std::string sound;
    float lightR = 0.0f, partSize = 1.0f;
    std::uint8_t fired = 0;
    if (!effectsave::ReadVector(in, at) || !effectsave::ReadInt(in, target) || !effectsave::ReadVector(in, v) ||
        !effectsave::ReadInt(in, hasArrived) || !effectsave::ReadText(in, sound) ||
        !effectsave::ReadVector(in, colour) || !effectsave::ReadFloat(in, lightR) || !effectsave::ReadInt(in, type) ||
        !effectsave::ReadFloat(in, partSize))
        return false;
    // An older record ends before these two, which then become -1 and 0: no shooter and not
    // launched.
    if (in.GetVersion() >= effectversion::kShooter &&
        (!effectsave::ReadInt(in, shooter) || !effectsave::ReadByte(in, fired)))
        return false;
    position = at;
    targetId = target;
    velocity = v;
    arrived = hasArrived;
    soundName = std::move(sound);
    lightColour = colour;
    lightRange = lightR;
    particleType = type;
    particleSize = partSize;
    shooterId = shooter;
    launched = fired;
    return true;
}

// ---------------------------------------------------------------------------
// A weapon's arrow

void CEffectArrowFigure::ClearHitInfo() {
    std::memset(hitInfo, 0, sizeof(hitInfo));
    SetHitFloat(11, 1.0f);
}

float CEffectArrowFigure::GetHitFloat(int k) const {
    float v = 0.0f;
    // Field k starts at byte 4 * (k - 1): field 11 at 40, field 15 at 56, the last four of the 60.
    // A number out of range reads as 0, and SetHitFloat ignores it. The copy goes through memcpy
    // because a byte array promises no float alignment.
    if (k >= 1 && k <= 15)
        std::memcpy(&v, hitInfo + 4 * (k - 1), 4);
    return v;
}

void CEffectArrowFigure::SetHitFloat(int k, float value) {
    if (k >= 1 && k <= 15)
        std::memcpy(hitInfo + 4 * (k - 1), &value, 4);
}

void CEffectArrowFigure::Reset() {
    if (figure != 0 && host_)
        host_->RemoveFigure(figure);
    figure = 0;
    shooterId = -1;
    ClearHitInfo();
    ResetProjectile();
}

int CEffectArrowFigure::Segment() {
    launched = 0;
    Steer();
    position = VecAdd(position, velocity);
    if (host_ && !host_->IsServer())
        MoveParts();
    if (host_ && host_->IsServer() && arrived) {
        Vector3 at;
        // arrived is also set when the target has vanished, so the target is looked up again, and
        // a missing one takes no hit.
        if (host_->GetObjectPosition(targetId, at)) {
            // A shooter who died in flight still hits, as nobody.
            const std::int32_t shooter = shooterId != -1 && host_->IsUnit(shooterId) ? shooterId : -1;
            host_->HitObject(targetId, hitInfo, shooter);
        }
    }
    return arrived ? 0 : 1;
}

void CEffectArrowFigure::WriteState() {
    Steer();
    WriteWord(targetId);
    WriteWord(shooterId);
    WriteCoord(position);
    WriteVec3(velocity);
    WriteWord(launched);
}

int CEffectArrowFigure::ReadState(int mode) {
    launched = 0;
    std::int32_t target = -1, shooter = -1;
    Vector3 at, v;
    std::uint8_t fired = 0;
    ReadWord(target);
    ReadWord(shooter);
    ReadCoord(at);
    ReadVec3(v);
    ReadWord(fired);
    if (!state.IsReadComplete())
        return 0;
    targetId = target;
    shooterId = shooter;
    velocity = v;
    launched = fired;
    position = LaunchPoint(at);
    Start(mode);
    return 1;
}

void CEffectArrowFigure::Start(int mode) {
    if (!host_)
        return;
    if (mode != kEffectCreateMode) {
        MoveParts();
        return;
    }
    if (figure != 0)
        host_->RemoveFigure(figure);
    // CreateFigure takes no direction; the figure is turned along its flight once MoveParts passes
    // the velocity to MoveFigure.
    figure = host_->CreateFigure(position, "efar1", "efar1", "arrow01");
}

void CEffectArrowFigure::MoveParts() {
    if (figure != 0 && host_)
        host_->MoveFigure(figure, position, velocity);
}

void CEffectArrowFigure::Save(CStream& out) {
    effectsave::WriteVector(out, position);
    out.WriteInt32(targetId);
    out.WriteInt32(shooterId);
    effectsave::WriteVector(out, velocity);
    out.WriteInt32(arrived);
    // The figure is the client's own and is never saved with the server's
    // effect: the reference is stored empty.
    out.WriteInt32(-1);
    out.Write(hitInfo, kHitInfoSize);
    out.WriteUInt8(launched);
}

bool CEffectArrowFigure::LoadRecord(CStream& in) {
    Vector3 at, v;
    std::int32_t target = -1, shooter = -1, hasArrived = 0, figureRef = -1;
    std::uint8_t fired = 0;
    // The 60 hit bytes and the launched byte are checked for together, before the Read below,
    // whose outcome isn't tested. figureRef is read only to get past its four bytes.
    if (!effectsave::ReadVector(in, at) || !effectsave::ReadInt(in, target) || !effectsave::ReadInt(in, shooter) ||
        !effectsave::ReadVector(in, v) || !effectsave::ReadInt(in, hasArrived) || !effectsave::ReadInt(in, figureRef) ||
        in.GetRemaining() < kHitInfoSize + 1)
        return false;
    std::uint8_t info[kHitInfoSize];
    in.Read(info, kHitInfoSize);
    if (!effectsave::ReadByte(in, fired))
        return false;
    position = at;
    targetId = target;
    shooterId = shooter;
    velocity = v;
    arrived = hasArrived;
    std::memcpy(hitInfo, info, kHitInfoSize);
    launched = fired;
    return true;
}
