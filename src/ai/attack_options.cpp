/*
 * Turns a unit's natural attack and spell slots into options, scores them against nearby units and
 * starts the best one it can carry out. Build or Load fills the two arrays and bestRating, without
 * which there is nothing to choose from. ChooseAttack takes the running attack's score as the bar,
 * collects the pairs of option and object above it, and tests them from the highest score down for
 * validity and reach. StartAttack writes the result into the brain, where GetCurrentAttack finds
 * it again on the next choice.
 */
#include "ai/attack_options.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_unit.h"
#include "ai/perception.h"
#include "ai/unit_logic.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"
#include "mapobjects/object3d.h"

namespace {

// Only x and y count, so two points that differ in z alone are at distance 0.
float GroundDistanceTo(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The damage of an option against a unit's armour: the sum over the damage
// kinds of what exceeds the armour, kept to 16 bits as the record is.
std::int16_t DamageAgainst(const CAttackOption& option, CMapObject& object) {
    // Armour stays zero for an object without attack data, which then takes the full damage. Each
    // kind is cut off at 0 by itself: damage 10 and 5 against armour 4 and 8 gives 6 + 0 = 6, not
    // 3.
    std::int16_t armour[kDamageKinds] = {};
    if (IAttackUnit* u = AsAttackUnit(&object))
        u->GetArmour(armour);
    std::int32_t sum = 0;
    for (int k = 0; k < kDamageKinds; ++k)
        sum += std::max(0, std::int32_t(option.damage[1 + k]) - std::int32_t(armour[k]));
    // Going through unsigned makes a large sum wrap instead of saturate: 40000 would come back as
    // -25536.
    return std::int16_t(std::uint16_t(std::uint32_t(sum)));
}

// The damage summed over every listed object within the option's radius of X.
std::int32_t AreaDamage(const CAttackOption& option, const std::vector<CMapObject*>& list, CMapObject& x) {
    const Vector3 centre = x.GetLocalPosition();
    std::int32_t sum = 0;
    for (CMapObject* y : list) {
        // X itself is at distance 0, so it is part of the sum whenever it is in the list.
        if (!y || GroundDistanceTo(y->GetLocalPosition(), centre) > option.radius)
            continue;
        sum += DamageAgainst(option, *y);
    }
    return sum;
}

// False for an object without attack data. Tall units are spared the friendly-fire test in
// IsChoiceValid and cannot be picked for spells cast at a point.
bool StandsTall(CMapObject& object) {
    IAttackUnit* u = AsAttackUnit(&object);
    return u && u->IsOnGroundLayer() && u->GetPrototypeHeight() >= 0.5f;
}

// `other`'s side counts `unit`'s side as a friend.
bool CountsAsFriend(CMapObject& other, CMapObject& unit) {
    IPerceptionUnit* o = AsPerceptionUnit(&other);
    return o && perception::IsFriendly(*o, unit, SharedPerceptionContext().world);
}

// Load reads the fields in this same order. Six 4-byte values and the damage record make up
// kStreamSize, so a new field changes that constant and needs a new stream version.
void WriteOption(CStream& s, const CAttackOption& o) {
    s.WriteInt32(o.type);
    s.WriteInt32(o.slot);
    s.WriteFloat(o.range);
    s.WriteInt32(o.extraTargets);
    s.WriteFloat(o.radius);
    s.WriteInt32(o.kindValue);
    for (std::int16_t v : o.damage)
        s.WriteUInt16(std::uint16_t(v));
}

void ReadDamage(CStream& s, CAttackOption& o) {
    for (std::int16_t& v : o.damage)
        v = std::int16_t(s.ReadUInt16());
}

// Reads a count and checks that the bytes left can back that many records.
bool ReadCount(CStream& s, std::int64_t recordSize, std::int32_t& count, std::string* error) {
    if (s.GetRemaining() < 4) {
        if (error)
            *error = "attack options: the stream ends before a count";
        return false;
    }
    count = s.ReadInt32();
    // The product is taken in 64 bits so a huge count cannot overflow past the test, and the
    // caller resizes only after it. Three 40-byte records need 120 bytes left.
    if (count < 0 || std::int64_t(count) * recordSize > s.GetRemaining()) {
        if (error)
            *error = "attack options: count " + std::to_string(count) + " exceeds the bytes left";
        return false;
    }
    return true;
}

} // namespace

// The floats are compared by their bits: 0.0 and -0.0 differ, while a NaN equals the same NaN.
bool CAttackOption::operator==(const CAttackOption& o) const {
    return type == o.type && slot == o.slot && std::memcmp(&range, &o.range, sizeof range) == 0 &&
           extraTargets == o.extraTargets && std::memcmp(&radius, &o.radius, sizeof radius) == 0 &&
           kindValue == o.kindValue && std::equal(std::begin(damage), std::end(damage), std::begin(o.damage));
}

// The standpoints are left out, since they are working data of a single choice.
bool CAttackOptions::operator==(const CAttackOptions& o) const {
    return offensive == o.offensive && support == o.support &&
           std::memcmp(&bestRating, &o.bestRating, sizeof bestRating) == 0;
}

int AttackOptionTypeOfSpell(int index) {
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 40:
    case 41:
        return kOptionDamage;
    case 3:
    case 4:
    case 5:
        return kOptionArea;
    case 6:
    case 7:
    case 8:
        return kOptionAreaOverTime;
    case 25:
    case 30:
    case 32:
        return kOptionEnemyEffect;
    case 9:
    case 10:
    case 11:
    case 26:
    case 29:
        return kOptionAllyEffect;
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 31:
    case 33:
        return kOptionAllyEffectNear;
    case 24:
        return kOptionHeal;
    default:
        return -1;
    }
}

IAttackUnit* AsAttackUnit(CMapObject* object) {
    if (!object || object->GetClassCode() != kClassCodeUnit)
        return nullptr;
    // The map object may carry the attack data itself; otherwise its AI unit is asked for it.
    if (IAttackUnit* direct = dynamic_cast<IAttackUnit*>(object))
        return direct;
    IAIUnit* unit = AsAIUnit(object);
    return unit ? unit->GetAttackUnit() : nullptr;
}

// ---------------------------------------------------------------------------
// Building

void CAttackOptions::Clear() {
    offensive.clear();
    support.clear();
    bestRating = 0.0f;
    standpoints_.clear();
}

// A unit with a name-derived identifier gets the natural attack alone, whatever its slots hold;
// this is tested before the statistics class. Class 16 gets spell options only, and they use the
// unit's natural range instead of the spell's.
void CAttackOptions::Build(CMapObject* unit) {
    Clear();
    IAttackUnit* u = AsAttackUnit(unit);
    if (!u)
        return;
    auto addNatural = [&] {
        CAttackOption o;
        o.type = kOptionAttack;
        o.slot = -1;
        o.range = u->GetAttackRange();
        u->FillNaturalDamage(o.damage);
        // Set after the fill, so the mark holds whatever the fill wrote to value 0.
        o.damage[0] = kNaturalDamageMark;
        offensive.push_back(o);
    };
    const bool classWithoutAttack = u->GetStatisticsClass() == 16;
    if (u->HasNameDerivedId()) {
        addNatural();
    } else {
        if (!classWithoutAttack)
            addNatural();
        for (int slot = 0; slot < kAttackSpellSlots; ++slot) {
            AttackSpellValues spell;
            if (!u->GetSlotSpell(slot, spell))
                continue;
            const int type = AttackOptionTypeOfSpell(spell.prototypeIndex);
            if (type < 0)
                continue;
            CAttackOption o;
            o.type = type;
            o.slot = slot;
            o.range = classWithoutAttack ? u->GetNaturalRange() : spell.range;
            // The spell's target count includes the main target: 3 targets leave 2 extra, and a
            // count of 0 or 1 leaves none.
            o.extraTargets = std::max(0, spell.targetCount - 1);
            if (type == kOptionArea || type == kOptionAreaOverTime)
                o.radius = spell.areaRadius;
            else if (type == kOptionHeal)
                o.radius = spell.strength;
            if (type == kOptionAreaOverTime)
                o.kindValue = spell.duration;
            else if (type >= kOptionEnemyEffect && type <= kOptionAllyEffectNear)
                o.kindValue = spell.prototypeIndex;
            // The other types keep an all-zero record; their rating and score come from the type,
            // not from damage.
            if (type >= kOptionDamage && type <= kOptionAreaOverTime) {
                u->FillSpellDamage(slot, o.damage);
                o.damage[0] = kSpellDamageMark;
            }
            (type <= kOptionEnemyEffect ? offensive : support).push_back(o);
        }
    }
    // Support options are not rated here, so a unit that can only heal has a bestRating of 0.
    for (const CAttackOption& o : offensive)
        bestRating = std::max(bestRating, GetRating(o));
}

// Armour plays no part. Damage of 20 in one kind and 12 in another rates 20 as an attack and 26 as
// a spell (20 * 1.3), never 32.
float CAttackOptions::GetRating(const CAttackOption& o) {
    // Value 0 of the record only marks the attack or the spell; the rating
    // is the largest damage of one kind.
    std::int16_t most = 0;
    for (int k = 0; k < kDamageKinds; ++k)
        most = std::max(most, o.damage[1 + k]);
    switch (o.type) {
    case kOptionAttack:
        return float(most);
    case kOptionDamage:
    case kOptionArea:
    case kOptionAreaOverTime:
        return float(most) * 1.3f;
    case kOptionHeal:
        return 10.0f;
    default:
        return 1.0f;
    }
}

// The pointer goes into one of the arrays, so it must not be kept across Build, Clear or Load.
const CAttackOption* CAttackOptions::FindOption(std::int32_t slot) const {
    for (const CAttackOption& o : offensive)
        if (o.slot == slot)
            return &o;
    for (const CAttackOption& o : support)
        if (o.slot == slot)
            return &o;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Scoring

float CAttackOptions::Evaluate(const Vector3& position, CMapObject& unit,
                               const std::vector<CMapObject*>& list, CMapObject* current, CMapObject& x,
                               float threshold, const CAttackOption& o) const {
    // The bonus goes to the object now attacked, under any option, so a rival has to be clearly
    // better before the unit turns away from it.
    float s = &x == current ? 10.0f : 0.0f;
    IAttackUnit* h = AsAttackUnit(&x);
    const std::int32_t n = std::int32_t(list.size());
    const std::int32_t extra = o.extraTargets;
    std::int32_t d = 0;
    switch (o.type) {
    case kOptionAttack:
        d = DamageAgainst(o, x);
        s += float(d);
        break;
    case kOptionDamage:
        d = DamageAgainst(o, x);
        // The list counts x too, hence n - 1. With d = 10, three units listed and 2 extra targets
        // the score is 13 + 3 + 20 = 36.
        s += float(d) * 1.3f + 3.0f + float(d) * float(std::min(n - 1, extra));
        break;
    case kOptionArea:
        d = AreaDamage(o, list, x);
        s += float(d) * 1.3f + 3.0f + float(d) * float(std::min(n, extra));
        break;
    case kOptionAreaOverTime: {
        if (!h || h->GetUnitActionState() == 0)
            return kInvalidScore;
        // Whole steps of 8 count: a duration of 20 doubles the area damage, and one below 8 gives
        // 0. The product is taken in 64 bits, then cut to 16 like other damage.
        const std::int64_t total = std::int64_t(AreaDamage(o, list, x)) * std::int64_t(o.kindValue / 8);
        d = std::int16_t(std::uint16_t(std::uint64_t(total)));
        s += float(d) * 1.3f + 3.0f + float(d) * float(std::min(n, extra));
        break;
    }
    case kOptionEnemyEffect:
    case kOptionAllyEffect:
    case kOptionAllyEffectNear:
        // An effect already on the object is not cast again. HasEffect is asked only about indices
        // 0..255.
        if (o.kindValue >= 0 && o.kindValue <= 255 && x.HasEffect(o.kindValue))
            return kInvalidScore;
        s += 1.0f + float(std::min(n - 1, extra));
        break;
    case kOptionHeal: {
        if (!h)
            return kInvalidScore;
        const std::int32_t hp = h->GetCurrentHitPoints();
        const std::int32_t max = h->GetEffectiveMaxHitPoints();
        // A unit missing fewer than 2 points is not worth a heal: of 100, 99 is refused and 98
        // accepted.
        if (hp > max - 2)
            return kInvalidScore;
        // Below a third of the maximum the heal is urgent: of 100, 33 points qualify and 34 do
        // not. The score is then three times the patient's own best rating, and once more if the
        // healer is unhurt: a rating of 26 gives 78 or 104.
        if (std::int64_t(hp) * 3 < std::int64_t(max)) {
            CUnitLogic* brain = h->GetAttackBrain();
            const float rating = brain ? brain->attackOptions.bestRating : 0.0f;
            // Assigned, not added, so the bonus for the current object is lost in the urgent case.
            s = 3.0f * rating;
            IAttackUnit* self = AsAttackUnit(&unit);
            if (self && self->GetCurrentHitPoints() == self->GetMaximumHitPoints())
                s += rating;
        } else {
            s = s + 3.0f + 2.0f + 2.0f * float(std::min(n - 1, extra));
        }
        break;
    }
    default:
        return kInvalidScore;
    }
    // The distance step below can only lower the score, so a score already under the threshold is
    // returned as it is. ChooseAttack uses such a value only to reject the option.
    if (s < threshold)
        return s;
    const bool support = o.type >= kOptionAllyEffect;
    // Offensive options pay 25 per unit of the whole distance, support options 250 per unit beyond
    // their range. At distance 6 an attack loses 150, and a support spell of range 4 loses 500.
    const float reach = support ? o.range : 0.0f;
    const float weight = support ? 10.0f : 1.0f;
    s -= std::max(0.0f, GroundDistanceTo(position, x.GetLocalPosition()) - reach) * 25.0f * weight;
    if (s >= threshold && o.type <= kOptionAreaOverTime) {
        const std::int32_t hp = h ? h->GetCurrentHitPoints() : 0;
        // Targets that fall in fewer hits are preferred: 50 hit points against damage 20 count as
        // 2 hits and cost 4 points. Damage of 0 counts as 20 hits, which also avoids the division.
        const std::int32_t hits = d != 0 ? hp / d : 20;
        s -= float(hits) * 2.0f;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Choosing

AttackChoice CAttackOptions::GetCurrentAttack(const CUnitLogic& brain) const {
    // The running attack is not stored here but read back from the brain's action state, target
    // and parameter. A null object means there is none.
    AttackChoice c;
    if (brain.actionState != kBrainAttack && brain.actionState != kBrainUse)
        return c;
    CMapObject* t = brain.GetTarget();
    if (!t || t->GetClassCode() != kClassCodeUnit)
        return c;
    // The parameter holds the slot because StartAttack puts it there for a use.
    c.slot = brain.actionState == kBrainAttack ? -1 : brain.actionParameter;
    c.object = t;
    return c;
}

// An empty choice is valid. Otherwise the option must still exist, and only the two area types are
// tested further, for harm to friends and to the unit itself.
bool CAttackOptions::IsChoiceValid(CUnitLogic& brain, const AttackChoice& choice) const {
    if (!choice.object)
        return true;
    const CAttackOption* o = FindOption(choice.slot);
    if (!o)
        return false;
    if (o->type != kOptionArea && o->type != kOptionAreaOverTime)
        return true;
    CMapObject* unit = brain.GetUnit();
    if (!unit)
        return false;
    if (StandsTall(*unit))
        return true;
    const Vector3 at = choice.object->GetLocalPosition();
    for (const CObjectRef& ref : brain.record.candidates) {
        CMapObject* y = BrainMapObject(ref.Get());
        // The 7.0 around the target is fixed and does not follow the option's radius; a unit at
        // exactly 7.0 still counts.
        if (!y || y == unit || GroundDistanceTo(y->GetLocalPosition(), at) > 7.0f)
            continue;
        // One friend that does not stand tall is enough to rule the spell out.
        if (CountsAsFriend(*y, *unit) && !StandsTall(*y))
            return false;
    }
    // The unit itself must be strictly outside the area: with radius 3, a target at distance 3 is
    // refused.
    return GroundDistanceTo(unit->GetLocalPosition(), at) > o->radius;
}

bool CAttackOptions::CanAttackFrom(CUnitLogic& brain, const AttackChoice& choice, bool standStill) {
    return CanAttackFrom(brain, choice, standStill, nullptr);
}

bool CAttackOptions::CanAttackFrom(CUnitLogic& brain, const AttackChoice& choice, bool standStill,
                                   std::vector<Standpoint>* known) {
    CMapObject* unit = brain.GetUnit();
    IAttackUnit* u = AsAttackUnit(unit);
    if (!unit || !u || !choice.object)
        return false;
    CMapObject& object = *choice.object;
    if (choice.slot >= 0) {
        AttackSpellValues spell;
        // A spell cast at a point is refused for a target that stands tall.
        if (u->GetSlotSpell(choice.slot, spell) && spell.castAtPoint && StandsTall(object))
            return false;
    }
    Vector3 from = unit->GetLocalPosition();
    // A unit that must stand still, or that acts on itself, is judged from where it stands now,
    // without planning a route.
    if (&object != unit && !standStill) {
        const Standpoint* found = nullptr;
        if (known)
            for (const Standpoint& p : *known)
                if (p.object == &object)
                    found = &p;
        if (found) {
            from = found->point;
        } else {
            // If no route is found, the object's own position is used as the point. It is
            // remembered like a planned one, so the planner is not asked again for this object
            // during the choice.
            const float distance = GroundDistanceTo(from, object.GetLocalPosition());
            Vector3 end;
            if (u->PlanStandpoint(object, u->GetRouteLimit(distance), unit->GetRadius() + object.GetRadius(),
                                  end))
                from = end;
            else
                from = object.GetLocalPosition();
            if (known)
                known->push_back({&object, from});
        }
    }
    return u->CanAttackObjectFrom(from, object, choice.slot);
}

// Leaves the best choice in out, the running attack if nothing better can be carried out, or an
// empty choice. A non-zero considerMode leaves out the offensive options and the near-ally
// effects, and limits how far from home the object may be.
void CAttackOptions::ChooseAttack(CUnitLogic& brain, AttackChoice& out, const std::vector<CMapObject*>& list,
                                  const Vector3& position, int considerMode, bool standStill) {
    out = AttackChoice{};
    // Support options can work with an empty list, because the unit itself always counts as an
    // ally; offensive ones need a candidate.
    if (support.empty() && (list.empty() || offensive.empty()))
        return;
    CMapObject* unit = brain.GetUnit();
    if (!unit)
        return;
    AttackChoice current = GetCurrentAttack(brain);
    if (!IsChoiceValid(brain, current))
        current = AttackChoice{};
    float best = kLowestScore;
    if (current.object) {
        // With a single candidate and no support options the running attack is kept without
        // scoring.
        if (list.size() == 1 && support.empty()) {
            out = current;
            return;
        }
        const CAttackOption* o = FindOption(current.slot);
        if (!o) {
            current = AttackChoice{};
        } else {
            best = Evaluate(position, *unit, list, current.object, *current.object, kLowestScore, *o);
            // kInvalidScore lies below kLowestScore, so this catches a running attack that has
            // become impossible, such as a heal on a unit that is whole again.
            if (best < kLowestScore) {
                current = AttackChoice{};
                best = kLowestScore;
            }
        }
    }

    struct Entry {
        AttackChoice choice;
        float score;
    };
    std::vector<Entry> entries;
    if (considerMode == 0) {
        for (CMapObject* x : list) {
            if (!x)
                continue;
            for (const CAttackOption& o : offensive) {
                // The bar is passed as the threshold, and only a strictly higher score makes an
                // entry, so a tie stays with the running attack.
                const float s = Evaluate(position, *unit, list, current.object, *x, best, o);
                if (s > best)
                    entries.push_back({{o.slot, x}, s});
            }
        }
    }
    if (!support.empty()) {
        // The unit comes first in its own ally list, so it can heal or strengthen itself.
        std::vector<CMapObject*> allies{unit};
        for (const CObjectRef& ref : brain.record.candidates) {
            CMapObject* y = BrainMapObject(ref.Get());
            if (!y || y == unit || y->IsDead() || brain.record.IsIgnored(y) || !CountsAsFriend(*y, *unit))
                continue;
            // A unit entered twice would raise the target count in the scores and add its entries
            // twice.
            if (std::find(allies.begin(), allies.end(), y) == allies.end())
                allies.push_back(y);
        }
        for (CMapObject* x : allies) {
            for (const CAttackOption& o : support) {
                if (o.type == kOptionAllyEffectNear && considerMode != 0)
                    continue;
                const float s = Evaluate(position, *unit, allies, current.object, *x, best, o);
                if (s > best)
                    entries.push_back({{o.slot, x}, s});
            }
        }
    }

    // Objects move between choices, so standpoints must not survive from an earlier one; each way
    // out of the loop clears them as well.
    standpoints_.clear();
    IAttackUnit* self = AsAttackUnit(unit);
    while (!entries.empty()) {
        std::size_t top = 0;
        // The strict comparison lets the earlier entry win a tie, and offensive entries were added
        // before support ones.
        for (std::size_t i = 1; i < entries.size(); ++i)
            if (entries[i].score > entries[top].score)
                top = i;
        const AttackChoice e = entries[top].choice;
        // A running support attack set the bar with the candidate list but is scored above with
        // the allies, so it can appear as an entry itself. Reaching it means nothing better
        // passed, and it goes on without the tests below.
        if (current.object && e == current) {
            out = current;
            standpoints_.clear();
            return;
        }
        bool accepted = false;
        if (IsChoiceValid(brain, e)) {
            bool rejected = false;
            // In this mode an object too far from home is accepted only if the unit can reach it
            // from where it stands, so it is not drawn away.
            if (considerMode != 0 && !brain.IsNearHome(e.object->GetLocalPosition(), 30.0f))
                rejected = !self || !self->CanAttackObjectFrom(unit->GetLocalPosition(), *e.object, e.slot);
            // Comes last because it may plan a route.
            if (!rejected && CanAttackFrom(brain, e, standStill, &standpoints_))
                accepted = true;
        }
        if (accepted) {
            out = e;
            standpoints_.clear();
            return;
        }
        const auto sameObject = std::count_if(entries.begin(), entries.end(),
                                              [&](const Entry& x) { return x.choice.object == e.object; });
        // The object is ignored only when its last entry fails: with three options on it, the
        // first two failures leave it alone. The brain's present target is never ignored here.
        if (sameObject == 1 && e.object != brain.GetTarget())
            brain.record.Ignore(e.object, 20);
        entries.erase(entries.begin() + std::ptrdiff_t(top));
    }
    standpoints_.clear();
    out = current;
}

// ---------------------------------------------------------------------------
// Starting

void CAttackOptions::StartAttack(CUnitLogic& brain, const AttackChoice& choice) {
    if (!choice.object)
        return;
    const AttackChoice running = GetCurrentAttack(brain);
    // The same attack is not ordered again, so it runs on undisturbed. An empty choice, handled
    // above, does not stop it either.
    if (running.object && running == choice)
        return;
    if (choice.slot == -1) {
        brain.AttackTarget(choice.object);
        return;
    }
    IAttackUnit* self = AsAttackUnit(brain.GetUnit());
    IUnitBrainHost* host = brain.GetHost();
    if (!self || !host)
        return;
    // An instant quick item leaves the action state as it was, though the target and parameter are
    // still set.
    if (!host->IsInstantQuickItem(choice.slot))
        brain.actionState = kBrainUse;
    brain.target.Assign(choice.object);
    brain.actionParameter = choice.slot;
    self->OrderUseOnObject(choice.slot, *choice.object);
}

void CAttackOptions::ConsiderAttack(CUnitLogic& brain, bool standStill) {
    CMapObject* unit = brain.GetUnit();
    if (!unit)
        return;
    AttackChoice choice;
    // The empty list and mode 1 leave only support options to pick from, so this call never starts
    // a new offensive attack.
    ChooseAttack(brain, choice, {}, unit->GetLocalPosition(), 1, standStill);
    StartAttack(brain, choice);
}

// ---------------------------------------------------------------------------
// The image

void CAttackOptions::Save(CStream& s) const {
    s.WriteInt32(std::int32_t(offensive.size()));
    for (const CAttackOption& o : offensive)
        WriteOption(s, o);
    s.WriteInt32(std::int32_t(support.size()));
    for (const CAttackOption& o : support)
        WriteOption(s, o);
    s.WriteFloat(bestRating);
}

// Everything is read into locals and moved into the members at the end, so a failure leaves the
// options as they were. A version below 75 reads nothing and ends with empty arrays and a rating
// of 0.
bool CAttackOptions::Load(CStream& s, std::int32_t version, std::string* error) {
    std::vector<CAttackOption> off, sup;
    float rating = 0.0f;
    if (version >= kFullVersion) {
        for (std::vector<CAttackOption>* array : {&off, &sup}) {
            std::int32_t count = 0;
            if (!ReadCount(s, CAttackOption::kStreamSize, count, error))
                return false;
            array->resize(std::size_t(count));
            // Offensive options are of types 0 .. 4, support options of 5 .. 7.
            const std::int32_t lowest = array == &off ? kOptionAttack : kOptionAllyEffect;
            const std::int32_t highest = array == &off ? kOptionEnemyEffect : kOptionHeal;
            for (CAttackOption& o : *array) {
                o.type = s.ReadInt32();
                o.slot = s.ReadInt32();
                o.range = s.ReadFloat();
                o.extraTargets = s.ReadInt32();
                o.radius = s.ReadFloat();
                o.kindValue = s.ReadInt32();
                ReadDamage(s, o);
                // Checking the type per array keeps offensive and support options apart, and the
                // slot must be -1 or 0..7.
                if (o.type < lowest || o.type > highest || o.slot < -1 || o.slot >= kAttackSpellSlots) {
                    if (error)
                        *error = "attack options: an option of type " + std::to_string(o.type) + " in slot " +
                                 std::to_string(o.slot) + " does not belong in its array";
                    return false;
                }
            }
        }
        if (s.GetRemaining() < 4) {
            if (error)
                *error = "attack options: the stream ends before the best rating";
            return false;
        }
        rating = s.ReadFloat();
    } else if (version >= kFirstVersion) {
        // The old records hold a slot, a value that is skipped and the damage. Support stays empty
        // and the best rating 0 until Build runs.
        std::int32_t count = 0;
        if (!ReadCount(s, CAttackOption::kOldStreamSize, count, error))
            return false;
        off.resize(std::size_t(count));
        for (CAttackOption& o : off) {
            o.slot = s.ReadInt32();
            (void)s.ReadInt32();
            ReadDamage(s, o);
            if (o.slot < -1 || o.slot >= kAttackSpellSlots) {
                if (error)
                    *error = "attack options: an option in slot " + std::to_string(o.slot);
                return false;
            }
            // The type is derived from the slot: slot 3 becomes a damage spell, slot -1 the plain
            // attack. Area and effect spells cannot be told apart here.
            o.type = o.slot >= 0 ? kOptionDamage : kOptionAttack;
            o.range = 1.0f;
        }
    }
    offensive = std::move(off);
    support = std::move(sup);
    bestRating = rating;
    standpoints_.clear();
    return true;
}
