// What the game flow's requests reach outside the worlds: the network
// sessions (the link sessions now, the game sessions' lobby extras once they
// exist) and the flow's request and zone-type codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/udp_socket.h"

// The pending flow request.
enum GameFlowRequest : std::int32_t {
    kFlowNone = 0,
    kFlowMainMenu = 1,
    kFlowLoad = 2,
    kFlowRestart = 3,
    kFlowZone = 4,
    kFlowJoin = 5,
    kFlowHost = 6,
};

// How a game session is set up when the flow starts hosting.
struct GameServerSetup {
    std::string name;
    // The game kind the caller passes.
    std::int32_t kind = 0;
    std::string password;
    // 0: announced to the session search.
    std::int32_t notPublic = 1;
    std::int32_t extra = 0;
};

// The campaign state a multiplayer client holds, replicated from the server.
struct CampaignVariable {
    std::string name;
    float value = 0.0f;
    std::uint32_t sequence = 0;
};

struct CampaignState {
    // Empty when there is no current pack (or it is not alive).
    std::string currentPack;
    std::vector<std::string> openBriefings;
    std::vector<CampaignVariable> variables;
};

// The network sessions as the flow sees them. The defaults answer as when no
// session runs and the game sessions' extras are absent.
class IGameFlowSessions {
public:
    virtual ~IGameFlowSessions() = default;

    virtual bool IsServerAlive() { return false; }
    virtual bool IsClientAlive() { return false; }
    // The client session is still logging in (request 5 stays pending).
    virtual bool IsClientLoggingIn() { return false; }
    // Makes the server and the local client session; false when the port
    // cannot be opened.
    virtual bool StartServer(const GameServerSetup& /*setup*/) { return false; }
    // Logs a fresh client session into the address.
    virtual bool ConnectClient(const std::string& /*address*/, const std::string& /*password*/) {
        return false;
    }
    virtual void CloseSessions() {}
    // The port the server session is bound to, 0 without one.
    virtual int GetBoundPort() { return 0; }
    virtual int NetworkTick() { return 0; }
    // A client request posted to the server.
    virtual void PostRequest(int /*code*/, const std::string& /*text*/) {}

    // What only game sessions have; none until they exist.
    virtual int GetStartIndex() { return 0; }
    virtual bool GetPublishedPair(std::string& /*address*/, std::string& /*zone*/) { return false; }
    virtual void PublishPair(const std::string& /*address*/, const std::string& /*zone*/) {}
    virtual void WithdrawPair() {}
    virtual void SendNotice(int /*kind*/, const std::string& /*zone*/) {}
    virtual std::string GetQuestName() { return std::string(); }

    // The client profile: its state (0, 1, 3; set as "changed") and its two
    // texts; a local profile belongs to the hosting computer.
    virtual int GetProfileState() { return 0; }
    virtual void SetProfileState(int /*state*/) {}
    virtual void SetProfileTexts(const std::string& /*name*/, const std::string& /*second*/) {}
    // Whether the server's published text pair is alive (as the client sees it).
    virtual bool IsPublishedPairAlive() { return false; }
    // Whether the client session's own peer entry on the server is alive.
    virtual bool IsClientPeerAlive() { return false; }
    // How many players the player manager holds.
    virtual int GetPlayerCount() { return 0; }
    // Every connected peer's link goes into the state, its timers restarted.
    virtual void SetPeerLinksState(int /*state*/) {}
    // The server session goes, a fresh client session replaces the old one.
    virtual void StartClientSession() {}
    // A fresh client session replaces the old one.
    virtual void ResetClientSession() {}
    // The server session sends a file to its clients (once per name).
    virtual void PublishFile(const std::string& /*name*/, const std::string& /*bytes*/) {}
    virtual bool WithdrawMapPack(const std::string& /*name*/) { return false; }
    // The client's replicated campaign state; false without one.
    virtual bool GetCampaignState(CampaignState& /*state*/) { return false; }
};

// The sessions that answer "none".
IGameFlowSessions& NoGameFlowSessions();

// The address a hosting flow publishes, "a.b.c.d:port": this computer's first
// non-loopback IPv4 address (its own name may resolve to 127.0.1.1), else
// 127.0.0.1, with the port the session is bound to.
std::string FormatPublishedAddress(const std::optional<CNetAddress>& host, int port);
