// The program's game sessions behind the game flow. A hosting process runs a
// lobby server session on the game port and its own client session, logged
// in over 127.0.0.1; a joining process runs a client session only. The same
// object answers the lobby's questions of the game (event texts, zone
// choices, the master host) on behalf of both sessions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/game_client_session.h"
#include "net/game_server_session.h"
#include "net/shim_port.h"
#include "players/lobby_trade_parties.h"
#include "world/game_flow_links.h"

class CGameFlow;
class CWorld;
class QuestsDatabase;

class CLobbySessions : public IGameFlowSessions, public ILobbyHost, public IClientLobbyHost {
public:
    static constexpr int kDefaultGamePort = 8888;

    // What the sessions need of the rest of the program; every hook may be
    // left empty.
    struct Hooks {
        // The text of a text-table key; empty when the table has none.
        std::function<std::string(const std::string&)> lookupText;
        // A zone a player asked for (a plain name).
        std::function<void(const std::string&)> selectZone;
        // "host:port" of the master server, or empty.
        std::function<std::string()> masterHost;
        // The host folder downloaded files go to.
        std::function<std::string()> mapsFolder;
        // A chat or system line the lobby shows.
        std::function<void(const std::string&)> chatLine;
        // The client session's player list changed: 1 an entry came or
        // went, 0 one changed.
        std::function<void(int)> playerListChanged;
        // The game flow whose map packs, briefings and campaign state the
        // sessions drive; null while there is none.
        std::function<CGameFlow*()> flow;
        // The quests database the briefing records come from.
        std::function<const QuestsDatabase*()> quests;
    };

    CLobbySessions();
    ~CLobbySessions() override;

    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The port hosting binds and joining assumes; 0 binds the loopback
    // address at a port the system picks (tests).
    void SetGamePort(int port) { gamePort_ = port; }
    int GetGamePort() const { return gamePort_; }
    // The server world whose peers get game links while a server runs.
    void SetServerWorld(CWorld* world) { world_ = world; }
    // Client sessions made from now on send through a seeded shim that
    // loses, copies and reorders their datagrams (test runs); none by default.
    void SetClientShim(std::optional<ShimSettings> shim) { clientShim_ = shim; }

    CGameServerSession* GetServerSession() const { return server_.Get(); }
    CGameClientSession* GetClientSession() const { return client_.Get(); }
    // The parties of the client session's exchange with another player.
    CLobbyTradeParties& GetTradeParties() { return trade_; }

    // IGameFlowSessions
    bool IsServerAlive() override;
    bool IsClientAlive() override;
    bool IsClientLoggingIn() override;
    bool StartServer(const GameServerSetup& setup) override;
    bool ConnectClient(const std::string& address, const std::string& password) override;
    void CloseSessions() override;
    int GetBoundPort() override;
    void PostRequest(int code, const std::string& text) override;
    bool GetPublishedPair(std::string& address, std::string& zone) override;
    void PublishPair(const std::string& address, const std::string& zone) override;
    void WithdrawPair() override;
    void SendNotice(int kind, const std::string& zone) override;
    std::string GetQuestName() override;
    int GetProfileState() override;
    void SetProfileState(int state) override;
    void SetPeerLinksState(int state) override;
    void SetProfileTexts(const std::string& name, const std::string& second) override;
    bool IsPublishedPairAlive() override;
    bool IsClientPeerAlive() override;
    int GetPlayerCount() override;
    void StartClientSession() override;
    void ResetClientSession() override;
    void PublishFile(const std::string& name, const std::string& bytes) override;
    bool WithdrawMapPack(const std::string& name) override;
    bool GetCampaignState(CampaignState& state) override;

    // ILobbyHost
    std::string FormatNetworkEvent(int code, const std::string* argument) override;
    void SelectZone(const std::string& zone) override;
    std::string BuildQuestText(const std::string& quest) override;
    bool GetOwnClientAddress(CNetAddress& address) override;
    std::string GetMasterHost() override;
    // The campaign goes through the game flow: the packs of a game are
    // picked per zone and registered (published by the host), the taken
    // pack's campaign data is loaded.
    void ForgetQuestFiles() override;
    std::vector<std::string> ListQuestChoices(int group, const std::string& currentQuest) override;
    void OfferQuestFile(const std::string& quest) override;
    void LoadQuestData(const std::string& quest) override;
    bool FindBriefing(const std::string& name, QuestBriefing& out) override;

    // IClientLobbyHost
    void OnConnected() override;
    void OnPlayerListChanged(int what) override;
    void AddChatLine(const std::string& text) override;
    std::string GetMapsFolder() override;
    bool RunsServerSession() override { return server_.Get() != nullptr; }
    // A joining client registers the named pack and loads its campaign
    // data; offered actions are briefings opened, withdrawn ones closed; a
    // changed campaign variable applies the campaign state again.
    void LoadCampaignData(const std::string& quest) override;
    void OnQuestAction(const std::string& action, bool offered) override;
    void RebuildConstructionState() override;

private:
    CGameFlow* Flow() const { return hooks_.flow ? hooks_.flow() : nullptr; }
    // A fresh client session with a port of its own (the old one goes);
    // false when no port can be opened.
    bool MakeClientSession();
    void DropClientSession();
    void DropServerSession();
    std::vector<std::uint8_t> LoginPayload(const std::string& password) const;

    Hooks hooks_;
    int gamePort_ = kDefaultGamePort;
    CWorld* world_ = nullptr;
    TRefHandle<CGameServerSession> server_;
    CLobbyTradeParties trade_;
    TRefHandle<CGameClientSession> client_;
    // The profile's texts survive a fresh client session.
    std::string profileName_ = "Player";
    std::string profileKind_;
    CNetAddress ownClient_;
    bool hasOwnClient_ = false;
    std::optional<ShimSettings> clientShim_;
    // Packs offered while the server session was being made, before it could
    // publish them.
    std::vector<std::string> pendingOffers_;
};
