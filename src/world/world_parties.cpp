// Parties in the server world: a party's carried items and heroes enter the
// zone at the entrance its zone record gives and leave it again with the
// heroes' state copied back into the party; the zone's exit list.
#include <algorithm>
#include <cmath>

#include "ai/unit_logic.h"
#include "gamedata/item.h"
#include "gamedata/item_manager.h"
#include "gamedata/items_database.h"
#include "mapobjects/lever_object.h"
#include "platform/ascii.h"
#include "players/party.h"
#include "players/party_items.h"
#include "players/player.h"
#include "players/player_server.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_item_link.h"
#include "units/unit_motivations.h"
#include "world/world_server.h"

namespace {

// When the player half's GetViewZ returns exactly this, AddPartyToWorld sends no camera move.
constexpr float kNoCameraMove = -1313.0f;
// Compared for equality with a lever's requirement flags, so a lever with further bits set does
// not count.
constexpr std::int32_t kLeverItemRequirement = 8;

// Null both when the world holds no object under the id and when its map object is no CUnit, so
// callers test a single pointer.
CUnit* UnitOf(CWorldServer& world, std::int32_t id) {
    IWorldObject* object = world.GetObjectById(id);
    return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
}

// The unit's items go into the record as copies made in the party.
void CopyUnitItems(CUnit& unit, CHeroRecord& hero, CParty& party, bool fullCharge, bool markOrigins) {
    // Clearing first makes the copy a replacement, so repeated calls do not pile up items in the
    // record.
    hero.ClearItems();
    // Writes the copy's key into the item the unit still holds. Only SyncPartyFromWorld asks for
    // this; its units stay in the world with their items.
    const auto origin = [&](IUnitItem* held, CBaseObject* copy) {
        CItem* item = LinkedItem(held);
        if (markOrigins && item && copy)
            item->SetOrigin(copy->GetKey());
    };
    for (int i = 0; i < CUnit::kWeaponSlots; ++i)
        if (IUnitItem* held = unit.GetWeapon(i))
            if (CItem* item = LinkedItem(held))
                origin(held, hero.AddWeapon(party, item));
    for (int i = 0; i < CUnit::kArmorSlots; ++i)
        if (IUnitItem* held = unit.GetArmor(i))
            if (CItem* item = LinkedItem(held))
                origin(held, hero.AddArmor(party, item));
    // An empty stack is skipped, and the count is set on the copy explicitly, so a stack of 5
    // stays 5. With fullCharge the copy, not the held item, is raised to its maximum magic energy.
    for (int i = 0; i < CUnit::kQuickSlots; ++i)
        if (IUnitItem* held = unit.GetQuickItem(i))
            if (CItem* item = LinkedItem(held); item && item->count > 0) {
                auto* copy = dynamic_cast<CItem*>(hero.AddQuickItem(party, item));
                if (copy) {
                    copy->count = item->count;
                    if (fullCharge)
                        copy->magicEnergy = copy->maxMagicEnergy;
                }
                origin(held, copy);
            }
    // Spells get no origin mark, even when markOrigins is set.
    for (int i = 0; i < CUnit::kSpellSlots; ++i)
        if (IUnitItem* held = unit.GetSpellItem(i))
            if (CItem* item = LinkedItem(held))
                hero.AddSpell(party, item);
}

} // namespace

// Replaces the whole list. An unnamed exit is dropped silently; one with a negative entrance is
// logged and dropped unless it is called "none". Entry points index the zone record's own exits,
// so these gaps do not shift them.
void CWorldServer::SetZoneExits(const std::vector<CMapArea>& exits) {
    mapAreas_.clear();
    for (const CMapArea& exit : exits) {
        if (exit.name.empty())
            continue;
        if (exit.entrance < 0 && exit.name != "none") {
            EventLog << "Wrong entrance number in zone exits data" << std::endl;
            continue;
        }
        mapAreas_.push_back(exit);
    }
}

// Items go in before the zone is checked, while heroes are placed only in a valid game or brief
// zone. Their place comes from the exit that the party's entry point selects in the record of the
// party's zone.
void CWorldServer::AddPartyToWorld(CPlayer* player, std::vector<HeroPlacement>* placements, bool startScripts) {
    if (!player)
        return;
    BringPartyItems(*player);
    // The party's entry starts the zone's scripts: five passes at once.
    auto startMapScripts = [this] {
        mapScriptsFlag_ = 1;
        if (links_.scripts)
            for (int pass = 0; pass < 5; ++pass)
                links_.scripts->RunMapScripts();
    };
    if ((zoneType_ != kZoneGame && zoneType_ != kZoneBrief) || !zoneValid_) {
        // A zone started from the command line places no heroes, yet its
        // scripts run from the party's entry as a game zone's do; otherwise
        // its start script and the object file's script would never tick.
        if (zoneType_ == kZoneCommandLine && zoneValid_ && startScripts)
            startMapScripts();
        return;
    }
    CParty& party = player->GetParty();
    std::vector<CHeroRecord*> heroes;
    for (CHeroRecord& hero : party.GetHeroes())
        heroes.push_back(&hero);
    // In this mode the party's own zone and entry point are overwritten, so the lookup below uses
    // the first exit of the running zone.
    if (worldMode_ == 2) {
        party.SetZone(zoneName_);
        party.SetEntryPoint(0);
    }
    const CAIMap& ai = aiMap_.GetMap();
    const float cx = static_cast<float>(ai.GetWidth()) * 0.25f, cy = static_cast<float>(ai.GetHeight()) * 0.25f;
    // These defaults stand when the list lacks the party's zone or the entry point lies outside
    // its exits: the heroes then enter at the origin.
    Vector3 entry{0.0f, 0.0f, 0.0f};
    float view = 0.0f;
    const CMapArea* exit = nullptr;
    const CWorldMapList& maps = GetMapList();
    if (const CWorldZoneRecord* record = maps.FindZone(party.GetZone())) {
        const std::int32_t n = party.GetEntryPoint();
        // Every exit of the record counts, named or not.
        if (n >= 0 && static_cast<std::size_t>(n) < record->exits.size()) {
            exit = &record->exits[static_cast<std::size_t>(n)];
            // The middle of the deploy rectangle: corners (10, 20) and (30, 60) give (20, 40).
            entry = {(exit->deploy[0] + exit->deploy[2]) / 2.0f, (exit->deploy[1] + exit->deploy[3]) / 2.0f, 0.0f};
            view = exit->viewAngle;
        }
    }
    // Without a fixed deploy angle the heroes are turned by the bearing from (cx, cy) to the
    // entry, less a quarter turn. An entry straight along +x from that point has bearing 0 and
    // gives -1.5707963.
    float angle = std::atan2(entry.y - cy, entry.x - cx) - 1.5707963f;
    if (exit && exit->deployAngleFlag)
        angle = exit->deployAngle;
    // An infinite or NaN angle would make the quaternion below NaN.
    if (!std::isfinite(angle))
        angle = 0.0f;
    // A turn about z built from half the angle, cosine first: -1.5707963 gives about (0.707, 0, 0,
    // -0.707).
    const Quaternion orientation{std::cos(angle / 2.0f), 0.0f, 0.0f, std::sin(angle / 2.0f)};
    PlaceHeroes(player, heroes, entry, orientation, placements);
    // The placements serve one entry only; left in the list, they would be applied again on the
    // next.
    if (placements)
        placements->clear();
    auto* half = dynamic_cast<CPlayerServer*>(player->GetHalf());
    if (half && half->GetViewZ() != kNoCameraMove)
        half->SendCameraMove(entry, view, zoneType_);
    // The time spent outside does not count.
    player->lastGameTimeTick = GetTickCount();
    if (zoneType_ == kZoneBrief)
        RecalcMercBriefings();
    if (startScripts)
        startMapScripts();
}

void CWorldServer::BringPartyItems(CPlayer& player) {
    if (zoneType_ == kZoneEdge)
        return;
    CParty& party = player.GetParty();
    std::vector<CBaseObject*> items;
    if (IsNetworkMode())
        items = party.GetItems();
    else
        SelectZoneQuestItems(party.GetItems(), items);
    // `items` is a list apart from the party's own, so RemoveItem can shorten that one during the
    // loop. The player receives a duplicate with the source's count, and the source leaves the
    // party.
    for (CBaseObject* source : items) {
        auto* item = dynamic_cast<CItem*>(source);
        CItem* copy = item ? DuplicateItem(*item) : nullptr;
        if (copy) {
            copy->count = item->count;
            player.AddObjects(std::vector<CBaseObject*>{copy}, 0);
            ReleaseIfUnheld(copy);
        }
        party.RemoveItem(source, true);
    }
}

// In a single-player game zone a quest item passes if its prototype names the zone, letter case
// ignored, or if a waiting lever wants its quest number. In other cases each quest item passes.
// Items of other classes are never taken.
void CWorldServer::SelectZoneQuestItems(const std::vector<CBaseObject*>& items, std::vector<CBaseObject*>& out) {
    // The item keys that levers of the zone still wait for.
    std::vector<std::int32_t> leverKeys;
    for (const auto& entry : objects_.GetMap()) {
        auto* lever = dynamic_cast<CLeverObject*>(entry.second->GetMapObject());
        if (!lever || lever->requirement.flags != kLeverItemRequirement ||
            (lever->GetFlags() & kLeverScienceUsed) != 0)
            continue;
        // Two levers waiting for the same item enter its key once.
        if (std::find(leverKeys.begin(), leverKeys.end(), lever->requirement.value) == leverKeys.end())
            leverKeys.push_back(lever->requirement.value);
    }
    IPartyItemSupport* support = GetPartyItemSupport();
    const bool choose = zoneType_ == kZoneGame && !IsNetworkMode();
    for (CBaseObject* object : items) {
        if (!object || object->GetClassCode() != CParty::kQuestItemClassCode)
            continue;
        bool take = !choose;
        if (!take) {
            auto* item = dynamic_cast<CItem*>(object);
            const QuestItemPrototype* prototype =
                item ? GetItemsDatabase().QuestItems().At(item->GetPrototypePosition())
                     : nullptr;
            if (prototype)
                for (const std::string& zone : prototype->texts)
                    take = take || AsciiEqualNoCase(zone, zoneName_);
            // Without item support the zone names alone decide.
            if (!take && support)
                take = std::find(leverKeys.begin(), leverKeys.end(), support->GetQuestNumber(*object)) !=
                       leverKeys.end();
        }
        if (take)
            out.push_back(object);
    }
}

// Items return to the party from any zone but an edge one, even an invalid zone. Hero state is
// stored only from a valid game or brief zone.
void CWorldServer::RemovePartyFromWorld(CPlayer* player, std::vector<HeroPlacement>* placements) {
    if (!player)
        return;
    CParty& party = player->GetParty();
    if (zoneType_ == kZoneGame || zoneType_ == kZoneBrief)
        AdvanceGameTime(0.0f);
    if (zoneType_ != kZoneEdge) {
        ReturnPartyItems(*player, party);
        if (auto* half = dynamic_cast<CPlayerServer*>(player->GetHalf()))
            half->SendPartyUpdate();
    }
    if ((zoneType_ != kZoneGame && zoneType_ != kZoneBrief) || !zoneValid_)
        return;
    std::vector<CHeroRecord>& heroes = party.GetHeroes();
    // Going backwards keeps the indices still to come valid across an erase: removing hero 2
    // leaves 1 and 0 in place. A hero without a unit is dropped in every mode, a dead one only
    // outside network mode.
    for (std::size_t i = heroes.size(); i-- > 0;) {
        IWorldObject* unit = GetObjectById(heroes[i].unitId);
        if (!unit || (unit->IsDead() && !IsNetworkMode()))
            heroes.erase(heroes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The pointers are taken after the erasing, which would move the later records from under
    // them.
    std::vector<CHeroRecord*> records;
    for (CHeroRecord& hero : heroes)
        records.push_back(&hero);
    StorePartyState(records, party, placements);
}

void CWorldServer::ReturnPartyItems(CPlayer& player, CParty& party) {
    for (CBaseObject* item : player.GetObjects())
        party.AddItem(item, true, true);
    // Cleared only after each item has been handed over; SyncPartyFromWorld leaves this list
    // filled.
    player.ClearObjects();
}

void CWorldServer::StorePartyState(const std::vector<CHeroRecord*>& heroes, CParty& party,
                                   std::vector<HeroPlacement>* placements) {
    // In a game zone a hero follows, on the next entry, whoever it follows now.
    if (zoneType_ == kZoneGame)
        for (CHeroRecord* hero : heroes) {
            CUnit* unit = UnitOf(*this, hero->unitId);
            const CUnitLogic* brain = unit ? BrainOf(unit) : nullptr;
            const CMapObject* target = brain ? brain->GetPlayerTarget() : nullptr;
            // -1 stands for following nobody, and also for a hero without a unit or brain.
            hero->linkedUnit = target ? target->GetKey() : -1;
        }
    // A second loop, because it removes living units from the world. In a single loop, a hero
    // following one already removed could no longer be relied on to show its target.
    for (CHeroRecord* hero : heroes) {
        CUnit* unit = UnitOf(*this, hero->unitId);
        if (!unit)
            continue;
        if (placements) {
            HeroPlacement placement;
            placement.unitId = hero->unitId;
            placement.position = unit->GetLocalPosition();
            placement.orientation = unit->GetLocalOrientation();
            placement.posture = unit->GetRequestedPosture();
            placement.weaponSlot = unit->GetCurrentWeapon();
            placements->push_back(placement);
        }
        const bool alive = !unit->IsDead();
        // In network mode a dead hero's items and stats are stored too. Charges are filled up in
        // the copies, and no origins are marked because the unit is being given up.
        if (alive || IsNetworkMode()) {
            CopyUnitItems(*unit, *hero, party, true, false);
            hero->stats = unit->GetUnitStats();
            if (zoneType_ == kZoneGame) {
                hero->posture = unit->GetRequestedPosture();
                hero->weaponSet = unit->GetCurrentWeapon();
            }
            hero->initiative = unit->GetInitiativeMode();
            // Works on the record's stats, so it has to follow the assignment above, which would
            // overwrite its result.
            hero->stats.RestoreAllLocations();
        }
        // A living unit leaves the world with its hero; a dead one stays there but no longer
        // belongs to the player.
        if (alive)
            RemoveObject(hero->unitId);
        else
            unit->SetPlayer(nullptr);
    }
}

// Refreshes the party while its units stay in the world: the player keeps its item list, charges
// are copied without refilling, and held items are marked with the keys of their copies. A dead
// hero's record keeps what it held before.
void CWorldServer::SyncPartyFromWorld(CPlayer& player) {
    CParty& party = player.GetParty();
    for (CBaseObject* item : player.GetObjects())
        party.AddItem(item, true, true);
    for (CHeroRecord& hero : party.GetHeroes()) {
        CUnit* unit = UnitOf(*this, hero.unitId);
        if (!unit || unit->IsDead())
            continue;
        CopyUnitItems(*unit, hero, party, false, true);
        hero.stats = unit->GetUnitStats();
    }
}

void CWorldServer::ClearPartyItems(CPlayer& player) {
    CParty& party = player.GetParty();
    // The list is read afresh each time round, since removal changes it; the loop ends only if
    // RemoveItem takes the front item out.
    while (!party.GetItems().empty())
        party.RemoveItem(party.GetItems().front(), true);
}
