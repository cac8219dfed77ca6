/*
 * Connects the server world to its players in both directions. CWorldServerPlayers makes one
 * CWorldPlayerEntry per link, and the world's calls on that entry become sends of the player's
 * server half, most of which answer false once the half is closed. The half in turn puts its
 * questions about parties, units, orders and perception to CWorldServerPlayers, which looks
 * objects up by key at the time of the call. Logging, party placement and briefing pay go to a
 * replacement function when one is set, else to the default. Entries end through ReleasePlayer,
 * because the entry's destructor unhooks the half and lets the player go.
 */
#include "world/world_players.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "ai/route.h"
#include "ai/unit_logic.h"
#include "mapobjects/map_object.h"
#include "net/net_environment.h"
#include "players/motivation_orders.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "world/lobby_hosts.h"
#include "world/world_map_list.h"
#include "world/world_party_zones.h"
#include "world/world_server.h"
#include "world/world_unit_server.h"

namespace {

// Hero ids of uploaded parties start here and never meet an object's id.
constexpr std::int32_t kFirstHeroId = 1000000013;

} // namespace

// ---------------------------------------------------------------------------
// One player

CWorldPlayerEntry::CWorldPlayerEntry(CWorldServerPlayers& owner, CPlayer& player, CPlayerServer& half,
                                     std::unique_ptr<CPlayerServer> ownHalf)
    : owner_(owner), player_(player), half_(half), ownHalf_(std::move(ownHalf)) {
    // The half reaches the owner in three roles. The destructor clears the same three pointers, so
    // a role added here needs its counterpart there.
    half_.SetWorld(&owner_);
    half_.SetOrderWorld(&owner_);
    half_.SetInterestWorld(&owner_);
    // A missing link, a link that is no CRemoteLink, or one without a net link leaves remote_
    // false, and GetPeerAddress then answers false for the whole life of the entry.
    if (CNetLink* link = GetPeerLink()) {
        peer_ = link->GetAddress();
        remote_ = true;
    }
}

// The half is unhooked first, so that one which outlives the entry can no longer call the owner.
// Members are destroyed after this body, so a half of our own still exists while ReleasePlayer
// runs, but the player has already been parted from it.
CWorldPlayerEntry::~CWorldPlayerEntry() {
    half_.SetWorld(nullptr);
    half_.SetOrderWorld(nullptr);
    half_.SetInterestWorld(nullptr);
    // A half of our own goes with the entry; one of the half manager goes
    // with the player.
    if (ownHalf_)
        player_.SetHalf(nullptr);
    ReleasePlayer(&player_);
}

// Both conditions count: a half that has been closed reads as disconnected even while its link
// still stands.
bool CWorldPlayerEntry::IsLinkConnected() {
    CMessageLink* link = player_.GetLink();
    return link && link->IsConnected() && half_.GetState() != CPlayerServer::kClosed;
}

bool CWorldPlayerEntry::Receive() {
    return half_.Receive();
}

void CWorldPlayerEntry::CloseLink() {
    // The goodbye goes out when the link still takes it; either way the
    // party leaves the world, or its heroes would stay behind without it.
    if (CMessageLink* link = player_.GetLink(); link && link->IsConnected()) {
        // Close has to come before Flush, and both before the link is closed below, or the goodbye
        // would still be waiting when the link goes.
        half_.Close();
        half_.Flush();
    } else {
        half_.Drop();
    }
    player_.CloseLink();
}

// Null means either no link at all or a link of another kind, since dynamic_cast passes a null
// pointer through as null.
CNetLink* CWorldPlayerEntry::GetPeerLink() const {
    auto* remote = dynamic_cast<CRemoteLink*>(player_.GetLink());
    return remote ? remote->GetNetLinkRaw() : nullptr;
}

// On false the caller's address is left as it was. The answer comes from the copy taken at
// construction, so it still holds after CloseLink.
bool CWorldPlayerEntry::GetPeerAddress(CNetAddress& address) const {
    if (remote_)
        address = peer_;
    return remote_;
}

void CWorldPlayerEntry::TickStep() {
    player_.HandleFallenHero();
    player_.UpdateActiveItems();
}

// The known set is brought up to date before it is copied. The sorted copy gives VisibleIds its
// ascending order and stays as it is until the next call, unless a caller changes it through the
// reference VisibleIds returns.
void CWorldPlayerEntry::RecomputeVisible() {
    half_.UpdateKnownSet();
    visible_ = half_.GetKnownKeys();
    std::sort(visible_.begin(), visible_.end());
}

std::uint32_t CWorldPlayerEntry::GetResendFlags() const {
    return player_.pendingNotices;
}

// Replaces the whole mask. To set or clear a single bit, read GetResendFlags first and write the
// combined value back.
void CWorldPlayerEntry::SetResendFlags(std::uint32_t flags) {
    player_.pendingNotices = flags;
}

Vector3 CWorldPlayerEntry::GetViewCentre() const {
    return {half_.GetViewX(), half_.GetViewY(), half_.GetViewZ()};
}

// The ids are copied out, so the caller may add or remove units of the player while going through
// the list.
std::vector<std::int32_t> CWorldPlayerEntry::GetUnitIds() {
    std::vector<std::int32_t> ids;
    for (const auto& entry : player_.GetUnits())
        ids.push_back(entry.first);
    return ids;
}

// The half's send gives no result here. The state is read after it instead, so a send that closes
// the half is noticed in the same call. The other methods that end in Open() work the same way,
// and true does not promise that anything was sent.
bool CWorldPlayerEntry::SendSnapshot(CMemoryStream& snapshot) {
    half_.SendWorldData(snapshot);
    return Open();
}

bool CWorldPlayerEntry::SendResendList() {
    half_.ResendActiveItems();
    return Open();
}

// The kind travels as a byte, so only 0 to 255 arrive unchanged: 256 would go out as 0.
bool CWorldPlayerEntry::SendPrecipitation(int kind, std::int16_t intensity) {
    half_.SendWeather(static_cast<std::uint8_t>(kind), static_cast<float>(intensity));
    return Open();
}

bool CWorldPlayerEntry::SendClock(float hour, float speed) {
    half_.SendTimeOfDay(hour, speed);
    return Open();
}

bool CWorldPlayerEntry::SendSun(const Vector3& direction, float intensity) {
    half_.SendWind(direction, intensity);
    return Open();
}

bool CWorldPlayerEntry::SendWaterLevels(const CWaterRamps& ramps) {
    half_.SendWaterLevels(ramps);
    return Open();
}

bool CWorldPlayerEntry::SendScreenSwitch(std::int32_t code, std::int32_t tick) {
    half_.SendScreen(code, tick);
    return Open();
}

bool CWorldPlayerEntry::SendObjectDelete(std::int32_t id) {
    // Only what the client holds gets a delete, once.
    if (half_.HasSentObject(id))
        half_.SendObjectDeletes({id});
    // Repeats until EraseKey finds nothing more, so a key listed twice cannot survive: from 7, 9,
    // 7 the delete of 7 leaves just 9. This also runs when no delete was sent.
    while (EraseKey(half_.GetSentObjectKeys(), id)) {
    }
    return Open();
}

bool CWorldPlayerEntry::SendObjectCreate(IWorldObject& object) {
    // Only map objects have a record the client can make a copy from; the
    // key stays in the sent set so the object is not offered every tick.
    if (CMapObject* mapObject = object.GetMapObject())
        half_.SendObjectCreates({mapObject});
    return Open();
}

// An object the client was not sent gets no update, as there would be no copy to apply it to.
// Skipping it is no failure: the answer still depends on the half's state alone.
bool CWorldPlayerEntry::SendObjectUpdate(IWorldObject& object) {
    CMapObject* mapObject = object.GetMapObject();
    if (mapObject && half_.HasSentObject(mapObject->GetKey()))
        half_.SendObjectUpdates({mapObject}, mapObject->GetLastChangeTick());
    return Open();
}

bool CWorldPlayerEntry::SendEffectDelete(std::int32_t id) {
    if (half_.HasSentEffect(id))
        half_.SendEffectDeletes({id});
    return Open();
}

// An effect that is no IReplicatedEffect is passed over without an error, here and in
// SendEffectUpdate.
bool CWorldPlayerEntry::SendEffectCreate(IWorldEffect& effect) {
    if (auto* replicated = dynamic_cast<IReplicatedEffect*>(&effect))
        half_.SendEffectCreates({replicated});
    return Open();
}

bool CWorldPlayerEntry::SendEffectUpdate(IWorldEffect& effect) {
    auto* replicated = dynamic_cast<IReplicatedEffect*>(&effect);
    if (replicated && half_.HasSentEffect(replicated->GetKey()))
        half_.SendEffectUpdates({replicated}, replicated->GetChangeTick());
    return Open();
}

bool CWorldPlayerEntry::ResendParty() {
    half_.ResendParty();
    return Open();
}

bool CWorldPlayerEntry::SendStatus() {
    half_.SendStatus();
    return Open();
}

// Unlike the senders, this reports the half's own flush result, as 1 or 0, and not whether the
// half is open.
int CWorldPlayerEntry::Flush() {
    return half_.Flush() ? 1 : 0;
}

bool CWorldPlayerEntry::SendCameraMove(const Vector3& point, int value, int zoneType) {
    half_.SendCameraMove(point, static_cast<float>(value), zoneType);
    return Open();
}

bool CWorldPlayerEntry::SendFullState() {
    half_.SendFullState(player_.GetObjects());
    return Open();
}

bool CWorldPlayerEntry::SendUnitEvent(std::int32_t unitId, int code) {
    half_.SendUnitEvent(unitId, code);
    return Open();
}

bool CWorldPlayerEntry::SendBodyFallen(std::int32_t unitId) {
    half_.SendUnitNotice(unitId);
    return Open();
}

// The sum is made in 64 bits so that it cannot overflow before the clamp: 2147483600 plus 100
// gives 2147483700, which is stored as 2147483647. The lower bound is the type's minimum and not
// zero, so a large negative amount hands SetMoney a negative balance.
void CWorldPlayerEntry::AddMoney(std::int32_t amount) {
    CParty& party = player_.GetParty();
    const std::int64_t sum = static_cast<std::int64_t>(party.GetMoney()) + amount;
    party.SetMoney(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

void CWorldPlayerEntry::AddItems(const std::vector<IWorldItem*>& items) {
    std::vector<CBaseObject*> objects;
    // Null items and items without an item object are left out, so the list sent on may be shorter
    // than the one received.
    for (IWorldItem* item : items)
        if (CBaseObject* object = item ? item->GetItemObject() : nullptr)
            objects.push_back(object);
    // An empty list still goes out: it carries the party's money to the client.
    player_.AddObjects(objects, 0);
}

// ---------------------------------------------------------------------------
// A unit of the world as orders see it

class CWorldServerPlayers::OrderUnit : public IOrderUnit {
public:
    // Both callbacks hold the owner by reference, so a view must not outlive it. Keeping the views
    // in the owner's orderUnits_ ensures that.
    explicit OrderUnit(CWorldServerPlayers& owner)
        : orders_([&owner](std::int32_t key) { return owner.FindObjectInWorld(key); },
                  [&owner](const std::string& line) { owner.LogLine(line); }) {}
    // Has to run before the view is used, because GetKey, GetFlags, IsDead and GetPosition read
    // object_ without a null check. The unit may be null: the view then has no owner and ignores
    // postures and initiative modes.
    void Bind(IWorldObject* object, CUnit* unit) {
        object_ = object;
        unit_ = unit;
        orders_.Bind(unit);
    }
    std::int32_t GetKey() const override { return object_->GetId(); }
    // A unit whose player is not a CPlayer counts as having no owner.
    CPlayer* GetOwner() const override {
        return unit_ ? dynamic_cast<CPlayer*>(unit_->GetPlayer()) : nullptr;
    }
    std::uint32_t GetFlags() const override { return static_cast<std::uint32_t>(object_->GetFlags()); }
    bool IsDead() const override { return object_->IsDead(); }
    Vector3 GetPosition() const override { return object_->GetPosition(); }
    // A unit without a Player motivation ignores orders.
    IUnitOrders* GetPlayerOrders() override { return orders_.GetMotivation() ? &orders_ : nullptr; }
    void SetStanceValue(std::uint8_t) override {}
    void SetPosture(std::uint8_t posture) override {
        // The server half decides whether the posture can be taken now.
        if (auto* half = unit_ ? dynamic_cast<CUnitServer*>(unit_->GetHalf()) : nullptr)
            half->SetPosture(posture);
        else if (unit_)
            unit_->SetPosture(posture, posture);
    }
    void SetInitiativeMode(std::uint8_t mode) override {
        if (unit_)
            unit_->SetInitiativeMode(mode);
    }
    bool CanReachTarget(std::int32_t, std::int32_t) override { return false; }
    bool CanReachTargetFrom(std::int32_t, std::int32_t, const Vector3&) override { return false; }
    CMapObject* GetMapObject() const { return object_ ? object_->GetMapObject() : nullptr; }

private:
    IWorldObject* object_ = nullptr;
    CUnit* unit_ = nullptr;
    CMotivationOrders orders_;
};

// ---------------------------------------------------------------------------
// The players

CWorldServerPlayers::CWorldServerPlayers(CWorldServer& world)
    : world_(world) {}

// The entries go first, while the other members still exist. Left to the compiler, orderUnits_ and
// the callbacks would be destroyed before them, being declared later, although the entries'
// destructors still work on halves that point back here.
CWorldServerPlayers::~CWorldServerPlayers() {
    entries_.clear();
}

IWorldPlayer* CWorldServerPlayers::CreatePlayer(CMessageLink& link) {
    CPlayer* player = world_.GetPlayerManager().CreatePlayer();
    if (!player)
        return nullptr;
    // Stays null when the player already comes with a CPlayerServer. Otherwise the new half
    // belongs to the entry, and the entry's destructor uses this difference to decide whether to
    // take it off the player.
    std::unique_ptr<CPlayerServer> own;
    auto* half = dynamic_cast<CPlayerServer*>(player->GetHalf());
    if (!half) {
        own = std::make_unique<CPlayerServer>();
        half = own.get();
        player->SetHalf(half);
    }
    // With 0, 1 and 3 taken, the search stops at 2. The new player is not in entries_ yet, so it
    // cannot block a number itself.
    std::int32_t number = 0;
    while (FindEntry(number))
        ++number;
    player->SetNumber(number);
    // The link must be in place before the entry is built, because the entry's constructor reads
    // the peer address through it.
    player->SetLink(&link);
    half->Clear();
    entries_.push_back(std::make_unique<CWorldPlayerEntry>(*this, *player, *half, std::move(own)));
    return entries_.back().get();
}

// Erasing the entry destroys it, which does the actual clean-up. A null pointer or a player that
// is not listed is ignored, so a second release by then does nothing as long as the address has
// not been given to a new entry.
void CWorldServerPlayers::ReleasePlayer(IWorldPlayer* player) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(),
                     [player](const std::unique_ptr<CWorldPlayerEntry>& e) { return e.get() == player; });
    if (it != entries_.end())
        entries_.erase(it);
}

// The list is a copy, so players may be created or released while it is walked. A released
// player's pointer in it is dead, though.
std::vector<IWorldPlayer*> CWorldServerPlayers::GetPlayers() {
    std::vector<IWorldPlayer*> players;
    for (auto& entry : entries_)
        players.push_back(entry.get());
    return players;
}

CWorldPlayerEntry* CWorldServerPlayers::FindEntry(std::int32_t number) {
    for (auto& entry : entries_)
        if (entry->GetNumber() == number)
            return entry.get();
    return nullptr;
}

int CWorldServerPlayers::GetGameMode() const {
    return world_.GetMode();
}

// The leading :: below selects the free function. Without it the name would find this method.
bool CWorldServerPlayers::PreparePartyAtLogin(CPlayer& player, std::int32_t) {
    // The party id the upload gave this connection counts, never the one
    // the login names.
    return ::PreparePartyAtLogin(player.GetParty(), GetGameMode(), player.partyId, gameData_,
                                 CWorldPartyZones(world_.GetMapList()));
}

// The party needs at least one hero, since front() of an empty list is undefined. Only that first
// hero gets a new id, and it is set before the party is stored, so that the stored party carries
// it.
std::int32_t CWorldServerPlayers::StoreUploadedParty(CParty& party) {
    // Being static, the counter is shared by all worlds of the process and keeps rising across
    // uploads, so a later party does not get an earlier hero's id even after that hero has left
    // the world.
    static std::int32_t nextHeroId = kFirstHeroId;
    // Skips ids the world holds: with 1000000013 taken, the hero gets 1000000014 and the next
    // search starts at 1000000015. The limit checks here and below keep the signed counter from
    // overflowing.
    while (world_.GetObjectById(nextHeroId) && nextHeroId < std::numeric_limits<std::int32_t>::max())
        ++nextHeroId;
    party.GetHeroes().front().unitId = nextHeroId;
    if (nextHeroId < std::numeric_limits<std::int32_t>::max())
        ++nextHeroId;
    const std::int32_t number = gameData_.NewPartyNumber();
    gameData_.StorePartyByNumber(number, party);
    return number;
}

std::string CWorldServerPlayers::GetWrongVersionText() {
    // The text's two number places get 1 and 0; it is never used as a format.
    std::string text = world_.GetMessageBase().GetString("SrvErrMsg", "WrongClientVersion", "");
    const char* numbers[] = {"1", "0"};
    std::size_t at = 0;
    for (const char* number : numbers) {
        // A text such as "%d.%d" becomes "1.0". When the text has fewer places, or is empty, the
        // loop ends early and returns what it has.
        at = text.find("%d", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, number);
        // Steps over the digit just written so the search goes on behind it. This fits numbers of
        // one character; a longer one would need a longer step.
        at += 1;
    }
    return text;
}

// The same place_ function serves both directions: false takes the party out here, and
// AddPartyToWorld passes true to bring it in.
void CWorldServerPlayers::RemovePartyFromWorld(CPlayer& player) {
    if (place_)
        place_(player, false);
    else
        world_.RemovePartyFromWorld(&player, nullptr);
}

void CWorldServerPlayers::AddPartyToWorld(CPlayer& player) {
    if (place_)
        place_(player, true);
    else
        world_.AddPartyToWorld(&player, nullptr, true);
}

void CWorldServerPlayers::SyncPartyFromWorld(CPlayer& player) {
    world_.SyncPartyFromWorld(player);
}

void CWorldServerPlayers::ClearPartyItems(CPlayer& player) {
    world_.ClearPartyItems(player);
}

void CWorldServerPlayers::SetPaused(bool paused) {
    world_.SetPaused(paused);
}

// The screen a client is told to show is the zone type, the same value GetZoneType gives.
std::int32_t CWorldServerPlayers::GetWorldScreen() const {
    return world_.GetZoneType();
}

std::int32_t CWorldServerPlayers::GetTickCount() const {
    return world_.GetTickCount();
}

void CWorldServerPlayers::LogLine(const std::string& line) {
    if (log_)
        log_(line);
    else
        NetLogLine(line);
}

// Returns null for a missing key and for an object that is not a unit. The view for a key is made
// once and then kept, so looking up other units leaves earlier pointers valid. What a view is
// bound to changes only when its key is looked up again, so look the unit up for each order and do
// not keep the result.
IOrderUnit* CWorldServerPlayers::FindUnit(std::int32_t key) {
    IWorldObject* object = world_.GetObjectById(key);
    if (!object || object->GetClassCode() != kWorldUnitClassCode)
        return nullptr;
    std::unique_ptr<OrderUnit>& view = orderUnits_[key];
    if (!view)
        view = std::make_unique<OrderUnit>(*this);
    // Keys are reused: bind afresh to whatever holds the key now.
    view->Bind(object, dynamic_cast<CUnit*>(object->GetMapObject()));
    return view.get();
}

// An object that carries the removed flag counts as gone, even while the world's table still finds
// it.
CMapObject* CWorldServerPlayers::FindObjectInWorld(std::int32_t key) {
    IWorldObject* object = world_.GetObjectById(key);
    CMapObject* map = object ? object->GetMapObject() : nullptr;
    if (!map || (map->GetFlags() & CObjectRef::kRemovedFlag) != 0)
        return nullptr;
    return map;
}

// Accepts anything the world holds under the key, with or without a map object. On false the point
// is left untouched.
bool CWorldServerPlayers::FindObject(std::int32_t key, Vector3& point) {
    IWorldObject* object = world_.GetObjectById(key);
    if (!object)
        return false;
    point = object->GetPosition();
    return true;
}

bool CWorldServerPlayers::PlanRouteEnd(IOrderUnit& unit, const Vector3& point, int& column, int& row) {
    // Only the views this world hands out name a unit of its map.
    const auto found = orderUnits_.find(unit.GetKey());
    // A matching key is not enough. The pointer must be the stored view itself, which turns away
    // another IOrderUnit that merely reports the same key.
    if (found == orderUnits_.end() || found->second.get() != &unit)
        return false;
    CMapObject* object = found->second->GetMapObject();
    CAIMap& map = world_.GetAIMap().GetMap();
    if (!object || !map.IsLoaded())
        return false;
    // The route is a local trial: it is planned, read for its end and dropped when the method
    // returns, with nothing here handing it to the unit.
    CRoute route;
    if (!map.PlanRoute(object, point, route, kOrderRouteLimit, 0.0f))
        return false;
    // The route's last tile: in the points still to come, else in the batch
    // already handed to the motion.
    const CPathPointList& rest = route.GetRoutePoints();
    const CPathPointList& batch = route.GetMotionPoints();
    if (rest.Empty() && batch.Empty())
        return false;
    // The points still to come follow the batch, so their last one wins. With a batch of (4,5),
    // (5,5) and a rest of (6,5), (7,6) the answer is column 7, row 6; with an empty rest it is
    // column 5, row 5.
    const PathPoint& end = rest.Empty() ? batch.Back() : rest.Back();
    column = end.x;
    row = end.y;
    return true;
}

bool CWorldServerPlayers::GetZoneExit(std::int32_t index, std::string& zone, std::int32_t& entry) {
    return world_.GetExitArea(index, zone, entry);
}

bool CWorldServerPlayers::IsCampaignZone(const std::string& zone) {
    return world_.GetMapList().FindZone(zone) != nullptr;
}

std::int32_t CWorldServerPlayers::GetZoneType() const {
    return world_.GetZoneType();
}

// The first hero alone decides. A party without heroes and a leader with no object in the world
// both count as lost, just like a dead leader.
bool CWorldServerPlayers::IsPartyLeaderLost(CPlayer& player) {
    const auto& heroes = player.GetParty().GetHeroes();
    if (heroes.empty())
        return true;
    IWorldObject* unit = world_.GetObjectById(heroes.front().unitId);
    return !unit || unit->IsDead();
}

void CWorldServerPlayers::OnPartyDefeated(CPlayer& player, std::int32_t oldUnitId, std::int32_t lostMoney) {
    LogLine("Party of player " + std::to_string(player.GetNumber()) + " lost its hero " +
            std::to_string(oldUnitId) + " and " + std::to_string(lostMoney) + " gold");
}

bool CWorldServerPlayers::IsIdInUse(std::int32_t id) {
    return world_.GetObjectById(id) != nullptr;
}

void CWorldServerPlayers::StorePartyPreset(CPlayer& player) {
    gameData_.StorePartyPreset(player.GetParty());
}

void CWorldServerPlayers::CompleteBriefing(std::int32_t playerNumber, const std::string& briefing) {
    if (pay_)
        pay_(playerNumber, briefing);
    else
        world_.CompleteBriefing(playerNumber, briefing);
}

bool CWorldServerPlayers::GetSessionLeader(std::int32_t& leaderId) {
    // A plain host, or a joining process, runs no server session and so has
    // no leader: anyone may pause.
    CGameServerSession* server = sessions_ ? sessions_->GetServerSession() : nullptr;
    if (!server)
        return false;
    leaderId = server->GetLeaderPlayerId();
    return true;
}

void CWorldServerPlayers::PostLeaderPaused(std::int32_t leaderId) {
    CGameServerSession* server = sessions_ ? sessions_->GetServerSession() : nullptr;
    if (!server)
        return;
    // The event carries the leader's name, so nothing is posted when the session no longer lists
    // that id.
    if (CNetPlayerEntry* leader = server->FindPlayerEntryById(leaderId))
        server->PostEvent(kEventPauseRequested, &leader->name, nullptr);
}

// Adds to out without clearing it, so the caller starts with an empty list or gathers several
// units in one. The unit itself is left out, and a key that is missing or not a unit adds nothing.
void CWorldServerPlayers::GetPerceived(std::int32_t unitKey, std::vector<std::int32_t>& out) {
    IWorldObject* unit = world_.GetObjectById(unitKey);
    if (!unit || unit->GetClassCode() != kWorldUnitClassCode)
        return;
    for (const auto& entry : world_.GetDynamicObjects().GetMap())
        if (entry.first != unitKey && unit->SeesObject(entry.first))
            out.push_back(entry.first);
}

namespace {

// An unknown key and an object that is not a CUnit both give null, so callers need just one check.
CUnit* UnitByKey(CWorldServer& world, std::int32_t key) {
    IWorldObject* object = world.GetObjectById(key);
    return object ? dynamic_cast<CUnit*>(object->GetMapObject()) : nullptr;
}

} // namespace

// The caller must provide room for CUnit::kDetectionMargins floats. An array size in a parameter
// declaration is not checked, because the argument is passed as a plain pointer. On false nothing
// is written.
bool CWorldServerPlayers::GetAlertValues(std::int32_t unitKey, float* values) {
    CUnit* unit = UnitByKey(world_, unitKey);
    if (!unit)
        return false;
    const float* margins = unit->GetDetectionMargins();
    std::copy(margins, margins + CUnit::kDetectionMargins, values);
    return true;
}

// A key the world does not know counts as dead, so callers cannot tell a killed object from a
// removed one by this answer.
bool CWorldServerPlayers::IsDead(std::int32_t key) {
    IWorldObject* object = world_.GetObjectById(key);
    return !object || object->IsDead();
}

bool CWorldServerPlayers::IsAttacking(std::int32_t key) {
    CUnitServer* half = FindUnitHalf(UnitByKey(world_, key));
    return half && half->IsAttacking();
}

// The reverse of GetPerceived: the brains of the other dynamic objects are asked whether their
// current record sees this one. Results are added to out without clearing it.
void CWorldServerPlayers::GetAwareCreatures(std::int32_t key, std::vector<std::int32_t>& out) {
    // The units whose brains see the object, in key order.
    IWorldObject* object = world_.GetObjectById(key);
    const CMapObject* seen = object ? object->GetMapObject() : nullptr;
    if (!seen)
        return;
    for (const auto& entry : world_.GetDynamicObjects().GetMap()) {
        if (entry.first == key)
            continue;
        CUnitLogic* brain = FindUnitBrain(entry.second ? entry.second->GetMapObject() : nullptr);
        if (brain && brain->GetRecord().IsSeen(seen))
            out.push_back(entry.first);
    }
}

bool CWorldServerPlayers::GetCreatureSides(std::int32_t key, std::uint32_t& firstMask, std::uint32_t& secondMask,
                                           std::int32_t& attackTarget) {
    CUnit* unit = UnitByKey(world_, key);
    if (!unit)
        return false;
    firstMask = unit->GetEnemySides();
    secondMask = unit->GetTargetMask();
    // Here -1 stands for no target. It remains when the unit has no brain or the brain has no
    // aggression target, and the method still answers true, because the masks are valid. Only a
    // key without a unit gives false, with the outputs untouched.
    attackTarget = -1;
    if (CUnitLogic* brain = FindUnitBrain(unit))
        if (CMapObject* target = brain->GetAggressionTarget())
            attackTarget = target->GetKey();
    return true;
}

bool CWorldServerPlayers::IsWorldPaused() {
    return world_.IsPaused();
}

bool CWorldServerPlayers::IsNetworkGame() {
    return world_.GetMode() == 2 || world_.GetMode() == 3;
}

void CWorldServerPlayers::GetTeamObjects(CPlayer&, std::vector<std::int32_t>&) {}
