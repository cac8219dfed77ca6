// The client half's life cycle, tick, motion smoothing, animation restarts and
// the events animation frames fire.
#include "units/unit_client.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/named_variables.h"
#include "foundation/random.h"
#include "gamedata/item.h"
#include "gamedata/items_database.h"
#include "mapobjects/object3d_client.h"
#include "mapobjects/particle_services.h"
#include "models/animation_database.h"
#include "models/figure.h"
#include "platform/clock.h"
#include "services/settings.h"
#include "sound/sound_services.h"
#include "units/combat_rules.h"
#include "units/unit.h"
#include "units/unit_sounds.h"

// ---------------------------------------------------------------------------
// Animation record fields

namespace unitanim {

namespace {
// Puts the four bytes together lowest first, so the result depends on neither the host's byte
// order nor the alignment of the offset. The offset is not checked here; callers pass fixed ones
// or a bounded index.
std::uint32_t U32(const AnimationRecord& r, std::size_t offset) {
    const std::uint8_t* b = r.GetBytes() + offset;
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}
std::uint32_t U16(const AnimationRecord& r, std::size_t offset) {
    const std::uint8_t* b = r.GetBytes() + offset;
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8;
}
} // namespace

std::uint32_t Flags(const AnimationRecord& r) {
    return r.GetFlags();
}
int EventKind(const AnimationRecord& r) {
    return int((r.GetFlags() >> 18) & 0xF);
}
int ClassBits(const AnimationRecord& r) {
    return int((r.GetFlags() >> 15) & 7);
}
int SkillId(const AnimationRecord& r) {
    return int((r.GetFlags() >> 22) & 0xFF);
}
// The four marks are 32-bit words at bytes 36, 40, 44 and 48. An index outside 0..3 gives 0, which
// FiringStepMark treats as an unused slot.
std::int32_t StepMark(const AnimationRecord& r, int i) {
    return i < 0 || i > 3 ? 0 : static_cast<std::int32_t>(U32(r, 36 + 4 * std::size_t(i)));
}
std::uint32_t ImpactFrame(const AnimationRecord& r) {
    return r.GetStrikeFrame();
}
std::uint32_t SoundFrame(const AnimationRecord& r) {
    return U32(r, 56);
}
// Counts up to the first zero, so numbers after a gap are out of reach: 5, 7, 0, 9 gives 2.
// EventSound picks an index below this count and so lands on a nonzero number.
int SoundNumberCount(const AnimationRecord& r) {
    int n = 0;
    while (n < 4 && SoundNumber(r, n) != 0)
        ++n;
    return n;
}
std::int32_t SoundNumber(const AnimationRecord& r, int i) {
    return i < 0 || i > 3 ? 0 : static_cast<std::int32_t>(U32(r, 60 + 4 * std::size_t(i)));
}
// The field holds the bits of a float. Copying them with memcpy avoids the undefined behaviour of
// reading an integer through a float pointer.
float GroundSpeed(const AnimationRecord& r) {
    const std::uint32_t bits = U32(r, 76);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
std::uint32_t ReleaseFrame(const AnimationRecord& r) {
    return U16(r, 80);
}
std::uint32_t ReloadFrame(const AnimationRecord& r) {
    return U16(r, 82);
}
bool IsShooting(const AnimationRecord& r) {
    return (r.GetBytes()[84] & 1) != 0;
}

} // namespace unitanim

// ---------------------------------------------------------------------------
// Rules without a unit

namespace unitclient {

int PickOf(int r, int n) {
    if (n < 1)
        return 0;
    // The product is taken in 64 bits so a large n cannot overflow it. With n = 4, r = 20000 gives
    // 80000 / 32767 = 2. The top value r = 32767 divides to exactly 4, one past the last choice,
    // and the final modulo brings it back to 0.
    return int((std::int64_t(r) * n / 32767) % n);
}

// A mark holds its frame plus one; 0 is an empty slot and 1 ends the list. The window excludes
// lastTime and includes now, so adjoining windows fire a frame once. With marks 0, 13, 1, 30 and
// times 11.5 to 12.0, slot 0 is skipped and 13 means frame 12, so the result is 1; slot 3 lies
// behind the end mark. When two marks fall in one window, the earlier slot wins.
int FiringStepMark(const std::int32_t (&marks)[4], float lastTime, float now) {
    for (int i = 0; i < 4; ++i) {
        const std::int32_t m = marks[i];
        if (m == 1)
            break;
        if (m == 0)
            continue;
        const float frame = float(m - 1);
        if (lastTime < frame && frame <= now)
            return i;
    }
    return -1;
}

// Blends s0 and s1 by morph, relates the result to q, and divides the motion by what the animation
// covers. With s0, s1 and q equal, v is 1; a heading of length 1, speed 2 and g 15 then give 30 /
// 30 = 1. The test on v is written negated so that a NaN also ends in 1.
float MotionSpeedFactor(float headingLength, float speed, float g, float s0, float s1, float q, float morph) {
    const float v = q == 0.0f ? 1.0f : (s0 + (s1 - s0) * morph) / q;
    // A set whose speed is not positive would divide by zero or turn the
    // animation backwards.
    if (!(v > 0.0f) || !(g != 0.0f))
        return 1.0f;
    const float f = headingLength * speed * 15.0f / (2.0f * g * v);
    return std::isfinite(f) ? f : 1.0f;
}

} // namespace unitclient

// ---------------------------------------------------------------------------
// The world the halves reach

namespace {

constexpr std::int32_t kFlagOpacityPulse = 1 << 16;
constexpr std::int32_t kFlagColourPulse = 1 << 18;

// Stands in until a world is installed. Its tick stays at 0, its bridge height equals the ground
// passed in, so StepSound finds no bridge, and its footprint id is negative, so LeaveFootprint
// keeps no new one.
class CQuietUnitClientWorld final : public IUnitClientWorld {
public:
    std::uint32_t NextRandomWord() override {
        if (!random_.seeded) {
            std::uint32_t material[CRandom::kSize] = {};
            random_.SeedWith(material);
        }
        return IsaacNextRandom(random_);
    }
    int NextRandom15() override {
        // A linear congruential step that relies on unsigned wrap-around. The result comes from
        // the upper half of the state and is masked to 0..32767, the range PickOf expects. From
        // the starting state 1 the first value is 2745024 >> 16 = 41.
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFF);
    }
    std::int32_t GetTick() override { return 0; }
    std::uint32_t GetMilliseconds() override { return GetMillisecondTime(); }
    int GetInterfaceMode() override { return 0; }
    void AddCameraShake(const Vector3&, float, float, float) override {}
    int GetSurfaceAt(float, float) override { return 0; }
    float GetBridgeHeight(float, float, float floor) override { return floor; }
    int AddFootprint(float, float, float, float, float, std::uint32_t, float, bool, int) override {
        return -1;
    }
    void AddBloodPrint(float, float, float, float, std::uint32_t, int) override {}
    void MoveObject(CUnit& unit, const Vector3& position) override { unit.SetLocalPosition(position); }
    bool DrawsVisibleOnly() override { return false; }
    void SetUnitSpeaking(std::int32_t, bool) override {}

private:
    CRandom random_;
    std::uint32_t state_ = 1;
};

IUnitClientWorld* installedWorld = nullptr;

CQuietUnitClientWorld& QuietWorld() {
    static CQuietUnitClientWorld quiet;
    return quiet;
}

// Takes the pointer by reference and clears it, so a repeated call does nothing and the reference
// is given back once.
void StopAndRelease(CParticleEmitter*& e) {
    if (!e)
        return;
    e->StopEmitting();
    e->Release();
    e = nullptr;
}

} // namespace

void InstallUnitClientWorld(IUnitClientWorld* world) {
    installedWorld = world;
}

IUnitClientWorld& GetUnitClientWorld() {
    return installedWorld ? *installedWorld : QuietWorld();
}

// ---------------------------------------------------------------------------
// Life cycle

CUnitClientSpecific::CUnitClientSpecific() {
    // Virtual calls in a constructor do not reach a derived class; the qualified name makes plain
    // that this class's own Init runs. The same holds for Done in the destructor.
    CUnitClientSpecific::Init();
}

CUnitClientSpecific::~CUnitClientSpecific() {
    CUnitClientSpecific::Done();
    // Done has already cleared unit_, so the voices are cleared with no unit attached.
    ClearVoices();
}

int CUnitClientSpecific::Init() {
    unit_ = nullptr;
    // The emitter pointers are overwritten without being released, which is right for a new
    // object. Before Init runs again on a used one, Done has to give the references back.
    particle0_ = orderMarker1_ = orderMarker2_ = nullptr;
    lastEventTime_ = 0.0f;
    lastEventAnimation_ = nullptr;
    motionTime_ = 0.0f;
    route_.Clear();
    routeReceived_ = false;
    weaponPartsShown_ = false;
    arrowShown_ = false;
    // Makes EvaluateMotion take the first heading at once instead of turning towards it gradually.
    placementPending_ = true;
    fade_ = 1.0f;
    flashCountdown_ = 0;
    flashing_ = false;
    lastFootprint_ = -1;
    footprintsLeft_ = -1;
    idleSound_ = -1;
    attackSound_ = -1;
    lastPhrase_ = nullptr;
    lastPhraseTime_ = 0;
    std::fill(std::begin(armorLooks_), std::end(armorLooks_), kNoItem);
    std::fill(std::begin(weaponLooks_), std::end(weaponLooks_), kNoItem);
    shownWeapon_ = -1;
    mouthCountdown_ = 0;
    mouthOpen_ = 0;
    ReleaseMouthTexture();
    return 1;
}

void CUnitClientSpecific::Done() {
    ReleaseParticles();
    ReleaseMouthTexture();
    unit_ = nullptr;
}

void CUnitClientSpecific::ReleaseParticles() {
    StopAndRelease(particle0_);
    StopAndRelease(orderMarker1_);
    StopAndRelease(orderMarker2_);
}

// The unit takes its own reference to each marker and gives it back when the markers are replaced
// or the half is done, so the caller still owns the references it came with. Null leaves that
// marker empty.
void CUnitClientSpecific::SetOrderMarkers(CParticleEmitter* a, CParticleEmitter* b) {
    StopAndRelease(orderMarker1_);
    StopAndRelease(orderMarker2_);
    if (a)
        a->AddRef();
    if (b)
        b->AddRef();
    orderMarker1_ = a;
    orderMarker2_ = b;
}

void CUnitClientSpecific::SetNodeOpacity(float opacity) {
    // The figure's nodes and the ground shadow take it from the 3D half.
    // The unit's own GetHalf answers its unit half; the figure's is the 3D object's.
    if (auto* half = unit_ ? dynamic_cast<CObject3DClientSpecific*>(unit_->CObject3D::GetHalf()) : nullptr)
        half->SetNodeOpacity(opacity);
}

// Only sets the starting point; Segment then raises the opacity by about a fifteenth per tick,
// reaching full after some 15 ticks.
void CUnitClientSpecific::StartFadeIn() {
    fade_ = 0.0f;
    SetNodeOpacity(0.0f);
}

int CUnitClientSpecific::OnFigureCompleted() {
    // The completed figure has to be given the current fade, or a unit still fading in would not
    // show it on these nodes.
    SetNodeOpacity(fade_);
    return 1;
}

// ---------------------------------------------------------------------------
// Tick

int CUnitClientSpecific::Segment() {
    // The voice queue goes on without a unit; everything after this needs one.
    if (!unit_) {
        StepVoices();
        return 1;
    }
    CUnit& unit = *unit_;
    // While the hold lasts AdvanceTo does not evaluate the route, so the route is shifted by a
    // tick for each tick held.
    if (unit.GetAnimationHold() == 1)
        route_.ShiftTime(1);
    // In mode 1 the start moves along with the ticks, and AdvanceTo leaves the animation system
    // where it is, so the pose does not progress.
    if (unit.GetAnimationMode() == 1)
        unit.SetAnimationState(unit.GetAnimationA(), unit.GetAnimationB(), unit.GetAnimationStart() + 1,
                               unit.GetAnimationByte());
    UpdateWeaponParts();

    // The shadow: standing poses and no animation cast it; a dead body does
    // once its death animation has run 50 ticks.
    CAnimationSystem2* system = unit.GetAnimationSystem();
    const AnimationRecord* anim = system ? system->GetCurrentAnimation() : nullptr;
    bool shadow = !anim || (unitanim::ClassBits(*anim) == 6 && unitanim::EventKind(*anim) != 9);
    // For an animation started at tick 100 this first holds at tick 151.
    if (unit.IsDead() && GetUnitClientWorld().GetTick() > unit.GetAnimationStart() + 50)
        shadow = true;
    unit.SetFlags(shadow ? unit.GetFlags() | 0x8 : unit.GetFlags() & ~0x8);

    if (fade_ < 1.0f) {
        // The cap matters because the rounded step need not add up to exactly 1.
        fade_ = std::min(1.0f, fade_ + 0.06666667f);
        SetNodeOpacity(fade_);
    }
    if (flashCountdown_ > 0 && --flashCountdown_ == 0)
        SetWhiteFlash(false);
    if (mouthMoving_) {
        if (mouthCountdown_ <= 0) {
            // Draws a countdown of 2..9 and asks for the opposite mouth state. The tick that finds
            // the countdown at 0 makes the next change, so a draw of 2 means a change 3 ticks
            // later.
            mouthCountdown_ = 2 + unitclient::PickOf(GetUnitClientWorld().NextRandom15(), 8);
            ShowMouthFrame(mouthOpen_ == 0, false);
        } else {
            --mouthCountdown_;
        }
    }
    UpdateArrow();
    FireAnimationEvents();
    StepVoices();
    // Keeps the idle queue filled by adding at most one animation per tick. It comes after the
    // events, which therefore see the queue as it was during this tick.
    if (unit.GetAnimationB() == 0xFE && system && system->GetQueueLength() < 3)
        ChooseIdle(false);
    return 1;
}

void CUnitClientSpecific::UpdateWeaponParts() {
    CAnimationSystem2* system = unit_->GetAnimationSystem();
    const AnimationRecord* anim = system ? system->GetCurrentAnimation() : nullptr;
    if (!anim)
        return;
    const bool show = (unitanim::Flags(*anim) & 0x7FFF) == 0;
    // The parts are touched only when the answer changes. A weapon swapped in while the answer
    // stays the same is not handled by this method.
    if (show == weaponPartsShown_)
        return;
    std::vector<std::string> parts;
    const std::uint32_t wielded = WieldedWeapon();
    // The upper 16 bits of the look id select the weapon whose parts are named, so 0x00030001 asks
    // for weapon 3. With no weapon the list stays empty, but the shown state below is still
    // recorded.
    if (wielded != kNoItem && WeaponOf(wielded))
        GetWeaponPartNames(int(wielded >> 16), parts);
    for (const std::string& name : parts)
        if (CFigure* part = unit_->FindPart(name.c_str()))
            part->SetFlags(show ? part->GetFlags() | 0x80 : part->GetFlags() & ~0x80);
    weaponPartsShown_ = show;
    arrowShown_ = show;
}

// ---------------------------------------------------------------------------
// Motion

int CUnitClientSpecific::AdvanceTo(float t) {
    if (!unit_ || !std::isfinite(t))
        return 0;
    CUnit& unit = *unit_;
    float d = t - motionTime_;
    // The time can lie behind motionTime_, for instance when OnAnimationStateChanged set it to a
    // start still to come. The unit is then only put back on the ground, and motionTime_ stays
    // until the time catches up.
    if (d < 0.0f) {
        Vector3 p = unit.GetLocalPosition();
        p.z = unit.GetGroundHeight(p.x, p.y) + unit.GetHeightOffset();
        GetUnitClientWorld().MoveObject(unit, p);
        return 0;
    }
    // A long gap is cut to 500..600 with a random part, so units returning after the same gap need
    // not land on the same frame. A gap of 800 with the word 250 gives 500 + 250 % 101 = 548.
    // motionTime_ still takes the full t.
    if (d > 500.0f)
        d = 500.0f + float(GetUnitClientWorld().NextRandomWord() % 101u);
    motionTime_ = t;
    // The figure's pulsing looks (flag bit 16 its opacity, bit 18 its
    // colour) keep time with the unit.
    if (unit.GetFlags() & (kFlagOpacityPulse | kFlagColourPulse))
        if (auto* half = dynamic_cast<CObject3DClientSpecific*>(unit.CObject3D::GetHalf())) {
            if (unit.GetFlags() & kFlagOpacityPulse)
                half->PulseAlpha(d);
            if (unit.GetFlags() & kFlagColourPulse)
                half->PulseGlow(d);
        }
    // Before block 10 gave a route there is nothing to follow: an empty
    // route would put the unit at the map's origin.
    if (unit.GetAnimationHold() == 0 && routeReceived_)
        EvaluateMotion(t, d);
    else
        motionSpeedFactor_ = 1.0f;
    // This must follow EvaluateMotion, which works out the factor for this step. The pulses and
    // the turning above use the unscaled time.
    if (unit.GetAnimationMode() == 2)
        d *= motionSpeedFactor_;
    if (unit.GetAnimationMode() != 1)
        if (CAnimationSystem2* system = unit.GetAnimationSystem())
            system->AdvanceBy(d);
    return 1;
}

void CUnitClientSpecific::RefreshMotion() {
    // From here on AdvanceTo follows the route. The elapsed time of 0 moves the unit to its place
    // without a gradual turn, though a pending placement still sets the heading.
    routeReceived_ = true;
    EvaluateMotion(motionTime_, 0.0f);
}

void CUnitClientSpecific::EvaluateMotion(float t, float d) {
    if (!unit_ || (unit_->GetFlags() & 0x4000000) != 0)
        return;
    CUnit& unit = *unit_;
    MotionSample at;
    // Converting a float outside the int range is undefined, so the time is clamped first, in
    // double, which holds both limits exactly. Flooring takes 12.9 to 12 and -0.5 to -1.
    const double clamped = std::clamp(std::floor(double(t)), -2147483648.0, 2147483647.0);
    unit.GetMotionPlanForUpdate().plan.EvaluateAt(nullptr, route_, static_cast<std::int32_t>(clamped), at);
    // The plan counts in half map units: 21 becomes 10.5. It gives no height, so z comes from the
    // ground at the new point.
    const float x = at.x * 0.5f;
    const float y = at.y * 0.5f;
    GetUnitClientWorld().MoveObject(unit, Vector3{x, y, unit.GetGroundHeight(x, y) + unit.GetHeightOffset()});
    const Vector3 h{at.dirX, at.dirY, 0.0f};
    // Without a heading the unit keeps its orientation; the angle of a zero vector would turn it
    // towards the x axis.
    const bool hasHeading = h.x != 0.0f || h.y != 0.0f;
    if (placementPending_ || (unit.GetFlags() & 0x10000000) != 0) {
        placementPending_ = false;
        if (hasHeading)
            unit.TurnToDirection(h);
    } else if (d > 0.0f && hasHeading) {
        Vector3 f;
        QuaternionAxisY(f, unit.GetLocalOrientation());
        // The unit faces against its local y axis, hence the minus signs for the current angle.
        float a0 = std::atan2(-f.y, -f.x);
        float a1 = std::atan2(h.y, h.x);
        // Lifts the smaller angle by a full circle until the two are at most half a circle apart,
        // so the unit turns the short way. From 3.0 to -3.0 the gap is 6.0; the target becomes
        // 3.28 and the turn 0.28. The guard bounds the loop.
        for (int guard = 0; guard < 4 && std::fabs(a1 - a0) > 3.1416f; ++guard) {
            if (a0 < a1)
                a0 += 6.2831855f;
            else
                a1 += 6.2831855f;
        }
        // The remaining angle shrinks exponentially, so for a fixed target two half steps turn as
        // far as one whole step. With d = 1, w is about 0.74 and a quarter of the angle is
        // covered.
        const float w = std::exp(-0.3f * d);
        const float a = a1 * (1.0f - w) + a0 * w;
        unit.TurnToDirection(Vector3{std::cos(a), std::sin(a), 0.0f});
    }
    // How fast the animation runs against the ground it covers.
    CAnimationSystem2* system = unit.GetAnimationSystem();
    const AnimationRecord* anim = system ? system->GetCurrentAnimation() : nullptr;
    float factor = 1.0f;
    if (anim) {
        const float g = unitanim::GroundSpeed(*anim);
        // An animation that covers no ground has no speed to match and would be a zero divisor, so
        // the unit's own factor for these flags is used.
        if (g == 0.0f) {
            factor = unit.GetAnimationSpeedFactor(unitanim::Flags(*anim));
        } else {
            const CAnimationDatabase& db = anim->GetDatabase();
            const float length = std::sqrt(h.x * h.x + h.y * h.y);
            factor =
                unitclient::MotionSpeedFactor(length, at.speed, g, db.GetSizeAtMorph0(), db.GetSizeAtMorph1(),
                                              db.GetReferenceSize(), unit.GetMorphCoefficients()[0]);
        }
    }
    motionSpeedFactor_ = factor;
}

// ---------------------------------------------------------------------------
// Animations

void CUnitClientSpecific::OnAnimationStateChanged() {
    if (!unit_ || (unit_->GetFlags() & 0x10000000) != 0)
        return;
    CUnit& unit = *unit_;
    CAnimationSystem2* system = unit.GetAnimationSystem();
    if (system)
        system->ClearQueue();
    // With 0xFE in B an idle animation is chosen and A is not played. Otherwise A starts and B
    // waits behind it, or B starts at once when A gives no record; 0xFF means none.
    if (unit.GetAnimationB() == 0xFE) {
        ChooseIdle(true);
    } else if (system) {
        const AnimationRecord* a =
            unit.GetAnimationA() == 0xFF ? nullptr : unit.FindAnimationRecord(unit.GetAnimationA());
        const AnimationRecord* b =
            unit.GetAnimationB() == 0xFF ? nullptr : unit.FindAnimationRecord(unit.GetAnimationB());
        if (a)
            system->StartObjectAnimation(a);
        if (b) {
            if (a)
                system->EnqueueAnimation(b);
            else
                system->StartObjectAnimation(b);
        }
    }
    const std::int32_t start = unit.GetAnimationStart();
    // Catches up with a start that has already passed. Start 100 at tick 104 gives e = 5 and
    // motionTime_ 105. Start 110 gives -5, so motionTime_ becomes 110 and AdvanceTo waits for it.
    // The 64-bit type keeps the subtraction from overflowing.
    const std::int64_t e = std::int64_t(GetUnitClientWorld().GetTick()) - start + 1;
    if (e > 0 && system) {
        motionTime_ = float(std::int64_t(start) + e);
        system->AdvanceBy(float(e));
        // Marks the skipped stretch as handled; otherwise FireAnimationEvents would fire its
        // sounds and steps late, all from the catch-up.
        lastEventTime_ = system->GetTime();
        lastEventAnimation_ = system->GetCurrentAnimation();
    } else {
        motionTime_ = float(start);
    }
}

void CUnitClientSpecific::ChooseIdle(bool restart) {
    if (!unit_ || (unit_->GetFlags() & 0x10000000) != 0)
        return;
    CUnit& unit = *unit_;
    // The mask has one bit for the weapon class (0..15), bit 16 for other unit types, and bits 19,
    // 20, 22 and 31 for the 0xFE state. These do not overlap, so adding works like OR: class 3 in
    // that state gives 0x80580008. Bits 18..21 then read as event kind 6, the one whose sound is
    // kept in idleSound_.
    std::uint32_t mask = 0;
    const std::uint32_t wielded = WieldedWeapon();
    if (wielded != kNoItem) {
        // A weapon beyond its table gives an empty mask.
        if (const WeaponPrototype* w = WeaponOf(wielded))
            if (w->klass >= 0 && w->klass < 16)
                mask = 1u << w->klass;
    } else if (unit.GetPackedStats().bareHandClass < 7) {
        mask = 1u << unit.GetPackedStats().bareHandClass;
    }
    if (unit.GetType() != kKindUnit)
        mask += 0x10000u;
    if (unit.GetAnimationB() == 0xFE)
        mask += 0x80580000u;
    const AnimationRecord* record = unit.FindAnimation(mask, true);
    CAnimationSystem2* system = unit.GetAnimationSystem();
    if (!record || !system)
        return;
    if (restart)
        system->StartObjectAnimation(record);
    else
        system->EnqueueAnimation(record);
}

// ---------------------------------------------------------------------------
// Animation events

std::string CUnitClientSpecific::EventSound(const AnimationRecord& anim, bool miss, float last, float now) {
    CUnit& unit = *unit_;
    const UnitPrototype* templ = unit.GetTemplatePrototypeRecord();
    const UnitStatsRecord* stats =
        templ ? GetUnitsDatabase().GetStatsRecord(static_cast<std::size_t>(templ->statsIndex)) : nullptr;
    const std::uint32_t frame = unitanim::SoundFrame(anim);
    // Frame 0 means no sound. This window includes last and excludes now, unlike the step marks:
    // frame 12 does not fire from 11.5 to 12.0 but does from 12.0 to 12.5. Adjoining windows still
    // fire it once.
    if (!templ || !stats || frame == 0 || !(last <= float(frame) && float(frame) < now))
        return {};
    // A miss is answered before the sound numbers are read, so it needs none and draws no random
    // value.
    if (miss)
        return unitsounds::MissSample();
    const int n = unitanim::SoundNumberCount(anim);
    if (n == 0)
        return {};
    IUnitClientWorld& world = GetUnitClientWorld();
    const int number = unitanim::SoundNumber(anim, unitclient::PickOf(world.NextRandom15(), n));
    const std::string folder = unitsounds::SoundFolder(templ, *stats);
    switch (unitanim::EventKind(anim)) {
    case 1:
        switch (unitanim::SkillId(anim)) {
        case 19:
            return "heroes\\human\\skills\\tame.wav";
        case 20:
            return "heroes\\human\\skills\\steal.wav";
        case 21:
            return "heroes\\human\\skills\\science.wav";
        case 22:
        case 48:
        case 52:
        case 53:
            return "heroes\\human\\skills\\loot.wav";
        default:
            return {};
        }
    case 2: {
        if (unit.GetType() == kKindUnit) {
            const WeaponPrototype* w = WeaponOf(WieldedWeapon());
            // These two classes sound on each firing; other attacks first have to pass the chance
            // roll below.
            if (w && (w->klass == 5 || w->klass == 6))
                return unitsounds::RangedAttackSample(number);
        }
        if (unitsounds::RollsChance(stats->attackSoundChance, world.NextRandom15()))
            return unitsounds::AttackSample(folder, number);
        return {};
    }
    case 6:
        if (unitsounds::RollsChance(stats->idleSoundChance, world.NextRandom15()))
            return unitsounds::IdleSample(folder, number);
        return {};
    case 7:
        return unitsounds::DeathSample(folder, number);
    case 8:
        return unitsounds::HitSample(folder, number);
    default:
        return {};
    }
}

std::string CUnitClientSpecific::StepSound(int surface) {
    CUnit& unit = *unit_;
    const UnitStatsRecord* stats = unit.GetStatsRecord();
    if (!stats)
        return {};
    const Vector3 p = unit.GetPosition();
    IUnitClientWorld& world = GetUnitClientWorld();
    const float ground = unit.GetGroundHeight(p.x, p.y);
    // The world hands back the ground height when there is no bridge, so a difference above the
    // small tolerance means the unit is over one.
    const bool overBridge = std::fabs(ground - world.GetBridgeHeight(p.x, p.y, ground)) > 0.01f;
    std::string name;
    // The count tested is that of the surface the step lands on, the
    // bridge's when over one.
    if (!unitsounds::PickStepSample(*stats, surface, overBridge, unit.GetPosture() == 0, world.NextRandom15(),
                                    name))
        return {};
    return name;
}

void CUnitClientSpecific::FireAnimationEvents() {
    CUnit& unit = *unit_;
    CAnimationSystem2* system = unit.GetAnimationSystem();
    const AnimationRecord* anim = system ? system->GetCurrentAnimation() : nullptr;
    // A new animation starts with a window from 0, so its early frames are not lost to the time
    // reached in the previous one.
    if (anim != lastEventAnimation_) {
        lastEventTime_ = 0.0f;
        lastEventAnimation_ = anim;
    }
    if (!anim)
        return;
    const float now = system->GetTime();
    if (now == lastEventTime_)
        return;
    IUnitClientWorld& world = GetUnitClientWorld();
    ISoundManager& sounds = GetSoundManager();
    const Vector3 p = unit.GetPosition();
    const UnitPrototype* prototype = unit.GetPrototypeRecord();
    const float shake = prototype ? prototype->shakeStrength : 0.0f;
    std::string name;
    int priority = 0;
    const int kind = unitanim::EventKind(*anim);
    bool dialogue = false;
    switch (kind) {
    case 2:
        // In the dialogue the attack makes no sound or shake, but the window still moves on at the
        // end, so nothing is made up for afterwards.
        if (world.GetInterfaceMode() == 3) {
            dialogue = true;
            break;
        }
        idleSound_ = sounds.StopSample(idleSound_);
        if (lastEventTime_ < float(unitanim::ImpactFrame(*anim)) &&
            float(unitanim::ImpactFrame(*anim)) <= now && shake > 0.0f)
            world.AddCameraShake(p, 5.0f, shake, 0.25f);
        // A nonzero byte adds the miss sample to the attack sample. Both test the same window
        // because lastEventTime_ is only updated at the end.
        if (unit.GetType() == kKindUnit && unit.GetAnimationByte() != 0) {
            const std::string miss = EventSound(*anim, true, lastEventTime_, now);
            if (!miss.empty())
                sounds.PlaySampleAt(miss, 1000, p.x, p.y, p.z, 8.0f, 40.0f, false, false);
        }
        priority = 1000;
        name = EventSound(*anim, false, lastEventTime_, now);
        break;
    case 7:
        idleSound_ = sounds.StopSample(idleSound_);
        attackSound_ = sounds.StopSample(attackSound_);
        priority = 1000;
        name = EventSound(*anim, false, lastEventTime_, now);
        break;
    case 1:
        priority = 1000;
        name = EventSound(*anim, false, lastEventTime_, now);
        break;
    case 6:
    case 8:
        name = EventSound(*anim, false, lastEventTime_, now);
        break;
    case 4:
    case 5: {
        std::int32_t marks[4];
        for (int i = 0; i < 4; ++i)
            marks[i] = unitanim::StepMark(*anim, i);
        const int step = unitclient::FiringStepMark(marks, lastEventTime_, now);
        if (step < 0)
            break;
        // Effect 16 silences the step but leaves its shake and footprint; those depend on the
        // posture instead.
        if (!unit.HasEffect(16))
            name = StepSound(world.GetSurfaceAt(p.x, p.y));
        if (unit.GetPosture() != 0) {
            if (shake > 0.0f)
                world.AddCameraShake(p, 5.0f, shake, 0.25f);
            LeaveFootprint(step);
        }
        break;
    }
    default:
        break;
    }
    if (!dialogue && !name.empty()) {
        if (kind == 2) {
            // A new attack sample is dropped while the last one still plays. Other kinds may
            // overlap.
            if (!IsSoundBusy(sounds, attackSound_))
                attackSound_ = sounds.PlaySampleAt(name, priority, p.x, p.y, p.z, 8.0f, 40.0f, false, false);
        } else {
            const int id = sounds.PlaySampleAt(name, priority, p.x, p.y, p.z, 8.0f, 40.0f, false, false);
            if (kind == 6)
                idleSound_ = id;
        }
    }
    lastEventTime_ = now;
    lastEventAnimation_ = anim;
}

// Even marks are the left foot and odd ones the right, unless the stats swap them. The print is
// placed by the figure part named after side and size, such as "ll3", and is left out when the
// figure has no such part.
void CUnitClientSpecific::LeaveFootprint(int i) {
    CUnit& unit = *unit_;
    const UnitStatsRecord* stats = unit.GetStatsRecord();
    const UnitPrototype* prototype = unit.GetPrototypeRecord();
    if (!stats || !prototype || stats->footprintKind < 0 || stats->footprintSize < 1 ||
        stats->footprintSize > 8)
        return;
    bool left = i % 2 == 0;
    if (stats->swapFootprints)
        left = !left;
    const std::string partName = (left ? "ll" : "rl") + std::to_string(stats->footprintSize);
    CFigure* foot = unit.FindPartByPrefix(partName.c_str());
    if (!foot)
        return;
    const Matrix4& m = foot->GetFigureWorldMatrix();
    const Vector3 q{m(3, 0), m(3, 1), m(3, 2)};
    const BoundsRecord& b = foot->GetBoundsRecord();
    const float wx = std::fabs(b.second[0] - b.first[0]);
    const float wy = std::fabs(b.second[1] - b.first[1]);
    Vector3 f;
    QuaternionAxisY(f, unit.GetLocalOrientation());
    // The lower bound avoids a division by zero when the axis points straight up or down.
    const float l = std::max(std::sqrt(f.x * f.x + f.y * f.y), 0.0001f);
    // Gives a signed angle: f = (0, -1) gives 0, (1, 0) gives a quarter turn and (-1, 0) minus a
    // quarter. The clamp catches rounding beyond 1, where acos would return NaN.
    float angle = 3.1415927f - std::acos(std::clamp(f.y / l, -1.0f, 1.0f));
    if (f.x < 0.0f)
        angle = -angle;
    float size = prototype->perceptionB[0];
    if (unit.GetPosture() == 1)
        size *= 0.75f;
    IUnitClientWorld& world = GetUnitClientWorld();
    const bool shown = !world.DrawsVisibleOnly() || (unit.GetFlags() & 0x400000) != 0;
    // The kind takes the low 16 bits and bit 16 marks the left foot, so kind 2 on the left is
    // 0x10002.
    const std::uint32_t kindSide = std::uint32_t(stats->footprintKind) | std::uint32_t(left ? 1 : 0) << 16;
    const int id = world.AddFootprint(q.x - 0.5f * wx * f.x, q.y - 0.5f * wy * f.y, wx, wy, angle, kindSide,
                                      size, shown, lastFootprint_);
    // Bounds how long an old id is passed on as the previous print when no new one is made. With 4
    // left, four such calls count down to 0 and the fifth forgets the id. A new print sets the
    // count to 4..7 again.
    if (footprintsLeft_ < 1)
        lastFootprint_ = -1;
    else
        --footprintsLeft_;
    if (id >= 0) {
        lastFootprint_ = id;
        footprintsLeft_ = 4 + unitclient::PickOf(world.NextRandom15(), 4);
    }
}
