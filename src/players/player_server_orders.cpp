// The server half's handlers of unit orders, zone exits, zone changes and
// briefings. Orders do not act on units directly: each goes to the unit's
// Player motivation, which carries it out over the following ticks. A player
// orders only its own controllable units; everything else in an order is
// dropped without error, while a record that cannot be read whole makes the
// message malformed.
#include <cmath>

#include "players/player_server.h"

namespace {

// All server halves share this one stream, so a handler must read what it needs from it during the
// call and keep nothing that points into it.
CMemoryStream& Incoming() {
    return ServerIncomingStream();
}

// Unit key lists longer than any selection are not from our client.
constexpr std::int32_t kMaxOrderUnits = 256;
// The longest zone name OnChangeZone accepts; a longer one fails the read and with it the message.
constexpr int kMaxZoneName = 255;
constexpr int kMaxBriefingName = 255;
// The fixed unit id a lone hero carries into the next zone of a network game.
constexpr std::int32_t kTravellingHeroId = 1000011214;
// The starting best for a search by squared distance. Only a smaller value replaces it, so a unit
// whose distance is NaN or infinite is never picked.
constexpr float kFarAway = 1e30f;
// Turns the tile column and row of a planned route's end into world coordinates: column 10 lies at
// x 5.0.
constexpr float kTileSize = 0.5f;

// Left squared because callers only compare distances, which needs no root. Height counts as well.
float DistanceSquared(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

// Ties record codes to the handlers below. A handler returns false to have the message treated as
// malformed, and true when the record was read whole, even if the order had no effect. Codes 0x30
// and 0x3a share OnMove and differ only in the kind passed on.
void CPlayerServer::RegisterOrderHandlers() {
    handlers_.Register(0x03, [this] { return OnUseZoneExit(); });
    handlers_.Register(0x06, [this] { return OnChangeZone(); });
    handlers_.Register(0x07, [this] { return OnBriefingCompleted(); });
    handlers_.Register(0x30, [this] { return OnMove(1); });
    handlers_.Register(0x31, [this] { return OnTargetObject(); });
    handlers_.Register(0x32, [this] { return OnActionAtPoint(); });
    handlers_.Register(0x33, [this] { return OnActionOnObject(); });
    handlers_.Register(0x34, [this] { return OnStanceValue(); });
    handlers_.Register(0x35, [this] { return OnPosture(); });
    handlers_.Register(0x36, [this] { return OnUseObject(); });
    handlers_.Register(0x39, [this] { return OnSetTarget(); });
    handlers_.Register(0x3a, [this] { return OnMove(2); });
    handlers_.Register(0x3b, [this] { return OnInitiative(); });
}

// The gate for every order that names a unit. Ownership is always checked; the two switches also
// refuse units that are not controllable or are dead. Null covers all refusals alike, so callers
// simply drop the order.
IOrderUnit* CPlayerServer::FindOwnUnit(std::int32_t key, bool controllableOnly, bool livingOnly) {
    CPlayer* player = GetPlayer();
    if (!orders_ || !player)
        return nullptr;
    IOrderUnit* unit = orders_->FindUnit(key);
    // Any peer can name any key: units of other players are not its to order.
    if (!unit || unit->GetOwner() != player)
        return nullptr;
    if (controllableOnly && (unit->GetFlags() & IOrderUnit::kNotControllable) != 0)
        return nullptr;
    if (livingOnly && unit->IsDead())
        return nullptr;
    return unit;
}

// Reads a count and that many keys, and keeps the units this player may order. Of five keys with
// two own controllable units, two units come back and the call still succeeds. Dead units are not
// filtered out here, and a key given twice appears twice.
bool CPlayerServer::ReadOrderUnits(std::vector<IOrderUnit*>& units) {
    CMemoryStream& in = Incoming();
    const std::int32_t count = in.ReadInt32();
    // The count is checked against the bytes left before the vector is sized by it: 256 keys need
    // 1024 bytes. A bad count also marks the stream bad, so no later read takes the wrong bytes
    // for data.
    if (!in.IsGood() || count < 0 || count > kMaxOrderUnits ||
        static_cast<std::int64_t>(count) * 4 > in.GetRemaining()) {
        in.SetGood(false);
        return false;
    }
    std::vector<std::int32_t> keys(static_cast<std::size_t>(count));
    // All keys are read before any unit is looked up, so the stream stands right after the list
    // whatever becomes of the units.
    for (std::int32_t& key : keys)
        key = in.ReadInt32();
    units.clear();
    for (std::int32_t key : keys)
        if (IOrderUnit* unit = FindOwnUnit(key, true, false))
            units.push_back(unit);
    return in.IsGood();
}

// Sends all named units to one point. With more than one, each also gets its direction from the
// group's centre: units at (0, 0) and (4, 0) have the centre (2, 0) and get (-1, 0) and (1, 0).
bool CPlayerServer::OnMove(int kind) {
    CMemoryStream& in = Incoming();
    std::vector<IOrderUnit*> units;
    if (!ReadOrderUnits(units))
        return false;
    const std::int32_t flag = in.ReadInt32();
    const Vector3 point = ReadVector(in);
    if (!in.IsGood())
        return false;
    // Counts the units left after filtering, so a group order with only one own unit is handled as
    // a move of a single unit.
    const bool several = units.size() > 1;
    Vector3 centre;
    if (several) {
        for (IOrderUnit* unit : units) {
            const Vector3 p = unit->GetPosition();
            centre.x += p.x;
            centre.y += p.y;
            centre.z += p.z;
        }
        const float n = static_cast<float>(units.size());
        centre.x /= n;
        centre.y /= n;
        centre.z /= n;
    }
    for (IOrderUnit* unit : units) {
        Vector3 direction;
        if (several) {
            // Each unit keeps its place in the formation: the horizontal way
            // from the group's centre to it, of length 1.
            const Vector3 p = unit->GetPosition();
            const float dx = p.x - centre.x, dy = p.y - centre.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // A unit exactly at the centre would divide by zero, so it keeps the direction it
            // started with, as it does when its position is not finite.
            if (length > 0.0f && std::isfinite(length)) {
                direction.x = dx / length;
                direction.y = dy / length;
            }
        }
        if (IUnitOrders* orders = unit->GetPlayerOrders())
            orders->OrderMove(kind, point, several, flag != 0, direction);
    }
    return true;
}

bool CPlayerServer::OnTargetObject() {
    CMemoryStream& in = Incoming();
    std::vector<IOrderUnit*> units;
    if (!ReadOrderUnits(units))
        return false;
    const std::int32_t flag = in.ReadInt32();
    const std::int32_t index = in.ReadInt32();
    const std::int32_t target = in.ReadInt32();
    if (!in.IsGood())
        return false;
    Vector3 point;
    // The object may have gone since the client gave the order. The record was read whole, so the
    // order is dropped and the message goes on.
    if (!orders_ || !orders_->FindObject(target, point))
        return true;
    for (IOrderUnit* unit : units)
        if (IUnitOrders* orders = unit->GetPlayerOrders())
            orders->OrderTarget(target, index, flag != 0);
    return true;
}

// Only one unit carries out the use. Units are tried from the nearest outwards, and the first that
// can reach the target from where it stands, or from the end of its planned route, is chosen. If
// none can, the nearest one gets the order anyway.
bool CPlayerServer::OnUseObject() {
    CMemoryStream& in = Incoming();
    std::vector<IOrderUnit*> units;
    if (!ReadOrderUnits(units))
        return false;
    const std::int32_t flag = in.ReadInt32();
    const std::int32_t action = in.ReadInt32();
    const std::int32_t argument = in.ReadInt32();
    const std::int32_t target = in.ReadInt32();
    if (!in.IsGood())
        return false;
    Vector3 point;
    if (units.empty() || !orders_ || !orders_->FindObject(target, point))
        return true;
    // A lone unit is taken without a reach test, as there is no choice to make.
    IOrderUnit* chosen = units.size() == 1 ? units.front() : nullptr;
    IOrderUnit* firstNearest = nullptr;
    // A copy to strike units from. Each pass either chooses a unit, stops, or removes one, so the
    // loop ends.
    std::vector<IOrderUnit*> candidates = units;
    while (!chosen && !candidates.empty()) {
        // The nearest remaining unit; the first found wins ties.
        std::size_t nearest = candidates.size();
        float best = kFarAway;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const float d = DistanceSquared(candidates[i]->GetPosition(), point);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        if (nearest == candidates.size())
            break; // no unit within any finite distance
        IOrderUnit* unit = candidates[nearest];
        // Set in the first pass only, so it remains the nearest of all units and serves as the
        // fallback after the loop.
        if (!firstNearest)
            firstNearest = unit;
        if (unit->CanReachTarget(target, action)) {
            chosen = unit;
            break;
        }
        // Used as it is when no route can be planned; otherwise the route's end replaces it. An
        // end at column 10, row 6 gives the point (5, 3, 0).
        Vector3 from = unit->GetPosition();
        int column = 0, row = 0;
        if (orders_->PlanRouteEnd(*unit, point, column, row)) {
            from.x = static_cast<float>(column) * kTileSize;
            from.y = static_cast<float>(row) * kTileSize;
            from.z = 0.0f;
        }
        if (unit->CanReachTargetFrom(target, action, from)) {
            chosen = unit;
            break;
        }
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(nearest));
    }
    if (!chosen)
        chosen = firstNearest;
    if (chosen)
        if (IUnitOrders* orders = chosen->GetPlayerOrders())
            orders->OrderUse(target, action, argument, flag != 0);
    return true;
}

// For a single unit, which must be the player's own, controllable and alive. The whole record is
// read before the unit is looked up, so a refused unit does not upset the records after it.
bool CPlayerServer::OnActionAtPoint() {
    CMemoryStream& in = Incoming();
    const std::int32_t action = in.ReadInt32();
    const std::int32_t key = in.ReadInt32();
    const Vector3 point = ReadVector(in);
    const std::uint8_t flag = in.ReadUInt8();
    if (!in.IsGood())
        return false;
    if (IOrderUnit* unit = FindOwnUnit(key, true, true))
        if (IUnitOrders* orders = unit->GetPlayerOrders())
            orders->OrderActionAtPoint(action, point, flag != 0);
    return true;
}

bool CPlayerServer::OnActionOnObject() {
    CMemoryStream& in = Incoming();
    const std::int32_t action = in.ReadInt32();
    const std::int32_t key = in.ReadInt32();
    const std::int32_t target = in.ReadInt32();
    const std::uint8_t flag = in.ReadUInt8();
    if (!in.IsGood())
        return false;
    Vector3 point;
    // The position found here is not used; the lookup only establishes that the target exists
    // before the order is given.
    if (!orders_ || !orders_->FindObject(target, point))
        return true;
    if (IOrderUnit* unit = FindOwnUnit(key, true, true))
        if (IUnitOrders* orders = unit->GetPlayerOrders())
            orders->OrderActionOnObject(action, target, flag != 0);
    return true;
}

// The value is set on the unit itself, not through its player orders, so a unit without those can
// take it too.
bool CPlayerServer::OnStanceValue() {
    CMemoryStream& in = Incoming();
    const std::int32_t key = in.ReadInt32();
    const std::uint8_t value = in.ReadUInt8();
    if (!in.IsGood())
        return false;
    if (IOrderUnit* unit = FindOwnUnit(key, true, true))
        unit->SetStanceValue(value);
    return true;
}

// Unlike a stance value, a posture is also accepted for an own unit that is not controllable, as
// long as it lives.
bool CPlayerServer::OnPosture() {
    CMemoryStream& in = Incoming();
    const std::int32_t key = in.ReadInt32();
    const std::uint8_t posture = in.ReadUInt8();
    if (!in.IsGood())
        return false;
    if (IOrderUnit* unit = FindOwnUnit(key, false, true))
        unit->SetPosture(posture);
    return true;
}

// Neither control nor life is required of the unit here, only that it belongs to the player.
bool CPlayerServer::OnSetTarget() {
    CMemoryStream& in = Incoming();
    const std::int32_t key = in.ReadInt32();
    const std::int32_t targetKey = in.ReadInt32();
    if (!in.IsGood())
        return false;
    IOrderUnit* unit = FindOwnUnit(key, false, false);
    if (!unit)
        return true;
    // The target may be anyone's unit and -1 clears it; a key that names no
    // unit still in the world is refused where the order is checked.
    if (IUnitOrders* orders = unit->GetPlayerOrders())
        orders->SetTarget(targetKey);
    return true;
}

// Checks ownership only, like OnSetTarget, but sets the mode on the unit directly.
bool CPlayerServer::OnInitiative() {
    CMemoryStream& in = Incoming();
    const std::int32_t key = in.ReadInt32();
    const std::uint8_t mode = in.ReadUInt8();
    if (!in.IsGood())
        return false;
    if (IOrderUnit* unit = FindOwnUnit(key, false, false))
        unit->SetInitiativeMode(mode);
    return true;
}

// Refuses only in game mode 1, and there only players whose number is not 0. Without a player or a
// world it returns true, and ChangeZone then does nothing.
bool CPlayerServer::MayChangeZone() {
    CPlayer* player = GetPlayer();
    if (!player || !world_ || world_->GetGameMode() != 1 || player->GetNumber() == 0)
        return true;
    world_->LogLine("Player " + std::to_string(player->GetNumber()) +
                    " may not change the zone: the party of the game is player 0's");
    return false;
}

bool CPlayerServer::OnUseZoneExit() {
    CMemoryStream& in = Incoming();
    const std::int32_t index = in.ReadInt32();
    // MayChangeZone comes last because it writes a log line when it refuses; a record that could
    // not be read leaves no such line.
    if (!in.IsGood() || !orders_ || !MayChangeZone())
        return false;
    std::string zone;
    std::int32_t entry = 0;
    // An exit index the order world does not know fails the message, unlike an order for a missing
    // object, which is just dropped.
    if (!orders_->GetZoneExit(index, zone, entry))
        return false;
    // The exit's zone becomes a file name: only plain names of the campaign.
    if (!IsPlainName(zone) || !orders_->IsCampaignZone(zone))
        return false;
    ChangeZone(zone, entry);
    return true;
}

// Here the client names the zone itself, whereas OnUseZoneExit names an exit and takes the zone
// from the order world. Both go through the same name tests before ChangeZone.
bool CPlayerServer::OnChangeZone() {
    CMemoryStream& in = Incoming();
    std::string zone;
    if (!ReadMessageText(in, zone, kMaxZoneName))
        return false;
    const std::int32_t entry = in.ReadInt32();
    // The name reaches zone files: a peer may name only a zone of the campaign.
    if (!in.IsGood() || !orders_ || !IsPlainName(zone) || !orders_->IsCampaignZone(zone) || !MayChangeZone())
        return false;
    ChangeZone(zone, entry);
    return true;
}

bool CPlayerServer::OnBriefingCompleted() {
    CMemoryStream& in = Incoming();
    std::string briefing;
    // A cut-short name is not passed on: it could name another briefing.
    if (!ReadMessageText(in, briefing, kMaxBriefingName))
        return false;
    CPlayer* player = GetPlayer();
    // The world pays only briefings offered to this player and not yet done.
    if (orders_ && player)
        orders_->CompleteBriefing(player->GetNumber(), briefing);
    return true;
}

// Takes the party out of the world, closes the half, stores or sends the party as the game mode
// asks, and tells the client the new zone. Because it leaves the state closed, a second call does
// nothing until the state is set to in-game again.
void CPlayerServer::ChangeZone(const std::string& zone, std::int32_t entry) {
    CPlayer* player = GetPlayer();
    if (state_ != kInGame || !player || !world_)
        return;
    const int mode = world_->GetGameMode();
    if (orders_) {
        const std::int32_t zoneType = orders_->GetZoneType();
        // In zones of these two types a lost leader is settled before leaving. In mode 1 the
        // defeat ends the game, so no zone change follows; in the network modes the change goes
        // on.
        if ((zoneType == 1 || zoneType == 3) && orders_->IsPartyLeaderLost(*player)) {
            OnPartyDefeated();
            if (mode == 1)
                return;
        }
    }
    // This must follow the defeat above, which can put a lone hero back into the world and set the
    // flag again.
    if (partyInWorld_) {
        world_->RemovePartyFromWorld(*player);
        partyInWorld_ = 0;
    }
    state_ = kClosed;
    // Kept in the half because the world reads the target through the getters when it carries out
    // the change.
    targetZone_ = zone;
    targetEntry_ = entry;
    if (mode == 1) {
        if (orders_)
            orders_->StorePartyPreset(*player);
    } else if (mode == 2) {
        auto& heroes = player->GetParty().GetHeroes();
        // This also replaces an id given by a defeat just before. A party of several heroes keeps
        // its ids. The id is set before SendParty, so the party goes out with it.
        if (heroes.size() == 1)
            heroes.front().unitId = kTravellingHeroId;
        SendParty();
    }
    outgoing_.WriteUInt8(0x08);
    WriteMessageText(outgoing_, zone);
    outgoing_.WriteInt32(entry);
    // Sends the collected records at once, the party first where there is one, then the zone
    // record, without waiting for the tick's flush.
    Flush();
}
