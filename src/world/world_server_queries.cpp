// Small services of the server world: players by number, ground heights,
// the zone's alarms, the belongings left with dead heroes, ticking items and
// water levels.
#include <algorithm>
#include <cmath>

#include "gamedata/item.h"
#include "players/party.h"
#include "world/world_grid.h"
#include "world/world_items.h"
#include "world/world_server.h"

// Serves the server world with lookups and small tasks around players, heights, alarms, loot,
// items and water. Belongings stored for a body wait in belongings_ until TakeBodyLoot hands them
// over; bodies without the stored flag are emptied through the loot service instead. Both
// belongings_ and tickingItems_ hold a reference on each item they list. Using or draining a
// hero's item also reaches the party item it was copied from, which PartySource finds.
IWorldPlayer* CWorldServer::FindPlayer(int number) {
    if (!links_.players)
        return nullptr;
    for (IWorldPlayer* player : links_.players->GetPlayers())
        if (player->GetNumber() == number)
            return player;
    return nullptr;
}

float CWorldServer::GetGroundHeight(float x, float y) {
    IWorldAIMap* map = links_.aiMap;
    int column = 0;
    int row = 0;
    if (!map || !PointToTile(x, y, column, row))
        return 0.0f;
    if (column < 0 || row < 0 || column >= map->GetTilesX() || row >= map->GetTilesY())
        return 0.0f;
    const float scale = map->GetHeightScale();
    // A map without a usable scale has flat ground.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return 0.0f;
    // A stored height of 50 at a scale of 10 gives ground at 5.0.
    return static_cast<float>(map->GetTileHeight(column, row)) / scale;
}

float CWorldServer::GetSurfaceHeight(float x, float y) {
    return links_.aiMap && std::isfinite(x) && std::isfinite(y) ? links_.aiMap->GetSurfaceHeight(x, y) : 0.0f;
}

void CWorldServer::InvokeAlarm(int level, float x, float y, bool force) {
    if (level < 0 || level >= kAlarmLevels)
        return;
    // Script input: an alarm point that is not a number is no point.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    WorldAlarm& alarm = alarms_[static_cast<std::size_t>(level)];
    // An alarm already set keeps its first tick and place unless the call is forced.
    if (alarm.set && !force)
        return;
    // A forced alarm of level 0 wipes the others before its own entry is written, so it alone
    // stays set. The array is filled in place, which keeps the alarm reference valid.
    if (level == 0 && force)
        alarms_.fill(WorldAlarm{});
    alarm.set = 1;
    alarm.tick = tickCount_;
    alarm.x = x;
    alarm.y = y;
    for (std::int32_t id : objects_.Ids()) {
        IWorldObject* object = objects_.Find(id);
        // Only units without a player hear the alarm, and only those whose OnAlarm answers true
        // are woken.
        if (object && object->GetClassCode() == kWorldUnitClassCode && object->GetPlayerNumber() < 0 &&
            object->OnAlarm(level))
            ActivateObject(*object);
    }
}

void CWorldServer::InvokeScriptAlarm(float level, float x, float y) {
    // Casting a float outside the int range is undefined. The upper bound itself is refused
    // because 2147483648 is one more than an int holds. Within range the fraction is cut off: 2.9
    // means level 2, and -0.5 means level 0.
    if (!std::isfinite(level) || level <= -2147483648.0f || level >= 2147483648.0f)
        return;
    InvokeAlarm(static_cast<int>(std::trunc(level)), x, y, true);
}

void CWorldServer::AnnounceBodyFallen(IWorldObject& unit) {
    if (!links_.players)
        return;
    for (IWorldPlayer* player : links_.players->GetPlayers())
        if (player->SeesObject(unit.GetId()))
            player->SendBodyFallen(unit.GetId());
}

std::int32_t CWorldServer::OwnerKeyOf(std::int32_t unitId) {
    return links_.heroOwners ? links_.heroOwners->GetOwnerKey(unitId) : -1;
}

void CWorldServer::StoreBodyBelongings(std::int32_t bodyId, std::int32_t /*secondId*/, std::int32_t money,
                                       const std::vector<IWorldItem*>& items) {
    StoredBelongings record;
    record.bodyId = bodyId;
    // The key is taken now and kept with the record. A body without a known owner gets -1, which
    // later opens it to everyone.
    record.ownerKey = OwnerKeyOf(bodyId);
    record.money = money;
    for (IWorldItem* item : items) {
        if (!item)
            continue;
        item->AddRef();
        record.items.push_back(item);
    }
    // Newest first: if a body has several records, TakeBodyLoot finds the latest one.
    belongings_.push_front(std::move(record));
}

bool CWorldServer::TakeBodyLoot(IWorldObject* body, IWorldPlayer* looter) {
    if (!body || !looter)
        return false;
    if (body->GetPlayerNumber() >= 0 && !body->IsDead())
        return false;
    if (body->GetFlags() & kWorldObjectStoredBelongings) {
        auto it = std::find_if(belongings_.begin(), belongings_.end(),
                               [&](const StoredBelongings& r) { return r.bodyId == body->GetId(); });
        if (it == belongings_.end())
            return false;
        looter->AddMoney(it->money);
        looter->AddItems(it->items);
        // The record's references go only after the looter was given the items, since a release
        // may end an item nobody else holds.
        for (IWorldItem* item : it->items)
            item->Release();
        belongings_.erase(it);
        return true;
    }
    if (!links_.loot)
        return false;
    std::vector<IWorldItem*> items;
    std::int32_t money = 0;
    if (!links_.loot->Collect(*body, items, money))
        return false;
    if (IsNetworkMode()) {
        // In a network game quest items go to player 0, whoever loots the body. Without a player 0
        // they stay in the looter's share.
        if (IWorldPlayer* first = FindPlayer(0)) {
            std::vector<IWorldItem*> quest;
            auto isQuest = [](IWorldItem* item) { return item->GetClassCode() == kQuestItemClassCode; };
            std::copy_if(items.begin(), items.end(), std::back_inserter(quest), isQuest);
            items.erase(std::remove_if(items.begin(), items.end(), isQuest), items.end());
            if (!quest.empty())
                first->AddItems(quest);
            for (IWorldItem* item : quest)
                item->Release();
        }
    }
    looter->AddMoney(money);
    // Handed over even when empty: the handing-over tells the looter's client
    // its new money.
    looter->AddItems(items);
    const bool took = !items.empty() || money > 0;
    for (IWorldItem* item : items)
        item->Release();
    return took;
}

bool CWorldServer::CanLootBody(std::int32_t bodyId, std::int32_t looterId) {
    const std::int32_t looterKey = OwnerKeyOf(looterId);
    // A looter with key 7 may open records with key 7 or -1, but not one with key 8.
    for (const StoredBelongings& record : belongings_)
        if (record.bodyId == bodyId && (record.ownerKey == looterKey || record.ownerKey == -1))
            return true;
    return false;
}

void CWorldServer::ListLootableBodies(std::int32_t heroId, std::vector<std::int32_t>& out) {
    out.clear();
    const std::int32_t heroKey = OwnerKeyOf(heroId);
    // A record whose body has left the world is not listed, though it stays in belongings_.
    for (const StoredBelongings& record : belongings_)
        if ((record.ownerKey == heroKey || record.ownerKey == -1) && GetObjectById(record.bodyId))
            out.push_back(record.bodyId);
    std::sort(out.begin(), out.end());
    // A body with two records would otherwise appear twice; unique needs the sorting before it.
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void CWorldServer::LootAll() {
    IWorldPlayer* player = FindPlayer(0);
    if (!player)
        return;
    std::vector<std::int32_t> looted;
    for (std::int32_t id : objects_.Ids()) {
        IWorldObject* object = objects_.Find(id);
        if (!object || object->GetClassCode() != kWorldUnitClassCode || !object->IsDead())
            continue;
        TakeBodyLoot(object, player);
        // The bodies are removed after the pass, not during it, and even those that yielded
        // nothing go.
        looted.push_back(id);
    }
    for (std::int32_t id : looted)
        RemoveObject(id);
}

void CWorldServer::AddTickingItem(IWorldItem* item) {
    if (!item)
        return;
    CBaseObject* object = item->GetItemObject();
    // Two world items may stand for the same item object, so both are compared; ticking it twice
    // would run its Segment twice a tick.
    for (IWorldItem* held : tickingItems_)
        if (held == item || (object && held->GetItemObject() == object))
            return;
    item->AddRef();
    tickingItems_.push_back(item);
}

void CWorldServer::AddTickingItem(CItem& item) {
    for (IWorldItem* held : tickingItems_)
        if (held->GetItemObject() == &item)
            return;
    AddTickingItem(LinkWorldItem(item));
}

CItem* CWorldServer::DuplicateItem(const CItem& item) {
    CItem* copy = CWorld::DuplicateItem(item);
    // Only a copy short of energy needs ticking: one with 3 of 10 is added, one with 10 of 10 is
    // not.
    if (copy && copy->magicEnergy < copy->maxMagicEnergy)
        AddTickingItem(*copy);
    return copy;
}

namespace {

// A count never goes below 0: a negative count is not a valid saved item.
void LoseOnePiece(CItem& item) {
    if (item.count > 0)
        --item.count;
}

// The party item a hero's copy was made from, and its player; none for
// anything but a hero's copy of an item its party still has.
CItem* PartySource(CWorldServer& world, IWorldObject& unit, const CItem& item, IWorldPlayer*& owner) {
    const int number = unit.GetPlayerNumber();
    // The owner is set before the party is searched, so it may be non-null even when no source is
    // returned. A returned source, though, means there is an owner, and SpendItemCharges relies on
    // that.
    owner = number >= 0 && item.HasOrigin() ? world.FindPlayer(number) : nullptr;
    CParty* party = owner ? owner->GetParty() : nullptr;
    if (!party || !party->FindHero(unit.GetId()) || !party->GetItemManager())
        return nullptr;
    return dynamic_cast<CItem*>(party->GetItemManager()->FindInstant(item.GetOriginKey()));
}

} // namespace

void CWorldServer::UseUpItem(IWorldObject& unit, CItem& item) {
    IWorldPlayer* owner = nullptr;
    // The hero's copy and the party's item each lose a piece, so their counts fall together.
    if (CItem* source = PartySource(*this, unit, item, owner))
        LoseOnePiece(*source);
    LoseOnePiece(item);
}

void CWorldServer::SpendItemCharges(IWorldObject& unit, CItem& item, float spent) {
    AddTickingItem(item);
    IWorldPlayer* owner = nullptr;
    if (CItem* source = PartySource(*this, unit, item, owner)) {
        // Only the party's item is charged here, and never below 0: 3 less 5 leaves 0. The copy in
        // hand is merely set ticking.
        source->magicEnergy = std::max(0.0f, source->magicEnergy - spent);
        owner->MarkItemChanged(*source);
    }
}

bool CWorldServer::SetWaterLevel(int key, float level, int ticks) {
    return waterRamps_.Set(key, level, ticks);
}
