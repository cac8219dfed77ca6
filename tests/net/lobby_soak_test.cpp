// A whole lobby on loopback: a host and three clients log in, chat, take and
// complete a quest, download its file, trade, and the leader kicks and bans.
// Run once plainly and once through the seeded shim (loss, copies,
// reordering), every client must end in the same state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "net/game_client_session.h"
#include "net/game_server_session.h"
#include "net_fixtures.h"
#include "test_support.h"
#include "trade_fakes.h"

using namespace nettest;

namespace {

// More chunks than a file sends at once, so it goes out through refilled pieces.
Bytes QuestFile() {
    // The size follows kChunkWindow, so the file outgrows one window even if that constant
    // changes, and the extra 17 bytes keep it from being a multiple of 64.
    Bytes bytes((CGameServerSession::kChunkWindow + 45) * 64 + 17);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 5, while byte
    // 256 is 6. A piece written 256 bytes off would therefore show in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 251 + 5);
    return bytes;
}

// The server's side of the scripted lobby. Its answers are fixed, so any difference between the
// two runs has to come from the network.
class CSoakHost : public ILobbyHost {
public:
    std::string FormatNetworkEvent(int code, const std::string* argument) override {
        return "event " + std::to_string(code) + " " + (argument ? *argument : "");
    }
    void SelectZone(const std::string&) override {}
    std::string BuildQuestText(const std::string& quest) override { return quest; }
    bool GetOwnClientAddress(CNetAddress&) override { return false; }
    std::string GetMasterHost() override { return {}; }
    void ForgetQuestFiles() override {}
    std::vector<std::string> ListQuestChoices(int, const std::string&) override { return {"Q1"}; }
    void OfferQuestFile(const std::string& quest) override {
        // The session is built before RunLobby can set this pointer, and an offer made while it is
        // null publishes nothing. That is why the choices are refreshed once it is set.
        if (server)
            server->PublishFile(quest + ".mob", QuestFile());
    }
    void LoadQuestData(const std::string&) override {}
    bool FindBriefing(const std::string& name, QuestBriefing& out) override {
        // Q1_3 alone has a briefing. Its totals of 90 and 30 reach the clients as notices of 30
        // and 10, a third each with three players in the lobby.
        if (name != "Q1_3")
            return false;
        out.exp = 90;
        out.money = 30;
        return true;
    }
    CGameServerSession* server = nullptr;
};

class CSoakClientHost : public IClientLobbyHost {
public:
    void OnConnected() override {}
    void OnPlayerListChanged(int) override {}
    void AddChatLine(const std::string&) override {}
    // Digest looks for Q1.mob in this same folder, so each client needs its own, or one client's
    // download would pass for another's.
    std::string GetMapsFolder() override { return folder; }
    bool RunsServerSession() override { return true; }
    void LoadCampaignData(const std::string&) override {}
    void OnQuestAction(const std::string&, bool) override {}
    void RebuildConstructionState() override {}
    std::string folder;
};

// The port number goes in as 0 and is read back after opening: the clients connect to the number
// the server's port ended up with.
std::unique_ptr<IDatagramPort> MakePort(int& port, bool shim, std::uint32_t seed) {
    auto real = OpenLoopbackPort(port);
    if (!shim)
        return real;
    // The shim settings are the same for every port and only the seed differs: 11 for the server,
    // then 100, 101 and 102 for the clients.
    return std::make_unique<ShimPort>(std::move(real), seed, 0.2, 0.1, 4);
}

// What one client holds of the lobby, as text.
std::string Digest(CGameClientSession& client, const std::string& folder,
                   const CRecordingTradeParties& parties) {
    std::ostringstream out;
    std::vector<std::string> players;
    for (const auto& entry : client.GetPlayerEntries())
        if (entry.Get())
            players.push_back(entry->name + (entry->leader ? "*" : ""));
    // Loss and reordering may change the order in which entries arrive, so players, lines and
    // notices are each sorted before they are written. Only a difference in content can then make
    // two digests differ.
    std::sort(players.begin(), players.end());
    out << "players:";
    for (const auto& p : players)
        out << " " << p;
    // The number comes first in the pair so that lines sort by it and not by their text. It is not
    // printed.
    std::vector<std::pair<int, std::string>> lines;
    for (const auto& line : client.GetTextLines())
        if (line.Get())
            lines.emplace_back(line->number, line->text);
    std::sort(lines.begin(), lines.end());
    out << "\nlines:";
    for (const auto& [number, text] : lines)
        out << " [" << text << "]";
    std::vector<std::string> notices;
    for (const auto& notice : client.GetPartyNotices()) {
        if (!notice.Get())
            continue;
        float value = 0;
        // A notice carries its value as raw bits. Copying the four bytes reads them as a float,
        // where a plain conversion would turn the bit pattern into a huge number.
        std::memcpy(&value, &notice->value, 4);
        notices.push_back(std::to_string(notice->kind) + "=" + std::to_string(value));
    }
    std::sort(notices.begin(), notices.end());
    out << "\nnotices:";
    for (const auto& n : notices)
        out << " " << n;
    // The whole content is compared, so a file with even one wrong byte is also reported as
    // "missing".
    out << "\nfile: " << (testsupport::ReadBytes(folder + "/Q1.mob") == QuestFile() ? "ok" : "missing");
    out << "\npair: " << (client.GetTradePair() ? (client.GetTradePair()->done ? "done" : "open") : "none");
    out << "\nexchanged:";
    for (const auto& exchange : parties.exchanges)
        out << " [" << exchange << "]";
    out << "\nstate: " << client.GetState();
    return out.str();
}

struct SoakResult {
    std::vector<std::string> midway; // every client after the trade
    std::vector<std::string> final;  // every client at the end
    std::size_t linesOnServer = 0;
    int dropped = 0;
};

// Plays one fixed script and waits by counting steps, not by watching for a result. The counts
// must leave time for lost datagrams to be sent again; cutting them can make the shimmed run
// differ from the plain one.
SoakResult RunLobby(bool shim, const std::vector<std::string>& folders) {
    SoakResult result;
    // Declared before the server handle, so that it is destroyed after it: the session keeps
    // calling its host.
    CSoakHost host;
    TRefHandle<CGameServerSession> server(new CGameServerSession(1, host));
    host.server = server.Get();
    server->RefreshQuestChoices(); // now that the host can publish the quest's file
    int serverPort = 0;
    auto serverShim = MakePort(serverPort, shim, 11);
    // The pointer is taken before ownership moves to the server and is read again at the end,
    // while the server still lives. In the plain run the cast gives null.
    auto* serverShimPort = dynamic_cast<ShimPort*>(serverShim.get());
    server->SetPort(std::move(serverShim));
    std::vector<CSoakClientHost> hosts(3);
    // Sized once and never grown, because each client session is given the address of its element.
    std::vector<CRecordingTradeParties> parties(3);
    std::vector<TRefHandle<CGameClientSession>> clients;
    const char* names[3] = {"Ann", "Bob", "Cid"};
    for (int i = 0; i < 3; ++i) {
        hosts[static_cast<std::size_t>(i)].folder = folders[static_cast<std::size_t>(i)];
        clients.emplace_back(new CGameClientSession(hosts[static_cast<std::size_t>(i)]));
        int port = 0;
        clients.back()->SetPort(MakePort(port, shim, 100u + static_cast<std::uint32_t>(i)));
        clients.back()->GetProfile().name = names[i];
        clients.back()->SetTradeParties(&parties[static_cast<std::size_t>(i)]);
    }
    // One step updates the clients, then the server, with short real pauses for datagrams to cross
    // loopback. Session time is simulated: 100 steps of 0.05 make 5 seconds for the sessions but
    // sleep only about 40 milliseconds.
    auto run = [&](int steps, double dt = 0.05) {
        for (int s = 0; s < steps; ++s) {
            for (auto& client : clients)
                client->Update(dt);
            ::usleep(200);
            server->Update(dt);
            ::usleep(200);
        }
    };
    // Logins one after another, so that Ann arrives first and leads.
    for (auto& client : clients) {
        client->Connect(Loopback(serverPort), {});
        run(100);
    }
    // Steps are run after each line, so the first one has time to reach the server before the next
    // is posted. That keeps the line order the same in both runs.
    auto chat = [&](int i, const std::string& text) {
        auto* line = new CNetChatLine;
        line->text = text;
        clients[static_cast<std::size_t>(i)]->PostTimed(line, 60);
        run(100);
    };
    chat(0, "hello");
    chat(1, "hi Ann");
    clients[0]->PostRequest(1, "Q1_1");
    run(100);
    server->OfferQuestCompletion("Q1");
    run(60);
    // This name must match the one FindBriefing knows, or no reward notices would follow.
    clients[0]->PostRequest(1, "Q1_3");
    run(100);
    // Ann and Bob trade: each puts up goods once paired and both accept the
    // other's current offer.
    auto entryNamed = [](CGameClientSession& client, const std::string& name) -> CNetPlayerEntry* {
        // The entry comes from the given client's own list, so each side must look up its partner
        // through its own session. An unknown name gives null.
        for (const auto& entry : client.GetPlayerEntries())
            if (entry.Get() && entry->name == name)
                return entry.Get();
        return nullptr;
    };
    clients[0]->CreateTradeOffer(entryNamed(*clients[0].Get(), "Bob"));
    run(60);
    clients[1]->CreateTradeOffer(entryNamed(*clients[1].Get(), "Ann"));
    run(100);
    // Goods are put up only after the pairing has had time to finish, because pairing clears both
    // parties and would discard anything set earlier.
    parties[0].money = 7;
    parties[0].offered = {{1, 2}, {3}};
    clients[0]->UpdateTradeOffer();
    parties[1].offered = {{9}};
    clients[1]->UpdateTradeOffer();
    run(100);
    // A null result means the acceptance was refused, which happens when the partner's current
    // goods have not fully arrived. The steps before this give them time.
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(clients[static_cast<std::size_t>(i)]->AcceptTrade(nullptr), nullptr) << i;
    run(100);
    for (int i = 0; i < 3; ++i)
        result.midway.push_back(Digest(*clients[static_cast<std::size_t>(i)].Get(),
                                       folders[static_cast<std::size_t>(i)],
                                       parties[static_cast<std::size_t>(i)]));
    // The names are written in another case than at login, "cid" for "Cid" and "BOB" for "Bob",
    // and must still find their players.
    clients[0]->PostRequest(2, "cid");
    run(120);
    clients[0]->PostRequest(3, "BOB");
    run(120);
    // A disconnect datagram may be lost: the removed peers then notice the
    // silence of the server.
    run(70, 1.0);
    for (int i = 0; i < 3; ++i)
        result.final.push_back(Digest(*clients[static_cast<std::size_t>(i)].Get(),
                                      folders[static_cast<std::size_t>(i)],
                                      parties[static_cast<std::size_t>(i)]));
    result.linesOnServer = server->GetTextLines().size();
    // Counts only what the server's own shim dropped; losses at the clients' ports are not
    // included.
    result.dropped = serverShimPort ? serverShimPort->dropped : 0;
    return result;
}

} // namespace

TEST(WholeLobby, EndsInTheSameStateThroughLossCopiesAndReordering) {
    LogCapture log;
    testsupport::TempDir plainDir;
    testsupport::TempDir shimDir;
    std::vector<std::string> plainFolders;
    std::vector<std::string> shimFolders;
    // Every client has a separate folder in each run. A file downloaded in the plain run thus
    // cannot make the shimmed run look complete.
    for (int i = 0; i < 3; ++i) {
        plainFolders.push_back(plainDir.file("maps" + std::to_string(i)));
        shimFolders.push_back(shimDir.file("maps" + std::to_string(i)));
    }
    const SoakResult plain = RunLobby(false, plainFolders);
    const SoakResult shaken = RunLobby(true, shimFolders);
    EXPECT_GT(shaken.dropped, 0); // the shim did lose datagrams
    // The plain run is what the lobby should come to.
    EXPECT_NE(plain.midway[1].find("players: Ann* Bob Cid"), std::string::npos) << plain.midway[1];
    EXPECT_NE(plain.midway[1].find("[^1Ann^7: hello] [^2Bob^7: hi Ann]"), std::string::npos)
        << plain.midway[1];
    // Checked on Cid, who neither sent the quest requests nor traded, so the reward must reach
    // every player.
    EXPECT_NE(plain.midway[2].find("0=30.000000 1=10.000000"), std::string::npos) << plain.midway[2];
    EXPECT_NE(plain.midway[0].find("file: ok"), std::string::npos) << plain.midway[0];
    // The completed pair was exchanged on both sides and is gone.
    EXPECT_NE(plain.midway[0].find("pair: none\nexchanged: [gives 7:[1 2 ][3 ] takes 0:[9 ]]"),
              std::string::npos)
        << plain.midway[0];
    EXPECT_NE(plain.midway[1].find("pair: none\nexchanged: [gives 0:[9 ] takes 7:[1 2 ][3 ]]"),
              std::string::npos)
        << plain.midway[1];
    EXPECT_NE(plain.midway[2].find("pair: none\nexchanged:\n"), std::string::npos) << plain.midway[2];
    // The line break right after the star matters: it proves that nobody else is left in Ann's
    // list.
    EXPECT_NE(plain.final[0].find("players: Ann*\n"), std::string::npos) << plain.final[0];
    EXPECT_NE(plain.final[1].find("state: 0"), std::string::npos) << plain.final[1];
    EXPECT_NE(plain.final[2].find("state: 0"), std::string::npos) << plain.final[2];
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shaken.midway[static_cast<std::size_t>(i)], plain.midway[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(shaken.final[static_cast<std::size_t>(i)], plain.final[static_cast<std::size_t>(i)]) << i;
    }
    // Digests show what the clients hold; this count also catches a line that a copied datagram
    // made the server store twice.
    EXPECT_EQ(shaken.linesOnServer, plain.linesOnServer);
}
