// The console's minimal host and join. "server <zone>" loads the zone into the
// server world in network mode and opens a plain server session on the game
// port; peers that log in become players through the world's net link
// factory. "join <host[:port]>" opens a client session to that host and, once
// the host accepts, puts this process's client session on the peer link; the
// hero the console names goes up as the party. The console's "server" and
// "join" now go to the game flow and its lobby sessions (shell_lobby.h); the
// game port setting is still read here.
#pragma once

#include <cstdint>
#include <string>

#include "net/link_sessions.h"
#include "net/message_link.h"
#include "services/world_facades.h"

class CWorldClient;
class CWorldServer;

class CNetGame {
public:
    static constexpr int kDefaultGamePort = 8888;
    // The protocol magic of game sessions.
    static constexpr std::int32_t kGameMagic = 0x4D565331;

    // The port hosting binds and joining assumes: $MORVAITH_GAME_PORT when it
    // holds a number from 0 to 65535 (0: the system picks one on the loopback
    // address), else 8888.
    static int GetGamePort();

    // False, with the reason in the log, when the zone is not a plain name,
    // does not load or the port cannot be opened.
    bool Host(CWorldServer& world, const std::string& zone);
    // False, with the reason in the log, for an unknown host, no port of our
    // own or a client world that has not started.
    bool Join(CWorldClient& client, const std::string& server, const HeroFields& hero);
    // Once per client tick, before the client world's tick: connects the
    // world to the host once the host has accepted (the world pumps the
    // links from then on).
    void ClientTick(CWorldClient& client);
    void Leave(CWorldClient& client);

    bool IsHosting() const { return hosting_; }
    bool IsJoined() const { return joined_; }
    // The client world is connected to the host.
    bool IsLinked() const { return linked_; }
    // The port the server session is bound to (0 when not hosting).
    int GetHostPort() const { return hostPort_; }

private:
    TRefHandle<CNetServerSession> server_;
    TRefHandle<CNetLinkFactory> serverLinks_;
    TRefHandle<CNetClientSession> client_;
    bool hosting_ = false;
    bool joined_ = false;
    bool linked_ = false;
    int hostPort_ = 0;
};

// The program's one network game.
CNetGame& GetNetGame();
