// The program's game flow: saves and loads asked for between frames (by the
// test input until the save screens exist) are carried out once per frame,
// after the ticks, by CGameFlow over the server world, the players' game data
// and the campaign map list.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "world/saved_games.h"

class CInterface3D;
class CInterfaceBlock;

class CGameData;
class CWorldMapList;
class CWorldServer;

class CAppGameFlow : public IGameFlowShell {
public:
    enum class RequestKind { Save, Load };
    struct Request {
        RequestKind kind = RequestKind::Save;
        std::string name;
    };

    // Made with the server world, taken down before it; requests left while
    // there is none are dropped with a log line.
    void Start(CWorldServer& world, CGameData& data, CWorldMapList& maps, ISaveFileOps& files);
    void Stop();
    bool IsStarted() const { return flow_ != nullptr; }
    CGameFlow* GetFlow() { return flow_.get(); }

    void RequestSave(const std::string& name) { requests_.push_back({RequestKind::Save, name}); }
    void RequestLoad(const std::string& name) { requests_.push_back({RequestKind::Load, name}); }
    // The flow goes to the zone at its next turn (dropped with a log line
    // while there is no flow).
    void RequestZone(const std::string& zone);
    // A new game at the flow's next turn (the flow's restart): the campaign
    // zone of the party preset. Dropped with a log line while there is no
    // flow.
    void RequestNewGame();
    std::size_t GetPendingCount() const { return requests_.size(); }
    // Carries out every pending save and load in order (nothing ticks
    // between them), then the flow's one pending request.
    void Update();

    // A single-player game on the command line's start map: when the
    // campaign map list has a zone of that map, the new game's party preset
    // stands in it, so that saves keep the zone as their mission.
    void StartCommandLineGame(const std::string& startMap);

    // Where the flow's reports go (standard error by default), and what a
    // restore that failed midway asks of the shell (the main menu).
    void SetReportSink(std::function<void(const std::string&)> sink) { report_ = std::move(sink); }
    void SetMainMenuRequest(std::function<void(const std::string&)> request) {
        mainMenu_ = std::move(request);
    }
    // Told when the client world has joined a remote host.
    void SetRemoteConnectedHook(std::function<void()> hook) { remoteConnected_ = std::move(hook); }

    // The interface's block of saved games; without one (before the
    // interface exists) saves carry an empty block and loads skip it.
    void SetInterfaceBlock(CInterfaceBlock* block) { interfaceBlock_ = block; }
    // The interface manager the flow's pops and zone changes reach; null
    // before it exists.
    void SetInterface(CInterface3D* manager) { interface_ = manager; }
    // The client's session was lost: the interface shows its lost-connection
    // box at its next update.
    void ReportLostConnection();
    // Releases both network sessions; the interface forgets a lost
    // connection it has not shown yet.
    void CloseSessions();

    // IGameFlowShell
    void SaveInterfaceState(CStream& stream) override;
    bool LoadInterfaceState(CStream& stream, std::int32_t version) override;
    void CommitInterfaceState() override;
    void RaiseZoneChange() override;
    // The local client asks the server for the zone (message 0x06); the
    // server's answer comes back to the flow as a zone request.
    void SendZoneChange(const std::string& zone, int number) override;
    void PopToBottom() override;
    void GoToMainMenu(const std::string& message) override;
    void StopAllSounds() override;
    void RunConsoleLine(const std::string& line) override;
    void ConsoleLog(const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void ConnectLocalClient() override;
    void TickWorldsBeforeLoad() override;
    void StartAutoplayRecording(const std::string& file) override;
    bool ConnectRemoteClient() override;
    void DisconnectClient() override;
    void GiveLocalParty(const CParty& party) override;
    void ReloadDatabases(const std::string& pack) override;
    CParty* GetLocalParty() override;
    CTextManager* GetTextManager() override;
    bool ReloadQuests(const std::string& entry) override;
    void AnnounceQuestVariable(const std::string& name, float value) override;

private:
    void Report(const std::string& text);

    std::unique_ptr<CGameFlow> flow_;
    CInterfaceBlock* interfaceBlock_ = nullptr;
    CInterface3D* interface_ = nullptr;
    CGameData* data_ = nullptr;
    CWorldServer* world_ = nullptr;
    const CWorldMapList* maps_ = nullptr;
    std::deque<Request> requests_;
    std::function<void(const std::string&)> report_;
    std::function<void(const std::string&)> mainMenu_;
    std::function<void()> remoteConnected_;
    bool remoteClient_ = false;
};

// The program's one game flow.
CAppGameFlow& GetAppGameFlow();
