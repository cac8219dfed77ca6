/*
 * Runs one cast spell from launch to end, one Segment call per tick. Setup or Load supplies the
 * world and the targets; Segment then acts on the phase: Start creates the effects and picks the
 * next phase by spell type, Fly follows a projectile until Arrive or Explode, and Last counts down
 * and deals repeated hits. ticksLeft_ is the clock of both later phases, and main_, sound_ and
 * light_ each own one effect reference. Once the phase is neither flight nor lasting, Segment
 * takes back area marks, shown objects and effects and returns 0.
 */
#include "spells/spell_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/stream.h"
#include "gamedata/spells_database.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kPointLightKind = 2112;
// Radii beyond this are refused by the spell's area queries.
constexpr float kLargestRadius = 1.0e6f;

// Float to int the way data may need it: NaN gives 0, values beyond the int
// range clamp.
std::int32_t SaturateTrunc(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::int32_t SaturateRound(double v) {
    return std::isnan(v) ? 0 : SaturateTrunc(std::nearbyint(v));
}

// Adds in 64 bits and clamps, so a counter at the end of the 32-bit range, which a loaded stream
// may contain, stays there instead of wrapping.
std::int32_t AddClamped(std::int32_t a, std::int64_t b) {
    const std::int64_t sum = std::int64_t(a) + b;
    return std::int32_t(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

bool IsFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vector3 Add(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vector3 Sub(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3 Scale(const Vector3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

// The clamp-and-power rule of the visual size: the ratio clamped to 1..8.
float SizeFactor(float value, float base) {
    // A base of 0 gives a plain 1 instead of a division by zero.
    if (base == 0.0f)
        return 1.0f;
    float q = value / base;
    // Written as a negation so that NaN also becomes 1. The result runs from 0.8 at a ratio of 1
    // to about 1.79 at a ratio of 8 or more.
    if (!(q >= 1.0f))
        q = 1.0f;
    if (q > 8.0f)
        q = 8.0f;
    return std::pow(q, 0.33f) - 0.2f;
}

void WriteVector(CStream& stream, const Vector3& v) {
    stream.WriteFloat(v.x);
    stream.WriteFloat(v.y);
    stream.WriteFloat(v.z);
}

Vector3 ReadVector(CStream& stream) {
    Vector3 v;
    v.x = stream.ReadFloat();
    v.y = stream.ReadFloat();
    v.z = stream.ReadFloat();
    return v;
}

// Every composed value, the runes as they stand and the flags.
void CopySpell(const CSpell& from, CSpell& to) {
    from.CopyTo(to);
    to.runes = from.runes;
    to.SetFlags(from.GetFlags());
}

// This test and the next let Load refuse a saved effect key that now belongs to an effect of a
// class the slot does not hold.
bool MainSlotHolds(int code) {
    return code == kEffectMissile || code == kEffectParticle || code == kEffectWall ||
           code == kEffectLightning || code == kEffectShowVisibility;
}

bool SoundSlotHolds(int code) {
    return code == kEffectSound || code == kEffectSoundSequence;
}

// Bytes of the saved form.
constexpr std::int64_t kSavedSize = 12 + 4 + 4 + 12 + 4 + CSpell::kStreamSize + 4 + 3 * 4 + 4 + 4 + 12;

} // namespace

CSpellObject::CSpellObject() {
    spell_.Init();
}

// An object destroyed before its end still takes its marks and effects out of the world, so the
// world has to outlive it. Without a world nothing was created.
CSpellObject::~CSpellObject() {
    if (world_) {
        MarkArea(false);
        ForgetVisibility();
        DropEffects();
    }
}

// Only stores the cast. No effect, mark or hit reaches the world until the first Segment call runs
// Start.
void CSpellObject::Setup(ISpellWorld* world, const CSpell& spell, std::int32_t casterKey,
                         const Vector3& start, std::int32_t targetKey, const Vector3& targetPoint,
                         std::int32_t value) {
    spell.CopyTo(spell_);
    world_ = world;
    position_ = start;
    casterKey_ = casterKey;
    targetKey_ = targetKey;
    targetPoint_ = targetPoint;
    value_ = value;
    phase_ = kPhaseStart;
}

// Null without a world or without a record for the type; callers have to cope with both.
const SpellPrototype* CSpellObject::Prototype() const {
    return world_ ? world_->FindPrototype(GetSpellType()) : nullptr;
}

// Compares the spell's strength with the prototype's: twice the strength gives 2^0.33 - 0.2, about
// 1.06. Without a prototype the base is 0 and the size is 1.
float CSpellObject::GetVisualSize() const {
    const SpellPrototype* prototype = Prototype();
    return SizeFactor(spell_.effect.strength, prototype ? prototype->effect : 0.0f);
}

// Translates the spell type into a damage share. Types not listed get no share, and their amount
// keeps its default.
SpellHit CSpellObject::BuildHit() const {
    SpellHit hit;
    hit.kind = 6;
    hit.rate = 1.0f;
    hit.distanceLimit = 3.4028235e38f;
    hit.factor = 1.0f;
    hit.flag = 0;
    // -1 stands for a type that deals no damage of its own.
    int share = -1;
    switch (GetSpellType()) {
    case 0:
    case 3:
    case 40:
        share = kShareTermical;
        break;
    case 1:
    case 4:
    case 41:
        share = kShareElectrical;
        break;
    case 2:
        share = kShareChemical;
        break;
    case 6:
    case 39:
        share = kShareTermical;
        hit.lasting = 1;
        break;
    case 5:
    case 8:
        share = kShareChemical;
        hit.lasting = 1;
        break;
    case 7:
        share = kShareElectrical;
        hit.lasting = 1;
        break;
    default:
        break;
    }
    if (share >= 0) {
        hit.shares[share] = 1.0f;
        hit.amount = spell_.effect.strength;
    }
    const std::int32_t duration = spell_.effect.duration;
    // Lasting areas hit on every fourth tick, so each hit carries 4 / duration of the strength.
    // With strength 20 and duration 40 the rate is 0.1 and each hit deals 2. A duration of 1 or
    // less leaves the full amount in one hit.
    if (duration > 1) {
        hit.rate = 4.0f / float(duration);
        hit.amount = 4.0f / float(duration) * hit.amount;
    }
    return hit;
}

// ---- effects ----

void CSpellObject::DropEffect(ISpellEffect*& effect) {
    if (!effect)
        return;
    // The slot is emptied before the world is called, so it does not point at an effect on its way
    // out. The reference is given up last, which keeps the effect alive during its removal.
    ISpellEffect* gone = effect;
    effect = nullptr;
    if (world_)
        world_->RemoveEffect(*gone);
    gone->Release();
}

void CSpellObject::DropEffects() {
    DropEffect(main_);
    DropEffect(sound_);
    DropEffect(light_);
}

// Hands the request to the world and stores the result in the chosen slot. With kSlotNone the
// reference is given back at once and null is returned even on success, so null does not mean
// failure there.
ISpellEffect* CSpellObject::Create(const SpellEffectSetup& setup, Slot slot) {
    ISpellEffect** held = slot == kSlotMain    ? &main_
                          : slot == kSlotSound ? &sound_
                          : slot == kSlotLight ? &light_
                                               : nullptr;
    // The old effect goes first, so a slot holds at most one; if the creation then fails, the slot
    // stays empty.
    if (held)
        DropEffect(*held);
    ISpellEffect* effect = world_->CreateEffect(setup);
    if (!effect)
        return nullptr;
    if (!held) {
        // The world keeps the one-shot effect; it goes away on its own.
        effect->Release();
        return nullptr;
    }
    *held = effect;
    return effect;
}

// Carries no velocity, only the target's key; Fly reads the position back from the effect on each
// tick.
void CSpellObject::CreateMissile(const Vector3& start, int appearance, float size, const char* flightSound) {
    SpellEffectSetup setup;
    setup.classCode = kEffectMissile;
    setup.position = start;
    setup.end = start;
    setup.targetKey = targetKey_;
    setup.appearance = appearance;
    setup.size = size;
    setup.sound = flightSound;
    // Without a prototype the missile is still made, with the request's default colour and range.
    if (const SpellPrototype* prototype = Prototype()) {
        setup.colour = {prototype->lightColour[0], prototype->lightColour[1], prototype->lightColour[2]};
        setup.range = prototype->lightRange;
    }
    if (casterKey_ != -1) {
        setup.casterKey = casterKey_;
        setup.hasCaster = 1;
    }
    Create(setup, kSlotMain);
}

void CSpellObject::CreateParticle(bool keep, int type, const Vector3& position, float size, float secondSize,
                                  const Vector3& velocity, std::int32_t carrier, float radius) {
    SpellEffectSetup setup;
    // These two appearances need the wall class, the rest are plain particle sources.
    // MainSlotHolds accepts both.
    setup.classCode = (type == 8208 || type == 8212) ? kEffectWall : kEffectParticle;
    setup.appearance = type;
    setup.position = position;
    setup.size = size;
    setup.secondSize = secondSize;
    setup.velocity = velocity;
    setup.carrierKey = carrier;
    setup.radius = radius;
    Create(setup, keep ? kSlotMain : kSlotNone);
}

// The sign of the thickness is passed on unchanged; spell type 4 uses negative values.
void CSpellObject::CreateLightning(const Vector3& start, const Vector3& end, float thickness, int variant) {
    SpellEffectSetup setup;
    setup.classCode = kEffectLightning;
    setup.position = start;
    setup.end = end;
    setup.thickness = thickness;
    setup.casterKey = casterKey_;
    setup.targetKey = targetKey_;
    setup.variant = variant;
    Create(setup, kSlotMain);
}

void CSpellObject::CreateSound(const char* name, const Vector3& position, float nearDistance,
                               float farDistance) {
    SpellEffectSetup setup;
    setup.classCode = kEffectSound;
    setup.position = position;
    setup.sound = name;
    setup.nearDistance = nearDistance;
    setup.farDistance = farDistance;
    setup.playing = 1;
    setup.keep = 0;
    // No slot keeps this sound, so it cannot be stopped later by DropEffects and plays to its end.
    Create(setup, kSlotNone);
}

// Builds the list of names for a sound held in the sound slot, replacing the one there. With a
// count of 5 the pattern is filled in with 1 to 5; with 0 it is used as a name as it stands and
// must not need a number.
void CSpellObject::CreateSoundSequence(const Vector3& position, const Vector3& velocity, const char* first,
                                       const char* pattern, int count) {
    SpellEffectSetup setup;
    setup.classCode = kEffectSoundSequence;
    setup.position = position;
    setup.velocity = velocity;
    setup.playing = 1;
    setup.sound = first ? first : "";
    if (count <= 0) {
        setup.names.emplace_back(pattern);
    } else {
        for (int i = 1; i <= count; ++i) {
            char name[256];
            // The output is cut to the buffer, so a name longer than 255 characters is shortened.
            std::snprintf(name, sizeof name, pattern, i);
            setup.names.emplace_back(name);
        }
    }
    Create(setup, kSlotSound);
}

void CSpellObject::CreatePointLight(const Vector3& position, const Vector3& colour, float range,
                                    const Vector3& velocity) {
    SpellEffectSetup setup;
    setup.classCode = kEffectPointLight;
    setup.position = position;
    setup.colour = colour;
    setup.range = range;
    setup.velocity = velocity;
    setup.kind = kPointLightKind;
    Create(setup, kSlotLight);
}

// The upward speed is the light's range over its divisor, and the divisor counts as at least 1:
// range 10 gives 0.5 with divisor 20 and 10 with divisor 0.
Vector3 CSpellObject::RiseVelocity() const {
    const SpellPrototype* prototype = Prototype();
    if (!prototype)
        return {};
    return {0.0f, 0.0f, prototype->lightRange / std::max(1.0f, prototype->lightDivisor)};
}

// The factor scales the range and the rise alike, so a light of 1.5 times the range also climbs
// 1.5 times as fast. No prototype means no light.
void CSpellObject::CreateSpellLight(const Vector3& position, float factor) {
    const SpellPrototype* prototype = Prototype();
    if (!prototype)
        return;
    const Vector3 colour{prototype->lightColour[0], prototype->lightColour[1], prototype->lightColour[2]};
    CreatePointLight(position, colour, prototype->lightRange * factor, Scale(RiseVelocity(), factor));
}

// Called when a spell drops its main effect but keeps its light for a while: the light gets the
// plain rise speed, whatever factor or velocity it was made with.
void CSpellObject::SetLightBack() {
    if (light_)
        light_->SetVelocity(RiseVelocity());
}

// ---- targets and hits ----

bool CSpellObject::IsUnit(std::int32_t key) const {
    // -1 means no object and is ruled out before the world is asked. Other kinds of object, which
    // a query may return too, fail the class test.
    return key != -1 && world_->GetClassCode(key) == kSpellUnitClassCode;
}

bool CSpellObject::IsUnitWithPlayer(std::int32_t key) const {
    return IsUnit(key) && world_->GetPlayerNumber(key) >= 0;
}

// Aims at 1.2 figure heights above the ground, replacing the object's own height: ground 5 and
// figure size 2 give 7.4.
Vector3 CSpellObject::LightningEnd(std::int32_t key) const {
    Vector3 p = world_->GetPosition(key);
    p.z = world_->GetGroundHeight(p.x, p.y) + 1.2f * world_->GetFigureSize(key);
    return p;
}

void CSpellObject::HitTarget(const SpellHit& hit, std::int32_t unitKey) {
    // The key can outlive its object, so the caster counts only while the world still knows a
    // class for it. Without a caster the CanAffect test is skipped and the hit has no author.
    const bool hasCaster = casterKey_ != -1 && world_->GetClassCode(casterKey_) != -1;
    if (hasCaster && !world_->CanAffect(spell_, casterKey_, unitKey))
        return;
    // The flag hides only the attacker; the caster's key still goes along as the last argument.
    const std::int32_t attacker = (flags_ & kFlagNoAttacker) ? -1 : (hasCaster ? casterKey_ : -1);
    world_->Hit(unitKey, hit, attacker, hasCaster ? casterKey_ : -1);
}

static float AreaRadius(const CSpell& spell) {
    // Negative, huge and NaN radii all fail this test and become 0, so the world's queries and
    // marks get a finite radius of at least 0.
    const float r = spell.effect.radius;
    return r >= 0.0f && r <= kLargestRadius ? r : 0.0f;
}

// Hits units around position_, which the caller has to set first. The keys are collected in full
// before the first hit, and the caster is not left out here; that decision lies with CanAffect.
void CSpellObject::HitArea() {
    const SpellHit hit = BuildHit();
    std::vector<std::int32_t> keys;
    world_->QueryRadius(position_, AreaRadius(spell_), keys);
    for (std::int32_t key : keys)
        if (IsUnit(key) && world_->IsSpellTarget(key))
            HitTarget(hit, key);
}

// Hits units within 0.5 of the line through position_ along the direction, measured on the ground
// plane. The line has no ends of its own; the radius query limits its length. For direction (3, 0)
// the normal is (0, 1), so a unit 0.4 to the side is hit and one 0.6 away is not.
void CSpellObject::HitWallLine(const Vector3& direction) {
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A direction without length has no normal, and dividing by it would make every distance NaN.
    if (!(length > 0.0f) || !std::isfinite(length))
        return;
    const float nx = -direction.y / length;
    const float ny = direction.x / length;
    const SpellHit hit = BuildHit();
    std::vector<std::int32_t> keys;
    world_->QueryRadius(position_, AreaRadius(spell_), keys);
    for (std::int32_t key : keys) {
        if (!IsUnit(key) || !world_->IsSpellTarget(key))
            continue;
        const Vector3 p = world_->GetPosition(key);
        const float distance = std::fabs(nx * (p.x - position_.x) + ny * (p.y - position_.y));
        if (distance <= 0.5f)
            HitTarget(hit, key);
    }
}

// Reads the direction from the live effect and not from stored values, so it also works after
// Load. A wall without its effect has no direction and therefore neither hits nor marks an area.
bool CSpellObject::WallDirection(Vector3& direction) const {
    if (!main_)
        return false;
    const SpellEffectSetup& setup = main_->GetSetup();
    if (GetSpellType() == 6 && main_->GetClassCode() == kEffectWall) {
        direction = setup.extent;
        return true;
    }
    if (GetSpellType() == 7 && main_->GetClassCode() == kEffectLightning) {
        direction = Sub(setup.end, setup.position);
        return true;
    }
    return false;
}

// Sets or takes back the world's note of the area this spell covers; only types 6, 7, 8 and 39
// have one. It reads position_ and, for walls, main_, so both must be in place before it is called
// with true.
void CSpellObject::MarkArea(bool mark) {
    if (!mark) {
        if (areaMarked_) {
            areaMarked_ = 0;
            world_->UnmarkArea(mark_);
        }
        return;
    }
    SpellAreaMark area;
    area.centre = position_;
    switch (GetSpellType()) {
    case 6:
    case 7: {
        Vector3 direction;
        if (!WallDirection(direction))
            return;
        area.box = true;
        area.boxParameter = 0.5f;
        // Type 6 stores half the wall's length, while type 7 gives the whole span from one end to
        // the other, so the latter is halved to match.
        area.halfExtents = GetSpellType() == 6 ? direction : Scale(direction, 0.5f);
        break;
    }
    case 8:
    case 39:
        area.radius = AreaRadius(spell_);
        break;
    default:
        return;
    }
    // An earlier mark has to go before mark_ is overwritten, because mark_ is what the world gets
    // to find it again.
    if (areaMarked_)
        world_->UnmarkArea(mark_);
    mark_ = area;
    world_->MarkArea(mark_, world_->GetTick());
    areaMarked_ = 1;
}

// Takes back only what this spell added: shown_ holds the keys for which InsertVisible returned
// true, so objects entered by something else stay visible.
void CSpellObject::ForgetVisibility() {
    if (viewPlayer_ >= 0 && world_) {
        for (std::int32_t key : shown_)
            world_->RemoveVisible(viewPlayer_, key);
        // The view is reset only while it is still the one this spell set; a view changed since
        // then is left alone.
        if (viewedSet_ != -1 && world_->GetViewedUnit(viewPlayer_) == viewedSet_)
            world_->SetViewedUnit(viewPlayer_, -1);
    }
    shown_.clear();
    viewedSet_ = -1;
    viewPlayer_ = -1;
}

int CSpellObject::OnObjectRemoved(std::int32_t key) {
    // Unset caster and target keys are -1 too, so without this test a removal with -1 would count
    // as the loss of the target.
    if (key == -1)
        return 1;
    // Losing the target gives the answer 0. Losing the caster only clears its key, and the spell
    // goes on without an author.
    if (key == targetKey_)
        return 0;
    if (key == casterKey_)
        casterKey_ = -1;
    return 1;
}

// ---- the tick ----

int CSpellObject::Segment() {
    if (!world_)
        return 0;
    switch (phase_) {
    case kPhaseStart:
        Start();
        // Marked only after Start, which sets the position and the wall effect the mark is
        // computed from.
        if (phase_ != kPhaseEnded)
            MarkArea(true);
        break;
    case kPhaseFlight:
        Fly();
        break;
    case kPhaseLasting:
        Last();
        break;
    default:
        // A phase number outside the known ones, as a stream may hold, ends the spell.
        phase_ = kPhaseEnded;
        break;
    }
    if (phase_ == kPhaseFlight || phase_ == kPhaseLasting)
        return 1;
    // Reached in the same tick in which a handler ended the spell, so nothing of it stays in the
    // world once 0 has been returned.
    MarkArea(false);
    ForgetVisibility();
    DropEffects();
    return 0;
}

// Decides by spell type what appears, whether damage falls at once, and how long the next phase
// lasts. Every path has to leave a flight or lasting phase with ticksLeft_ set, or call End.
void CSpellObject::Start() {
    flags_ &= ~kFlagNoAttacker;
    const int type = GetSpellType();
    const bool hasCaster = casterKey_ != -1 && world_->GetClassCode(casterKey_) != -1;
    const bool hasTarget = targetKey_ != -1 && world_->GetClassCode(targetKey_) != -1;
    // Without a living caster the spell starts from the point given to Setup.
    const Vector3 start = hasCaster ? world_->GetAimPoint(casterKey_) : position_;
    const float s = GetVisualSize();
    const float r = AreaRadius(spell_);
    const std::int32_t duration = spell_.effect.duration;
    const Vector3 point = targetPoint_;
    const float ground = world_->GetGroundHeight(point.x, point.y);
    // Effects placed on the ground stand 1 above it; the height of the chosen point itself is not
    // used for them.
    const Vector3 onGround{point.x, point.y, ground + 1.0f};
    const SpellPrototype* prototype = Prototype();

    switch (type) {
    case 0:
    case 40:
    case 2: {
        if (!IsUnit(targetKey_)) {
            End();
            return;
        }
        position_ = start;
        if (type == 2) {
            CreateMissile(start, 8210, 0.4f * s, "magic\\Acidray\\circle.wav");
            CreateSound("magic\\Acidray\\start.wav", start);
        } else {
            CreateMissile(start, type == 0 ? 8209 : 8270, s, "magic\\Firearrow\\circle.wav");
            CreateSound("magic\\Firearrow\\start.wav", start);
        }
        phase_ = kPhaseFlight;
        // An upper limit for a missile that does not reach its target; an arrival normally ends
        // the flight earlier.
        ticksLeft_ = kFlightTicks;
        return;
    }
    case 1:
    case 41: {
        const Vector3 end = hasTarget ? LightningEnd(targetKey_) : point;
        CreateLightning(start, end, 5.0f * s, type == 41 ? 1 : 0);
        CreateSound("magic\\lightning\\start.wav", start);
        CreateSpellLight(end);
        // Bolts hit at once, so the lasting phase that follows is only for show.
        if (IsUnit(targetKey_))
            HitTarget(BuildHit(), targetKey_);
        phase_ = kPhaseLasting;
        ticksLeft_ = 7;
        return;
    }
    case 3: {
        float v = spell_.carriedFirst;
        // Catches a missing, negative or NaN speed, which would otherwise break the division
        // below.
        if (!(v > 0.0f))
            v = 5.0f;
        // Moved to the ground because Explode later uses this point as its centre.
        targetPoint_ = onGround;
        const float dx = targetPoint_.x - start.x;
        const float dy = targetPoint_.y - start.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // There are 15 ticks to a second: distance 20 at speed 5 takes 60 ticks, and the velocity
        // below is 5 / 15 = 0.333 a tick, which covers the 20 in that time.
        const std::int32_t ticks = SaturateRound(double(d) / double(v) * 15.0);
        Vector3 velocity{};
        if (d > 0.0f)
            velocity = {dx * v * 0.06666667f / d, dy * v * 0.06666667f / d, 0.0f};
        position_ = start;
        SpellEffectSetup ball;
        ball.classCode = kEffectParticle;
        ball.appearance = 8192;
        ball.position = start;
        ball.end = targetPoint_;
        ball.size = 0.3f * s;
        ball.velocity = velocity;
        ball.casterKey = casterKey_;
        Create(ball, kSlotMain);
        // A flight of less than 1.25 seconds, such as under 6.25 at speed 5, gets only the start
        // sound; a longer one gets a sequence that stays in the sound slot until the impact.
        if (v * 1.25f > d) {
            SpellEffectSetup sound;
            sound.classCode = kEffectSound;
            sound.position = start;
            sound.velocity = velocity;
            sound.sound = "magic\\FireBall\\start.wav";
            sound.playing = 1;
            Create(sound, kSlotNone);
        } else {
            CreateSoundSequence(start, velocity, "magic\\Fireball\\start.wav", "magic\\Fireball\\circle.wav",
                                0);
        }
        if (prototype)
            CreatePointLight(
                start, {prototype->lightColour[0], prototype->lightColour[1], prototype->lightColour[2]},
                prototype->lightRange, velocity);
        phase_ = kPhaseFlight;
        // Fly explodes in the call after the counter has dropped below 0. For 60 ticks it starts
        // at 58, reaches -1 in the 59th call and explodes in the 60th.
        ticksLeft_ = AddClamped(ticks, -2);
        return;
    }
    case 4: {
        const Vector3 at{point.x, point.y, ground - 3.0f};
        position_ = at;
        CreateLightning({at.x, at.y, at.z + 30.0f}, at, -7.0f * s, 0);
        CreateParticle(false, 8240, at, r, s, {}, -1);
        CreateSound("magic\\InvokeLight\\start.wav", at, 1000.0f, 1000.0f);
        CreateSpellLight({at.x, at.y, at.z + 5.0f});
        // Uses position_, set above, as the centre. This type deals its damage here and not in
        // Last.
        HitArea();
        phase_ = kPhaseLasting;
        ticksLeft_ = 7;
        return;
    }
    case 5:
        position_ = point;
        CreateParticle(true, 8204, point, 1.0f, 1.0f, {}, -1);
        CreateSound("magic\\Acidcolumn\\start.wav", point);
        CreateSpellLight(point);
        phase_ = kPhaseLasting;
        // No damage yet: Last hits the area when the counter reaches 16, in the 14th tick after
        // this one.
        ticksLeft_ = 30;
        return;
    case 6:
    case 7: {
        position_ = onGround;
        const float dx = onGround.x - start.x;
        const float dy = onGround.y - start.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        Vector3 extent{r, 0.0f, 0.0f};
        // Turns the direction from the start to the point by 90 degrees, so the wall stands across
        // the caster's view. From (0, 0) to (10, 0) with radius 3 the extent is (0, 3). When both
        // points coincide, the wall lies along x.
        if (length > 0.0f && std::isfinite(length))
            extent = {-dy / length * r, dx / length * r, 0.0f};
        if (type == 6) {
            SpellEffectSetup wall;
            wall.classCode = kEffectWall;
            wall.appearance = 8208;
            wall.position = onGround;
            wall.size = s;
            wall.secondSize = s;
            wall.extent = extent;
            Create(wall, kSlotMain);
            CreateSpellLight(onGround);
            CreateSoundSequence(onGround, {}, "magic\\Firewall\\start.wav", "magic\\Firewall\\circle.wav", 0);
        } else {
            // The bolt runs from one end of the wall to the other, twice the extent in all, and
            // WallDirection reads these ends back.
            CreateLightning(Sub(onGround, extent), Add(onGround, extent), 5.0f * s, 0);
            CreateSpellLight(onGround);
            CreateSoundSequence(onGround, {}, nullptr, "magic\\Lightwall\\circle.wav", 0);
        }
        phase_ = kPhaseLasting;
        ticksLeft_ = duration;
        return;
    }
    case 8:
        position_ = onGround;
        CreateParticle(true, 8199, onGround, s, s, {}, -1);
        CreateSoundSequence(onGround, {}, "magic\\poison\\start.wav", "magic\\poison\\circle.wav", 0);
        CreateSpellLight(onGround);
        phase_ = kPhaseLasting;
        ticksLeft_ = duration;
        return;
    case 18:
        position_ = point;
        CreateParticle(true, 8201, point, s, 0.0f, {}, -1);
        CreateSoundSequence(point, {}, "", "magic\\Firework\\%i.wav", 5);
        CreateSpellLight(point);
        phase_ = kPhaseLasting;
        ticksLeft_ = duration;
        return;
    case 20:
        position_ = onGround;
        CreateParticle(true, 8216, onGround, r, 0.0f, {}, -1);
        if (prototype)
            CreatePointLight(
                onGround, {prototype->lightColour[0], prototype->lightColour[1], prototype->lightColour[2]},
                r, {});
        CreateSound("magic\\Clairvoyence\\start.wav", onGround);
        phase_ = kPhaseLasting;
        ticksLeft_ = duration;
        return;
    case 21:
        if (!hasTarget) {
            End();
            return;
        }
        CreateSound("magic\\Possession\\start.wav", world_->GetPosition(targetKey_));
        phase_ = kPhaseLasting;
        ticksLeft_ = duration;
        return;
    // These types do nothing here and end in their first tick.
    case 22:
    case 35:
        End();
        return;
    case 23: {
        if (!hasCaster || !hasTarget) {
            End();
            return;
        }
        SpellEffectSetup fog;
        fog.classCode = kEffectShowVisibility;
        fog.position = world_->GetPosition(casterKey_);
        fog.end = world_->GetPosition(targetKey_);
        fog.casterKey = casterKey_;
        fog.targetKey = targetKey_;
        Create(fog, kSlotMain);
        CreateSound("magic\\VisionFog\\start.wav", fog.end);
        phase_ = kPhaseLasting;
        ticksLeft_ = duration;
        return;
    }
    case 24: {
        if (!IsUnit(targetKey_)) {
            End();
            return;
        }
        world_->Heal(targetKey_, spell_.effect.strength);
        const Vector3 at = world_->GetPosition(targetKey_);
        // The target's key as carrier ties the particles to the healed unit instead of to a fixed
        // place.
        CreateParticle(true, 8198, at, s, 0.0f, {}, targetKey_);
        int current = 0;
        int maximum = 0;
        // Read after the healing, so the test below sees the new hit points. Sound and light are
        // left out only when value_ is not 0 and the unit is at its maximum.
        world_->GetHitPoints(targetKey_, current, maximum);
        if (value_ == 0 || current != maximum) {
            CreateSound("magic\\Healing\\start.wav", at);
            CreateSpellLight(at);
        }
        phase_ = kPhaseLasting;
        ticksLeft_ = 30;
        return;
    }
    case 27: {
        // Both ends must be living, different units that do not break links. The order matters:
        // the unit tests come before the questions that need an existing unit.
        const bool fit = IsUnit(casterKey_) && IsUnit(targetKey_) && casterKey_ != targetKey_ &&
                         !world_->IsDead(casterKey_) && !world_->IsDead(targetKey_) &&
                         !world_->BreaksLink(casterKey_) && !world_->BreaksLink(targetKey_);
        if (!fit) {
            if (IsUnit(casterKey_))
                world_->NotifyPlayer(casterKey_, kEventLinkBroken);
            End();
            return;
        }
        SpellEffectSetup link;
        link.classCode = kEffectWall;
        link.appearance = 8212;
        link.position = world_->GetPosition(casterKey_);
        link.end = world_->GetPosition(targetKey_);
        link.extent = Scale(Sub(link.end, link.position), 0.5f);
        link.size = s;
        link.secondSize = s;
        Create(link, kSlotMain);
        CreateSoundSequence(link.position, {}, "magic\\Link\\start.wav", "magic\\Link\\circle.wav", 0);
        phase_ = kPhaseLasting;
        ticksLeft_ = duration;
        return;
    }
    case 28: {
        const Vector3 from{start.x, start.y, world_->GetGroundHeight(start.x, start.y) + 1.0f};
        CreateParticle(true, 8217, from, 1.0f, 0.0f, {}, -1);
        CreateParticle(false, 8217, onGround, -1.0f, 0.0f, {}, -1);
        CreateSound("magic\\Teleport\\start.wav", start);
        CreateSpellLight(start);
        phase_ = kPhaseLasting;
        // The 30 extra ticks are the time before the jump, which Last makes when the counter
        // stands at the duration plus 1. A duration below 1 counts as 1, hence 31.
        ticksLeft_ = duration < 1 ? 31 : AddClamped(duration, 30);
        return;
    }
    case 36:
        Tame();
        return;
    case 39:
        // This type creates no effect; it only marks its area and hits it from Last.
        position_ = onGround;
        phase_ = kPhaseLasting;
        ticksLeft_ = duration;
        return;
    // The remaining types act through an effect record on the target, and this object is done
    // after one tick. Without a target nothing happens.
    default:
        if (hasTarget) {
            SpellEffectRecord record = spell_.effect;
            // The size is stored in sixteenths to fit a byte: 1.0 becomes 16, and the range of
            // SizeFactor gives 12 to 28.
            record.visualSize = std::uint8_t(std::clamp(SaturateTrunc(double(s) * 16.0), 0, 255));
            record.creationValue = std::uint8_t(value_);
            world_->AddEffectRecord(targetKey_, record);
        }
        End();
        return;
    }
}

// Repeats the taming step within a single tick until the target belongs to the caster's player or
// a step fails. A target already on that side needs no step and just gets the sound.
void CSpellObject::Tame() {
    if (!IsUnit(casterKey_) || !IsUnit(targetKey_)) {
        End();
        return;
    }
    // Computed once, so every step uses the same power.
    const float power = spell_.effect.strength + world_->GetTameBonus(casterKey_);
    // A step that keeps answering true without completing must not hold
    // the server: past the limit it counts as a failed step.
    int steps = 0;
    while (world_->GetPlayerNumber(targetKey_) != world_->GetPlayerNumber(casterKey_)) {
        if (steps >= kMaxTameSteps || !world_->TameStep(targetKey_, casterKey_, power)) {
            world_->NotifyPlayer(casterKey_, kEventTameFailed);
            End();
            return;
        }
        ++steps;
    }
    CreateSound("magic\\Charm\\start.wav", world_->GetPosition(targetKey_));
    End();
}

void CSpellObject::Fly() {
    const int type = GetSpellType();
    if (type == 0 || type == 40 || type == 2) {
        // Keeps the spell's own position on the missile, so a save made in flight records where it
        // is.
        if (main_)
            position_ = main_->GetPosition();
        // Asked before the time is counted, so a missile arriving in its last tick still hits.
        if (main_ && main_->GetClassCode() == kEffectMissile && main_->HasArrived()) {
            Arrive();
            return;
        }
        // A missile that never arrives (no effect, or one taken away) ends
        // without a hit when its flight time is up.
        ticksLeft_ = AddClamped(ticksLeft_, -1);
        if (ticksLeft_ < 0)
            End();
        return;
    }
    if (type == 3) {
        // This projectile flies by time alone; its effect is not asked where it is.
        if (ticksLeft_ < 0)
            Explode();
        else
            ticksLeft_ = AddClamped(ticksLeft_, -1);
        return;
    }
    ticksLeft_ = AddClamped(ticksLeft_, -1);
    if (ticksLeft_ < 0)
        End();
}

// The hit comes first, then the missile is dropped and the impact effects are made. The lasting
// phase only keeps the light for 36 more ticks.
void CSpellObject::Arrive() {
    const int type = GetSpellType();
    if (IsUnit(targetKey_))
        HitTarget(BuildHit(), targetKey_);
    DropEffects();
    const float s = GetVisualSize();
    Vector3 at = targetPoint_;
    std::int32_t carrier = -1;
    // Asked again after the hit; if the target is gone by now, the impact shows at the stored
    // target point without a carrier.
    if (targetKey_ != -1 && world_->GetClassCode(targetKey_) != -1) {
        // Units keep their height over the ground they stand on.
        at = world_->GetPosition(targetKey_);
        at.z += world_->GetGroundHeight(at.x, at.y);
        carrier = targetKey_;
    }
    position_ = at;
    CreateParticle(false, type == 2 ? 8258 : 8257, at, 0.7f * s, 0.0f, {}, carrier);
    CreateSound(type == 2 ? "magic\\Acidray\\end.wav" : "magic\\Firearrow\\end.wav", at);
    CreateSpellLight(at, 1.5f);
    ticksLeft_ = 35;
    phase_ = kPhaseLasting;
}

void CSpellObject::Explode() {
    position_ = targetPoint_;
    // Needs position_ moved to the target point first, or the hit would fall around the place of
    // launch.
    HitArea();
    DropEffects();
    const float s = GetVisualSize();
    const float r = AreaRadius(spell_);
    const SpellPrototype* prototype = Prototype();
    // The blast is shown by whichever is larger, the size from the strength or the one from the
    // circle's area compared with the prototype's area.
    const float t = SizeFactor(r * r * kPi, prototype ? prototype->area : 0.0f);
    CreateParticle(false, 8194, targetPoint_, std::max(s, t), s, {}, -1, r);
    CreateSound("magic\\fireball\\end.wav", targetPoint_);
    CreateSpellLight(targetPoint_, 1.5f);
    // The noise is made in the caster's name, so it is left out when there is no caster unit.
    if (IsUnit(casterKey_))
        world_->EmitNoise(casterKey_, targetPoint_, 5.0f, 4);
    ticksLeft_ = 35;
    phase_ = kPhaseLasting;
}

void CSpellObject::Last() {
    const int type = GetSpellType();
    const bool hasCaster = casterKey_ != -1 && world_->GetClassCode(casterKey_) != -1;
    const bool hasTarget = targetKey_ != -1 && world_->GetClassCode(targetKey_) != -1;
    auto countDown = [this] { ticksLeft_ = AddClamped(ticksLeft_, -1); };
    switch (type) {
    case 0:
    case 2:
    case 3:
    case 24:
    case 40:
        countDown();
        if (ticksLeft_ < 0)
            End();
        return;
    case 1:
    case 41:
        countDown();
        // The bolt goes after 7 ticks, and its light stays until the counter passes -80, 88 ticks
        // in all.
        if (ticksLeft_ == 0) {
            DropEffect(main_);
            DropEffect(sound_);
            SetLightBack();
        }
        if (ticksLeft_ < -80)
            End();
        return;
    case 4:
        // The bolt flickers: the one from Start goes in the first tick, a second is made when the
        // counter stands at 5, and the next tick removes that one too.
        DropEffect(main_);
        if (ticksLeft_ == 5)
            CreateLightning({position_.x, position_.y, position_.z + 30.0f}, position_, -7.0f, 0);
        countDown();
        if (ticksLeft_ < 0)
            End();
        return;
    case 5:
        countDown();
        if (ticksLeft_ == 16)
            HitArea();
        if (ticksLeft_ < 0)
            End();
        return;
    case 6:
    case 7:
    case 8:
        if (ticksLeft_ >= 0) {
            // Hits fall on multiples of 4 including 0, so a duration of 8 hits at 8, 4 and 0.
            // BuildHit divides the strength to suit this rhythm.
            if (ticksLeft_ % 4 == 0) {
                Vector3 direction;
                if (type == 8)
                    HitArea();
                else if (WallDirection(direction))
                    HitWallLine(direction);
            }
            countDown();
            // The damage is over: mark, sound and main effect go, while the light stays for 80
            // further ticks before End.
            if (ticksLeft_ == -1) {
                MarkArea(false);
                DropEffect(sound_);
                DropEffect(main_);
                if (type == 6)
                    CreateSound("magic\\Firewall\\end.wav", position_);
                if (type == 8)
                    CreateSound("magic\\poison\\end.wav", position_);
                SetLightBack();
            }
        } else {
            countDown();
        }
        if (ticksLeft_ < -80)
            End();
        return;
    case 39:
        if (ticksLeft_ % 4 == 0)
            HitArea();
        // Counts upward and has no End of its own, so this type goes on until something outside
        // this method stops it.
        ticksLeft_ = AddClamped(ticksLeft_, 1);
        return;
    case 18: {
        countDown();
        // Counted down first, so a duration of 0 arrives here as -1 and the division by it below
        // is not reached.
        if (ticksLeft_ >= 0) {
            const float r = AreaRadius(spell_);
            world_->ActivateArea(position_, r + 5.0f);
            // The alert falls with the time left: with duration 100 the first tick gives 0.99 *
            // 250 + 50, truncated to 297, and the last gives 50.
            const std::int32_t alert =
                SaturateTrunc(double(float(ticksLeft_) / float(spell_.effect.duration) * 250.0f + 50.0f));
            std::vector<std::int32_t> keys;
            world_->QueryRadius(position_, r, keys);
            for (std::int32_t key : keys)
                if (IsUnit(key))
                    world_->SetInvestigation(key, position_, alert);
        }
        if (ticksLeft_ == -1) {
            CreateSound("magic\\Firework\\end.wav", position_);
            DropEffect(main_);
            DropEffect(sound_);
            SetLightBack();
        }
        if (ticksLeft_ < -80)
            End();
        return;
    }
    case 20: {
        const std::int32_t before = ticksLeft_;
        if (IsUnitWithPlayer(casterKey_)) {
            const int player = world_->GetPlayerNumber(casterKey_);
            // When the caster has changed sides, what the former player was shown is taken back
            // before the new one gets anything.
            if (viewPlayer_ != player) {
                ForgetVisibility();
                viewPlayer_ = player;
            }
            const float r = AreaRadius(spell_);
            std::vector<std::int32_t> keys;
            world_->QueryRadius(position_, r, keys);
            // Runs on each tick, so units that enter the area later are shown as well. Only new
            // entries are noted, which keeps ForgetVisibility from removing those of others.
            for (std::int32_t key : keys)
                if (IsUnit(key) && world_->InsertVisible(player, key))
                    shown_.push_back(key);
            world_->ActivateArea(position_, r + 5.0f);
        }
        // The closing effect, with a negated radius, starts while 11 ticks remain, so it plays
        // before the spell ends.
        if (before == 11) {
            CreateParticle(false, 8216, position_, -AreaRadius(spell_), 0.0f, {}, -1);
            CreateSound("magic\\Clairvoyence\\end.wav", position_);
        }
        countDown();
        if (ticksLeft_ < 0 || !hasCaster)
            End();
        return;
    }
    case 21: {
        if (!IsUnitWithPlayer(casterKey_)) {
            End();
            return;
        }
        if (IsUnit(targetKey_)) {
            const int player = world_->GetPlayerNumber(casterKey_);
            if (viewPlayer_ != player) {
                ForgetVisibility();
                viewPlayer_ = player;
            }
            // The target's own key goes in before asking what it perceives, so the player is shown
            // the unit too.
            std::vector<std::int32_t> keys{targetKey_};
            world_->GetPerceived(targetKey_, keys);
            for (std::int32_t key : keys)
                if (world_->InsertVisible(player, key))
                    shown_.push_back(key);
            world_->SetViewedUnit(player, targetKey_);
            viewedSet_ = targetKey_;
            world_->SetFlags(targetKey_, world_->GetFlags(targetKey_) | kPossessedFlag);
            float reach = world_->GetPerceptionRange(targetKey_);
            // A NaN, negative or huge range becomes 0, which still leaves 20 around the target. A
            // range of 15 wakes an area of 50.
            if (!(reach >= 0.0f) || reach > kLargestRadius)
                reach = 0.0f;
            world_->ActivateArea(world_->GetPosition(targetKey_), 2.0f * reach + 20.0f);
        }
        countDown();
        if (ticksLeft_ < 0)
            End();
        return;
    }
    case 23:
        // Tested before counting, so the tick that brings the counter to -1 still passes and the
        // next one ends the spell.
        if (ticksLeft_ < 0 || !hasTarget || world_->IsDead(targetKey_)) {
            End();
            return;
        }
        countDown();
        return;
    case 27: {
        // The existence tests come first and cut the expression short, so the world is not asked
        // about an object that is gone.
        const bool broken = !hasCaster || !hasTarget || world_->BreaksLink(casterKey_) ||
                            world_->BreaksLink(targetKey_) || world_->IsDead(casterKey_) ||
                            world_->IsDead(targetKey_);
        if (broken) {
            CreateSound("magic\\Link\\end.wav", position_);
            if (IsUnit(casterKey_))
                world_->NotifyPlayer(casterKey_, kEventLinkBroken);
            End();
            return;
        }
        countDown();
        if (ticksLeft_ < 0) {
            CreateSound("magic\\Link\\end.wav", position_);
            End();
        }
        return;
    }
    case 28: {
        const std::int32_t before = ticksLeft_;
        countDown();
        if (!hasCaster) {
            End();
            return;
        }
        // Start set the counter to the duration plus 30. With duration 10 it starts at 40, and the
        // jump comes when it stood at 11, in the 30th tick; a duration of 0 starts at 31 and jumps
        // at 2, also in the 30th.
        const std::int64_t jumpAt = std::int64_t(std::max(spell_.effect.duration, 1)) + 1;
        if (ticksLeft_ >= 0 && before == jumpAt) {
            // The caster's present height is used for the test and the move, because the chosen
            // point's own height need not suit it.
            targetPoint_.z = world_->GetPosition(casterKey_).z;
            if (world_->CanStandAt(casterKey_, targetPoint_)) {
                world_->MoveObject(casterKey_, targetPoint_);
                DropEffect(main_);
                DropEffect(sound_);
                if (IsUnit(casterKey_)) {
                    world_->AddEffectRecord(casterKey_, spell_.effect);
                    world_->StopUnit(casterKey_);
                }
                SetLightBack();
            } else if (IsUnit(casterKey_)) {
                // A blocked place only brings a message: the caster stays, there is no second try,
                // and the spell runs out its time.
                world_->NotifyPlayer(casterKey_, kEventCannotTeleport);
            }
        }
        if (ticksLeft_ < 0)
            End();
        return;
    }
    default:
        End();
        return;
    }
}

// ---- saving ----

void CSpellObject::Save(CStream& stream) const {
    // The position is written here and again at the end, and Load uses the second. Fields and
    // order must match Load, and a change in size has to be carried into kSavedSize.
    WriteVector(stream, position_);
    stream.WriteInt32(casterKey_);
    stream.WriteInt32(targetKey_);
    WriteVector(stream, targetPoint_);
    stream.WriteInt32(phase_);
    const_cast<CSpell&>(spell_).Save(stream);
    stream.WriteInt32(spell_.GetIdentifier());
    // Effects are saved by key only; Load looks them up in the world, so the world's effects have
    // to be restored before.
    stream.WriteInt32(main_ ? main_->GetKey() : -1);
    stream.WriteInt32(sound_ ? sound_->GetKey() : -1);
    stream.WriteInt32(light_ ? light_->GetKey() : -1);
    stream.WriteInt32(ticksLeft_);
    stream.WriteInt32(flags_);
    WriteVector(stream, position_);
}

// Reads everything into locals and checks it before touching the object, so a refused stream
// leaves the spell as it was, though the stream has moved on.
bool CSpellObject::Load(CStream& stream, ISpellWorld& world) {
    // One size test up front covers all the fixed fields, so the reads below need no tests of
    // their own.
    if (stream.GetRemaining() < kSavedSize) {
        stream.SetGood(false);
        return false;
    }
    ReadVector(stream); // the position comes again at the end
    const std::int32_t caster = stream.ReadInt32();
    const std::int32_t target = stream.ReadInt32();
    const Vector3 targetPoint = ReadVector(stream);
    const std::int32_t phase = stream.ReadInt32();
    CSpell spell;
    spell.Init();
    if (!spell.LoadChecked(stream))
        return false;
    spell.SetIdentifier(stream.ReadInt32());
    std::int32_t keys[3];
    for (std::int32_t& key : keys)
        key = stream.ReadInt32();
    const std::int32_t ticks = stream.ReadInt32();
    const std::int32_t flags = stream.ReadInt32();
    const Vector3 position = ReadVector(stream);
    // The upper 16 bits of the identifier are the spell type: 0x00030005 is type 3. The unsigned
    // shift keeps a set top bit from giving a negative type.
    if (!world.FindPrototype(int(std::uint32_t(spell.GetIdentifier()) >> 16)))
        return false;
    if (!IsFinite(position) || !IsFinite(targetPoint))
        return false;

    // Whatever the object held before goes first.
    if (world_) {
        MarkArea(false);
        ForgetVisibility();
        DropEffects();
    }
    world_ = &world;
    // Keys of objects that no longer exist become -1, the same as no caster or no target.
    auto known = [&world](std::int32_t key) { return key != -1 && world.GetClassCode(key) != -1 ? key : -1; };
    casterKey_ = known(caster);
    targetKey_ = known(target);
    targetPoint_ = targetPoint;
    phase_ = phase;
    CopySpell(spell, spell_);
    ticksLeft_ = ticks;
    flags_ = flags;
    position_ = position;
    value_ = 0;

    // Gives the slot a reference of its own, which DropEffect later releases. A missing effect or
    // one of the wrong class leaves the slot empty, and the spell runs on without it.
    auto resolve = [&world](std::int32_t key, bool (*holds)(int)) -> ISpellEffect* {
        if (key == -1)
            return nullptr;
        ISpellEffect* effect = world.FindEffect(key);
        if (!effect || !holds(effect->GetClassCode()))
            return nullptr;
        effect->AddRef();
        return effect;
    };
    main_ = resolve(keys[0], MainSlotHolds);
    sound_ = resolve(keys[1], SoundSlotHolds);
    light_ = resolve(keys[2], [](int code) { return code == kEffectPointLight; });

    const int type = GetSpellType();
    // The mark is not saved and is made anew here, after main_ is set, because walls take their
    // shape from it. Below 0 the other types have already given up their mark, while type 39
    // counts upward and keeps it throughout.
    if ((phase_ == kPhaseFlight || phase_ == kPhaseLasting) && (type == 39 || ticksLeft_ >= 0))
        MarkArea(true);
    return true;
}
