/*
 * Builds spells from a prototype plus a list of runes, stores and reloads them, and answers
 * questions about whom they may affect. A container gets its prototype and runes first; Compose
 * then works out the numbers and writes them into its spell. The finished spell carries its runes
 * as one-based database positions ended by a zero, and its prototype as a position too, so both
 * depend on the order of the spells database. Loading reads into temporaries and commits at the
 * end, so a refused stream leaves the object as it was.
 */
#include "gamedata/spell.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/error_report.h"
#include "foundation/stream.h"

namespace {

// Truncation toward zero that saturates instead of overflowing.
std::int32_t TruncToInt(float v) {
    // The cast at the end is undefined for NaN and for values outside the int range, so those are
    // caught first. 2147483520 is the largest float below 2^31. In range the fraction is cut: 3.9
    // gives 3 and -3.9 gives -3.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483520.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    // The sum is formed in 64 bits, where two 32-bit values cannot overflow, and is then clamped:
    // 2147483647 plus 1 stays 2147483647.
    const std::int64_t sum = std::int64_t(a) + b;
    return std::int32_t(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// ---- effect record ----

void SpellEffectRecord::Clear() {
    prototypeIndex = 0;
    visualSize = 0;
    duration = 0;
    strength = 0.0f;
    creationValue = 0;
}

// The order and widths must match Load. creationValue is not written.
void SpellEffectRecord::Save(CStream& stream) const {
    stream.WriteUInt8(prototypeIndex);
    stream.WriteUInt8(visualSize);
    stream.WriteInt32(duration);
    stream.WriteFloat(strength);
    stream.WriteFloat(radius);
}

bool SpellEffectRecord::Load(CStream& stream) {
    // Checking the length up front means that no field is read from a stream that is too short.
    if (stream.GetRemaining() < kStreamSize) {
        stream.SetGood(false);
        return false;
    }
    // Starts as a copy so that creationValue, which the stream lacks, survives the final
    // assignment.
    SpellEffectRecord read = *this;
    read.prototypeIndex = stream.ReadUInt8();
    read.visualSize = stream.ReadUInt8();
    read.duration = stream.ReadInt32();
    read.strength = stream.ReadFloat();
    read.radius = stream.ReadFloat();
    // A strength or radius that is no number would reach hit points and areas.
    if (!std::isfinite(read.strength) || !std::isfinite(read.radius)) {
        stream.SetGood(false);
        return false;
    }
    *this = read;
    return true;
}

bool SpellEffectRecord::CountDown() {
    // From 2 the count drops to 1 and the result is true; from 1 it drops to 0 and the result is
    // false. Saturation keeps repeated calls from wrapping round to a large positive duration.
    duration = SaturatingAdd(duration, -1);
    return duration > 0;
}

// ---- spell ----

int CSpell::Init() {
    carriedFirst = 0.0f;
    range = 0.0f;
    targetCount = 0;
    spellFlags = 0;
    manaCost = 0.0f;
    rankCount = 0;
    value = 0.0f;
    carriedSecond = 0.0f;
    requiredSkillLevel = 1;
    runes.fill(0);
    return 1;
}

void CSpell::Done() {
    runes.fill(0);
}

// LoadChecked reads the fields in this same order, with the object flags between the runes and the
// skill level; change both together.
void CSpell::Save(CStream& stream) {
    effect.Save(stream);
    stream.WriteFloat(carriedFirst);
    stream.WriteFloat(range);
    stream.WriteInt32(targetCount);
    stream.WriteInt32(spellFlags);
    stream.WriteFloat(manaCost);
    stream.WriteInt32(rankCount);
    stream.WriteFloat(value);
    stream.WriteFloat(carriedSecond);
    stream.Write(runes.data(), kRuneSlots);
    stream.WriteInt32(GetFlags());
    stream.WriteInt32(requiredSkillLevel);
}

bool CSpell::LoadChecked(CStream& stream) {
    if (stream.GetRemaining() < kStreamSize) {
        stream.SetGood(false);
        return false;
    }
    // The effect goes into a copy, because a later field can still cause the whole spell to be
    // refused.
    SpellEffectRecord readEffect = effect;
    if (!readEffect.Load(stream))
        return false;
    const float readCarriedFirst = stream.ReadFloat();
    const float readRange = stream.ReadFloat();
    const std::int32_t readTargetCount = stream.ReadInt32();
    const std::int32_t readSpellFlags = stream.ReadInt32();
    const float readManaCost = stream.ReadFloat();
    const std::int32_t readRankCount = stream.ReadInt32();
    const float readValue = stream.ReadFloat();
    const float readCarriedSecond = stream.ReadFloat();
    std::array<std::uint8_t, kRuneSlots> readRunes{};
    stream.Read(readRunes.data(), kRuneSlots);
    const std::int32_t readFlags = stream.ReadInt32();
    const std::int32_t readLevel = stream.ReadInt32();
    // A spell with a value that is no number is refused whole, unchanged.
    for (float v : {readCarriedFirst, readRange, readManaCost, readValue, readCarriedSecond})
        if (!std::isfinite(v)) {
            stream.SetGood(false);
            return false;
        }
    // From here nothing can fail, so the spell changes as a whole.
    effect = readEffect;
    carriedFirst = readCarriedFirst;
    range = readRange;
    targetCount = readTargetCount;
    spellFlags = readSpellFlags;
    manaCost = readManaCost;
    rankCount = readRankCount;
    value = readValue;
    carriedSecond = readCarriedSecond;
    runes = readRunes;
    SetFlags(readFlags);
    requiredSkillLevel = readLevel;
    return true;
}

const SpellPrototype* CSpell::GetPrototype() const {
    return GetSpellsDatabase().GetSpellPrototypeByIndex(GetPrototypeIndex());
}

bool CSpell::CanAffect(const CBaseObject* caster, const CBaseObject* target,
                       const ISpellTargetRules& rules) const {
    // Only the low 16 bits restrict the target. When they are all clear, any target passes, even
    // null; once one is set, the target must be a unit.
    const std::int32_t f = spellFlags & 0xFFFF;
    if (f == 0)
        return true;
    if (!target || target->GetClassCode() != kUnitClassCode)
        return false;
    // The friends filter keeps friends: hostility in either direction refuses the target. The
    // enemies filter below is its mirror and needs hostility in at least one direction. With no
    // caster, both are skipped.
    if ((f & kFilterFriends) && caster &&
        (rules.IsEnemyOf(*caster, *target) || rules.IsEnemyOf(*target, *caster)))
        return false;
    if ((f & kFilterEnemies) && caster && !rules.IsEnemyOf(*caster, *target) &&
        !rules.IsEnemyOf(*target, *caster))
        return false;
    // These filters work the other way round from the two above: a set bit shuts its kind out. The
    // prototype name is fetched only when one of them is set.
    if (f & (kFilterHumans | kFilterGolems | kFilterOrcs | kFilterLiving)) {
        const std::string name = rules.GetPrototypeName(*target);
        if ((f & kFilterHumans) && (name == "unhuma" || name == "unhufe"))
            return false;
        if ((f & kFilterGolems) && name == "unmogo")
            return false;
        if ((f & kFilterOrcs) && (name == "unorma" || name == "unorfe"))
            return false;
        if ((f & kFilterLiving) && name == "unmoli")
            return false;
    }
    return true;
}

int CSpell::GetDamageKind() const {
    // The cases are positions in the spells database, so reordering its prototypes changes the
    // results. Position 4, for example, gives 5, and an unlisted one such as 20 gives 6.
    switch (GetPrototypeIndex()) {
    case 0:
    case 3:
    case 6:
    case 40:
        return 3;
    case 1:
    case 4:
    case 7:
    case 41:
        return 5;
    case 2:
    case 5:
    case 8:
        return 4;
    default:
        return 6;
    }
}

bool CSpell::IsOffensive() const {
    // Also tied to database positions: 0 to 8 as a block, then the single ones below.
    const int i = GetPrototypeIndex();
    if (i >= 0 && i <= 8)
        return true;
    switch (i) {
    case 17:
    case 19:
    case 25:
    case 30:
    case 32:
    case 34:
    case 36:
    case 38:
        return true;
    default:
        return false;
    }
}

bool CSpell::HasTargetRune() const {
    const SpellsDatabase& db = GetSpellsDatabase();
    for (std::uint8_t entry : runes) {
        if (entry == 0)
            break;
        // Entries are stored one higher than the rune's position, leaving 0 free as the end mark:
        // entry 5 means position 4. A position without a rune is passed over.
        const SpellRune* rune = db.GetSpellRuneByIndex(int(entry) - 1);
        if (rune && (rune->code == "ic" || rune->code == "it"))
            return true;
    }
    return false;
}

int CSpell::GetRuneCount() const {
    // Counts up to the first zero, or kRuneSlots when the array is full.
    int n = 0;
    while (n < kRuneSlots && runes[std::size_t(n)] != 0)
        ++n;
    return n;
}

void CSpell::CopyTo(CSpell& other) const {
    other.Done();
    other.effect = effect;
    other.carriedFirst = carriedFirst;
    other.range = range;
    other.targetCount = targetCount;
    other.spellFlags = spellFlags;
    other.manaCost = manaCost;
    other.rankCount = rankCount;
    other.value = value;
    other.carriedSecond = carriedSecond;
    other.requiredSkillLevel = requiredSkillLevel;
    // The loop below stops at the first zero, so the slots behind it must already be clear in the
    // target.
    other.runes.fill(0);
    for (int i = 0; i < kRuneSlots && runes[std::size_t(i)] != 0; ++i)
        other.runes[std::size_t(i)] = runes[std::size_t(i)];
    other.SetIdentifier(GetIdentifier());
}

// ---- container ----

int CSpellContainer::Init() {
    runes_.clear();
    sequence_.clear();
    prototype_ = SpellPrototype();
    hasPrototype_ = false;
    return spell_.Init();
}

void CSpellContainer::Done() {
    runes_.clear();
    sequence_.clear();
    spell_.Done();
}

void CSpellContainer::SetPrototype(const SpellPrototype* prototype) {
    // The prototype is copied, so the caller's pointer is not kept. Null leaves a default
    // prototype and makes CanAddRune refuse every rune.
    hasPrototype_ = prototype != nullptr;
    prototype_ = prototype ? *prototype : SpellPrototype();
}

bool CSpellContainer::CanAddRune(const SpellRune* rune) const {
    if (!hasPrototype_ || !rune)
        return false;
    // The first letter of the code selects a permission: range, target count, area, strength, then
    // duration, as Compose uses the same letters. Other letters, and an empty code, need no
    // permission.
    const char type = rune->code.empty() ? '\0' : rune->code[0];
    int permission = -1;
    switch (type) {
    case 'r':
        permission = 0;
        break;
    case 't':
        permission = 1;
        break;
    case 'a':
        permission = 2;
        break;
    case 'e':
        permission = 3;
        break;
    case 'd':
        permission = 4;
        break;
    default:
        return true;
    }
    return prototype_.runePermissions[std::size_t(permission)] != 0;
}

int CSpellContainer::AddRune(const SpellRune* rune) {
    if (!rune)
        ReportError("Invalid rune");
    // Stores a copy and leaves the spell alone until Compose runs. Repeated runes are kept, and
    // each one counts.
    runes_.push_back(*rune);
    return 1;
}

int CSpellContainer::Compose() {
    const SpellPrototype& p = prototype_;
    const SpellsDatabase& db = GetSpellsDatabase();
    CSpell& s = spell_;

    // Starting again from the prototype's numbers keeps a second Compose from stacking rune
    // bonuses on the first result.
    s.carriedFirst = p.carriedFirst;
    s.range = p.range;
    s.targetCount = std::int32_t(p.targetCount);
    s.manaCost = p.manaCost;
    s.rankCount = p.rankCount;
    s.value = p.baseValue;
    s.carriedSecond = p.carriedSecond;
    s.effect.strength = p.effect;
    // Holds an area until the runes are applied, then becomes a radius: 314.16 ends as about 10.
    // Taking the root earlier would make the rune factors scale the wrong quantity.
    s.effect.radius = p.area;
    s.effect.duration = std::int32_t(p.duration);
    s.requiredSkillLevel = p.baseSkillLevel;
    if (p.targetKind == 'u')
        s.spellFlags = CSpell::kCastAtUnit;
    else if (p.targetKind == 't')
        s.spellFlags = CSpell::kCastAtPoint;

    s.effect.visualSize = 16;
    const int index = db.FindPrototypeIndex(p.identifier);
    // The position must fit one byte, so an unknown prototype or one past 255 is stored as 255.
    // The identifier carries it in the third byte: position 7 gives 458752.
    s.effect.prototypeIndex = std::uint8_t(index < 0 || index > 255 ? 255 : index);
    s.SetIdentifier(std::int32_t(std::uint32_t(s.effect.prototypeIndex) << 16));

    sequence_.clear();
    for (const SpellRune& r : runes_) {
        // The factor applies to the prototype's value, not to the running one: two area runes of
        // 0.5 turn 100 into 200, not 225.
        const float f = r.factor;
        const char type = r.code.size() > 0 ? r.code[0] : '\0';
        const char variant = r.code.size() > 1 ? r.code[1] : '\0';
        switch (type) {
        case 'a':
            // The floor applies after each rune, so order can matter. With area 100, factors -1.5
            // then 1 give 0 and then 100; the reverse gives 200 and then 50.
            s.effect.radius = std::max(0.0f, s.effect.radius + f * p.area);
            break;
        case 'd':
            // The change is cut to a whole number before it is added: 0.25 of 10 adds 2.
            s.effect.duration =
                std::max(0, SaturatingAdd(s.effect.duration, TruncToInt(f * float(p.duration))));
            break;
        case 'e':
            s.effect.strength = std::max(0.0f, s.effect.strength + f * p.effect);
            break;
        case 'm':
            s.manaCost = std::max(0.0f, s.manaCost + f * p.manaCost);
            break;
        case 'r':
            s.range = std::max(0.0f, s.range + f * p.range);
            break;
        case 't':
            s.targetCount = SaturatingAdd(s.targetCount, TruncToInt(f * float(p.targetCount)));
            break;
        case 'f':
            switch (variant) {
            case 'f':
                s.spellFlags |= CSpell::kFilterFriends;
                break;
            case 'e':
                s.spellFlags |= CSpell::kFilterEnemies;
                break;
            case 'h':
                s.spellFlags |= CSpell::kFilterHumans;
                break;
            case 'g':
                s.spellFlags |= CSpell::kFilterGolems;
                break;
            case 'o':
                s.spellFlags |= CSpell::kFilterOrcs;
                break;
            case 'l':
                s.spellFlags |= CSpell::kFilterLiving;
                break;
            default:
                break;
            }
            break;
        case 'i':
            if (variant == 'c')
                s.spellFlags |= CSpell::kTargetRuneC;
            else if (variant == 't')
                s.spellFlags |= CSpell::kTargetRuneT;
            break;
        default:
            break;
        }
        // These additions are made for each rune, even one whose letter matched no case above.
        s.rankCount = SaturatingAdd(s.rankCount, 1);
        s.requiredSkillLevel = SaturatingAdd(s.requiredSkillLevel, r.skillLevel);
        // A flat cost on top of any factor applied by an 'm' rune.
        s.manaCost += r.mana;
        s.value += r.value;
        const int runeIndex = db.FindRuneIndex(r.code);
        sequence_.push_back(std::int8_t(runeIndex < 0 ? 0 : runeIndex + 1));
    }

    // Runes scale an area; the spell keeps the radius of a circle of that area.
    if (s.effect.radius > 0.0f)
        s.effect.radius = std::sqrt(s.effect.radius / 3.1415927f);
    // Runes can never make a spell cheaper than its prototype: a base of 20, less 10 by factor,
    // plus 2 flat gives 12, which is raised to 20.
    s.manaCost = std::max(p.manaCost, s.manaCost);

    // The stored list follows database order, not the order in which runes were added, so the same
    // runes in another order leave the same bytes.
    std::sort(sequence_.begin(), sequence_.end());
    s.runes.fill(0);
    // Runes beyond kRuneSlots have already shaped the numbers above but get no entry here, so
    // GetRuneCount may be lower than the number of runes used.
    for (std::size_t i = 0; i < sequence_.size() && i < std::size_t(CSpell::kRuneSlots); ++i) {
        if (sequence_[i] == 0)
            break;
        s.runes[i] = std::uint8_t(sequence_[i]);
    }
    return 1;
}
