/*
 * Runs the game's client session, for the most part against a server session in the same process,
 * and checks what reaches the client's host, the maps folder and the client's getters. The tests
 * step both sides by hand in small slices of time, with real traffic over loopback ports, so an
 * exchange needs Update calls on both. Recording hosts keep the callbacks for later comparison.
 * Server data comes either from a publisher whose objects may contradict each other or from the
 * real game server session. Ports are set before the client connects.
 */
#include "net/game_client_session.h"
#include "net/game_server_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/little_endian.h"
#include "net_fixtures.h"
#include "test_support.h"
#include "writers/session_writer.h"

using namespace nettest;

namespace {

// Plays the game's part around the client. Notifications go into counters and lists in order of
// arrival, so a test can compare whole sequences and not just the last call.
class CRecordingClientHost : public IClientLobbyHost {
public:
    void OnConnected() override { ++connected; }
    void OnPlayerListChanged(int what) override { listChanges.push_back(what); }
    void AddChatLine(const std::string& text) override { chat.push_back(text); }
    std::string GetMapsFolder() override { return mapsFolder; }
    // With false here the client loads campaign data through this host, which the campaigns list
    // then shows.
    bool RunsServerSession() override { return false; }
    void LoadCampaignData(const std::string& quest) override { campaigns.push_back(quest); }
    // An offer is kept with "+" and a withdrawal with "-" before the action's name, so one list
    // shows both kinds and their order.
    void OnQuestAction(const std::string& action, bool offered) override {
        actions.push_back((offered ? "+" : "-") + action);
    }
    void RebuildConstructionState() override { ++rebuilds; }

    int connected = 0;
    int rebuilds = 0;
    std::vector<int> listChanges;
    std::vector<std::string> chat;
    std::vector<std::string> campaigns;
    std::vector<std::string> actions;
    std::string mapsFolder;
};

// A server that publishes whatever the test puts in its list, so that notes
// and chunks can disagree the way a hostile server could make them.
class CPublisher : public CNetServerSession {
public:
    // This derives straight from the base session, so it has to set the magic and register the
    // object types itself.
    CPublisher() {
        SetProtocolMagic(static_cast<std::int32_t>(0xDEC0AD07u));
        RegisterGameObjectTypes(*this);
    }
    // Chunks hold handles to their note, so those are let go before the list drops the objects.
    ~CPublisher() override {
        for (auto& object : published)
            if (auto* chunk = dynamic_cast<CNetObjectData*>(object.Get()))
                chunk->file.Release();
        published.clear();
    }
    // Hands out raw pointers while published keeps the handles, so an object has to stay in
    // published as long as the session may use what it collected here.
    void CollectReplicated(CNetLink&, ReplicatedList& out) override {
        for (auto& object : published)
            if (object.Get())
                out.push_back({object.Get(), 2});
    }
    std::vector<TRefHandle<CNetObject>> published;
};

// Brings up a client and a publisher for each test. The server's port is opened first because the
// client needs its number to connect, and 60 steps give the connection time to form. The
// constructor does not check that it did, so a test that depends on the link asserts the state
// itself.
struct ClientFixture : ::testing::Test {
    ClientFixture() {
        host.mapsFolder = maps.path().string();
        server = TRefHandle<CPublisher>(new CPublisher);
        server->SetPort(OpenLoopbackPort(serverPort));
        client = TRefHandle<CGameClientSession>(new CGameClientSession(host));
        int clientPort = 0;
        client->SetPort(OpenLoopbackPort(clientPort));
        client->Connect(Loopback(serverPort), {});
        Run(60);
    }
    // Lets go of both sessions while the host and the maps folder still exist.
    ~ClientFixture() override {
        client.Release();
        server.Release();
    }
    // One step is 0.05 seconds of session time on each side, so Run(60) covers 3 seconds. The real
    // waits are 300 microseconds each and give loopback traffic time to arrive.
    void Run(int steps) {
        for (int i = 0; i < steps; ++i) {
            client->Update(0.05);
            ::usleep(300);
            server->Update(0.05);
            ::usleep(300);
        }
    }
    // A note and the chunks with the given indices, cut from `bytes`.
    CNetStateNote* Offer(const std::string& name, const Bytes& bytes, std::uint16_t chunkCount,
                         const std::vector<std::uint16_t>& indices) {
        auto* note = new CNetStateNote;
        note->name = name;
        // The size is the true one, while the chunk count and the indices come from the caller;
        // that is how a note is made to disagree with its chunks.
        note->size = static_cast<std::int32_t>(bytes.size());
        note->chunkCount = chunkCount;
        // The list takes its handle on the note before any chunk refers to it.
        server->published.emplace_back(note);
        for (std::uint16_t index : indices) {
            auto* chunk = new CNetObjectData;
            chunk->file.Assign(note);
            chunk->index = index;
            // A chunk carries up to 64 bytes. Of 130 bytes, index 2 gets the last two, 128 and
            // 129, while index 5 would start at 320 and copies nothing.
            for (std::size_t i = 0; i < 64 && index * 64u + i < bytes.size(); ++i)
                chunk->data[i] = bytes[index * 64u + i];
            server->published.emplace_back(chunk);
        }
        return note;
    }

    LogCapture log;
    testsupport::TempDir maps;
    CRecordingClientHost host;
    int serverPort = 0;
    TRefHandle<CPublisher> server;
    TRefHandle<CGameClientSession> client;
};

} // namespace

TEST_F(ClientFixture, OfferedFilesAreWrittenOnlyWhenTheirPiecesAgree) {
    ASSERT_EQ(client->GetState(), CNetClientSession::kConnected);
    EXPECT_EQ(host.connected, 1);
    Bytes content(130);
    // 130 bytes make two full chunks and one of 2 bytes. With this pattern the chunks begin with
    // 1, 193 and 129, so pieces joined in the wrong order would show.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7 + 1);
    testsupport::WriteBytes(maps.file("present.mob"), {1, 2, 3});
    struct Case {
        const char* name;
        std::uint16_t count;
        std::vector<std::uint16_t> indices;
        bool written;
    };
    const Case cases[] = {
        {"good.mob", 3, {2, 0, 1}, true},     // any order
        {"twice.mob", 3, {0, 0, 1}, false},   // a repeated index is no third chunk
        {"past.mob", 3, {0, 1, 5}, false},    // an index past the count
        {"count.mob", 2, {0, 1}, false},      // 130 bytes need 3 chunks
        {"sub/dir.mob", 3, {0, 1, 2}, false}, // a separator
        {"..\\up.mob", 3, {0, 1, 2}, false},  // a parent step
        {"present.mob", 3, {0, 1, 2}, false}, // already there
    };
    for (const Case& c : cases)
        Offer(c.name, content, c.count, c.indices);
    // The files are all on offer at once, so this also shows that the bad ones do not hold up the
    // good one.
    Run(120);
    for (const Case& c : cases) {
        // present.mob exists from the start, so its existence proves nothing; it counts as not
        // written here and its bytes are compared below.
        const bool exists =
            std::filesystem::exists(maps.file(c.name)) && std::string(c.name) != "present.mob";
        EXPECT_EQ(exists, c.written) << c.name;
    }
    EXPECT_EQ(testsupport::ReadBytes(maps.file("good.mob")), content);
    EXPECT_EQ(testsupport::ReadBytes(maps.file("present.mob")), (Bytes{1, 2, 3}));
    EXPECT_EQ(client->GetWrittenFiles(), std::vector<std::string>{"good.mob"});
    // The parent folder is looked at as well, since that is where the ".." step would lead.
    EXPECT_FALSE(std::filesystem::exists(maps.path().parent_path() / "up.mob"));
    EXPECT_EQ(log.Count("ERROR: Offered file refused: count.mob"), 1);
    // Only the files still missing remain asked for.
    EXPECT_EQ(client->GetFileRequestCount(), 2u); // twice.mob and past.mob
}

// Request 2 loses the quotes around its text and request 0 keeps them. The queue is read directly
// through CollectReplicated, so no server step is needed for the comparison.
TEST_F(ClientFixture, TimedRequestsLeaveAfterSixtySecondsAndLosePlayerNameQuotes) {
    client->PostRequest(2, "\"Bob Smith\"");
    client->PostRequest(0, "\"Marsh\"");
    EXPECT_EQ(client->GetTimedCount(), 2u);
    ReplicatedList out;
    client->CollectReplicated(*client->GetServerLink(), out);
    ASSERT_EQ(out.size(), 3u); // the profile and the two requests
    // The casts rely on the order of collection: the profile first, then the requests as they were
    // posted.
    EXPECT_EQ(static_cast<CNetClientRequest*>(out[1].first)->text, "Bob Smith");
    EXPECT_EQ(static_cast<CNetClientRequest*>(out[2].first)->text, "\"Marsh\"");
    // Sixty updates of one second bring the time left to exactly 0, which still counts as alive;
    // the extra 0.01 then takes it below 0 and removes both.
    for (int i = 0; i < 60; ++i)
        client->Update(1.0);
    EXPECT_EQ(client->GetTimedCount(), 2u); // at 0 left they stay
    client->Update(0.01);
    EXPECT_EQ(client->GetTimedCount(), 0u);
}

TEST(ClientMasterList, TheAnswerIsReadWholeOrIgnoredAndItsProgressTold) {
    CRecordingClientHost host;
    TRefHandle<CGameClientSession> client(new CGameClientSession(host));
    // No server takes part here: the answer is passed to ReadMasterList by hand.
    client->SetPort(std::make_unique<RecordingPort>());
    writers::MasterEntry entry{writers::StoredAddress(10, 0, 0, 8, 8888), {}};
    const Bytes answer = writers::MasterAnswer({entry});
    // One missing byte is enough to refuse the answer, and no entry may be taken from the part
    // that did arrive.
    EXPECT_FALSE(client->ReadMasterList(Bytes(answer.begin(), answer.end() - 1)));
    EXPECT_EQ(client->GetSessionInfo(0), nullptr);
    EXPECT_TRUE(client->ReadMasterList(answer));
    ASSERT_NE(client->GetSessionInfo(0), nullptr);
    EXPECT_EQ(client->GetSessionInfo(0)->source, kSourceMaster);
    // The first four bytes announce the length, low byte first, and count towards it: {8, 0, 0, 0}
    // is 4 of 8 bytes, or 0.5. With fewer than four bytes the progress is 0. It is capped at 1, as
    // for 5 bytes of an announced 2. The length is unsigned, so four 0xFF bytes give a tiny
    // progress and not a negative one.
    const struct {
        Bytes received;
        float progress;
    } cases[] = {
        {{1, 2, 3}, 0.0f},
        {{8, 0, 0, 0}, 0.5f},
        {{4, 0, 0, 0}, 1.0f},
        {{0, 0, 0, 0}, 0.0f}, // an announced length of 0 shows no progress
        {{0, 0, 0, 0, 9}, 0.0f},
        {{2, 0, 0, 0, 9}, 1.0f}, // more than announced stays a full bar
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4.0f / 4294967295.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CGameClientSession::MasterListProgress(c.received), c.progress);
}

namespace {

// A server host with a single quest, "Q1", and no briefing for it. Its event texts carry the code
// and the argument, so the chat that reaches the client shows which event the server raised.
class CQuestHost : public ILobbyHost {
public:
    std::string FormatNetworkEvent(int code, const std::string* argument) override {
        return "event " + std::to_string(code) + (argument ? " " + *argument : "");
    }
    void SelectZone(const std::string&) override {}
    std::string BuildQuestText(const std::string& quest) override { return quest; }
    bool GetOwnClientAddress(CNetAddress&) override { return false; }
    std::string GetMasterHost() override { return {}; }
    void ForgetQuestFiles() override {}
    std::vector<std::string> ListQuestChoices(int, const std::string&) override { return {"Q1"}; }
    void OfferQuestFile(const std::string&) override {}
    void LoadQuestData(const std::string&) override {}
    bool FindBriefing(const std::string&, QuestBriefing&) override { return false; }
};

} // namespace

// Follows one client from before the connection until the server lets its game link open. The
// steps build on each other: the recorded lists and counters are not cleared, so later checks
// include what earlier steps left.
TEST(ClientMirror, TheLobbyReachesTheGameThroughItsHost) {
    LogCapture log;
    CQuestHost serverHost;
    TRefHandle<CGameServerSession> server(new CGameServerSession(1, serverHost));
    int serverPort = 0;
    server->SetPort(OpenLoopbackPort(serverPort));
    CRecordingClientHost host;
    TRefHandle<CGameClientSession> client(new CGameClientSession(host));
    int clientPort = 0;
    client->SetPort(OpenLoopbackPort(clientPort));
    // Set before connecting, so that the entry the server makes for this client can carry the
    // name.
    client->GetProfile().name = "Ann";
    auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            client->Update(0.05);
            ::usleep(300);
            server->Update(0.05);
            ::usleep(300);
        }
    };
    client->CreateTradeOffer(nullptr);
    EXPECT_EQ(client->GetOwnOffer(), nullptr); // no own entry yet
    client->Connect(Loopback(serverPort), {});
    run(60);
    ASSERT_EQ(client->GetState(), CNetClientSession::kConnected);
    EXPECT_EQ(host.connected, 1);
    ASSERT_NE(client->GetOwnEntry(), nullptr);
    EXPECT_EQ(client->GetOwnEntry()->name, "Ann");
    EXPECT_EQ(client->GetOwnEntry()->leader, 1);
    EXPECT_EQ(host.listChanges.front(), 1);
    // The leader is offered the quest; its own arrival line is not shown to it.
    EXPECT_EQ(host.actions, std::vector<std::string>{"+Q1_1"});
    EXPECT_TRUE(host.chat.empty());

    // The line is handed to the session by PostTimed and is not deleted here.
    auto* line = new CNetChatLine;
    line->text = "hello";
    client->PostTimed(line, 60);
    client->PostRequest(1, "Q1_1");
    run(40);
    // The client's own line comes back with the sender's name added, followed by the event for the
    // chosen quest.
    EXPECT_EQ(host.chat, (std::vector<std::string>{"^1Ann^7: hello", "event 5 Q1"}));
    // Choosing Q1_1 withdraws that offer and brings the same quest back under the next number,
    // Q1_2.
    EXPECT_EQ(host.actions, (std::vector<std::string>{"+Q1_1", "-Q1_1", "+Q1_2"}));
    EXPECT_EQ(host.campaigns, std::vector<std::string>{"Q1"}); // no server session in this process
    ASSERT_NE(client->GetCampaignData(), nullptr);
    EXPECT_EQ(client->GetCampaignData()->text, "Q1");

    EXPECT_EQ(host.rebuilds, 0); // no briefing: the quest set no variables
    // Setting a variable and removing it each cause one rebuild, so the count goes to 1 and then
    // to 2.
    server->SetVariable("gold", 2);
    run(20);
    EXPECT_EQ(host.rebuilds, 1);
    server->RemoveVariable("gold");
    run(20);
    EXPECT_EQ(host.rebuilds, 2);

    // The status follows the profile to the server, which then lets the game link open.
    client->GetProfile().status = 3;
    // The status is written straight into the profile object, so the change has to be marked by
    // hand.
    client->GetProfile().MarkChanged();
    run(20);
    // The server looks this client up by its loopback address, and the result is dereferenced, so
    // the client must still be linked at this point.
    EXPECT_TRUE(server->IsPeerReadyForGameLink(*server->FindLinkObject(Loopback(clientPort))));
    EXPECT_EQ(host.listChanges.back(), 0);
}

// The hosting lobby with nothing of a campaign: it only offers files.
class CFileOnlyLobbyHost : public ILobbyHost {
public:
    std::string FormatNetworkEvent(int, const std::string*) override { return "event"; }
    void SelectZone(const std::string&) override {}
    std::string BuildQuestText(const std::string& quest) override { return quest; }
    bool GetOwnClientAddress(CNetAddress&) override { return false; }
    std::string GetMasterHost() override { return std::string(); }
    void ForgetQuestFiles() override {}
    // With no choices there are no quest offers beside the files.
    std::vector<std::string> ListQuestChoices(int, const std::string&) override { return {}; }
    void OfferQuestFile(const std::string&) override {}
    void LoadQuestData(const std::string&) override {}
    bool FindBriefing(const std::string&, QuestBriefing&) override { return false; }
};

TEST(ClientDownload, FilesOfMoreChunksThanAPeerHoldsArriveWholeAndTheLinkStays) {
    // More chunks than a link takes objects: the server sends them through
    // a window of pieces refilled as the client acknowledges them.
    LogCapture log;
    testsupport::TempDir maps;
    CRecordingClientHost clientHost;
    clientHost.mapsFolder = maps.path().string();
    CFileOnlyLobbyHost lobbyHost;
    TRefHandle<CGameServerSession> server(new CGameServerSession(1, lobbyHost));
    int serverPort = 0;
    server->SetPort(OpenLoopbackPort(serverPort));
    // The first file needs 63 chunks more than kMaxReceivedEntries, since 4000 bytes are 62.5
    // chunks of 64. The second needs 16 and shows that a small file gets through beside a large
    // one.
    const std::size_t sizes[] = {static_cast<std::size_t>(kMaxReceivedEntries) * 64 + 4000, 1000};
    std::vector<Bytes> contents;
    for (std::size_t size : sizes) {
        Bytes bytes(size);
        // i * 13 alone repeats every 256 bytes, or 4 chunks. The i / 251 term breaks that repeat
        // so that misplaced chunks show, and adding size makes the two files differ.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 251 + size);
        ASSERT_TRUE(server->PublishFile("f" + std::to_string(size) + ".mob", bytes));
        contents.push_back(bytes);
    }
    TRefHandle<CGameClientSession> client(new CGameClientSession(clientHost));
    int clientPort = 0;
    client->SetPort(OpenLoopbackPort(clientPort));
    client->Connect(Loopback(serverPort), {});
    // Stops as soon as both files are written. The limit of 20000 steps, 1000 seconds of session
    // time, ends the loop if the transfer stalls, and the count checked below then fails.
    for (int step = 0; step < 20000 && client->GetWrittenFiles().size() < 2; ++step) {
        client->Update(0.05);
        server->Update(0.05);
        // Sleeping on each eighth step keeps the test short: even the full 20000 steps ask for
        // just 2500 sleeps of 200 microseconds, half a second in sum.
        if (step % 8 == 0)
            ::usleep(200);
    }
    EXPECT_EQ(client->GetState(), CNetClientSession::kConnected);
    ASSERT_EQ(client->GetWrittenFiles().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(testsupport::ReadBytes(maps.file("f" + std::to_string(sizes[i]) + ".mob")), contents[i]);
    // A file that has been written must no longer be asked for.
    EXPECT_EQ(client->GetFileRequestCount(), 0u);
    client.Release();
    server.Release();
}
