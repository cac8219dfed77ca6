/*
 * Spell objects know the things around them only by integer key. CServerSpellWorld turns each key
 * back into a world object, a map object, a unit or a unit's server half, and passes the call on;
 * a key that leads nowhere gives a neutral answer or no action. CSpellWorks sits on the world's
 * side: it builds or loads a CSpellObject, hands it the one CServerSpellWorld it owns, and returns
 * it in a wrapper that holds a reference until Release. Viewed units and marked areas are state of
 * that shared CServerSpellWorld, so all spell objects of one CSpellWorks see the same ones.
 */
#include "spells/spell_works.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_map.h"
#include "ai/perception.h"
#include "ai/unit_logic.h"
#include "gamedata/item_manager.h"
#include "gamedata/spell_manager.h"
#include "gamedata/spells_database.h"
#include "mapobjects/map_object.h"
#include "units/combat_rules.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "units/units_database.h"
#include "world/world_server.h"

namespace {

// The units' side of the spell's target filter.
class CUnitTargetRules : public ISpellTargetRules {
public:
    // Pointer casts give null instead of throwing, so a pair in which either side is not a unit
    // simply counts as not hostile. The question is put to the first unit about the second, so the
    // order of the arguments matters.
    bool IsEnemyOf(const CBaseObject& unit, const CBaseObject& other) const override {
        const CUnit* a = dynamic_cast<const CUnit*>(&unit);
        const CUnit* b = dynamic_cast<const CUnit*>(&other);
        return a && b && a->IsEnemyOf(*b);
    }
    // An empty name covers both a non-unit and a unit without a prototype record.
    std::string GetPrototypeName(const CBaseObject& unit) const override {
        const CUnit* u = dynamic_cast<const CUnit*>(&unit);
        const UnitPrototype* prototype = u ? u->GetPrototypeRecord() : nullptr;
        return prototype ? prototype->name : std::string();
    }
};

} // namespace

// ---- the spell ----

CWorldSpell::CWorldSpell(const CSpell& spell) {
    // The wrapper keeps its own copy, so the source spell may be released right after
    // construction, as CreateSpell does. The flags are set by a separate call after the copy and
    // so match the source whatever CopyTo does with them.
    spell_.Init();
    spell.CopyTo(spell_);
    spell_.SetFlags(spell.GetFlags());
}

WorldSpellInfo CWorldSpell::GetInfo() const {
    WorldSpellInfo info;
    info.flags = std::uint32_t(spell_.spellFlags);
    info.targetCount = spell_.targetCount;
    info.radius = spell_.range;
    info.id = spell_.GetIdentifier();
    return info;
}

// ---- the world as spells reach it ----

bool SpellHitToHitRecord(const SpellHit& hit, HitRecord& out) {
    // These five values and the shares must all be finite before anything is converted: one NaN or
    // infinity rejects the whole hit.
    const float values[] = {hit.extra, hit.distanceLimit, hit.amount, hit.rate, hit.factor};
    for (float share : hit.shares)
        if (!std::isfinite(share))
            return false;
    for (float value : values)
        if (!std::isfinite(value))
            return false;
    // The record is built locally and assigned to `out` only at the end, so a rejected hit leaves
    // the caller's record as it was.
    HitRecord record;
    for (int i = 0; i < kDamageKinds; ++i)
        record.shares[i] = hit.shares[i];
    // The further float sits where the hit record keeps its 32-bit word.
    std::memcpy(&record.weaponWord, &hit.extra, sizeof record.weaponWord);
    record.skill = hit.distanceLimit;
    record.amount = hit.amount;
    record.armourFactor = hit.rate;
    record.location = hit.kind;
    record.directionOverride = hit.lasting;
    record.backstabPower = hit.factor;
    record.calledShot = hit.flag;
    out = record;
    return true;
}

// Key -1 means "no object" and is answered without a lookup. Null also comes back for a world
// object that has no map object, so callers must test the result.
CMapObject* CServerSpellWorld::MapObject(std::int32_t key) const {
    IWorldObject* object = key != -1 ? world_.GetObjectById(key) : nullptr;
    return object ? object->GetMapObject() : nullptr;
}

// A dynamic_cast of null is null, so a missing object and one that is not a unit look the same to
// callers.
CUnit* CServerSpellWorld::Unit(std::int32_t key) const {
    return dynamic_cast<CUnit*>(MapObject(key));
}

// A unit may have no half, or one that is not a server half; both give null, and the methods that
// need server behaviour then do nothing or return their neutral value.
CUnitServer* CServerSpellWorld::Half(std::int32_t key) const {
    CUnit* unit = Unit(key);
    return unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

// True for a vanished object and for a non-unit too, since Half gives null for them. Death is not
// looked at here; IsDead answers that.
bool CServerSpellWorld::BreaksLink(std::int32_t key) {
    return Half(key) == nullptr;
}

// Only the target has to resolve. An attacker or source that is -1 or already gone is passed to
// OnAttacked as null.
void CServerSpellWorld::Hit(std::int32_t unitKey, const SpellHit& hit, std::int32_t attackerKey,
                            std::int32_t sourceKey) {
    CUnitServer* half = Half(unitKey);
    HitRecord record;
    if (!half || !SpellHitToHitRecord(hit, record))
        return;
    half->OnAttacked(record, MapObject(attackerKey), MapObject(sourceKey));
}

bool CServerSpellWorld::TameStep(std::int32_t unitKey, std::int32_t tamerKey, float power) {
    CUnitServer* half = Half(unitKey);
    CUnit* tamer = Unit(tamerKey);
    return half && tamer && half->TameStep(*tamer, power) != 0;
}

// A skill that is not finite counts as 0, so it cannot spread into the caller's sums.
float CServerSpellWorld::GetTameBonus(std::int32_t unitKey) {
    CUnit* unit = Unit(unitKey);
    if (!unit)
        return 0.0f;
    const float skill = unit->GetUnitStats().GetActionSkillWithItems(kSkillTame, *unit);
    return std::isfinite(skill) ? skill : 0.0f;
}

void CServerSpellWorld::MoveObject(std::int32_t key, const Vector3& point) {
    CMapObject* object = MapObject(key);
    if (!object)
        return;
    // Through the sector grid, so its footprint and sector follow; an object
    // outside the grid just takes the place.
    CAIMap& map = world_.GetAIMap().GetMap();
    // The order of the tests matters: the grid is asked only when the map is loaded and the object
    // has a tile. A move the grid refuses falls back to the plain position as well.
    if (!map.IsLoaded() || object->GetGridTileX() < 0 || !map.GetSectorGrid().MoveObject(object, point))
        object->SetLocalPosition(point);
}

void CServerSpellWorld::EmitNoise(std::int32_t unitKey, const Vector3& point, float loudness, int kind) {
    CUnitServer* half = Half(unitKey);
    IPerceptionUnit* emitter = half ? half->GetBrainPerceptionUnit() : nullptr;
    CAIMap& map = world_.GetAIMap().GetMap();
    // The unit is passed as the emitter and the place separately, so a noise can lie away from the
    // unit that causes it.
    if (emitter && map.IsLoaded())
        map.GetStimulusMap().EmitNoise(*emitter, loudness, kind, &point);
}

void CServerSpellWorld::SetInvestigation(std::int32_t unitKey, const Vector3& point, std::int32_t alert) {
    if (CUnitServer* half = Half(unitKey))
        half->GetLogic().GetRecord().SetInvestigation(point, alert, 0);
}

// Keys are appended, seen objects first and corpses after; `keys` is not cleared, and an object
// held in both lists would appear twice. References whose object is gone are skipped.
void CServerSpellWorld::GetPerceived(std::int32_t unitKey, std::vector<std::int32_t>& keys) {
    CUnitServer* half = Half(unitKey);
    if (!half)
        return;
    const CPerceptionRecord& record = half->GetLogic().GetRecord();
    for (const auto* list : {&record.seen, &record.corpses})
        for (const CObjectRef& ref : *list)
            if (const CBaseObject* object = ref.Get())
                keys.push_back(object->GetKey());
}

std::int32_t CServerSpellWorld::GetTick() const {
    return world_.GetTickCount();
}

float CServerSpellWorld::GetGroundHeight(float x, float y) {
    return world_.GetGroundHeight(x, y);
}

const SpellPrototype* CServerSpellWorld::FindPrototype(int index) {
    return GetSpellsDatabase().GetSpellPrototypeByIndex(index);
}

int CServerSpellWorld::GetClassCode(std::int32_t key) {
    IWorldObject* object = key != -1 ? world_.GetObjectById(key) : nullptr;
    return object ? object->GetClassCode() : -1;
}

// A missing object gives a default vector, which cannot be told from a real position of the same
// value; callers that care must check for existence first.
Vector3 CServerSpellWorld::GetPosition(std::int32_t key) {
    IWorldObject* object = world_.GetObjectById(key);
    return object ? object->GetPosition() : Vector3{};
}

Vector3 CServerSpellWorld::GetAimPoint(std::int32_t key) {
    if (CMapObject* object = MapObject(key))
        return object->GetAimPoint();
    return GetPosition(key);
}

float CServerSpellWorld::GetFigureSize(std::int32_t key) {
    CUnit* unit = Unit(key);
    return unit ? unit->GetFigureHeight() : 0.0f;
}

// A missing object counts as dead, so one test covers both cases.
bool CServerSpellWorld::IsDead(std::int32_t key) {
    IWorldObject* object = world_.GetObjectById(key);
    return !object || object->IsDead();
}

int CServerSpellWorld::GetPlayerNumber(std::int32_t key) {
    // A unit answers with its own player, which the world's record of it
    // does not know.
    if (CUnit* unit = Unit(key)) {
        // A unit without a player ends here with -1; the world's record is not consulted as a
        // second choice.
        IUnitPlayer* player = unit->GetPlayer();
        return player ? player->GetNumber() : -1;
    }
    IWorldObject* object = world_.GetObjectById(key);
    return object ? object->GetPlayerNumber() : -1;
}

std::int32_t CServerSpellWorld::GetFlags(std::int32_t key) {
    IWorldObject* object = world_.GetObjectById(key);
    return object ? object->GetFlags() : 0;
}

// The whole flag word is handed over, so a caller changing one bit must start from the value
// GetFlags gives.
void CServerSpellWorld::SetFlags(std::int32_t key, std::int32_t flags) {
    if (IWorldObject* object = world_.GetObjectById(key))
        object->SetFlags(flags);
}

bool CServerSpellWorld::IsSpellTarget(std::int32_t key) {
    CUnit* unit = Unit(key);
    if (!unit)
        return false;
    if (unit->GetAILayer() != 0)
        return true;
    // A swimmer is reached only when its prototype keeps it low: its hover
    // height (0 without a prototype) below half a unit.
    const UnitPrototype* prototype = unit->GetPrototypeRecord();
    // Written as a negated comparison so that a NaN height also counts as low. A height of 0.49
    // can be targeted, 0.5 cannot.
    return !prototype || !(prototype->hoverHeight >= 0.5f);
}

// Without an AI map link `keys` stays as it came in.
void CServerSpellWorld::QueryRadius(const Vector3& point, float radius, std::vector<std::int32_t>& keys) {
    if (IWorldAIMap* map = world_.GetLinks().aiMap)
        map->QueryRadius(point, radius, keys);
}

// The rules hold no state, so one shared instance serves every call. Caster and unit may be null
// here, for instance when the caster has left the world.
bool CServerSpellWorld::CanAffect(const CSpell& spell, std::int32_t casterKey, std::int32_t unitKey) {
    static const CUnitTargetRules rules;
    return spell.CanAffect(MapObject(casterKey), MapObject(unitKey), rules);
}

void CServerSpellWorld::Heal(std::int32_t unitKey, float amount) {
    if (CUnit* unit = Unit(unitKey))
        if (CUnitSpecific* half = unit->GetHalf())
            half->OnHealed(amount);
}

void CServerSpellWorld::GetHitPoints(std::int32_t unitKey, int& current, int& maximum) {
    // The hit points the unit shows: the sums over its body's locations.
    current = maximum = 0;
    // Both results are already 0 at this point, so a key that is no unit yields 0 of 0.
    CUnit* unit = Unit(unitKey);
    if (!unit)
        return;
    float now = 0.0f;
    float most = 0.0f;
    for (const HitLocation& location : unit->GetUnitStats().locations) {
        // An absent location counts in neither sum: locations at 10 of 20 and 5 of 15 beside an
        // absent one give 15 of 35.
        if (location.state == kAbsent)
            continue;
        now += location.hitPoints;
        most += location.maximum;
    }
    // Converting a float beyond the range of int is undefined, so large sums are first held to a
    // billion either way. The cast then drops the fraction: 14.9 shows as 14.
    current = int(std::clamp(now, -1.0e9f, 1.0e9f));
    maximum = int(std::clamp(most, -1.0e9f, 1.0e9f));
}

void CServerSpellWorld::NotifyPlayer(std::int32_t unitKey, int event) {
    CUnit* unit = Unit(unitKey);
    if (CUnitServer* half = unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr)
        half->NotifyPlayer(event);
}

void CServerSpellWorld::AddEffectRecord(std::int32_t key, const SpellEffectRecord& record) {
    CMapObject* object = MapObject(key);
    if (!object)
        return;
    // The two records name the same values differently: the visual size becomes the level, and the
    // creation value travels in noWarning.
    EffectRecord effect;
    effect.code = record.prototypeIndex;
    effect.level = record.visualSize;
    effect.ticksLeft = record.duration;
    effect.strength = record.strength;
    effect.noWarning = record.creationValue;
    object->AddEffect(effect);
}

bool CServerSpellWorld::CanStandAt(std::int32_t key, const Vector3& point) {
    CMapObject* object = MapObject(key);
    return object && world_.GetAIMap().GetMap().CanStandAt(object, point);
}

void CServerSpellWorld::StopUnit(std::int32_t key) {
    CUnit* unit = Unit(key);
    if (CUnitServer* half = unit ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr)
        half->Stop();
}

void CServerSpellWorld::ActivateArea(const Vector3& point, float radius) {
    world_.ActivateNear(point, radius);
}

float CServerSpellWorld::GetPerceptionRange(std::int32_t key) {
    IWorldObject* object = world_.GetObjectById(key);
    return object ? object->GetPerceptionReach() : 0.0f;
}

bool CServerSpellWorld::InsertVisible(int player, std::int32_t key) {
    IWorldPlayer* p = world_.FindPlayer(player);
    if (!p)
        return false;
    std::vector<std::int32_t>& visible = p->VisibleIds();
    // The player's list must stay sorted and free of duplicates, as the binary search relies on
    // it. With 3, 7, 9 in it, key 8 goes in before 9 and returns true, while key 7 returns false.
    // The result lets a caller later take back only the keys it added itself.
    auto at = std::lower_bound(visible.begin(), visible.end(), key);
    if (at != visible.end() && *at == key)
        return false;
    visible.insert(at, key);
    return true;
}

void CServerSpellWorld::RemoveVisible(int player, std::int32_t key) {
    IWorldPlayer* p = world_.FindPlayer(player);
    if (!p)
        return;
    std::vector<std::int32_t>& visible = p->VisibleIds();
    auto at = std::lower_bound(visible.begin(), visible.end(), key);
    // lower_bound gives the first key not below the wanted one, so equality must be checked:
    // removing 8 from 3, 7, 9 lands on 9 and must leave it alone.
    if (at != visible.end() && *at == key)
        visible.erase(at);
}

ISpellEffect* CServerSpellWorld::FindEffect(std::int32_t key) {
    return dynamic_cast<ISpellEffect*>(world_.FindEffect(key));
}

void CServerSpellWorld::RemoveEffect(ISpellEffect& effect) {
    world_.RemoveEffect(effect.GetKey());
}

// ---- the link ----

void CWorldSpellObject::Release() {
    // The destructor is private, so the wrapper ends only through this call, which also gives back
    // its reference to the spell object. The wrapper must not be touched afterwards.
    delete this;
}

ISpellObject* CSpellWorks::MakeSpellObject(IWorldSpell& spell, IWorldObject* caster, const Vector3& origin,
                                           IWorldObject* target, const Vector3& point, int extra) {
    const CSpell* game = spell.GetSpell();
    if (!game)
        return nullptr;
    CSpellObject* object = new CSpellObject();
    // This is the wrapper's reference, taken before Setup runs; the destructor of
    // CWorldSpellObject returns it.
    object->AddRef();
    object->Setup(&spellWorld_, *game, caster ? caster->GetId() : -1, origin, target ? target->GetId() : -1,
                  point, extra);
    return new CWorldSpellObject(object);
}

IWorldSpell* CSpellWorks::CreateSpell(const std::string& name) {
    CSpell* spell = world_.GetSpellManager()->CreateSpell(name);
    if (!spell)
        return nullptr;
    // The copy must come before ReleaseIfUnheld, which may free the manager's spell. The caller
    // owns the result and hands it back through ReleaseSpell.
    IWorldSpell* made = new CWorldSpell(*spell);
    ReleaseIfUnheld(spell);
    return made;
}

void CSpellWorks::ReleaseSpell(IWorldSpell* spell) {
    // The cast is unchecked, so only spells made by CreateSpell or WrapSpell may come here. Null
    // is harmless to delete.
    delete static_cast<CWorldSpell*>(spell);
}

void CWorldSpellObject::Save(CStream& stream) const {
    object_->Save(stream);
    stream.WriteInt32(object_->GetValue());
}

ISpellObject* CSpellWorks::LoadSpellObject(CStream& stream) {
    CSpellObject* object = new CSpellObject();
    object->AddRef();
    // The remaining bytes are checked after the object has read its own part, because the creation
    // value follows it. On failure the only reference taken here is dropped and no wrapper is
    // made.
    if (!object->Load(stream, spellWorld_) || stream.GetRemaining() < 4) {
        object->ReleaseRef();
        return nullptr;
    }
    object->SetValue(stream.ReadInt32());
    return new CWorldSpellObject(object);
}

// False without a class table, in which case `out` is untouched. IsSpellPathFree treats false as a
// spell that needs sight.
bool CSpellWorks::GetSpellClassInfo(const CSpell& spell, SpellClassInfo& out) {
    return classes_ && classes_->GetInfo(spell.GetPrototypeIndex(), out);
}

namespace {

// A unit's figure height for lines of fire. A unit whose figure has given
// no size values (a server that built no figure for it) measures 0, and a
// ray from ground to ground meets the ground tile it ends on: such a unit
// stands as tall as the walkers of its movement layer instead.
float FigureHeightForSight(CUnit& unit) {
    const float height = unit.GetFigureHeight();
    if (std::isfinite(height) && height > 0.0f)
        return height;
    return LayerWalkerHeight(unit.GetAILayer());
}

// The eye as the unit's sight height takes it: low when lying or dead,
// lower crouching.
float SightHeightForSight(CUnit& unit) {
    // Death counts as lying whatever the posture. For a height of 2 the eye is at 0.4 lying or
    // dead, 1.4 crouching and 2 otherwise.
    const float height = FigureHeightForSight(unit);
    if (unit.GetPosture() == 0 || unit.IsDead())
        return height * 0.2f;
    if (unit.GetPosture() == 1)
        return height * 0.7f;
    return height;
}

} // namespace

bool CSpellWorks::IsSpellPathFree(IWorldSpell& spell, IWorldObject* caster, const Vector3& origin,
                                  IWorldObject& target, const Vector3& point) {
    SpellClassInfo info;
    const CSpell* game = spell.GetSpell();
    // Only a class record that says so waives the sight test; a spell without a game spell or a
    // record goes on to the ray.
    if (game && GetSpellClassInfo(*game, info) && !info.needsSight)
        return true;
    const CAIMap& map = world_.GetAIMap().GetMap();
    if (!map.IsLoaded())
        return true;
    // Heights are the world's ground (the AI map's own tiles) plus the eyes
    // of the two ends. The server's units measure their heights from the
    // ground they stand on (their ground is 0), and a ray at those heights
    // runs under the AI map's ground wherever the ground is above 0.
    Vector3 aim{point.x, point.y, world_.GetGroundHeight(point.x, point.y) + 1.0f};
    // A unit target replaces the given point with its own position. On ground at 3, a crouching
    // unit of height 2 is aimed at 4.4, while a target that is no unit is aimed at 1 above the
    // ground under the point.
    if (CUnit* unit = dynamic_cast<CUnit*>(target.GetMapObject())) {
        const Vector3 at = target.GetPosition();
        aim = Vector3{at.x, at.y, world_.GetGroundHeight(at.x, at.y) + SightHeightForSight(*unit)};
    }
    Vector3 from = origin;
    const float ground = world_.GetGroundHeight(origin.x, origin.y);
    // For a unit caster only x and y of the origin count: its z is replaced by the ground plus the
    // full figure height, whatever the posture. For other origins z is a minimum test: on ground
    // at 3, an origin at 3.5 is raised to 4 and one at 7 stays.
    if (CUnit* unit = caster ? dynamic_cast<CUnit*>(caster->GetMapObject()) : nullptr)
        from.z = ground + FigureHeightForSight(*unit);
    else if (!(from.z >= ground + 1.0f))
        // A trap's or a script's origin on (or under) the ground starts 1
        // above it, as a point aimed at does: a ray from the ground grazes
        // the next tile and is never free.
        from.z = ground + 1.0f;
    // The line of sight comes back as an amount, not a yes or no; 0.1 is enough for a free path.
    return map.IsLineOfSight(from, aim) >= 0.1f;
}

// ---- players' viewed units and the spells' area marks ----

std::int32_t CServerSpellWorld::GetViewedUnit(int player) {
    const auto found = viewed_.find(player);
    return found == viewed_.end() ? -1 : found->second;
}

void CServerSpellWorld::SetViewedUnit(int player, std::int32_t key) {
    // Setting -1 removes the entry, so the map holds only players who are viewing a unit, and
    // GetViewedUnit reads a missing entry as -1.
    if (key == -1)
        viewed_.erase(player);
    else
        viewed_[player] = key;
}

namespace {

// The floats are compared exactly, so an area must be unmarked with the very values it was marked
// with; a recomputed mark that differs in the last bit is not found.
bool SameMark(const SpellAreaMark& a, const SpellAreaMark& b) {
    auto same = [](const Vector3& p, const Vector3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    return a.box == b.box && same(a.centre, b.centre) && same(a.halfExtents, b.halfExtents) &&
           a.boxParameter == b.boxParameter && a.radius == b.radius;
}

} // namespace

void CServerSpellWorld::MarkArea(const SpellAreaMark& mark, std::int32_t tick) {
    MarkedArea marked;
    // The tiles are worked out once and kept beside the mark, so UnmarkArea takes off the same
    // list that was put on.
    marked.mark = mark;
    marked.tick = tick;
    CAIMap& map = world_.GetAIMap().GetMap();
    if (map.IsLoaded()) {
        if (mark.box)
            marked.tiles.AddDirectedDisc(map, mark.centre, mark.boxParameter, mark.halfExtents);
        else
            marked.tiles.AddDisc(map, mark.centre, mark.radius);
        // A list the map could not take is not taken off again later.
        if (!marked.tiles.IsEmpty() && !map.ApplyFootprintList(tick, marked.tiles))
            marked.tiles.Clear();
    }
    // The entry is stored even when no tiles went onto the map, so the area is still listed and
    // can still be unmarked.
    marks_.push_back(std::move(marked));
}

void CServerSpellWorld::UnmarkArea(const SpellAreaMark& mark) {
    // Only the first equal entry goes. Two spells marking the same area have an entry each, and
    // one unmark leaves the other's in force. The erase invalidates the iterator, hence the return
    // straight after it.
    for (auto it = marks_.begin(); it != marks_.end(); ++it)
        if (SameMark(it->mark, mark)) {
            CAIMap& map = world_.GetAIMap().GetMap();
            if (!it->tiles.IsEmpty() && map.IsLoaded())
                map.RemoveFootprintList(it->tiles);
            marks_.erase(it);
            return;
        }
}
