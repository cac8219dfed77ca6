// Zone changes and saved games of the game flow: a zone left keeps its state
// in the current-save folder, a zone entered takes it back and catches up on
// the time the party was away; a saved game is a folder of save chunks.
//
// Nothing is lost on the way: zone state files are replaced atomically, a
// saved game is written into a staging folder that is swapped in by renames,
// and a loaded game is checked whole before the current-save folder is
// staged and swapped the same way. Every file operation goes through
// ISaveFileOps, so that tests can make any single one fail.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "world/game_flow_links.h"

class CGameData;
class CMemoryStream;
class CParty;
class CSettings;
class CStream;
class CTextManager;
class CWorldMapList;
class CWorldServer;
struct CWorldZoneRecord;

// File operations on data paths (backslashes allowed).
class ISaveFileOps {
public:
    virtual ~ISaveFileOps() = default;
    virtual bool ReadFile(const std::string& path, std::string& bytes) = 0;
    // At most `maxBytes` from the file's start.
    virtual bool ReadFilePrefix(const std::string& path, std::size_t maxBytes, std::string& bytes) {
        if (!ReadFile(path, bytes))
            return false;
        if (bytes.size() > maxBytes)
            bytes.resize(maxBytes);
        return true;
    }
    // Replaces the file's contents whole or leaves it as it was.
    virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
    virtual bool MakeFolder(const std::string& path) = 0;
    virtual bool FolderExists(const std::string& path) = 0;
    virtual bool ListFiles(const std::string& folder, std::vector<std::string>& names) = 0;
    virtual bool ListFolders(const std::string& folder, std::vector<std::string>& names) = 0;
    // The symbolic links of a folder, whatever they point at; a store
    // without links has none.
    virtual bool ListLinks(const std::string& /*folder*/, std::vector<std::string>& names) {
        names.clear();
        return true;
    }
    virtual bool DeleteFile(const std::string& path) = 0;
    // Removes an empty folder.
    virtual bool RemoveFolder(const std::string& path) = 0;
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
};

// The platform's files.
ISaveFileOps& PlatformSaveFiles();

// What the game flow asks of the interface, the camera, the sound and the
// console; a quiet default until those exist.
class IGameFlowShell {
public:
    virtual ~IGameFlowShell() = default;
    virtual void StoreCameraShortcut(int /*slot*/) {}
    virtual void SaveCameraShortcuts(CStream& /*stream*/) {}
    virtual bool LoadCameraShortcuts(CStream& /*stream*/) { return true; }
    // The interface state and the saved screen state. Loading checks and
    // keeps them; a load that succeeds whole then commits them, so that a
    // load refused later changes nothing of the interface.
    virtual void SaveInterfaceState(CStream& /*stream*/) {}
    virtual bool LoadInterfaceState(CStream& /*stream*/, std::int32_t /*version*/) { return true; }
    virtual void CommitInterfaceState() {}
    virtual void SetWaitCursor(bool /*on*/) {}
    virtual void RaiseZoneChange() {}
    // A restore failed midway: the zone is closed, the main menu shows the text.
    virtual void GoToMainMenu(const std::string& /*message*/) {}
    // A loaded game whose party stands in an edge zone goes there.
    virtual void GoToZone(const std::string& /*zone*/, int /*zoneType*/) {}
    virtual void PlayMovie(const std::string& /*path*/) {}
    virtual void StopAllSounds() {}
    virtual void RunConsoleLine(const std::string& /*line*/) {}
    virtual void ConsoleLog(const std::string& /*text*/) {}

    // Requests of the flow (CGameFlow::ProcessRequest).
    // The interface pops every screen above its bottom one.
    virtual void PopToBottom() {}
    // A message the player sees (a zone that cannot be entered).
    virtual void ShowMessage(const std::string& text) { ConsoleLog(text); }
    // The local client joins the in-process server world.
    virtual void ConnectLocalClient() {}
    // The local client joins the remote server of the client session; false
    // while it cannot.
    virtual bool ConnectRemoteClient() { return false; }
    virtual void DisconnectClient() {}
    virtual void SetClientNetworkFlag(bool /*on*/) {}
    // The local player takes the request's party.
    virtual void GiveLocalParty(const CParty& /*party*/) {}
    // Client, server, client, server: the ticks before a load.
    virtual void TickWorldsBeforeLoad() {}
    virtual void StartAutoplayRecording(const std::string& /*file*/) {}
    // The units (with their sounds), perks, spells and items databases read
    // again from the pack.
    virtual void ReloadDatabases(const std::string& /*pack*/) {}
    // Game message 0x06 with the zone and number.
    virtual void SendZoneChange(const std::string& /*zone*/, int /*number*/) {}
    // The computer's local time of day.
    virtual void GetLocalTime(int& hours, int& minutes);

    // Network games: the local player's party on the client (null without
    // one), the network party kept as its party file, and the hero chosen
    // for network games (its name and second text; false when none is).
    virtual CParty* GetLocalParty() { return nullptr; }
    virtual void SaveNetworkPartyFile(const CParty& /*party*/) {}
    virtual bool GetChosenHero(std::string& /*name*/, std::string& /*second*/) { return false; }

    // Map packs and the campaign state: the text manager whose sources the
    // packs join (null while there is none), the quest database read again
    // from a pack's entry, the local player's interface mode (1 the battle
    // screen) and where quest variables are announced (the interface, then
    // the client world).
    virtual CTextManager* GetTextManager() { return nullptr; }
    virtual bool ReloadQuests(const std::string& /*entry*/) { return false; }
    virtual int GetInterfaceMode() { return 0; }
    virtual void AnnounceQuestVariable(const std::string& /*name*/, float /*value*/) {}
};

// One installed map pack of the multiplayer map list.
struct MultiplayerMapEntry {
    std::string pack;
    std::string zone;
    int group = 3;
};

class CGameFlow {
public:
    // At most this many catch-up ticks for a zone entered again.
    static constexpr int kMaxCatchUpTicks = 1000;
    // The largest file a game session offers: 65,535 chunks of 64 bytes.
    static constexpr std::size_t kMaxMapFileSize = 65535u * 64u;
    // The unit id of the hero a network game's client plays.
    static constexpr std::int32_t kNetworkHeroId = 1000011214;

    CGameFlow(CWorldServer& world, CGameData& data, CWorldMapList& maps, ISaveFileOps& files,
              IGameFlowShell& shell);
    ~CGameFlow();

    // 1 entered, 0 failed (unknown zone, unreadable or refused state).
    int EnterZone(CParty& party);
    // 1 written; 0 (the party stays in its zone) when the state file could
    // not be written.
    int LeaveZone(CParty& party);
    // A file that goes into the saved game's folder beside the game's own
    // (the slot's description and picture); a plain name.
    struct ExtraFile {
        std::string name;
        std::string bytes;
    };
    // 1 saved; 0 with the previous save of the name whole and the game
    // running. The extra files are written into the staged folder, so they
    // replace the old ones together with the game or not at all.
    int SaveGame(const std::string& name, const std::vector<ExtraFile>& extras = {});
    // 1 loaded; 0 refused before anything changed, or (the message at the
    // main menu) a restore that failed midway.
    int LoadGame(const std::string& name);
    // The source's position starts a "mission.sav" chunk: LoadSave's result, or 0.
    int LoadMission(CStream& source);

    // The flow's requests (game_flow_requests.cpp). A setter leaves one
    // request, a later one in the same frame replaces it; ProcessRequest
    // carries it out once per frame between ticks.
    void SetSessions(IGameFlowSessions& sessions) { sessions_ = &sessions; }
    IGameFlowSessions& GetSessions() { return *sessions_; }
    void SetSettings(CSettings& settings) { settings_ = &settings; }
    void QuitNetworkGame();
    void RequestLoad(const std::string& name, bool autoplay);
    void RequestRestart();
    void RequestZone(const std::string& zone, int value);
    void RequestJoin(const std::string& address, const CParty& party);
    void RequestHost(const std::string& zone, const CParty& party);
    std::int32_t GetRequest() const { return request_; }
    // Set when the last load was recorded as a demo.
    bool IsRecording() const { return recording_; }
    const std::string& GetRequestName() const { return requestName_; }
    // 0 when nothing was pending, else the network tick's result.
    int ProcessRequest();
    // A zone that is not there shows a message and leads to the main menu.
    void GoToZone(const std::string& name, int zoneType);
    int StartNetworkZone(const std::string& zone);
    int RequestSave(const std::string& name) { return SaveGame(name); }
    // Asks the server for the zone (the local client's message 0x06); a zone
    // the campaign does not know is refused here with a message.
    void RequestZoneChange(const std::string& zone, int number);
    // The server's answer to a zone change (the client's message 0x08): a
    // request to go to the zone, the party arriving by the entry. A zone the
    // campaign does not know leaves the party where it was: the local client
    // joins the zone it left again.
    void FollowZoneChange(const std::string& zone, std::int32_t entry);
    void Disconnect() { shell_.DisconnectClient(); }
    std::int64_t GetSaveSpaceNeeded();
    // "databaseLMP.res" for a network game, else "database.res"; the network
    // game plays at difficulty 0, kept in memory only.
    void SelectDatabasePack(bool network);
    const std::string& GetDatabasePack() const { return databasePack_; }
    bool IsNetworkGame() { return sessions_->IsClientAlive(); }
    void CloseSessions() { sessions_->CloseSessions(); }
    void EndNetworkGame();
    // Hosting when no session is up: name "Server", no password, not public.
    bool StartServer(const std::string& name, std::int32_t kind, const std::string& password, bool isPublic);
    bool ConnectClient(const std::string& address, const std::string& password);
    void OnClientConnected();
    void HostZone(const std::string& zone);
    std::string GetMultiplayerZoneName();
    const std::string& GetHostedZoneName() const { return multiplayerZone_; }
    // Maps-folder files a download may write: a new plain name ending in
    // ".mq", at most kMaxMapFileSize bytes, written whole or not at all and
    // never over an existing file.
    bool MapFileExists(const std::string& name);
    bool WriteMapFile(const std::string& name, const std::string& bytes);
    // The session's published quest name as the text table words it (the
    // entry "quest " + name when the lookup has it), else the name.
    std::string BuildQuestText(const std::function<bool(const std::string&, std::string&)>& lookup);

    // Network games (game_flow_network.cpp).
    // The server session goes, a fresh client session is prepared.
    void StartClient();
    // The network pack, an empty network party and the client profile's texts.
    void PrepareNetworkProfile();
    void ResetClientSession() { sessions_->ResetClientSession(); }
    // The local party arrived: it becomes the network party and the preset.
    void OnPartyReceived();
    void OnZoneMapLoaded();
    // Opens or closes "z.MPGame1" on the local party by the sessions' state.
    void UpdateMultiplayerGate();
    // A zone exit in a network game: the first call leaves the request, the
    // second announces the zone change.
    void UseZoneExitNetwork();
    bool IsExitPending() const { return exitPending_; }
    CParty& GetNetworkParty();

    // Map packs (game_flow_map_packs.cpp). Packs are files "<pack>.mq" in
    // the maps folder; every name is a plain name.
    // 1 when the pack's campaign data was read now, 0 otherwise.
    int LoadMapPackCampaign(const std::string& pack);
    // Once: every installed pack (sorted by name) with its zone and group.
    void ScanMultiplayerMaps();
    const std::vector<MultiplayerMapEntry>& GetMultiplayerMaps() const { return multiplayerMaps_; }
    void PickMapsPerZone(std::vector<std::string>& out, int group, const std::string& current);
    bool RegisterMapPack(const std::string& pack);
    void UnregisterMapPacks();
    const std::vector<std::string>& GetRegisteredPacks() const { return registeredPacks_; }
    bool WithdrawMapPack(const std::string& pack);
    void ReportBriefingDone(const std::string& briefing);
    static int GetZoneGroup(const std::string& zone);

    // Briefings and the campaign state of a multiplayer client.
    std::string GetBriefingSpeaker(const std::string& briefing);
    std::string GetBriefingKey(const std::string& briefing);
    void OpenBriefing(const std::string& briefing);
    void CloseBriefing(const std::string& briefing);
    void ApplyCampaignState();
    std::uint32_t GetAnnounceNext() const { return announceNext_; }
    std::uint32_t GetAnnounceHighest() const { return announceHighest_; }
    void SetAnnounceCounters(std::uint32_t next, std::uint32_t highest) {
        announceNext_ = next;
        announceHighest_ = highest;
    }

    // A save name is a plain name, not "current" in any case and not
    // beginning with '.'.
    static bool IsSaveName(const std::string& name);
    std::string GetSavesFolder() const;
    std::string GetCurrentSaveFolder() const;
    // Why the last operation answered 0.
    const std::string& GetLastError() const { return error_; }

private:
    int Fail(const std::string& text);
    void SetRequest(std::int32_t type, const std::string& name);
    void MainMenuAfter(const std::string& message);
    // The zone states of the game in progress go.
    void ClearCurrentSaves();
    // Leftover staging folders go; a folder set aside without its
    // replacement comes back.
    void RecoverSaveFolders();
    bool RemoveFolderWhole(const std::string& folder);
    // Replaces `target` by the finished `staged` folder through renames.
    bool SwapInFolder(const std::string& staged, const std::string& target, const std::string& old);
    // Whether a zone's state file travels with a saved game of a party on thalm T.
    bool KeepsZoneState(const CWorldZoneRecord& zone, const std::string& thalm) const;
    std::string ThalmOf(const std::string& zone) const;

    CWorldServer& world_;
    CGameData& data_;
    CWorldMapList& maps_;
    ISaveFileOps& files_;
    IGameFlowShell& shell_;
    std::string error_;

    IGameFlowSessions* sessions_ = &NoGameFlowSessions();
    CSettings* settings_ = nullptr;
    std::int32_t request_ = kFlowNone;
    std::string requestName_;
    // A zone request that answers the server's zone change, and its entry.
    bool zoneAnswer_ = false;
    std::int32_t requestEntry_ = 0;
    std::unique_ptr<CParty> requestParty_;
    bool autoplay_ = false;
    bool recording_ = false;
    bool exitPending_ = false;
    bool joining_ = false;
    std::string multiplayerZone_;
    std::unique_ptr<CParty> networkParty_;
    std::vector<MultiplayerMapEntry> multiplayerMaps_;
    std::vector<std::string> registeredPacks_;
    std::vector<std::string> loadedPacks_;
    std::uint32_t announceNext_ = 0;
    std::uint32_t announceHighest_ = 0;
    std::string databasePack_ = "database.res";
    std::int32_t keptDifficulty_ = 0;
};
