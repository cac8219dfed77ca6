// How the console reaches the worlds, the game flow and the network session.
// The worlds implement these facades and register them when they exist; the
// console declares only what it uses.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A party's named variables in the party's own order.
using PartyVariables = std::vector<std::pair<std::string, float>>;

// The hero of a one-hero party (CParty::AddHero arguments).
struct HeroFields {
    std::string prototype;
    std::string text;
    std::string name;
};

// The last compile error of the console script.
struct ConsoleScriptError {
    std::string text;
    int code = 0;
    int line = 0;
};

// One player of the server world with its server half and party.
class CServerPlayer {
public:
    virtual ~CServerPlayer() = default;

    virtual bool HasServerHalf() = 0;
    virtual void GetPartyVariables(PartyVariables& out) = 0;
    // Sets the variable in the party and sends it to the client.
    virtual void SendPartyVariable(const std::string& name, float value) = 0;
    virtual void AddPartyMoney(std::int32_t amount) = 0;
    virtual int GetHeroCount() = 0;
    virtual void AddHeroExperience(int hero, float amount) = 0;
    // Queues the whole party to the client.
    virtual void SendParty() = 0;
    virtual void ResendParty() = 0;
    // Not 0: the player's message flushes write size lines to the net log.
    virtual void SetTrafficLog(int value) = 0;
};

class CServerFacade {
public:
    virtual ~CServerFacade() = default;

    // Compiles the text into the console scripts and, with run, runs it once;
    // 0 on a compile error, which is copied to error when given.
    virtual int RunConsoleScript(const std::string& text, bool run, ConsoleScriptError* error) = 0;
    virtual CServerPlayer* FindPlayer(int number) = 0;
    virtual void LootAll() = 0;
};

// The client world's debug displays that "show" switches.
enum class DebugDisplay { Fps, RenderInfo, Managers, WorldData };

class CClientFacade {
public:
    virtual ~CClientFacade() = default;

    // The local player client's party variables; false without that client.
    virtual bool GetLocalPartyVariables(PartyVariables& out) = 0;
    // The local player client's traffic log flag; nothing without that client.
    virtual void SetLocalTrafficLog(int value) = 0;
    // Off also removes the display's rows from the debug watch list.
    virtual void SetDebugDisplay(DebugDisplay display, bool on) = 0;
};

class CAppFacade {
public:
    virtual ~CAppFacade() = default;

    // The work path, ending with a backslash.
    virtual std::string GetWorkPath() = 0;

    // Game flow.
    virtual bool IsNetworkGame() = 0;
    virtual void RequestJoin(const std::string& serverName, const HeroFields& hero) = 0;
    virtual void RequestHost(const std::string& mapName, const HeroFields& hero) = 0;
    virtual void Disconnect() = 0;

    // Network session: a client request published to the server (only in a
    // network game), and the peer and local connection rates in bytes/s.
    virtual void PostRequest(int code, const std::string& text) = 0;
    virtual void SetConnectionRate(int bytesPerSecond) = 0;
    virtual void SetLocalConnectionRate(int bytesPerSecond) = 0;

    // The unit voice sets: label and text of every entry.
    virtual void GetAckEntries(std::vector<std::pair<std::string, std::string>>& out) = 0;
};

// The frame time of the render device in milliseconds.
class CFrameTimeSource {
public:
    virtual ~CFrameTimeSource() = default;
    virtual std::uint32_t GetFrameTime() = 0;
};

// The shell's main loop.
class CShellControl {
public:
    virtual ~CShellControl() = default;
    // Ends the main loop with the exit code when quitting is allowed.
    virtual bool RequestQuit(int exitCode) = 0;
    // Writes the client-speed trace line each frame.
    virtual void SetSpeedTrace(bool on) = 0;
};

// Everything the console commands act on; any of them may be missing, and a
// command whose target is missing does nothing.
struct ConsoleTargets {
    CAppFacade* app = nullptr;
    CClientFacade* client = nullptr;
    CServerFacade* server = nullptr;
    CFrameTimeSource* frameTime = nullptr;
    CShellControl* shell = nullptr;
};
