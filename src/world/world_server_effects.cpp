// Replicated effects and spells at work in the server world.
#include <algorithm>

#include "world/world_server.h"

// Keeps the table of replicated effects, reads exit areas by index and works out what a cast spell
// hits. The table holds one reference on each effect, taken on entry and given back on removal. A
// cast enters through ApplySpell, which either passes its target straight on or picks targets one
// at a time, the named one first and then the nearest to the aimed point. ApplySpellToTarget turns
// each pick into a spell object, and those that outlive their first update wait in activeSpells_
// for the world tick.
void CWorldServer::AddEffect(IWorldEffect& effect) {
    const std::int32_t id = effect.GetId();
    IWorldEffect* old = transient_.Find(id);
    if (old == &effect)
        return;
    // An effect already under the id would otherwise run on unseen.
    if (old)
        RemoveEffect(id);
    effect.AddRef();
    effect.SetBirthTick(tickCount_);
    effect.MarkChanged(segmentCount_);
    transient_.Set(id, &effect);
}

void CWorldServer::RemoveEffect(std::int32_t id) {
    IWorldEffect* effect = transient_.Find(id);
    if (!effect)
        return;
    // The flag must be set while the table's reference is still held, since Release may end the
    // effect.
    effect->SetFlags(effect->GetFlags() | kWorldObjectRemoved);
    transient_.Remove(id);
    effect->Release();
}

bool CWorldServer::GetExitArea(int index, std::string& name, std::int32_t& entrance) const {
    if (index < 0 || static_cast<std::size_t>(index) >= mapAreas_.size())
        return false;
    const CMapArea& area = mapAreas_[static_cast<std::size_t>(index)];
    name = area.name;
    entrance = area.entrance;
    return true;
}

namespace {

float Distance3Squared(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Spells whose hit makes the target fight back.
bool IsHostileSpell(std::int32_t id) {
    // The prototype is the high half of the id: 0x00190003 gives 25, which is listed, so that
    // spell is hostile.
    const std::int32_t prototype = (id >> 16) & 0xFFFF;
    for (std::int32_t hostile : {19, 25, 30, 32, 34, 38})
        if (prototype == hostile)
            return true;
    return false;
}

constexpr std::uint32_t kSpellTargetKinds = 0xFFFF;
constexpr std::uint32_t kSpellAtPoint = 0x20000000;
constexpr std::uint32_t kSpellNoFirstTarget = 0x20000;

} // namespace

void CWorldServer::ApplySpell(IWorldSpell* spell, IWorldObject* caster, const Vector3& origin,
                              IWorldObject* target, const Vector3& point, int extra) {
    // Outside the game zone only spells without a caster go through.
    if (!spell || (zoneType_ != kZoneGame && caster))
        return;
    const WorldSpellInfo info = spell->GetInfo();
    std::int32_t count = info.targetCount;
    if ((info.flags & kSpellTargetKinds) == 0 && count <= 1) {
        ApplySpellToTarget(*spell, caster, origin, target, point, extra);
        return;
    }

    IWorldPlayer* viewer =
        caster && caster->GetPlayerNumber() >= 0 ? FindPlayer(caster->GetPlayerNumber()) : nullptr;
    // The strike at the point itself uses up one of the count: with a targetCount of 3, two are
    // left for the search below.
    if ((info.flags & kSpellAtPoint) && !(info.flags & kSpellNoFirstTarget)) {
        ApplySpellToTarget(*spell, caster, origin, target, point, extra);
        --count;
    }

    const Vector3 centre = caster ? caster->GetPosition() : origin;
    std::vector<std::int32_t> candidates;
    if (links_.aiMap)
        links_.aiMap->QueryRadius(centre, info.radius, candidates);
    if (target && target->GetClassCode() == kWorldUnitClassCode) {
        // A named unit is struck off and put back in front, so it is tried first, even from
        // outside the radius, and stands in the list only once.
        candidates.erase(std::remove(candidates.begin(), candidates.end(), target->GetId()),
                         candidates.end());
        candidates.insert(candidates.begin(), target->GetId());
    }

    // Each round takes one candidate off the list, hit or not, so the loop must end. The count
    // falls only on a hit: a candidate that is unseen, blocked or refused costs no target.
    while (count > 0 && !candidates.empty()) {
        std::size_t chosen = candidates.size();
        float best = 1e38f;
        for (std::size_t i = 0; i < candidates.size();) {
            IWorldObject* c = GetObjectById(candidates[i]);
            if (!c || c->IsDead()) {
                // The next id slides into slot i, so i must not advance here.
                candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (c == target) {
                chosen = i;
                break;
            }
            const float d = Distance3Squared(c->GetPosition(), point);
            if (d < best) {
                best = d;
                chosen = i;
            }
            ++i;
        }
        if (chosen == candidates.size())
            break;
        IWorldObject* c = GetObjectById(candidates[chosen]);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(chosen));

        bool considered = !caster;
        if (caster && viewer) {
            const std::vector<std::int32_t>& visible = viewer->VisibleIds();
            // A player's caster goes by that player's visible ids, which must be sorted for this
            // search. Other casters need to see the object themselves or have their side's bit in
            // its friend mask.
            considered = std::binary_search(visible.begin(), visible.end(), c->GetId());
        } else if (caster) {
            considered = caster->SeesObject(c->GetId()) ||
                         ((Sides().GetFriendMask(c->GetSide()) >> (caster->GetSide() & 31)) & 1) != 0;
        }
        if (!considered)
            continue;
        const Vector3 at = c->GetPosition();
        if (links_.spells && links_.spells->IsSpellPathFree(*spell, caster, origin, *c, at) &&
            spell->AcceptsTarget(*c)) {
            ApplySpellToTarget(*spell, caster, origin, c, at, extra);
            --count;
        }
    }
}

void CWorldServer::ApplySpellToTarget(IWorldSpell& spell, IWorldObject* caster, const Vector3& origin,
                                      IWorldObject* target, const Vector3& point, int extra) {
    const WorldSpellInfo info = spell.GetInfo();
    Vector3 p = target ? target->GetPosition() : point;
    // The target's position was read above, before the target is dropped, so a point spell still
    // lands where the target stands, but nobody reacts to it below.
    if (info.flags & kSpellAtPoint)
        target = nullptr;
    p.z = GetSurfaceHeight(p.x, p.y) + 0.3f;
    const Vector3 from = caster ? caster->GetPosition() : origin;
    if (links_.spells) {
        if (ISpellObject* object = links_.spells->MakeSpellObject(spell, caster, from, target, p, extra)) {
            if (object->Update() != 0)
                activeSpells_.push_back(object);
            else
                object->Release();
        }
    }
    if (target && caster && target->GetClassCode() == kWorldUnitClassCode && IsHostileSpell(info.id)) {
        target->ReactToAttacker(*caster);
        Sides().OnAttack(*caster, *target);
        target->SetFlags(target->GetFlags() | kWorldObjectAttacked);
        caster->SetFlags(caster->GetFlags() | kWorldObjectAttacked);
    }
}
