/*
 * Answers the requests of traps and levers by passing them on to the server world, its AI map and
 * its spell services, where a missing service gives an empty result or no action. Units travel as
 * map units towards the caller and are looked up again by key when a spell has to reach the world.
 * A lever switch is a pair of calls: the first takes units and lever off the sector grid, the
 * second puts them back from the same list.
 */
#include "world/world_object_services.h"

#include <ostream>

#include "ai/ai_map.h"
#include "ai/sector_grid.h"
#include "services/log_channels.h"
#include "services/world_facades.h"
#include "gamedata/spell.h"
#include "gamedata/spell_manager.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_unit.h"
#include "script/console_script.h"
#include "world/world_server.h"

namespace {

// Spell flag bit 28: the spell goes to units, not to points.
constexpr std::int32_t kSpellAimsAtUnits = 0x10000000;

} // namespace

CAIMap* CWorldObjectServices::OwnAIMap() {
    return world_.GetLoadedOwnAIMap();
}

// Appends to `out` without clearing it. The AI map yields ids only, so each is resolved again and
// ids of missing, removed or non-unit objects are dropped.
void CWorldObjectServices::QueryUnits(const Vector3& centre, float radius, std::vector<IMapUnit*>& out) {
    IWorldAIMap* map = world_.GetLinks().aiMap;
    if (!map)
        return;
    std::vector<std::int32_t> ids;
    map->QueryRadius(centre, radius, ids);
    for (std::int32_t id : ids) {
        IWorldObject* object = world_.GetObjectById(id);
        if (!object || (object->GetFlags() & kWorldObjectRemoved))
            continue;
        if (IMapUnit* unit = AsMapUnit(object->GetMapObject()))
            out.push_back(unit);
    }
}

float CWorldObjectServices::GetGroundHeight(float x, float y) {
    return world_.GetGroundHeight(x, y);
}

void CWorldObjectServices::RunWorldScript(const std::string& text) {
    ConsoleScriptError error;
    if (!CompileConsoleScript(world_.GetConsoleScripts(), text, true, &error))
        ConsoleLog << "trap script, line " << error.line << ": " << error.text << std::endl;
}

CBaseObject* CWorldObjectServices::CreateSpell(const std::string& descriptor) {
    CSpellManager* spells = world_.GetSpellManager();
    CSpell* spell = spells ? spells->CreateSpell(descriptor) : nullptr;
    // FindSpell, by contrast, adds no reference to the spell it returns.
    if (spell)
        spell->AddRef(); // the caller's reference
    return spell;
}

CBaseObject* CWorldObjectServices::FindSpell(std::int32_t key) {
    CSpellManager* spells = world_.GetSpellManager();
    return spells ? dynamic_cast<CSpell*>(spells->FindInstant(key)) : nullptr;
}

bool CWorldObjectServices::SpellAimsAtUnits(CBaseObject* spell) {
    const auto* s = dynamic_cast<const CSpell*>(spell);
    return s && (s->spellFlags & kSpellAimsAtUnits) != 0;
}

void CWorldObjectServices::ApplySpell(CBaseObject* spell, const Vector3& origin, IMapUnit* target,
                                      const Vector3& point) {
    const auto* s = dynamic_cast<const CSpell*>(spell);
    ISpellWorks* works = world_.GetLinks().spells;
    if (!s || !works)
        return;
    IWorldObject* aimed = target ? world_.GetObjectById(target->GetMapObject().GetKey()) : nullptr;
    // A target was asked for, so the cast is dropped rather than turned into one at the bare
    // point.
    if (target && !aimed)
        return; // the unit left the world
    IWorldSpell* wrapped = works->WrapSpell(*s);
    if (!wrapped)
        return;
    world_.ApplySpell(wrapped, nullptr, origin, aimed, point, 0);
    works->ReleaseSpell(wrapped);
}

std::int32_t CWorldObjectServices::GetCurrentTick() {
    return world_.GetSegmentCount();
}

// Units within reach are gathered into a separate list before any leaves the grid, so the removals
// do not disturb the query. Every unit put in `lifted` is off the grid until EndLeverSwitch gets
// the list back.
void CWorldObjectServices::BeginLeverSwitch(CMapObject& lever, float reach, bool /*passable*/,
                                            std::vector<IMapUnit*>& lifted) {
    CAIMap* map = OwnAIMap();
    if (!map)
        return;
    CSectorGrid& grid = map->GetSectorGrid();
    std::vector<CMapObject*> near;
    grid.QueryRadius(lever.GetPosition(), near, reach);
    for (CMapObject* object : near)
        if (IMapUnit* unit = AsMapUnit(object)) {
            grid.RemoveObject(object);
            lifted.push_back(unit);
        }
    map->BeginUpdate();
    grid.RemoveObject(&lever);
}

void CWorldObjectServices::EndLeverSwitch(CMapObject& lever, const std::vector<IMapUnit*>& lifted) {
    CAIMap* map = OwnAIMap();
    if (!map)
        return;
    CSectorGrid& grid = map->GetSectorGrid();
    grid.AddObject(&lever);
    // The lever is back on the grid before the update ends, and the lifted units are tested only
    // after it, against the map as the switch left it.
    map->EndUpdate();
    for (IMapUnit* unit : lifted) {
        CMapObject& object = unit->GetMapObject();
        if (!map->HasOpenNeighbour(&object)) {
            // The position changes only when the search succeeds; the unit is stopped either way.
            Vector3 place = object.GetLocalPosition();
            if (map->FindFreePlaceNear(&object, object.GetLocalPosition(), place))
                object.SetLocalPosition(place);
            unit->Stop();
        }
        grid.AddObject(&object);
    }
}
