// A party's heroes become units of the server world: built from a unit record,
// placed in a row behind the entry point or at a saved place, equipped with
// fresh copies of the party's items and given to the player.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "ai/ai_map.h"
#include "ai/sector_grid.h"
#include "ai/unit_logic.h"
#include "gamedata/item.h"
#include "gamedata/item_manager.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/mob_records.h"
#include "mapobjects/server_halves.h"
#include "platform/ascii.h"
#include "players/party.h"
#include "players/player.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_motivations.h"
#include "units/unit_prototype_block.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/hero_placement.h"
#include "world/world_server.h"

namespace {

// Placing makes two passes over the hero list. The first builds, positions, equips and poses one
// unit per hero and adds a call for it to a script text; the second ties followers to their
// leaders and needs the units of the first to exist. The small helpers choose the facing, saved
// placement, body parts and item copies. A single unit can be added on the same path through a
// temporary party, without a player. The script text is kept in heroScript_ and loaded only for a
// player.
constexpr int kHumanoidKind = 50;
constexpr float kRowSpacing = 1.2f;

const char* const kBodyParts[] = {"hd",  "bd",  "hp",  "hr",  "lh1", "lh2", "lh3", "rh1",
                                  "rh2", "rh3", "ll1", "ll2", "ll3", "rl1", "rl2", "rl3"};

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && AsciiEqualNoCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The facing angle of a rotation about z. A rounded unit quaternion can
// carry a w just past 1, which acos does not take.
float FacingAngle(const Quaternion& q) {
    // A vector part shorter than 1e-4 (1e-8 squared) gives no usable axis and reads as no turn.
    // The negated test also catches a NaN component, since comparisons with NaN are false.
    if (!(q.x * q.x + q.y * q.y + q.z * q.z > 1e-8f))
        return 0.0f;
    const float w = std::isfinite(q.w) ? std::clamp(q.w, -1.0f, 1.0f) : 1.0f;
    // acos gives only the size of the turn; the sign of z gives its direction. With w = 0.7071 the
    // angle is about 1.571, and z = -0.7071 makes it -1.571.
    const float a = 2.0f * std::acos(w);
    return q.z < 0.0f ? -a : a;
}

// The first entry with the id wins. The result points into the caller's list, so it holds only
// while that list is unchanged.
const CWorldServer::HeroPlacement* FindPlacement(const std::vector<CWorldServer::HeroPlacement>* list,
                                                 std::int32_t id) {
    if (list)
        for (const CWorldServer::HeroPlacement& placement : *list)
            if (placement.unitId == id)
                return &placement;
    return nullptr;
}

// A copy of the party's item, made in the world and marked with the key of
// the party item it came from; none when it cannot be made.
CItem* CopyForUnit(CWorldServer& world, CBaseObject* source) {
    auto* item = dynamic_cast<CItem*>(source);
    if (!item)
        return nullptr;
    CItem* copy = world.DuplicateItem(*item);
    if (copy)
        copy->SetOrigin(item->GetKey());
    return copy;
}

} // namespace

int HeroHairNumber(IUnitPrototypeSource* source, const std::string& prototype) {
    auto* units = dynamic_cast<CUnitPrototypeSource*>(source);
    const UnitPrototype* record = units ? units->GetDatabase().FindPrototype(prototype) : nullptr;
    return record ? record->hairNumber : 1;
}

std::vector<std::string> HeroBodyPartNames(int hairNumber) {
    std::vector<std::string> names;
    for (const char* part : kBodyParts) {
        if (std::string_view(part) != "hr") {
            names.push_back(part);
        } else if (hairNumber != -1) {
            char name[32];
            // Pads to two digits: 3 gives "hr.03", 12 gives "hr.12".
            std::snprintf(name, sizeof name, "hr.%.2d", hairNumber);
            names.push_back(name);
        }
    }
    return names;
}

void CWorldServer::PlaceHeroes(CPlayer* player, const std::vector<CHeroRecord*>& heroes, const Vector3& entry,
                               const Quaternion& orientation, const std::vector<HeroPlacement>* placements) {
    CMapObjectManager* manager = GetMapObjectManager();
    // Compares squared distances: the entry must lie within about 17.3 of (54, 138, 0). An entry
    // at (60, 130, 2) gives 36 + 64 + 4 = 104 and passes. A first zone skips the postures below.
    const float dx = entry.x - 54.0f, dy = entry.y - 138.0f;
    const bool firstZone =
        StartsWithNoCase(zoneName_, "zone1") && dx * dx + dy * dy + entry.z * entry.z < 300.0f;
    // Grows by one AddObject call per placed hero and is closed after both loops. A single hero
    // with id 7 gives WorldScript(AddObject( Heroes, GetObjectByID( "7" ) )).
    std::string script = "WorldScript(";
    CAIMap& ai = aiMap_.GetMap();

    for (std::size_t i = 0; i < heroes.size(); ++i) {
        CHeroRecord& hero = *heroes[i];
        CMobUnitRecord record(nullptr);
        record.id = hero.unitId;
        record.modelName = hero.figureText;
        record.primaryTextureSet = hero.appearance1;
        record.secondaryTextureSet = hero.appearance2;
        std::copy(std::begin(hero.build), std::end(hero.build), record.morph);
        record.unitPrototype = hero.unitType;
        record.prototypeName = hero.unitType;
        record.side = 0;
        record.shown = true;
        // The unit's kind (humanoid, other, beast) is its prototype's.
        record.kind = manager ? manager->GetUnitPrototypeKind(hero.unitType) : kHumanoidKind;
        if (record.kind == kHumanoidKind)
            record.bodyparts = HeroBodyPartNames(HeroHairNumber(links_.prototypes, hero.unitType));

        // Placing a hero whose id is already in the world replaces the old object, which has to go
        // before a record with the same id is added.
        if (hero.unitId >= 0 && GetObjectById(hero.unitId))
            RemoveObject(hero.unitId);

        const HeroPlacement* saved = FindPlacement(placements, hero.unitId);
        if (saved) {
            record.position = saved->position;
            record.orientation = saved->orientation;
        } else {
            // Half a turn added to the facing points backwards. With an unturned entry, a is pi,
            // so the hero at index 2 starts 2.4 lower in x and the one at index 0 on the entry
            // itself. A hero with a saved place still uses up its index and leaves a gap.
            const float a = FacingAngle(orientation) + 3.14159265f;
            const float step = static_cast<float>(i) * kRowSpacing;
            record.position = {entry.x + step * std::cos(a), entry.y + step * std::sin(a), entry.z};
            record.orientation = orientation;
        }

        const int id = AddMapRecordObject(record);
        IWorldObject* object = id >= 0 ? GetObjectById(id) : nullptr;
        CUnit* unit = object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
        // A failed add, a missing object and an object that is no unit all end here; the hero gets
        // no script call and the loop goes on.
        if (!unit) {
            EventLog << "Hero \"" << hero.name << "\" (" << hero.unitType << ") could not be placed" << std::endl;
            continue;
        }

        // The hero obeys its player alone, from a standstill.
        if (CUnitLogic* brain = BrainOf(unit)) {
            brain->Reset();
            brain->AddMotivation(new CPlayerMotivation);
            brain->StopAction();
        }

        // The nearest free tile in the entry point's region of the AI map.
        if (ai.IsLoaded()) {
            // The unit leaves the grid before it moves and returns afterwards, so that the grid
            // does not keep it under an outdated position. Saved places go through this search
            // too; when nothing free is found, the unit stays where it is.
            ai.GetSectorGrid().RemoveObject(unit);
            Vector3 place = unit->GetLocalPosition();
            if (ai.FindFreePlaceNear(unit, entry, place))
                unit->SetLocalPosition(place);
            ai.GetSectorGrid().AddObject(unit);
        }

        unit->SetPlayer(player);
        unit->SetName(hero.name);
        unit->SetInitiativeMode(hero.initiative);
        if (CMapObjectServer* half = unit->GetServerHalf()) {
            ObjectParams params;
            if (ObjectParamsFromBlock(half->GetParameters(), params)) {
                for (float& base : params.absorptionBase)
                    base = 0.0f;
                half->SetParameters(BlockFromObjectParams(params));
            }
        }
        unit->SetUnitStats(hero.stats);
        unit->RemoveAllItems();

        // Fresh copies: the unit holds its own reference; one it refused is dropped.
        const auto give = [&](CBaseObject* source, auto add) {
            CItem* copy = CopyForUnit(*this, source);
            if (!copy)
                return;
            // A copy exists only if the source passed the CItem check in CopyForUnit, so the
            // static cast holds.
            add(*copy, *static_cast<CItem*>(source));
            ReleaseIfUnheld(copy);
        };
        for (CBaseObject* item : hero.weapons)
            give(item, [&](CItem& copy, CItem&) { unit->AddWeapon(static_cast<CBaseObject*>(&copy)); });
        unit->SelectWeaponSlot(0);
        for (CBaseObject* item : hero.armour)
            give(item, [&](CItem& copy, CItem&) { unit->EquipArmor(static_cast<CBaseObject*>(&copy)); });
        for (CBaseObject* item : hero.quickItems)
            give(item, [&](CItem& copy, CItem& from) {
                // The stack size comes from the party's item, but the charge does not: the copy
                // starts full.
                copy.count = from.count;
                copy.magicEnergy = copy.maxMagicEnergy;
                unit->AddQuickItem(static_cast<CBaseObject*>(&copy));
            });
        for (CBaseObject* item : hero.spells)
            give(item, [&](CItem& copy, CItem&) { unit->AddSpellItem(static_cast<CBaseObject*>(&copy)); });
        if (CUnitSpecific* half = unit->GetHalf())
            half->UpdateMovementLayers();
        unit->Recalculate(0);
        unit->SetTemplatePrototypeByName(hero.equippedUnitType);

        char line[96];
        std::snprintf(line, sizeof line, "AddObject( Heroes, GetObjectByID( \"%i\" ) )", static_cast<int>(id));
        script += line;

        if (zoneType_ == kZoneGame && !firstZone) {
            // With no saved place, the first argument keeps the current posture and the second is
            // the hero's own. A saved posture fills both only where layer 1 of the AI map is open
            // at the unit's final position; otherwise it is just the second.
            if (!saved)
                unit->SetPosture(unit->GetPosture(), hero.posture);
            else if (ai.IsLoaded() && ai.IsLayerOpen(1, unit->GetLocalPosition()))
                unit->SetPosture(saved->posture, saved->posture);
            else
                unit->SetPosture(unit->GetPosture(), saved->posture);
        }
        unit->Stop();
        if (zoneType_ == kZoneGame || zoneType_ == kZoneBrief) {
            unit->SetWantedWeapon(hero.weaponSet);
            // Coming second, a saved slot overrides the hero's weapon set; in a kZoneBrief world
            // the weapon set stands.
            if (saved && zoneType_ != kZoneBrief)
                unit->SetWantedWeapon(saved->weaponSlot);
        }
    }
    // Heroes following others take their leaders (a game zone only).
    if (zoneType_ == kZoneGame)
        for (CHeroRecord* hero : heroes) {
            // This waits for the first loop because a leader may come later in the list than its
            // follower. A link of zero or less means no leader. A missing object, a missing brain
            // or a leader that is no unit leaves the follower without a target.
            if (!hero || hero->linkedUnit <= 0)
                continue;
            IWorldObject* follower = GetObjectById(hero->unitId);
            IWorldObject* leader = GetObjectById(hero->linkedUnit);
            CMapObject* leaderUnit = leader ? leader->GetMapObject() : nullptr;
            CUnitLogic* brain = follower ? BrainOf(follower->GetMapObject()) : nullptr;
            CPlayerMotivation* m = brain ? FindPlayerMotivation(*brain) : nullptr;
            if (m && dynamic_cast<CUnit*>(leaderUnit))
                m->SetTarget(*brain, leaderUnit);
        }

    if (firstZone && worldMode_ != 2)
        script += "PlayAnimation(GetObjectByName( \"hero\" ),\"uspecial25\")";
    script += ")";
    heroScript_ = script;
    if (player && !mapScripts_.LoadText(script))
        EventLog << "Heroes script refused: " << mapScripts_.GetLastError().text << std::endl;
}

void CWorldServer::AddUnitToServer(std::int32_t id, const std::string& prototype, const std::string& name,
                                   const Vector3& position) {
    CParty party;
    party.Init();
    CHeroRecord* hero = party.AddHero("", prototype, name);
    if (!hero)
        return;
    hero->unitId = id;
    // As the only hero, at index 0, the unit starts at `position` itself, before the search for a
    // free tile.
    PlaceHeroes(nullptr, {hero}, position, kIdentityQuaternion, nullptr);
}
