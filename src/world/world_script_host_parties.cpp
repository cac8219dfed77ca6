// What the scripts ask of players' parties and the game data's presets:
// heroes added, removed and copied, loot copied between presets, quest items
// taken back, items mended, a party sent to another zone or redeployed from
// the next preset, and what a player sees.
#include <algorithm>
#include <limits>

#include "foundation/base_manager.h"
#include "foundation/object_set.h"
#include "gamedata/item.h"
#include "players/game_data.h"
#include "players/party.h"
#include "players/player.h"
#include "players/player_server.h"
#include "world/world_players.h"
#include "world/world_script_runner.h"
#include "world/world_server.h"

namespace {

// The view point's height that asks for no camera move.
constexpr float kNoCameraMove = -1313.0f;

} // namespace

// Resolves the party number the scripts pass. kOwnParty means the party of the given player; any
// other number is an index into the presets, and the player is then ignored. With 3 presets, 0 to
// 2 can be found, while 3 or a negative number gives null.
CParty* CWorldScriptHost::ScriptParty(std::int32_t player, std::int32_t party) {
    if (party == kOwnParty) {
        IWorldPlayer* found = world_.FindPlayer(player);
        return found ? found->GetParty() : nullptr;
    }
    CGameData* data = GameData();
    if (!data || party < 0 || static_cast<std::size_t>(party) >= data->Presets().size())
        return nullptr;
    CPartyPreset* preset = data->Presets()[static_cast<std::size_t>(party)];
    return preset ? &preset->party : nullptr;
}

bool CWorldScriptHost::HasHero(std::int32_t player, std::int32_t party, std::int32_t unitId) {
    CParty* found = ScriptParty(player, party);
    return found && found->FindHero(unitId);
}

void CWorldScriptHost::AddHero(std::int32_t player, std::int32_t party, const std::string& name,
                               const std::string& text) {
    if (CParty* found = ScriptParty(player, party))
        found->AddHero(name, text, "");
}

void CWorldScriptHost::RemoveHero(std::int32_t player, std::int32_t party, std::int32_t unitId) {
    if (CParty* found = ScriptParty(player, party))
        found->RemoveHero(unitId);
}

// Fills out even when it fails, so the fields may be used only after a true result. Two heroes of
// one party are fine, but a hero paired with itself is refused.
bool CWorldScriptHost::FindHeroPair(std::int32_t player, std::int32_t partyA, std::int32_t a,
                                    std::int32_t partyB, std::int32_t b, HeroPair& out) {
    CParty* from = ScriptParty(player, partyA);
    out.targetParty = ScriptParty(player, partyB);
    out.source = from ? from->FindHero(a) : nullptr;
    out.target = out.targetParty ? out.targetParty->FindHero(b) : nullptr;
    return out.source && out.target && out.source != out.target;
}

void CWorldScriptHost::CopyHeroStats(std::int32_t player, std::int32_t partyA, std::int32_t a,
                                     std::int32_t partyB, std::int32_t b) {
    HeroPair heroes;
    if (!FindHeroPair(player, partyA, a, partyB, b, heroes))
        return;
    // Only statistics and name are copied; the target keeps its unit id and is still found under
    // b.
    heroes.target->stats = heroes.source->stats;
    heroes.target->name = heroes.source->name;
}

void CWorldScriptHost::CopyHeroItems(std::int32_t player, std::int32_t partyA, std::int32_t a,
                                     std::int32_t partyB, std::int32_t b) {
    HeroPair heroes;
    // The copy needs the target's party as well as the hero, which is why the pair carries it.
    if (FindHeroPair(player, partyA, a, partyB, b, heroes))
        heroes.target->CopyItemsFrom(*heroes.source, *heroes.targetParty);
}

void CWorldScriptHost::CopyLoot(std::int32_t a, std::int32_t b, bool add) {
    CParty* from = ScriptParty(-1, a);
    CParty* to = ScriptParty(-1, b);
    // Copying a party onto itself must stop here: without add, ClearItems would empty the source
    // before its items were read.
    if (!from || !to || from == to)
        return;
    if (!add)
        to->ClearItems();
    for (CBaseObject* item : from->GetItems())
        if (item)
            to->AddItem(item, true, true);
    // The sum is made in 64 bits and then clamped. For example, 2000000000 plus 500000000 would
    // overflow 32 bits and is stored as 2147483647.
    std::int64_t money = from->GetMoney();
    if (add)
        money += to->GetMoney();
    money = std::clamp<std::int64_t>(money, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    to->SetMoney(static_cast<std::int32_t>(money));
}

void CWorldScriptHost::EraseQuestItem(std::int32_t player, std::int32_t parameter) {
    if (CWorldPlayerEntry* entry = Entry(player))
        entry->GetPlayer().RemoveQuestItem(parameter);
}

void CWorldScriptHost::FixItems() {
    CBaseManager* items = world_.GetItemManager();
    if (!items)
        return;
    CInstantIterator cursor;
    // Walks the whole item manager, so items are mended whoever holds them; objects that are not a
    // CItem are passed over.
    for (CBaseObject* object = cursor.First(items); object; object = cursor.Next())
        if (auto* item = dynamic_cast<CItem*>(object))
            item->condition = item->maxCondition;
}

void CWorldScriptHost::LeaveToZone(std::int32_t player, const std::string& zone, std::int32_t entry) {
    if (CWorldPlayerEntry* found = Entry(player))
        found->GetHalf().ChangeZone(zone, entry);
}

void CWorldScriptHost::RedeployParty(std::int32_t player) {
    IWorldPlayer* found = world_.FindPlayer(player);
    auto* owner = found ? dynamic_cast<CPlayer*>(found->GetUnitPlayer()) : nullptr;
    CGameData* data = GameData();
    if (!owner || !data)
        return;
    CParty& party = owner->GetParty();
    std::vector<CWorldServer::HeroPlacement> placements;
    // Must run before the presets are switched: it notes where the old heroes stood while they are
    // still in the party.
    world_.RemovePartyFromWorld(owner, &placements);
    data->StorePartyPreset(party);
    // Loading works on the same party object, so its present state has to be stored first.
    data->LoadPartyPreset(party);
    // One hero out, one hero in: the new hero stands where the old one stood.
    if (placements.size() == 1 && party.GetHeroes().size() == 1)
        placements.front().unitId = party.GetHeroes().front().unitId;
    // The current x and y are sent back unchanged with the special height. This step is skipped
    // when the owner has no server half, but the party is still placed.
    if (auto* half = dynamic_cast<CPlayerServer*>(owner->GetHalf())) {
        half->SendParty();
        half->SetViewPoint({half->GetViewX(), half->GetViewY(), kNoCameraMove});
    }
    // Uses the placements noted above. If hero 7 left and hero 12 came in, the single placement
    // now carries id 12.
    world_.AddPartyToWorld(owner, &placements, false);
}

// Gathers three groups in one set: the revealed objects, the player's own units and what each of
// those units sees. A unit id that no longer resolves is skipped.
void CWorldScriptHost::GetPlayerView(std::int32_t player, CObjectSet& out) {
    IWorldPlayer* found = world_.FindPlayer(player);
    if (!found)
        return;
    for (std::int32_t key : found->GetRevealedIds())
        out.Insert(FindObject(key));
    for (std::int32_t id : found->GetUnitIds()) {
        CBaseObject* unit = FindObject(id);
        if (!unit)
            continue;
        out.Insert(unit);
        GetSeen(unit, out);
    }
}
