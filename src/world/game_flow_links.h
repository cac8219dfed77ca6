// What the game flow's requests reach outside the worlds: the network
// sessions (the link sessions now, the game sessions' lobby extras once they
// exist) and the flow's request and zone-type codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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
};

// The sessions that answer "none".
IGameFlowSessions& NoGameFlowSessions();

// The address a hosting flow publishes, "a.b.c.d:port": this computer's first
// non-loopback IPv4 address (its own name may resolve to 127.0.1.1), else
// 127.0.0.1, with the port the session is bound to.
std::string FormatPublishedAddress(const std::optional<CNetAddress>& host, int port);
