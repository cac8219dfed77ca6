/*
 * Decides on each Segment whether a trap goes off, and does nothing when the locator finds no
 * server world. The mushroom trap moves from waiting to ready to spent through two bits of flags_.
 * The magic trap has two modes chosen by period: above zero it strikes whoever is inside at
 * intervals, otherwise it strikes units as they enter and remembers their keys in tracked. Both
 * modes gather units with CollectTargets and cast through Fire. Saving and loading must keep the
 * same field order.
 */
#include "mapobjects/trap_objects.h"

#include <algorithm>
#include <cstdio>

#include "foundation/base_manager.h"
#include "foundation/stream.h"
#include "mapobjects/map_unit.h"
#include "mapobjects/mob_records.h"

namespace {

MapObjectServerWorldLocator& Locator() {
    static MapObjectServerWorldLocator locator = nullptr;
    return locator;
}

float Distance2(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

MapObjectServerWorldLocator SetMapObjectServerWorldLocator(MapObjectServerWorldLocator locator) {
    MapObjectServerWorldLocator previous = Locator();
    Locator() = locator;
    return previous;
}

IMapObjectServerWorld* FindMapObjectServerWorld(const CBaseObject& object) {
    if (!Locator() || !object.GetOwner())
        return nullptr;
    return Locator()(object.GetOwner());
}

int CTrapObject::Init() {
    CMapObject::Init();
    flags_ &= ~kTrapBit6;
    savedWord = 0;
    return 1;
}

int CTrapObject::Segment() {
    CMapObject::Segment();
    IMapObjectServerWorld* world = FindMapObjectServerWorld(*this);
    if (!world || !(flags_ & kTrapArmed))
        return 0;
    std::vector<IMapUnit*> near;
    world->QueryUnits(localPosition_, kReach, near);
    // An empty surrounding ends the wait. A placer still standing on the trap keeps it waiting;
    // once the placer and all others are out of reach, the next unit found sets it off.
    if (near.empty()) {
        flags_ &= ~kTrapWaiting;
        return 0;
    }
    if (flags_ & kTrapWaiting)
        return 0;
    char text[256];
    std::snprintf(text, sizeof text, "Worldscript( CreateParticleSource( 100, %g, %g, %g, 1, \"Mushroom\"))",
                  static_cast<double>(localPosition_.x), static_cast<double>(localPosition_.y),
                  static_cast<double>(world->GetGroundHeight(localPosition_.x, localPosition_.y)));
    world->RunWorldScript(text);
    flags_ &= ~kTrapArmed;
    return 0;
}

bool CTrapObject::ApplyScience(CMapObject* /*unit*/) {
    if (!(flags_ & kTrapArmed))
        return false;
    flags_ &= ~kTrapArmed;
    return true;
}

void CTrapObject::Save(CStream& stream) {
    CMapObject::Save(stream);
    stream.WriteInt32(savedWord);
}

bool CTrapObject::LoadTrap(CStream& stream) {
    if (!LoadState(stream))
        return false;
    const std::int32_t word = stream.ReadInt32();
    if (!stream.IsGood())
        return false;
    savedWord = word;
    return true;
}

CMagicTrapObject::~CMagicTrapObject() {
    SetSpell(nullptr);
}

// The trap starts armed, with all 32 side bits set and no countdown, so once it has a spell and
// zones it can fire on its first Segment.
int CMagicTrapObject::Init() {
    CMapObject::Init();
    targetSides = -1;
    SetSpell(nullptr);
    zones.clear();
    points.clear();
    tracked.clear();
    period = 10;
    countdown = 0;
    aimAtOne = false;
    flags_ |= kTrapBit6 | kTrapArmed;
    return 1;
}

void CMagicTrapObject::Done() {
    SetSpell(nullptr);
    zones.clear();
    points.clear();
    tracked.clear();
    CMapObject::Done();
}

void CMagicTrapObject::SetSpell(CBaseObject* spell) {
    if (spell == spell_)
        return;
    // The new reference is taken before the old one is dropped, so an old spell that holds the
    // last reference to the new one cannot destroy it on the way.
    if (spell)
        spell->AddRef();
    if (spell_)
        spell_->Release();
    spell_ = spell;
}

void CMagicTrapObject::SetFromRecord(const CMobMagicTrapRecord& record) {
    targetSides = record.targetSides;
    CBaseObject* spell = nullptr;
    // Without a world there is no spell, and Segment then returns before it looks at the zones.
    if (IMapObjectServerWorld* world = FindMapObjectServerWorld(*this))
        spell = world->CreateSpell(record.spell);
    SetSpell(spell);
    if (spell)
        spell->Release(); // the creator's reference; the trap holds its own
    SetLocalPosition(record.trapPosition);
    zones.clear();
    for (const MobTrapZone& z : record.zones)
        zones.push_back(MagicTrapZone{z.x, z.y, z.radius});
    points.clear();
    for (const MobTrapPoint& p : record.points)
        points.push_back(MagicTrapPoint{p.x, p.y});
    tracked.clear();
    period = record.period;
    countdown = 0;
    aimAtOne = record.aimAtOne;
}

// Drops the key at once, so a later object with the same key is not mistaken for a unit already
// inside.
void CMagicTrapObject::OnObjectRemoved(CMapObject* object) {
    if (!object)
        return;
    const std::int32_t key = object->GetKey();
    tracked.erase(std::remove(tracked.begin(), tracked.end(), key), tracked.end());
}

void CMagicTrapObject::CollectTargets(IMapObjectServerWorld& world, std::vector<IMapUnit*>& out) {
    for (const MagicTrapZone& zone : zones) {
        std::vector<IMapUnit*> found;
        world.QueryUnits(Vector3{zone.x, zone.y, 0.0f}, zone.radius, found);
        for (IMapUnit* unit : found) {
            if (!unit || unit->GetMapObject().IsDead())
                continue;
            const int side = unit->GetSide();
            // Bit n of targetSides stands for side n: a value of 6 has bits 1 and 2 set and picks
            // sides 1 and 2. The range test comes first because shifting a 32-bit value by a
            // negative count or by more than 31 is undefined.
            if (side < 0 || side > 31 || !(static_cast<std::uint32_t>(targetSides) & (1u << side)))
                continue;
            // A unit standing in two zones is struck once per firing.
            if (std::find(out.begin(), out.end(), unit) == out.end())
                out.push_back(unit);
        }
    }
}

// Takes the units by value because aimAtOne cuts the list down to one. An early return leaves the
// countdown alone.
void CMagicTrapObject::Fire(IMapObjectServerWorld& world, std::vector<IMapUnit*> units) {
    if (units.empty() || !spell_)
        return;
    const Vector3 position = localPosition_;
    const Vector3 origin{position.x, position.y, world.GetGroundHeight(position.x, position.y) + position.z};
    // A spell not aimed at units is cast once at each point, however many units set the trap off;
    // with no points it is cast at the units after all.
    if (world.SpellAimsAtUnits(spell_) || points.empty()) {
        if (aimAtOne) {
            IMapUnit* nearest = units.front();
            float best = Distance2(nearest->GetMapObject().GetPosition(), position);
            for (IMapUnit* unit : units) {
                const float d = Distance2(unit->GetMapObject().GetPosition(), position);
                if (d < best) {
                    best = d;
                    nearest = unit;
                }
            }
            units.assign(1, nearest);
        }
        for (IMapUnit* unit : units)
            world.ApplySpell(spell_, origin, unit, unit->GetMapObject().GetPosition());
    } else {
        for (const MagicTrapPoint& p : points)
            world.ApplySpell(spell_, origin, nullptr, Vector3{p.x, p.y, 0.0f});
    }
    countdown = period;
}

int CMagicTrapObject::Segment() {
    CMapObject::Segment();
    IMapObjectServerWorld* world = FindMapObjectServerWorld(*this);
    if (!world || !spell_)
        return 0;
    const bool armed = (flags_ & kTrapArmed) != 0;
    // With a period of 10, a firing sets the countdown to 10, and the tenth Segment after it
    // reaches 0 and may fire again. If no target is there the countdown stays at 0, and the trap
    // fires on the first Segment that finds one. It also runs down while the trap is disarmed.
    if (period > 0) {
        if (countdown > 0)
            --countdown;
        if (countdown <= 0 && armed) {
            std::vector<IMapUnit*> targets;
            CollectTargets(*world, targets);
            if (!targets.empty())
                Fire(*world, targets);
        }
        return 0;
    }
    // Entry trap: keep only the units still inside a zone and alive.
    CBaseManager* manager = GetOwner();
    // Units are looked up by key each time, so one that has left the manager drops out. This runs
    // even while disarmed, so a unit that leaves then counts as new when it returns.
    std::vector<std::int32_t> still;
    for (std::int32_t key : tracked) {
        IMapUnit* unit = manager ? AsMapUnit(manager->FindInstant(key)) : nullptr;
        if (!unit || zones.empty() || unit->GetMapObject().IsDead())
            continue;
        const Vector3 p = unit->GetMapObject().GetPosition();
        bool inside = false;
        for (const MagicTrapZone& z : zones) {
            const float dx = p.x - z.x, dy = p.y - z.y;
            if (dx * dx + dy * dy < z.radius * z.radius)
                inside = true;
        }
        if (inside)
            still.push_back(key);
    }
    tracked.swap(still);
    if (!armed)
        return 0;
    std::vector<IMapUnit*> targets;
    CollectTargets(*world, targets);
    std::vector<IMapUnit*> newcomers;
    // If A is already tracked and B walks in, only B is struck; A must leave every zone and come
    // back to be struck again.
    for (IMapUnit* unit : targets) {
        const std::int32_t key = unit->GetMapObject().GetKey();
        if (std::find(tracked.begin(), tracked.end(), key) != tracked.end())
            continue;
        tracked.push_back(key);
        newcomers.push_back(unit);
    }
    if (!newcomers.empty())
        Fire(*world, newcomers);
    return 0;
}

// The spell goes out as its key, with -1 for none; zones, tracked keys and points each follow
// their count, which LoadTrap needs to size its lists.
void CMagicTrapObject::Save(CStream& stream) {
    CMapObject::Save(stream);
    stream.WriteInt32(spell_ ? spell_->GetKey() : -1);
    stream.WriteInt32(static_cast<std::int32_t>(zones.size()));
    for (const MagicTrapZone& z : zones) {
        stream.WriteFloat(z.x);
        stream.WriteFloat(z.y);
        stream.WriteFloat(z.radius);
    }
    stream.WriteInt32(static_cast<std::int32_t>(tracked.size()));
    for (std::int32_t key : tracked)
        stream.WriteInt32(key);
    stream.WriteInt32(static_cast<std::int32_t>(points.size()));
    for (const MagicTrapPoint& p : points) {
        stream.WriteFloat(p.x);
        stream.WriteFloat(p.y);
    }
    stream.WriteInt32(period);
    stream.WriteInt32(countdown);
    stream.WriteInt32(aimAtOne ? 1 : 0);
    stream.WriteInt32(targetSides);
}

bool CMagicTrapObject::LoadTrap(CStream& stream) {
    if (!LoadState(stream))
        return false;
    const std::int32_t spellKey = stream.ReadInt32();
    // Checked before each list is sized, so a damaged count cannot ask for a huge allocation. The
    // product is 64-bit: 400,000,000 zones of 12 bytes need 4,800,000,000 bytes, which would
    // overflow 32 bits.
    auto fits = [&stream](std::int32_t count, std::int64_t each) {
        return count >= 0 && static_cast<std::int64_t>(count) * each <= stream.GetRemaining();
    };
    const std::int32_t zoneCount = stream.ReadInt32();
    if (!stream.IsGood() || !fits(zoneCount, 12))
        return false;
    std::vector<MagicTrapZone> z(static_cast<std::size_t>(zoneCount));
    for (MagicTrapZone& zone : z) {
        zone.x = stream.ReadFloat();
        zone.y = stream.ReadFloat();
        zone.radius = stream.ReadFloat();
    }
    const std::int32_t trackedCount = stream.ReadInt32();
    if (!stream.IsGood() || !fits(trackedCount, 4))
        return false;
    std::vector<std::int32_t> t(static_cast<std::size_t>(trackedCount));
    for (std::int32_t& key : t)
        key = stream.ReadInt32();
    const std::int32_t pointCount = stream.ReadInt32();
    if (!stream.IsGood() || !fits(pointCount, 8))
        return false;
    std::vector<MagicTrapPoint> p(static_cast<std::size_t>(pointCount));
    for (MagicTrapPoint& point : p) {
        point.x = stream.ReadFloat();
        point.y = stream.ReadFloat();
    }
    const std::int32_t savedPeriod = stream.ReadInt32();
    const std::int32_t savedCountdown = stream.ReadInt32();
    const std::int32_t aim = stream.ReadInt32();
    const std::int32_t sides = stream.ReadInt32();
    // One test covers all the reads since the last count; the members below are written only after
    // it.
    if (!stream.IsGood())
        return false;
    IMapObjectServerWorld* world = FindMapObjectServerWorld(*this);
    // SetSpell adds the trap's reference, and unlike in SetFromRecord none is given back here.
    // With no world or no such spell the trap holds none and stays idle.
    SetSpell(spellKey != -1 && world ? world->FindSpell(spellKey) : nullptr);
    zones = std::move(z);
    tracked = std::move(t);
    points = std::move(p);
    period = savedPeriod;
    countdown = savedCountdown;
    aimAtOne = aim != 0;
    targetSides = sides;
    return true;
}
