// The server segment, the world tick, the object pass and the activation of
// the units near the players.
#include <algorithm>
#include <cmath>

#include "net/net_environment.h"
#include "net/net_session.h"
#include "players/party.h"
#include "players/player.h"
#include "script/script_group.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_server.h"
#include "world/world_grid.h"
#include "world/world_server.h"
#include "world/world_unit_server.h"

namespace {

// Units activated in the same tick fall idle over 16 different ticks.
std::int32_t ActivitySpread(std::int32_t id) {
    return id & 15;
}

// How far around a unit its perception reaches, doubled, plus a margin.
float ReachRadius(const IWorldObject& unit, float margin) {
    return 2.0f * unit.GetPerceptionReach() + margin;
}

} // namespace

void CWorldServer::DropPlayer(IWorldPlayer* player) {
    const int number = player->GetNumber();
    // Held past the player's end, to take the peer out of the session too.
    TRefHandle<CNetLink> peer;
    peer.Assign(player->GetPeerLink());
    CNetAddress address;
    const bool remote = player->GetPeerAddress(address);
    player->CloseLink();
    links_.players->ReleasePlayer(player);
    std::string line = "Disconnecting player " + std::to_string(number);
    if (remote)
        line += " at " + NetAddressToText(address);
    NetLog << line << std::endl;
    NetLogLine(line);
    // The peer leaves the session as well: it would otherwise keep its slot,
    // and what it still sends would pile up for a link no one reads. A link
    // the session let go already is dead and left alone.
    CNetSession* session = GlobalServerSession().Get();
    if (CNetLink* link = peer.Get(); link && session) {
        auto it = session->FindLink(link->GetAddress());
        if (it != session->GetLinks().end() && it->Get() == link)
            session->RemoveClient(it);
    }
}

void CWorldServer::QueueUnitSpeaking(std::int32_t key, bool speaking) {
    speakingChanges_.emplace_back(key, speaking);
}

void CWorldServer::ApplySpeakingChanges() {
    for (const auto& [key, speaking] : speakingChanges_) {
        IWorldObject* unit = GetObjectById(key);
        if (!unit || unit->GetClassCode() != kWorldUnitClassCode)
            continue;
        const std::int32_t flags = unit->GetFlags();
        unit->SetFlags(speaking ? flags | kUnitSpeaking : flags & ~kUnitSpeaking);
    }
    speakingChanges_.clear();
}

void CWorldServer::QueueHeroSelection(std::vector<std::pair<std::int32_t, bool>> selection) {
    heroSelection_ = std::move(selection);
    heroSelectionQueued_ = true;
}

void CWorldServer::ApplyHeroSelection() {
    if (!heroSelectionQueued_)
        return;
    heroSelectionQueued_ = false;
    std::vector<std::pair<std::int32_t, bool>> selection;
    selection.swap(heroSelection_);
    CPlayer* player = GetPlayerManager().FindPlayerByNumber(0);
    if (player == nullptr)
        return;
    for (const auto& [key, selected] : selection)
        if (CHeroRecord* hero = player->GetParty().FindHero(key))
            hero->interfaceMark = selected ? 1 : 0;
}

int CWorldServer::Segment() {
    // 0. What the interface and the client world of this process reported
    // since the last tick.
    ApplySpeakingChanges();
    ApplyHeroSelection();
    std::vector<IWorldPlayer*> players;
    if (links_.players)
        players = links_.players->GetPlayers();

    // 1. One message from each player; its units wake what is around them.
    std::vector<IWorldPlayer*> dropped;
    for (IWorldPlayer* player : players) {
        if (!player->IsLinkConnected() || !player->Receive()) {
            dropped.push_back(player);
            continue;
        }
        for (std::int32_t id : player->GetUnitIds())
            if (IWorldObject* unit = GetObjectById(id); unit && unit->GetClassCode() == kWorldUnitClassCode)
                ActivateNear(unit->GetPosition(), ReachRadius(*unit, 20.0f));
    }
    for (IWorldPlayer* player : dropped)
        DropPlayer(player);

    // 2-3. New players.
    AcceptConnections(localFactory_.Get());
    if (CNetLinkFactory* net = netFactory_.Get()) {
        CNetSession* session = GlobalServerSession().Get();
        if (session)
            net->Update(session);
        AcceptConnections(net);
    }

    players.clear();
    if (links_.players)
        players = links_.players->GetPlayers();

    // 4. The simulation.
    if (!paused_) {
        for (IWorldPlayer* player : players)
            player->TickStep();
        WorldTick(false);
    }

    // 5-6. Each player's view, then one view shared by all with the heroes.
    for (IWorldPlayer* player : players)
        player->RecomputeVisible();
    std::vector<std::int32_t> shared;
    if (CScriptGroup* heroes = mapScripts_.FindGlobalGroup("Heroes"))
        for (int i = 0; i < heroes->GetSize(); ++i)
            if (heroes->GetAt(i))
                shared.push_back(heroes->GetKeyAt(i));
    for (IWorldPlayer* player : players) {
        const std::vector<std::int32_t>& own = player->VisibleIds();
        shared.insert(shared.end(), own.begin(), own.end());
    }
    std::sort(shared.begin(), shared.end());
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
    for (IWorldPlayer* player : players)
        player->VisibleIds() = shared;

    // 7. Each player's share of the world.
    dropped.clear();
    for (IWorldPlayer* player : players)
        if (UpdatePlayer(*player) == 0)
            dropped.push_back(player);
    for (IWorldPlayer* player : dropped)
        DropPlayer(player);

    ++segmentCount_;
    return 1;
}

void CWorldServer::AcceptConnections(CLinkFactory* factory) {
    // Links wait in their factory until the world has a mode.
    if (!factory || worldMode_ == 0 || !links_.players)
        return;
    std::vector<TRefHandle<CMessageLink>> links;
    factory->TakeNewLinks(links);
    for (TRefHandle<CMessageLink>& link : links) {
        CMessageLink* endpoint = link.Get();
        if (!endpoint)
            continue;
        IWorldPlayer* player = links_.players->CreatePlayer(*endpoint);
        if (!player)
            continue;
        player->SetResendFlags(0xFFFFFFFFu);
        player->SetScreenCode(zoneType_);
        player->SetViewCentre(entryPoint_);
        NetLog << "Accepted player " << player->GetNumber() << std::endl;
        NetLogLine("Accepted player " + std::to_string(player->GetNumber()));
    }
}

void CWorldServer::WorldTick(bool force) {
    ++tickCount_;
    if (tickCount_ % 64 == 3)
        EnvironmentPass();

    // Effects present at the start run; one that another removed is skipped.
    for (std::int32_t id : transient_.Ids()) {
        IWorldEffect* effect = transient_.Find(id);
        if (!effect)
            continue;
        if (effect->Segment() == 0) {
            transient_.Remove(id);
            effect->Release();
        }
    }

    if (links_.aiMap)
        links_.aiMap->TickStimuli(tickCount_);

    if (waterRamps_.Tick())
        SetPlayerFlags(kResendWater);

    // Spells cast by spells during the pass run from the next one.
    std::size_t count = activeSpells_.size();
    for (auto it = activeSpells_.begin(); count > 0 && it != activeSpells_.end(); --count) {
        ISpellObject* spell = *it;
        if (spell->Update() == 0) {
            it = activeSpells_.erase(it);
            spell->Release();
        } else {
            ++it;
        }
    }

    if (links_.scripts) {
        if (mapScriptsFlag_ || force)
            links_.scripts->RunMapScripts();
        links_.scripts->RunConsoleScripts();
    }

    // The brains of this world's units perceive through it.
    ShareWorldPerception(*this);
    RunObjects();
}

void CWorldServer::RunObjects() {
    std::vector<std::int32_t> deletion;
    std::vector<std::int32_t> deactivation;

    if (zoneType_ == kZoneGame) {
        for (std::int32_t id : active_.Ids()) {
            IWorldObject* object = active_.Find(id);
            if (!object)
                continue;
            if (object->GetFlags() & kWorldObjectRemoved) {
                deletion.push_back(id);
                continue;
            }
            object->Segment();
            if (object->GetFlags() & kWorldObjectRemoved)
                deletion.push_back(id);
            if (object->GetClassCode() != kWorldUnitClassCode)
                continue;
            const std::int32_t counter = object->GetActivityCounter() - 1;
            object->SetActivityCounter(counter);
            if (counter <= 0) {
                if (!object->IsBusy())
                    deactivation.push_back(id);
                else
                    object->SetActivityCounter(kActivityBase + ActivitySpread(id));
            }
        }
    } else {
        for (std::int32_t id : dynamic_.Ids()) {
            IWorldObject* object = dynamic_.Find(id);
            if (!object)
                continue;
            if (!(object->GetFlags() & kWorldObjectRemoved))
                object->Segment();
            if (object->GetFlags() & kWorldObjectRemoved)
                deletion.push_back(id);
        }
    }

    // Items added during the pass tick from the next one.
    const std::vector<IWorldItem*> items = tickingItems_;
    for (IWorldItem* item : items) {
        if (item->Segment() != 0)
            continue;
        auto it = std::find(tickingItems_.begin(), tickingItems_.end(), item);
        if (it != tickingItems_.end()) {
            tickingItems_.erase(it);
            item->Release();
        }
    }

    for (std::int32_t id : deactivation)
        DropActive(id);
    for (std::int32_t id : deletion)
        RemoveObject(id);
}

void CWorldServer::SetUnitActive(IWorldObject& object) {
    object.SetActivityCounter(kActivityBase + ActivitySpread(object.GetId()));
    active_.Set(object.GetId(), &object);
    // A unit's half carries whether it ticks, so that a save can tell.
    if (CUnitServer* half = FindUnitHalf(object.GetMapObject()))
        half->SetActivity(true);
}

void CWorldServer::DropActive(std::int32_t id) {
    if (IWorldObject* object = active_.Find(id))
        if (CUnitServer* half = FindUnitHalf(object->GetMapObject()))
            half->SetActivity(false);
    active_.Remove(id);
}

void CWorldServer::ActivateNear(const Vector3& point, float radius) {
    if (!links_.aiMap || !std::isfinite(radius))
        return;
    int column = 0;
    int row = 0;
    if (!PointToTile(point.x, point.y, column, row))
        return;
    std::vector<std::int32_t> ids;
    links_.aiMap->CollectSectorUnits(TileToSector(column), TileToSector(row), radius * (1.0f / 32.0f), ids);
    for (std::int32_t id : ids) {
        IWorldObject* unit = GetObjectById(id);
        if (unit && unit->GetClassCode() == kWorldUnitClassCode)
            SetUnitActive(*unit);
    }
}

void CWorldServer::ActivateObject(IWorldObject& object) {
    // Only an object of this world's table may tick in it.
    if (GetObjectById(object.GetId()) == &object)
        SetUnitActive(object);
}
