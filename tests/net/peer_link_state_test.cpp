// The game flow marks every peer's link when the host leaves its zone: the
// mark restarts the link's silence timer, so the quiet of a zone change does
// not drop the peers, while a peer that stays silent is still dropped later.
#include <gtest/gtest.h>

#include <unistd.h>

#include "net/game_client_session.h"
#include "net/game_server_session.h"
#include "net_fixtures.h"

using namespace nettest;

namespace {

class CQuietClientHost : public IClientLobbyHost {
public:
    void OnConnected() override {}
    void OnPlayerListChanged(int) override {}
    void AddChatLine(const std::string&) override {}
    std::string GetMapsFolder() override { return "/nonexistent"; }
    bool RunsServerSession() override { return false; }
    void LoadCampaignData(const std::string&) override {}
    void OnQuestAction(const std::string&, bool) override {}
    void RebuildConstructionState() override {}
};

class CQuietLobbyHost : public ILobbyHost {
public:
    std::string FormatNetworkEvent(int code, const std::string*) override { return std::to_string(code); }
    void SelectZone(const std::string&) override {}
    std::string BuildQuestText(const std::string& quest) override { return quest; }
    bool GetOwnClientAddress(CNetAddress&) override { return false; }
    std::string GetMasterHost() override { return {}; }
    void ForgetQuestFiles() override {}
    std::vector<std::string> ListQuestChoices(int, const std::string&) override { return {}; }
    void OfferQuestFile(const std::string&) override {}
    void LoadQuestData(const std::string&) override {}
    bool FindBriefing(const std::string&, QuestBriefing&) override { return false; }
};

} // namespace

TEST(PeerLinksState, MarkingRestartsTheSilenceTimerOfEveryPeer) {
    LogCapture log;
    CQuietLobbyHost lobby;
    TRefHandle<CGameServerSession> server(new CGameServerSession(1, lobby));
    int serverPort = 0;
    server->SetPort(OpenLoopbackPort(serverPort));
    CQuietClientHost host;
    std::vector<TRefHandle<CGameClientSession>> clients;
    for (int i = 0; i < 2; ++i) {
        clients.emplace_back(new CGameClientSession(host));
        int port = 0;
        clients.back()->SetPort(OpenLoopbackPort(port));
        clients.back()->Connect(Loopback(serverPort), {});
        for (int s = 0; s < 40; ++s) {
            clients.back()->Update(0.05);
            ::usleep(300);
            server->Update(0.05);
            ::usleep(300);
        }
    }
    ASSERT_EQ(server->GetLinks().size(), 2u);
    // The clients fall silent: the server's clock runs on alone.
    auto runServer = [&](int seconds) {
        for (int s = 0; s < seconds; ++s)
            server->Update(1.0);
    };
    runServer(50);
    for (auto& link : server->GetLinks())
        EXPECT_GE(link->GetSilence(), 49.0f);
    server->SetPeerLinksState(6);
    for (auto& link : server->GetLinks()) {
        EXPECT_EQ(link->GetPeerState(), 6);
        EXPECT_EQ(link->GetSilence(), 0.0f);
    }
    runServer(50); // 100 s of silence in all, past the 60 s limit without the mark
    EXPECT_EQ(server->GetLinks().size(), 2u);
    runServer(15); // still silent 65 s after the mark
    EXPECT_TRUE(server->GetLinks().empty());
}
