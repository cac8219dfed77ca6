/*
 * Hosts a zone for other players or joins another host over UDP, writing the reason to the log
 * when either fails. Hosting is done in one call: load the zone, open the port, then give the
 * server world a link factory. Joining takes two stages: Join starts the session and sets joined_,
 * and ClientTick connects the client world once the host has answered, then sets linked_. Leave
 * undoes both stages and also runs at the start of a new join.
 */
#include "app/net_game.h"

#include <cstdlib>
#include <memory>

#include "net/net_environment.h"
#include "net/net_session.h"
#include "players/game_message.h"
#include "players/player_client.h"
#include "world/world_client.h"
#include "world/world_server.h"

namespace {

// A UDP port of the session's own on every address; port 0 lets the system
// pick one on the loopback address (tests run there).
std::unique_ptr<CUdpDatagramPort> OpenPort(int port, int& bound) {
    auto datagrams = std::make_unique<CUdpDatagramPort>();
    if (!(port > 0 ? datagrams->GetSocket().Open(port) : datagrams->GetSocket().OpenLoopback(0)))
        return nullptr;
    // Read back from the socket, because for port 0 only the system knows which number it picked.
    bound = datagrams->GetSocket().GetLocalPort();
    return datagrams;
}

} // namespace

int CNetGame::GetGamePort() {
    const char* text = std::getenv("MORVAITH_GAME_PORT");
    if (!text || !*text)
        return kDefaultGamePort;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // The whole text must be a number in range: "9000" is taken, while "9000x" stops at the x and
    // "70000" is too large, so both give the default.
    if (*end != '\0' || port < 0 || port > 65535)
        return kDefaultGamePort;
    return static_cast<int>(port);
}

bool CNetGame::Host(CWorldServer& world, const std::string& zone) {
    if (hosting_) {
        NetLogLine("Already hosting on port " + std::to_string(hostPort_));
        return false;
    }
    // The zone name picks files: a plain name only.
    if (!IsPlainName(zone)) {
        NetLogLine("Cannot host \"" + zone + "\": not a zone name");
        return false;
    }
    // Zone "town" loads "town.mpr" and "town.mob". Any result but 1 is a failure.
    if (world.NewZone((zone + ".mpr").c_str(), (zone + ".mob").c_str(), zone.c_str()) != 1) {
        NetLogLine("Cannot host \"" + zone + "\": " + world.GetZoneError());
        return false;
    }
    int bound = 0;
    std::unique_ptr<CUdpDatagramPort> port = OpenPort(GetGamePort(), bound);
    if (!port) {
        NetLogLine("Cannot host: port " + std::to_string(GetGamePort()) + " cannot be opened");
        // The zone was loaded before the port was tried, so it has to be closed again here.
        world.CloseZone();
        return false;
    }
    server_.Assign(new CNetServerSession);
    server_->SetProtocolMagic(kGameMagic);
    server_->SetPort(std::move(port));
    GlobalServerSession().Assign(server_.Get());
    serverLinks_.Assign(new CNetLinkFactory);
    world.SetNetLinkFactory(serverLinks_.Get());
    world.SetMode(2);
    world.SetZoneType(kZoneGame);
    world.SetZoneValid(true);
    // Set only after every step has worked, so a failed attempt can be repeated.
    hosting_ = true;
    hostPort_ = bound;
    NetLogLine("Hosting \"" + zone + "\" on port " + std::to_string(bound));
    return true;
}

bool CNetGame::Join(CWorldClient& client, const std::string& server, const HeroFields& hero) {
    CPlayer* player = client.GetLocalPlayer();
    if (!player) {
        NetLogLine("Cannot join \"" + server + "\": the client world has not started");
        return false;
    }
    CNetAddress address;
    if (!address.Parse(server, GetGamePort())) {
        NetLogLine("Cannot join \"" + server + "\": unknown host");
        return false;
    }
    int bound = 0;
    std::unique_ptr<CUdpDatagramPort> port = OpenPort(0, bound);
    if (!port) {
        NetLogLine("Cannot join: no port of our own");
        return false;
    }
    // Runs after the address and port checks, so a join that fails on them leaves the present
    // connection as it was.
    Leave(client);
    client_.Assign(new CNetClientSession);
    client_->SetProtocolMagic(kGameMagic);
    client_->SetPort(std::move(port));
    client_->Connect(address, {});
    GlobalClientSession().Assign(client_.Get());
    // The console's hero is the party that goes up with the login.
    CParty& party = player->GetParty();
    // Emptied first so that heroes from an earlier party do not go up with this one.
    party.Clear(true);
    if (CHeroRecord* record = party.AddHero(hero.name, hero.prototype, hero.name))
        record->appearance1 = hero.text;
    joined_ = true;
    linked_ = false;
    NetLogLine("Joining " + NetAddressToText(address));
    return true;
}

void CNetGame::ClientTick(CWorldClient& client) {
    if (!joined_ || linked_ || !client_.Get())
        return;
    if (client_->GetState() != CNetClientSession::kConnected || !client_->GetServerLink())
        return;
    // linked_ stays false when this fails, so the next tick tries again.
    if (client.ConnectToServer(client_.Get())) {
        if (CPlayerClient* half = client.GetPlayerClient())
            half->SetPartyUpload(true);
        linked_ = true;
    }
}

void CNetGame::Leave(CWorldClient& client) {
    // The world lets go of the session before the handle below releases it.
    if (linked_) {
        client.Disconnect();
        if (CPlayerClient* half = client.GetPlayerClient())
            half->SetPartyUpload(false);
    }
    if (client_.Get()) {
        // Released only while it still holds this object's session; one put there by other code is
        // left alone.
        if (GlobalClientSession().Get() == client_.Get())
            GlobalClientSession().Release();
        client_.Release();
    }
    joined_ = false;
    linked_ = false;
}

CNetGame& GetNetGame() {
    // Created on the first call and never deleted, so no destructor closes its sessions during
    // exit.
    static CNetGame* game = new CNetGame();
    return *game;
}
