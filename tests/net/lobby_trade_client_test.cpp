// Two clients of a hosting lobby trade on loopback: offers carry the offered
// party's items as blocks, the partner party is rebuilt once every block has
// arrived and reads, acceptances name exact versions and the completed pair
// exchanges the matching snapshots on both sides. Party notices wait for a
// game that can take them.
#include <gtest/gtest.h>

#include <unistd.h>

#include "net/game_client_session.h"
#include "net/game_server_session.h"
#include "net_fixtures.h"
#include "test_support.h"
#include "trade_fakes.h"

using namespace nettest;

namespace {

class CTradeLobbyHost : public ILobbyHost {
public:
    std::string FormatNetworkEvent(int code, const std::string* argument) override {
        return "event " + std::to_string(code) + (argument ? " " + *argument : "");
    }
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

class CTradeClientHost : public IClientLobbyHost {
public:
    void OnConnected() override {}
    void OnPlayerListChanged(int) override {}
    void AddChatLine(const std::string& text) override { chat.push_back(text); }
    std::string GetMapsFolder() override { return folder; }
    bool RunsServerSession() override { return false; }
    void LoadCampaignData(const std::string&) override {}
    void OnQuestAction(const std::string&, bool) override {}
    void RebuildConstructionState() override {}
    bool CanApplyPartyNotices() override { return briefing; }
    void ApplyPartyNotice(std::int32_t kind, std::int32_t value, const std::string& text) override {
        applied.push_back(std::to_string(kind) + "/" + std::to_string(value) + "/" + text);
    }

    std::string folder;
    bool briefing = false;
    std::vector<std::string> chat;
    std::vector<std::string> applied;
};

using Block = CRecordingTradeParties::Block;

struct TradeLobby : ::testing::Test {
    TradeLobby() {
        server = TRefHandle<CGameServerSession>(new CGameServerSession(1, serverHost));
        server->SetPort(OpenLoopbackPort(serverPort));
        const char* names[2] = {"Xena", "Yuri"};
        for (int i = 0; i < 2; ++i) {
            hosts[i].folder = maps.path().string();
            clients[i] = TRefHandle<CGameClientSession>(new CGameClientSession(hosts[i]));
            int port = 0;
            clients[i]->SetPort(OpenLoopbackPort(port));
            clients[i]->GetProfile().name = names[i];
            clients[i]->SetTradeParties(&parties[i]);
            clients[i]->Connect(Loopback(serverPort), {});
            Run(40);
        }
    }
    ~TradeLobby() override {
        for (auto& client : clients)
            client.Release();
        server.Release();
    }
    void Run(int steps) {
        for (int i = 0; i < steps; ++i) {
            for (auto& client : clients)
                if (client.Get())
                    client->Update(0.05);
            ::usleep(300);
            server->Update(0.05);
            ::usleep(300);
        }
    }
    CNetPlayerEntry* Entry(int client, const std::string& name) {
        for (const auto& entry : clients[client]->GetPlayerEntries())
            if (entry.Get() && entry->name == name)
                return entry.Get();
        return nullptr;
    }
    // Both make offers to each other and the server pairs them.
    void Pair() {
        clients[0]->CreateTradeOffer(Entry(0, "Yuri"));
        Run(20);
        clients[1]->CreateTradeOffer(Entry(1, "Xena"));
        Run(30);
        ASSERT_NE(clients[0]->GetTradePair(), nullptr);
        ASSERT_NE(clients[1]->GetTradePair(), nullptr);
    }
    void PutUp(int client, std::int32_t money, std::vector<Block> blocks) {
        parties[client].money = money;
        parties[client].offered = std::move(blocks);
        clients[client]->UpdateTradeOffer();
        Run(30);
    }

    LogCapture log;
    testsupport::TempDir maps;
    CTradeLobbyHost serverHost;
    int serverPort = 0;
    TRefHandle<CGameServerSession> server;
    CTradeClientHost hosts[2];
    CRecordingTradeParties parties[2];
    TRefHandle<CGameClientSession> clients[2];
};

} // namespace

TEST_F(TradeLobby, AcceptedOffersAreExchangedFromTheSnapshotsOfTheConfirmedVersions) {
    ASSERT_EQ(clients[1]->GetState(), CNetClientSession::kConnected);
    // Goods put up before the pairing: the pair clears the parties, and the
    // offer must stop showing goods the offered party no longer holds.
    parties[0].money = 9;
    parties[0].offered = {{1, 2, 3}};
    clients[0]->CreateTradeOffer(Entry(0, "Yuri"));
    clients[0]->UpdateTradeOffer();
    Run(20);
    EXPECT_EQ(hosts[1].chat.back(), "event 10 Xena");
    clients[1]->CreateTradeOffer(Entry(1, "Xena"));
    Run(30);
    ASSERT_NE(clients[0]->GetTradePair(), nullptr);
    EXPECT_EQ(parties[0].clears, 1);
    EXPECT_EQ(parties[1].clears, 1);
    EXPECT_TRUE(clients[0]->GetOwnOffer()->items.empty());
    EXPECT_EQ(clients[0]->GetOwnOffer()->amount, 0);
    EXPECT_EQ(parties[1].partner, "0:");

    PutUp(0, 50, {{1, 2, 3}, {4, 5}});
    PutUp(1, 0, {{7}});
    EXPECT_EQ(parties[1].partner, "50:[1 2 3 ][4 5 ]");
    EXPECT_EQ(parties[0].partner, "0:[7 ]");

    // Yuri accepts Xena's offer; Xena then adds an item, which withdraws
    // Yuri's acceptance and forgets his snapshot of the older version.
    ASSERT_NE(clients[1]->AcceptTrade(nullptr), nullptr);
    EXPECT_EQ(clients[1]->GetSnapshotCount(), 1u);
    Run(20);
    PutUp(0, 50, {{1, 2, 3}, {4, 5}, {6}});
    EXPECT_EQ(clients[1]->GetOwnOffer()->confirmed, 0);
    EXPECT_EQ(clients[1]->GetSnapshotCount(), 0u);
    EXPECT_EQ(parties[1].partner, "50:[1 2 3 ][4 5 ][6 ]");

    // Both accept the current versions: the pair completes and each side
    // exchanges exactly what it accepted.
    ASSERT_NE(clients[0]->AcceptTrade(nullptr), nullptr);
    ASSERT_NE(clients[1]->AcceptTrade(nullptr), nullptr);
    Run(40);
    EXPECT_EQ(parties[0].exchanges, std::vector<std::string>{"gives 50:[1 2 3 ][4 5 ][6 ] takes 0:[7 ]"});
    EXPECT_EQ(parties[1].exchanges, std::vector<std::string>{"gives 0:[7 ] takes 50:[1 2 3 ][4 5 ][6 ]"});
    for (auto& client : clients) {
        EXPECT_EQ(client->GetTradePair(), nullptr);
        EXPECT_EQ(client->GetOwnOffer(), nullptr);
        EXPECT_EQ(client->GetSnapshotCount(), 0u);
    }
    // The finished pair stays on the server and then goes; nothing is exchanged twice.
    Run(20);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(parties[i].exchanges.size(), 1u);
}

TEST_F(TradeLobby, OwnChangesWithdrawTheAcceptanceAndUnchangedItemsKeepTheirObjects) {
    Pair();
    PutUp(0, 5, {{1}, {2}});
    PutUp(1, 0, {{3}});
    CNetTradeOffer* own = clients[0]->GetOwnOffer();
    ASSERT_EQ(own->items.size(), 2u);
    CNetItemData* first = own->items[0].Get();
    ASSERT_NE(clients[0]->AcceptTrade(nullptr), nullptr);
    EXPECT_EQ(own->confirmed, 1);
    const std::int32_t version = own->offerVersion;
    // An item added after the acceptance: the mark goes and the version rises.
    parties[0].offered = {{1}, {2}, {9}};
    clients[0]->UpdateTradeOffer();
    EXPECT_EQ(own->confirmed, 0);
    EXPECT_EQ(own->offerVersion, version + 1);
    ASSERT_EQ(own->items.size(), 3u);
    EXPECT_EQ(own->items[0].Get(), first); // not sent again
    // Taking the acceptance back by hand.
    ASSERT_NE(clients[0]->AcceptTrade(nullptr), nullptr);
    EXPECT_EQ(clients[0]->WithdrawAcceptance(), own);
    EXPECT_EQ(own->confirmed, 0);
    Run(40);
    EXPECT_EQ(server->GetTradePairs().size(), 1u);
    EXPECT_EQ(server->GetTradePairs()[0]->done, 0);
    EXPECT_TRUE(parties[0].exchanges.empty());
}

TEST_F(TradeLobby, AnOfferThatCannotBeShownWhollyCannotBeAccepted) {
    Pair();
    PutUp(1, 3, {{3}});
    struct Case {
        const char* what;
        std::int32_t partnerMoney;
        std::vector<Block> partnerItems; // what Xena puts up
        std::vector<Block> yuriItems;    // what Yuri puts up
        bool xenaMayAccept;
        bool yuriMayAccept;
    };
    const Case cases[] = {
        {"a block that does not read", 4, {{1}, {0xEE, 1}}, {{3}}, true, false},
        {"negative money", -4, {{1}}, {{3}}, true, false},
        {"33 items", 0, std::vector<Block>(33, Block{5}), {{3}}, false, true},
        {"an item block too large", 0, {Block(kMaxItemDataBytes + 1, 1)}, {{3}}, false, true},
        {"all readable", 4, {{1}}, {{3}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = parties[1].partner;
        PutUp(0, c.partnerMoney, c.partnerItems);
        const bool refused = !c.yuriMayAccept;
        if (refused) {
            EXPECT_EQ(parties[1].partner, before); // the partner party as it was
        }
        EXPECT_EQ(clients[1]->AcceptTrade(nullptr) != nullptr, c.yuriMayAccept);
        EXPECT_EQ(clients[0]->AcceptTrade(nullptr) != nullptr, c.xenaMayAccept);
        clients[0]->WithdrawAcceptance();
        clients[1]->WithdrawAcceptance();
        Run(10);
    }
    // Goods changed without updating the offer: the offer no longer shows
    // what would be given, so it cannot be accepted until it is updated.
    parties[0].offered.push_back({8});
    EXPECT_EQ(clients[0]->AcceptTrade(nullptr), nullptr);
    parties[0].money += 1;
    parties[0].offered.pop_back();
    EXPECT_EQ(clients[0]->AcceptTrade(nullptr), nullptr);
    clients[0]->UpdateTradeOffer();
    EXPECT_NE(clients[0]->AcceptTrade(nullptr), nullptr);
    EXPECT_TRUE(parties[0].exchanges.empty());
    EXPECT_TRUE(parties[1].exchanges.empty());
}

TEST_F(TradeLobby, AcceptanceNeedsThePartnersCurrentGoodsAndAPartner) {
    EXPECT_EQ(clients[0]->AcceptTrade(nullptr), nullptr); // no offer
    clients[0]->CreateTradeOffer(Entry(0, "Yuri"));
    Run(20);
    EXPECT_EQ(clients[0]->AcceptTrade(nullptr), nullptr); // no partner offer
    clients[1]->CreateTradeOffer(Entry(1, "Xena"));
    Run(30);
    ASSERT_NE(clients[0]->AcceptTrade(nullptr), nullptr);
    // A partner version whose item data has not arrived: the partner party
    // still shows the older goods, so they cannot be accepted.
    CNetTradeOffer* partner = clients[0]->FindPartnerOffer();
    ASSERT_NE(partner, nullptr);
    partner->offerVersion += 1;
    EXPECT_FALSE(clients[0]->IsPartnerPartyCurrent());
    EXPECT_EQ(clients[0]->AcceptTrade(nullptr), nullptr);
    // Dropping the own offer ends the pair on both sides.
    clients[0]->DropTradeOffer();
    Run(40);
    EXPECT_EQ(clients[1]->GetTradePair(), nullptr);
    EXPECT_EQ(clients[1]->GetOwnOffer(), nullptr);
}

TEST_F(TradeLobby, PartyNoticesWaitForABriefingAndApplyInArrivalOrder) {
    CNetLink* link = nullptr;
    for (auto& peer : server->GetLinks())
        if (peer.Get())
            link = peer.Get(); // Yuri, the last to log in
    ASSERT_NE(link, nullptr);
    server->SendPartyNotice(link, 1, 30, "");
    server->SendPartyNotice(link, 2, 0, "sword.iron");
    server->SendPartyNotice(link, 0, 12, "");
    Run(20);
    EXPECT_TRUE(hosts[1].applied.empty());
    EXPECT_EQ(clients[1]->GetPartyNotices().size(), 3u);
    EXPECT_TRUE(hosts[0].applied.empty()); // addressed to Yuri only
    hosts[1].briefing = true;
    Run(1);
    EXPECT_EQ(hosts[1].applied, (std::vector<std::string>{"1/30/", "2/0/sword.iron", "0/12/"}));
    EXPECT_TRUE(clients[1]->GetPartyNotices().empty());
    Run(20);
    EXPECT_EQ(hosts[1].applied.size(), 3u);
}
