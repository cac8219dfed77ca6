// The facades the interface and the console reach the worlds through: the
// client world with its local player, and the application's choice of party,
// pause and game flow. Each operation forwards one call; the console's
// interfaces (services/world_facades.h) and the game's own operations are
// served by the same object.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "services/world_facades.h"

class CCamera;
class CGameFlow;
class CHeroRecord;
class IWorldObject;
class CParty;
class CPlayerClient;
class CTextManager;
class CWorldClient;
class CWorldServer;

// What the client facade drives beside the client world: the program's
// camera, the drawing of the world and the sound output.
class IClientPresentation {
public:
    virtual ~IClientPresentation() = default;
    virtual CCamera& GetCamera() = 0;
    virtual void DrawWorld() = 0;
    // Stops every sample channel; with `stream` also the music stream.
    virtual void StopAllSounds(bool stream) = 0;
    // Plays a streamed track with the given priority class.
    virtual void PlayStream(const std::string& track, int priorityClass) = 0;
};

class CWorldClientFacade : public CClientFacade {
public:
    // The priority class of the streams the facade plays.
    static constexpr int kStreamPriorityClass = 4;

    explicit CWorldClientFacade(CWorldClient& client) : client_(client) {}

    // Console.
    bool GetLocalPartyVariables(PartyVariables& out) override;
    void SetLocalTrafficLog(int value) override;
    // Off also takes the display's rows off the debug watch list.
    void SetDebugDisplay(DebugDisplay display, bool on) override;
    bool IsDebugDisplayOn(DebugDisplay display) const { return displays_[Index(display)]; }
    // Writes the rows of the displays that are on (once per frame).
    void UpdateDebugDisplays();

    // The game's operations.
    // The local party's variable, 0 when absent or without a party.
    float GetVar(const std::string& name);
    void CopyVars(const std::string& prefix, std::map<std::string, float>& out);
    // The local party's current zone.
    std::string GetZoneName();
    float GetClientTime();
    CParty* GetParty();
    CPlayerClient* GetPlayerClient();

    // Zone exits and screens. The flow is looked up on each call; the
    // interface pops back to its bottom screen through the hook.
    void SetFlow(std::function<CGameFlow*()> flow) { flow_ = std::move(flow); }
    void SetPopToBottom(std::function<void()> pop) { popToBottom_ = std::move(pop); }
    // In a network game the flow's zone exit; otherwise message 0x03 with
    // the index, back in the world first when on another screen.
    void UseZoneExit(int index);
    // Message 0x04 with the screen code; the local player is then on
    // another screen.
    void LeaveToScreen(int screen);
    // Back from another screen: the party (0x50), then 0x05.
    void ReturnToWorld();
    // Message 0x06 with the zone and its entry, back in the world first when
    // on another screen; false (nothing sent) before the login or while
    // another zone change is under way.
    bool ChangeZone(const std::string& zone, int entry);
    bool IsOnOtherScreen() const { return otherScreen_; }
    IWorldObject* GetUnit(int id);
    int CreatePartyUnits(const std::vector<CHeroRecord*>& records, bool equipAll);
    int RemovePartyUnits(const std::vector<CHeroRecord*>& records);
    bool FindExitArea(float x, float y, int* index);
    bool IsPartyInExitArea(const std::vector<std::int32_t>& unitKeys, int area, std::vector<std::int32_t>& inArea);
    // Empty for an index outside the list.
    std::string GetExitAreaName(int index);

    // Camera, drawing and sound go through the presentation; without one
    // they do nothing (false, not playing).
    void SetPresentation(IClientPresentation* presentation) { presentation_ = presentation; }
    // Loads the named path (`holdLimit` as the camera takes it) and plays it
    // from now in client time; false when it cannot be loaded or played.
    bool LoadCameraPath(const std::string& name, int holdLimit);
    // Loads the named path without playing it and puts the camera at its
    // first key.
    void ShowCameraPath(const std::string& name);
    bool IsCameraPathPlaying();
    void DrawWorld();
    void StopSounds(bool stream);
    // The terrain's ambient loops stop and start again at its next tick.
    void ResetAmbientSounds();
    // The terrain plays no ambient sounds until they are reset.
    void MuteAmbientSounds();
    // Null plays the "DefaultStreamingSound" setting's track.
    void PlayStream(const char* name);

private:
    static std::size_t Index(DebugDisplay display) { return static_cast<std::size_t>(display); }
    CWorldClient& client_;
    std::array<bool, 4> displays_{};
    std::function<CGameFlow*()> flow_;
    std::function<void()> popToBottom_;
    bool otherScreen_ = false;
    IClientPresentation* presentation_ = nullptr;
};

class CWorldAppFacade : public CAppFacade {
public:
    // The flow is looked up on each call: it is made and taken down with the
    // server world.
    CWorldAppFacade(CWorldServer& server, CWorldClient& client, std::function<CGameFlow*()> flow)
        : server_(server), client_(client), flow_(std::move(flow)) {}

    // Console.
    std::string GetWorkPath() override;
    bool IsNetworkGame() override;
    // A one-hero party of the console's hero goes with the request.
    void RequestJoin(const std::string& serverName, const HeroFields& hero) override;
    void RequestHost(const std::string& mapName, const HeroFields& hero) override;
    void Disconnect() override;
    // Only in a network game.
    void PostRequest(int code, const std::string& text) override;
    void SetConnectionRate(int bytesPerSecond) override;
    void SetLocalConnectionRate(int bytesPerSecond) override;
    void GetAckEntries(std::vector<std::pair<std::string, std::string>>&) override {}

    // The game's operations: in a network game the local party, otherwise
    // the party of the server world's player 0.
    float GetVar(const std::string& name);
    void CopyVars(const std::string& prefix, std::map<std::string, float>& out);
    bool IsPaused();
    void SetPaused(bool paused);
    // The local client asks the server to pause (message 0x10).
    void RequestPause(bool paused);
    bool IsClientPaused();
    float GetBorderFogDistance();
    void SetBorderFogDistance(float distance);
    std::string GetCdPath();
    // The client world's text manager (null before it has one).
    CTextManager* GetTextManager();
    // The server world's weather strikes a bolt from the sky to the ground.
    void StrikeLightning(const Vector3& sky, const Vector3& ground);

protected:
    CGameFlow* Flow() { return flow_ ? flow_() : nullptr; }
    const CParty* ChosenParty();

    CWorldServer& server_;
    CWorldClient& client_;
    std::function<CGameFlow*()> flow_;
};
