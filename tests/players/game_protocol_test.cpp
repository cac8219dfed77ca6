// The two protocol halves talking over an in-process link pair, with
// recording worlds: login, state gates, malformed messages and refused sends.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "client_world_fakes.h"
#include "foundation/lz_codec.h"
#include "net/game_client_session.h"
#include "net/message_link.h"
#include "net/net_session.h"
#include "player_fixtures.h"
#include "players/game_message.h"
#include "players/player_client.h"
#include "players/player_server.h"
#include "test_support.h"
#include "writers/game_message_writer.h"
#include "writers/game_order_writer.h"

namespace {

namespace gw = gamemsgwriter;

// Stands in for the game world on the server side and writes down what the protocol asks of it.
// Tests compare the whole list of calls, so an extra call or a changed order fails as much as a
// missing one.
class RecordingServerWorld : public IPlayerServerWorld {
public:
    int GetGameMode() const override { return mode; }
    bool PreparePartyAtLogin(CPlayer&, std::int32_t partyId) override {
        calls.push_back("prepare " + std::to_string(partyId));
        // Party 99 stands for one that can't be prepared, which gives the login tests a refusal
        // that comes from the world and not from the message.
        return partyId != 99;
    }
    std::int32_t StoreUploadedParty(CParty&) override {
        calls.push_back("store");
        // Numbers start at 1, so the first upload must leave 1 in the player's partyId.
        return ++stored;
    }
    std::string GetWrongVersionText() override { return "wrong version"; }
    void RemovePartyFromWorld(CPlayer&) override { calls.push_back("remove party"); }
    void AddPartyToWorld(CPlayer&) override { calls.push_back("add party"); }
    void SetPaused(bool paused) override { calls.push_back(paused ? "pause" : "unpause"); }
    std::int32_t GetWorldScreen() const override { return 1; }
    std::int32_t GetTickCount() const override { return 77; }
    void LogLine(const std::string& line) override { log.push_back(line); }
    // Notes how many bytes were waiting at the moment of the call. That shows whether the call
    // came before or after the party was written, which the order of calls alone can't tell.
    void SyncPartyFromWorld(CPlayer&) override { calls.push_back("sync party, written " + Written()); }
    void ClearPartyItems(CPlayer&) override { calls.push_back("clear items, written " + Written()); }
    // Gives -1 while no server half is set, so a test that forgets to set it sees an impossible
    // size.
    std::string Written() const { return std::to_string(half ? half->GetOutgoing().GetSize() : -1); }

    // Not owned. Only the test for resending a party sets it; the others have no need of the
    // written size.
    CPlayerServer* half = nullptr;
    int mode = 1;
    int stored = 0;
    std::vector<std::string> calls;
    std::vector<std::string> log;
};

// Adds the calls of the protocol to what the base already notes. The two are separate lists:
// records, from the base, holds lines such as "hero added 70", while calls holds what is noted
// here, and tests clear them separately.
class RecordingClientWorld : public clientfake::ClientRecordWorld {
public:
    bool SetPlayerKey(CPlayer&, std::int32_t key) override {
        calls.push_back("key " + std::to_string(key));
        // The manager refuses a key another player holds; 666 stands for one.
        return key != 666;
    }
    bool ReadWorldData(CMemoryStream& data) override {
        // Only the size is noted, so a test tells blocks apart by giving them different lengths.
        calls.push_back("world data " + std::to_string(data.GetSize()));
        // Lets a test act while the client is in the middle of parsing a message.
        if (onWorldData)
            onWorldData();
        return true;
    }
    void GetViewFocus(float& x, float& y) override {
        // Both values can be held exactly in a float and differ in sign and size, so swapped or
        // rounded coordinates would be noticed on the server side.
        x = 3.5f;
        y = -2.0f;
    }
    void SwitchScreen(std::int32_t screen, std::int32_t tick) override {
        calls.push_back("screen " + std::to_string(screen) + " " + std::to_string(tick));
    }
    void RequestZoneChange(const std::string& zone, std::int32_t entry) override {
        calls.push_back("zone " + zone + " " + std::to_string(entry));
    }
    void OnEndOfGame() override { calls.push_back("end"); }
    void PlayTrack(const std::string& file) override { calls.push_back("track " + file); }
    void SetScriptEventValue(std::int32_t v) override { calls.push_back("event " + std::to_string(v)); }
    void OnServerText(const std::string& text) override { calls.push_back("text " + text); }
    void OnPartyReceived(CPlayer&) override { calls.push_back("party"); }
    void LogLine(const std::string& line) override { log.push_back(line); }

    // Empty unless a test sets it, hence the check before the call.
    std::function<void()> onWorldData;
    std::vector<std::string> calls;
    std::vector<std::string> log;
};

// A client and a server half joined by an in-process link pair.
class ProtocolTest : public ::testing::Test {
protected:
    // Connecting gives back the client's end at once, while the server's end waits in the factory
    // until it is taken, as a newly arrived connection would. Exactly one is expected, since one
    // connection was made.
    void SetUp() override {
        serverPlayer_.Init();
        clientPlayer_.Init();
        serverPlayer_.SetHalf(&server_);
        clientPlayer_.SetHalf(&client_);
        clientLink_ = factory_.ConnectLocal();
        std::vector<TRefHandle<CMessageLink>> links;
        factory_.TakeNewLinks(links);
        ASSERT_EQ(links.size(), 1u);
        serverLink_ = links[0];
        clientPlayer_.SetLink(clientLink_.Get());
        serverPlayer_.SetLink(serverLink_.Get());
    }
    // The players are declared after the halves and so are destroyed before them. The tie between
    // them is cut here, while both still exist.
    void TearDown() override {
        serverPlayer_.SetHalf(nullptr);
        clientPlayer_.SetHalf(nullptr);
    }

    // Sends raw records to the server as the client's next message.
    void SendToServer(const gw::Bytes& records) { SendRaw(*clientLink_.Get(), records, toServer_); }
    // Uses a codec of its own, because each direction carries its own history from message to
    // message.
    void SendToClient(const gw::Bytes& records) { SendRaw(*serverLink_.Get(), records, toClient_); }
    // Squeezes the records with the given codec and hands the result to the link, going around the
    // sending half. Tests can therefore send records that half would never write. The codec keeps
    // its history between calls, so it must be reset whenever the receiver is cleared; otherwise a
    // message could refer back to bytes the receiver no longer has.
    static void SendRaw(CMessageLink& link, const gw::Bytes& records, CLzCodec& codec) {
        const gw::Bytes squeezed = gw::Squeeze(records, codec);
        CMemoryStream m;
        // When there is nothing to write the stream stays empty, but the message is still sent.
        if (!squeezed.empty())
            m.Write(squeezed.data(), static_cast<int>(squeezed.size()));
        ASSERT_TRUE(link.Send(m));
    }
    // Takes the server's next message unsqueezed.
    gw::Bytes TakeFromServer() {
        // The codec for this direction also builds on earlier messages, so a test that wants to
        // read a later one has to take the ones before it through here in order.
        CMemoryStream m, out;
        EXPECT_TRUE(clientLink_->Receive(m));
        EXPECT_TRUE(UnsqueezeMessage(m, fromServer_, out));
        return gw::Bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    }
    // Brings only the server half into the game. The login is sent raw and the reply is taken off
    // the link here, so client_ never sees it and remains not logged in. A test that needs the
    // client logged in has to let client_ do the login itself.
    void LogIn() {
        SendToServer(gw::Login(100, "Tango", "Plain blue kite", 5));
        ASSERT_TRUE(server_.Receive());
        ASSERT_EQ(server_.GetState(), CPlayerServer::kInGame);
        ASSERT_TRUE(server_.Flush());
        TakeFromServer();
    }

    // The worlds come before the halves that keep pointers to them, so they are made earlier and
    // destroyed later.
    RecordingServerWorld serverWorld_;
    RecordingClientWorld clientWorld_;
    CPlayerServer server_{&serverWorld_};
    CPlayerClient client_{&clientWorld_};
    CLocalLinkFactory factory_;
    TRefHandle<CLocalLink> clientLink_;
    TRefHandle<CMessageLink> serverLink_;
    CPlayer serverPlayer_;
    CPlayer clientPlayer_;
    // Named for the direction of the messages. The first two squeeze what a test sends; the last
    // unsqueezes what the server sent.
    CLzCodec toServer_, toClient_, fromServer_;
};

// Printable here means the bytes from the space to the tilde. The last row shows that both ends
// are allowed, while 0x1f and 0x7f just outside them, and 0xa0, are refused.
TEST(GameMessageTest, PrintableTextCases) {
    struct Case {
        std::string field;
        int minLength;
        bool valid;
    };
    const std::string full63(63, 'a');
    // The lengths are given explicitly because a string made from a literal alone would end at its
    // first zero byte, and these rows are about what stands before and after that zero.
    const std::vector<Case> cases = {
        {std::string("Tango\0", 6), 1, true},
        {std::string("\0abc", 4), 1, false},
        {full63, 1, true}, // no zero in the field counts as valid
        {std::string("ab\x7f", 3) + '\0', 1, false},
        {std::string("ab\x1f", 3) + '\0', 1, false},
        {std::string("ab\xa0", 3) + '\0', 1, false},
        {std::string("ab\0", 3), 3, false}, // zero before the minimum
        {std::string(" ~\0", 3), 2, true},
    };
    for (const Case& c : cases) {
        // Filling up to 64 bytes lets the check read its full 63 whatever the length of the row.
        // In the row of 63 letters the added zero is byte 64, outside what is checked.
        std::string padded = c.field;
        padded.resize(64, '\0');
        EXPECT_EQ(IsPrintableText(padded.data(), 63, c.minLength), c.valid) << c.field;
    }
}

// A single dot inside a name is fine. Refused are the empty name, two dots, both kinds of slash
// and the colon, since each could lead out of the folder a file name is put into.
TEST(GameMessageTest, PlainNames) {
    for (const char* good : {"gz20g", "zone_1", "a.b"})
        EXPECT_TRUE(IsPlainName(good)) << good;
    for (const char* bad : {"", "..", "a/b", "a\\b", "c:x", "../x"})
        EXPECT_FALSE(IsPlainName(bad)) << bad;
}

TEST(GameMessageTest, SqueezeRefusesTooLargeAndRoundTripsAcrossMessages) {
    // One codec for each side lives through the three rounds, so the later rounds check that the
    // history on both sides still agrees.
    CLzCodec out, in;
    CMemoryStream records, squeezed, back;
    for (int round = 0; round < 3; ++round) {
        records.Resize(0);
        // Fifty values of four bytes make the 200 bytes compared below. The round is a factor, so
        // the first message holds only zeros and the other two differ from it and from each other.
        for (int i = 0; i < 50; ++i)
            records.WriteInt32(i * round);
        ASSERT_TRUE(SqueezeMessage(records, out, squeezed, 1 << 20));
        ASSERT_TRUE(UnsqueezeMessage(squeezed, in, back));
        ASSERT_EQ(back.GetSize(), records.GetSize());
        EXPECT_EQ(std::memcmp(back.GetBuffer(), records.GetBuffer(), 200), 0);
    }
    records.Resize(0);
    // One byte over the raw limit. The output limit in the call is set very high, so only the size
    // of the input can be the cause of the refusal.
    std::vector<std::uint8_t> big(kMaxRawGameMessage + 1, 7);
    records.Write(big.data(), static_cast<int>(big.size()));
    EXPECT_FALSE(SqueezeMessage(records, out, squeezed, 1 << 30));
    EXPECT_EQ(squeezed.GetSize(), 0);
    records.Resize(0);
    records.Write(big.data(), 1000);
    // Now the input size is allowed, and it is the output limit of four bytes that can't be met.
    EXPECT_FALSE(SqueezeMessage(records, out, squeezed, 4));
}

TEST(GameMessageTest, CutMessagesFailToUnsqueeze) {
    CLzCodec enc;
    const gw::Bytes squeezed = gw::Squeeze(gw::Login(100, "Tango", "x", 1), enc);
    // Tries each proper beginning of the message, from no bytes to one byte short of the whole.
    for (std::size_t cut = 0; cut < squeezed.size(); ++cut) {
        // A new codec for each length, so that history left by a failed attempt can't affect the
        // next one.
        CLzCodec dec;
        CMemoryStream m, out;
        m.Write(squeezed.data(), static_cast<int>(cut));
        EXPECT_FALSE(UnsqueezeMessage(m, dec, out)) << cut;
    }
}

// Here both real halves talk to each other, with no raw records in between.
TEST_F(ProtocolTest, LoginOverTheLocalLink) {
    ASSERT_EQ(client_.Update(), 1);
    EXPECT_EQ(client_.GetState(), CPlayerClient::kLoginSent);
    EXPECT_EQ(client_.Update(), 1); // waits for the reply, sends nothing
    EXPECT_EQ(serverLink_->Count(), 1);
    ASSERT_TRUE(server_.Receive());
    EXPECT_EQ(server_.GetState(), CPlayerServer::kInGame);
    // The client has uploaded and chosen no party, so it logs in with party 0.
    EXPECT_EQ(serverWorld_.calls, std::vector<std::string>{"prepare 0"});
    EXPECT_EQ(serverPlayer_.pendingNotices, CPlayer::kAllNotices);
    ASSERT_TRUE(server_.Flush());
    ASSERT_EQ(client_.Receive(), 1) << ::testing::PrintToString(clientWorld_.calls);
    EXPECT_EQ(client_.GetState(), CPlayerClient::kLoggedIn);
    // The key has to come before the party, and nothing else may reach the world.
    EXPECT_EQ(clientWorld_.calls,
              (std::vector<std::string>{"key " + std::to_string(serverPlayer_.GetKey()), "party"}));
    EXPECT_EQ(clientWorld_.log, std::vector<std::string>{"party received on client"});
    // Logged in: each tick carries the view position.
    ASSERT_EQ(client_.Update(), 1);
    ASSERT_TRUE(server_.Receive());
    EXPECT_FLOAT_EQ(server_.GetViewX(), 3.5f);
    EXPECT_FLOAT_EQ(server_.GetViewY(), -2.0f);
}

TEST_F(ProtocolTest, RecordingAsksForEverythingAgainAndRecordsWhatFollows) {
    testsupport::TempDir dir;
    LogIn();
    // Without a link, or when the file cannot be made, nothing is asked and
    // nothing records.
    CPlayerClient unlinked{&clientWorld_};
    EXPECT_FALSE(unlinked.StartRecording((dir.path() / "a.rec").string()));
    EXPECT_EQ(unlinked.GetOutgoing().GetSize(), 0);
    const std::filesystem::path nowhere = dir.path() / "missing" / "b.rec";
    EXPECT_FALSE(client_.StartRecording(nowhere.string()));
    EXPECT_EQ(client_.GetOutgoing().GetSize(), 0);
    EXPECT_FALSE(clientLink_->IsRecording());
    EXPECT_FALSE(std::filesystem::exists(nowhere.string() + ".part"));

    // The request travels with the tick's message; the server forgets what
    // it sent and sets every notice again, and sends the party.
    const std::filesystem::path file = dir.path() / "c.rec";
    // Set to zero so that the full set of notices found later must come from the request, not from
    // the login.
    serverPlayer_.pendingNotices = 0;
    ASSERT_TRUE(client_.StartRecording(file.string()));
    EXPECT_TRUE(clientLink_->IsRecording());
    ASSERT_EQ(client_.GetOutgoing().GetSize(), 1);
    // The request is a single byte, the record id, and it waits in the outgoing stream until the
    // flush.
    EXPECT_EQ(client_.GetOutgoing().GetBuffer()[0], 0x02);
    ASSERT_EQ(client_.Flush(), 1);
    ASSERT_TRUE(server_.Receive());
    EXPECT_EQ(serverPlayer_.pendingNotices, CPlayer::kAllNotices);
    // Copied now, because the flush further down sends these bytes and empties the stream.
    const gw::Bytes reply = [&] {
        gw::Bytes copy(server_.GetOutgoing().GetBuffer(),
                       server_.GetOutgoing().GetBuffer() + server_.GetOutgoing().GetSize());
        return copy;
    }();
    ASSERT_FALSE(reply.empty());
    // The same record id with which a resent party begins.
    EXPECT_EQ(reply[0], 0x80);

    // The message in flight when recording began is left out; what follows
    // goes to the file, which takes its name when the recording stops.
    ASSERT_TRUE(server_.Flush());
    ASSERT_TRUE(server_.Flush());
    CMemoryStream skipped, kept;
    ASSERT_TRUE(clientLink_->Receive(skipped));
    ASSERT_TRUE(clientLink_->Receive(kept));
    client_.StopRecording();
    EXPECT_FALSE(clientLink_->IsRecording());
    // While recording, the data stands under the name with .part at the end. That name being gone,
    // together with the file found below, shows that it was renamed.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    // The file is a head of two bytes followed by the message just as it came over the link, still
    // squeezed.
    ASSERT_EQ(bytes.size(), 2u + static_cast<std::size_t>(kept.GetSize()));
    // The head holds twice the message size, low byte first, which leaves its lowest bit zero. A
    // message of 100 bytes has the head 200, stored as the bytes 200 and 0, and makes a file of
    // 102 bytes.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), kept.GetSize() * 2);
    EXPECT_TRUE(std::equal(bytes.begin() + 2, bytes.end(), kept.GetBuffer()));
}

// A client session can't be made without a host, and this one does nothing or gives back an empty
// or false answer.
class SilentLobbyHost : public IClientLobbyHost {
public:
    void OnConnected() override {}
    void OnPlayerListChanged(int) override {}
    void AddChatLine(const std::string&) override {}
    std::string GetMapsFolder() override { return {}; }
    bool RunsServerSession() override { return false; }
    void LoadCampaignData(const std::string&) override {}
    void OnQuestAction(const std::string&, bool) override {}
    void RebuildConstructionState() override {}
};

// The profile takes the unit's id as the player's id only when the party has exactly one hero and
// the joining unit is that hero's. When the unit leaves again the id becomes -1.
TEST_F(ProtocolTest, ALoneHerosUnitNamesThePlayerInTheSessionProfile) {
    SilentLobbyHost host;
    TRefHandle<CGameClientSession> session(new CGameClientSession(host));
    // Holds on to the session that was there before, so that it can be put back at the end.
    TRefHandle<CNetSession> previous = GlobalClientSession();
    GlobalClientSession().Assign(session.Get());
    CNetClientProfile& profile = session->GetProfile();
    struct Case {
        const char* what;
        int heroes;          // hero records in the party, the first with unit 70
        std::int32_t unit;   // the unit that joins, then leaves
        std::int32_t joined; // the profile's player id after the join (-2: unchanged)
    };
    // In the first row the hero has unit 70 and unit 70 joins: the id goes from 5 to 70 and the
    // version up by one, then to -1 and up by one more. In the second row unit 71 is not the
    // hero's, so the id stays 5 throughout.
    const Case cases[] = {
        {"the lone hero's unit", 1, 70, 70},
        {"another unit", 1, 71, -2},
        {"two heroes", 2, 70, -2},
        {"no hero", 0, 70, -2},
    };
    for (const Case& c : cases) {
        clientPlayer_.GetParty().Clear(true);
        for (int i = 0; i < c.heroes; ++i) {
            CHeroRecord* hero =
                clientPlayer_.GetParty().AddHero(i ? "bob" : "ann", "Hero", i ? "bob" : "ann");
            ASSERT_NE(hero, nullptr);
            // The second hero gets unit 80, so with two heroes the joining unit still belongs to
            // the first one. Only the number of heroes can then be the reason that nothing
            // changes.
            hero->unitId = 70 + 10 * i;
        }
        profile.playerId = 5;
        // The version counts published changes. Comparing it catches a change that is published
        // although the id stayed the same, or an id changed without being published.
        const std::int64_t version = profile.GetVersion();
        playertest::FakeUnit unit(c.unit, false);
        clientPlayer_.AddUnit(&unit);
        if (c.joined == -2) {
            EXPECT_EQ(profile.playerId, 5) << c.what;
            EXPECT_EQ(profile.GetVersion(), version) << c.what;
        } else {
            EXPECT_EQ(profile.playerId, c.joined) << c.what;
            EXPECT_EQ(profile.GetVersion(), version + 1) << c.what;
        }
        // Besides being the second half of the case, this is needed because the unit lives only as
        // long as this turn of the loop.
        clientPlayer_.RemoveUnit(&unit);
        if (c.joined == -2) {
            EXPECT_EQ(profile.playerId, 5) << c.what;
        } else {
            EXPECT_EQ(profile.playerId, -1) << c.what;
            EXPECT_EQ(profile.GetVersion(), version + 2) << c.what;
        }
    }
    // Without a session nothing is published.
    GlobalClientSession() = previous;
    // The profile may still be used here, since the local handle keeps the session alive after the
    // global one has been put back.
    profile.playerId = 5;
    playertest::FakeUnit unit(70, false);
    clientPlayer_.GetParty().Clear(true);
    clientPlayer_.GetParty().AddHero("ann", "Hero", "ann")->unitId = 70;
    clientPlayer_.AddUnit(&unit);
    EXPECT_EQ(profile.playerId, 5);
    clientPlayer_.RemoveUnit(&unit);
}

// Single player too: no session is needed for the interface to hear of a
// unit joining or leaving the player, and a screen switch tells the new
// screen of every unit the player has.
TEST_F(ProtocolTest, UnitsJoiningOrLeavingThePlayerAndEveryScreenSwitchReachTheInterface) {
    TRefHandle<CNetSession> previous = GlobalClientSession();
    // An empty handle makes sure there is no session, whatever an earlier test may have left.
    GlobalClientSession() = TRefHandle<CNetSession>();
    playertest::FakeUnit first(70, false);
    playertest::FakeUnit second(71, false);
    clientWorld_.records.clear();
    clientPlayer_.AddUnit(&first);
    clientPlayer_.AddUnit(&first); // held already: not told again
    clientPlayer_.AddUnit(&second);
    EXPECT_EQ(clientWorld_.records, (std::vector<std::string>{"hero added 70", "hero added 71"}));

    clientWorld_.records.clear();
    clientWorld_.calls.clear();
    SendToClient(gw::Screen(1, 40));
    ASSERT_EQ(client_.Receive(), 1);
    EXPECT_EQ(clientWorld_.calls, std::vector<std::string>{"screen 1 40"});
    // The units are told again in the order in which they joined, although neither of them joined
    // anew.
    EXPECT_EQ(clientWorld_.records, (std::vector<std::string>{"hero added 70", "hero added 71"}));

    clientWorld_.records.clear();
    clientPlayer_.RemoveUnit(&first);
    playertest::FakeUnit stranger(72, false);
    clientPlayer_.RemoveUnit(&stranger); // never the player's: nothing
    EXPECT_EQ(clientWorld_.records, std::vector<std::string>{"hero removed 70"});
    // Both units are local to the test, so the player must let go of the second one as well before
    // they end.
    clientPlayer_.RemoveUnit(&second);
    GlobalClientSession() = previous;
}

// The world's state must be in the party before it is written, and the loose items may be let go
// only once they have been written. Otherwise the client would get an old party, or one without
// those items.
TEST_F(ProtocolTest, AResentPartyTakesTheWorldsStateFirstAndLetsGoOfLooseItemsAfter) {
    LogIn();
    serverWorld_.half = &server_;
    // Out of the world, or before login, nothing is resent.
    serverWorld_.calls.clear();
    server_.ResendParty();
    EXPECT_TRUE(serverWorld_.calls.empty());
    EXPECT_EQ(server_.GetOutgoing().GetSize(), 0);

    server_.SetPartyInWorld(true);
    server_.ResendParty();
    // LogIn has already sent its reply, so the stream started at zero and this size belongs to the
    // resent party alone.
    const int written = server_.GetOutgoing().GetSize();
    ASSERT_GT(written, 0);
    EXPECT_EQ(server_.GetOutgoing().GetBuffer()[0], 0x80);
    EXPECT_EQ(serverWorld_.calls,
              (std::vector<std::string>{"sync party, written 0",
                                        "clear items, written " + std::to_string(written)}));
    EXPECT_EQ(serverWorld_.log.back(),
              "Resending party of player " + std::to_string(serverPlayer_.GetNumber()));
}

// A flush with nothing to send still makes a message. Receive gives 1 for it and also when no
// message is waiting, so 1 means that nothing went wrong, not that something arrived.
TEST_F(ProtocolTest, EmptyFlushIsOneMessageAndParsesAtOnce) {
    ASSERT_TRUE(server_.Flush());
    EXPECT_EQ(clientLink_->Count(), 1);
    EXPECT_EQ(client_.Receive(), 1);
    EXPECT_EQ(client_.Receive(), 1); // nothing waiting
}

// The view position comes first, and before login it isn't allowed, so the valid login behind it
// is dropped with it. This is not an error: Receive still gives true and the client may try again.
TEST_F(ProtocolTest, BeforeLoginOtherIdsDropTheRestOfTheMessage) {
    SendToServer(gw::Join({gw::ViewPosition(9, 9), gw::Login(100, "Tango", "k", 1)}));
    EXPECT_TRUE(server_.Receive());
    EXPECT_EQ(server_.GetState(), CPlayerServer::kLoggingIn);
    EXPECT_FLOAT_EQ(server_.GetViewX(), 0.0f);
    EXPECT_TRUE(serverWorld_.calls.empty());
}

// Only a wrong version closes the server half and sends back a text. The other refusals leave it
// waiting for a login and write no version text.
TEST_F(ProtocolTest, LoginRefusals) {
    struct Case {
        const char* what;
        gw::Bytes message;
        int state;
        bool writesVersionText;
    };
    // One byte short at the end, so the fields checked first are still in order and only the
    // length is wrong.
    gw::Bytes cut = gw::Login(100, "Tango", "k", 1);
    cut.pop_back();
    const std::vector<Case> cases = {
        {"wrong version", gw::Login(99, "Tango", "k", 1), CPlayerServer::kClosed, true},
        {"empty name", gw::Login(100, "", "k", 1), CPlayerServer::kLoggingIn, false},
        {"control byte", gw::Login(100, "Tan\x01go", "k", 1), CPlayerServer::kLoggingIn, false},
        {"empty password", gw::Login(100, "Tango", "", 1), CPlayerServer::kLoggingIn, false},
        {"no stored party", gw::Login(100, "Tango", "k", 99), CPlayerServer::kLoggingIn, false},
        {"cut short", cut, CPlayerServer::kLoggingIn, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_.Clear();
        // Clearing the server forgets the history of the messages it received, so the sending side
        // has to start over with it.
        toServer_.Reset();
        SendToServer(c.message);
        EXPECT_FALSE(server_.Receive());
        EXPECT_EQ(server_.GetState(), c.state);
        const int size = server_.GetOutgoing().GetSize();
        // The size is looked at first, because a refusal without a text may leave no first byte to
        // read.
        EXPECT_EQ(size > 0 && server_.GetOutgoing().GetBuffer()[0] == 0x11, c.writesVersionText);
        // Removes the text so that it can't be taken for the answer to the next case.
        server_.GetOutgoing().Resize(0);
    }
}

TEST_F(ProtocolTest, SixtyThreeCharacterNameWithoutZeroLogsIn) {
    // The name has 64 characters and so no zero within its field. As with the printable text cases
    // above, that alone is no reason to refuse it.
    SendToServer(gw::Login(100, std::string(64, 'n'), std::string(63, 'p'), 2));
    EXPECT_TRUE(server_.Receive());
    EXPECT_EQ(server_.GetState(), CPlayerServer::kInGame);
}

// The numbers in the table are the half's states: 1 in the game, 2 withdrawn, 3 closed and 4
// waiting for the world to load. A handler that is called in a state it doesn't allow makes
// Receive fail and leaves the state as it was.
TEST_F(ProtocolTest, StateGatesOfTheServerHandlers) {
    struct Case {
        const char* what;
        int state;
        gw::Bytes records;
        bool accepted;
        int stateAfter;
    };
    const gw::Bytes withdraw = gw::WithdrawParty(4);
    const gw::Bytes ret = gw::Record(0x05);
    const gw::Bytes loaded = gw::Record(0x09);
    const gw::Bytes login = gw::Login(100, "Tango", "k", 1);
    // Withdrawing takes 1 to 2, returning takes 2 to 1, and the loaded world takes 4 to 1. Leaving
    // also gives false, but there it goes with the move to 3: the connection is over and the
    // message was not malformed.
    const std::vector<Case> cases = {
        {"withdraw in game", 1, withdraw, true, 2},
        {"withdraw withdrawn", 2, withdraw, false, 2},
        {"withdraw awaiting world", 4, withdraw, false, 4},
        {"return withdrawn", 2, ret, true, 1},
        {"return in game", 1, ret, false, 1},
        {"world loaded awaiting", 4, loaded, true, 1},
        {"world loaded in game", 1, loaded, false, 1},
        {"login after login", 1, login, false, 1},
        {"refused id", 1, gw::Record(0x37), false, 1},
        {"no handler", 1, gw::Record(0x3f), false, 1},
        {"view while withdrawn", 2, gw::ViewPosition(1, 2), true, 2},
        {"leave", 1, gw::Record(0x01), false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toServer_.Reset();
        server_.Clear();
        // Set directly, so that a case needn't play through the messages that lead there. It has
        // to come after Clear, which puts the half back to its beginning.
        server_.SetState(c.state);
        SendToServer(c.records);
        EXPECT_EQ(server_.Receive(), c.accepted);
        EXPECT_EQ(server_.GetState(), c.stateAfter);
    }
}

TEST_F(ProtocolTest, PartyUploadOnlyOnceAndBeforeLogin) {
    CParty party;
    party.Init();
    // A hero with default values, so that the uploaded party isn't an empty one.
    party.GetHeroes().emplace_back();
    CMemoryStream form;
    party.Write(form, true);
    gw::Bytes upload = gw::Record(0x08, gw::Bytes(form.GetBuffer(), form.GetBuffer() + form.GetSize()));
    SendToServer(upload);
    EXPECT_TRUE(server_.Receive());
    // The number the world gave the stored party is kept with the player, where a later login can
    // use it.
    EXPECT_EQ(serverPlayer_.partyId, 1);
    SendToServer(upload);
    EXPECT_FALSE(server_.Receive());
    // Still 1, so the second upload was refused before the world was asked to store it.
    EXPECT_EQ(serverWorld_.stored, 1);

    // A cleared half has no earlier upload against it, so this refusal comes from the state alone.
    server_.Clear();
    toServer_.Reset();
    server_.SetState(CPlayerServer::kInGame);
    SendToServer(upload);
    EXPECT_FALSE(server_.Receive());
    EXPECT_EQ(serverWorld_.stored, 1);
}

// The party comes back from another screen with its heroes and goods, never
// its variables: the player's quest, zone and time values stay. Only the
// party that left may come back, and only while it is away.
TEST_F(ProtocolTest, AReturningPartyKeepsThePlayersVariablesAndMustBeTheOneThatLeft) {
    // Builds a party record from unit ids and money: the id byte 0x50, then the party as a block.
    auto partyRecord = [](std::vector<std::int32_t> unitIds, std::int32_t money) {
        CParty party;
        party.Init();
        for (std::int32_t id : unitIds) {
            party.GetHeroes().emplace_back();
            party.GetHeroes().back().unitId = id;
        }
        party.SetMoney(money);
        // The own party holds 2 for the same variable. A 3 found afterwards would show that the
        // variables of the returning party had been taken over.
        party.GetVariables().Set("q.Greenfold.wolves", 3.0f);
        CMemoryStream form;
        party.Write(form, false);
        form.Seek(0);
        CMemoryStream record;
        record.WriteUInt8(0x50);
        record.WriteBlock(form);
        return gw::Bytes(record.GetBuffer(), record.GetBuffer() + record.GetSize());
    };
    struct Case {
        const char* what;
        int state;
        gw::Bytes records;
        bool accepted;
        std::int32_t money;
    };
    // The own party has the single hero 1000013 and money 10, and each returning party carries
    // money 40. Money still at 10 therefore means that nothing was taken, and 40 that the party
    // was accepted. The accepted row has to stay last, since the state it leaves behind is checked
    // after the loop.
    const std::vector<Case> cases = {
        {"while in the game", 1, partyRecord({1000013}, 40), false, 10},
        {"another hero", 2, partyRecord({1000014}, 40), false, 10},
        {"a hero more", 2, partyRecord({1000013, 1000014}, 40), false, 10},
        {"no hero", 2, partyRecord({}, 40), false, 10},
        {"the party that left", 2, gw::Join({partyRecord({1000013}, 40), gw::Record(0x05)}), true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CParty& own = serverPlayer_.GetParty();
        own.Clear(true);
        own.GetHeroes().emplace_back();
        own.GetHeroes().back().unitId = 1000013;
        own.SetMoney(10);
        own.GetVariables().Set("q.Greenfold.wolves", 2.0f);
        own.GetVariables().Set("gtime", 12.5f);
        toServer_.Reset();
        server_.Clear();
        server_.SetState(c.state);
        SendToServer(c.records);
        EXPECT_EQ(server_.Receive(), c.accepted);
        EXPECT_EQ(own.GetMoney(), c.money);
        ASSERT_EQ(own.GetHeroes().size(), 1u);
        EXPECT_EQ(own.GetHeroes()[0].unitId, 1000013);
        EXPECT_FLOAT_EQ(own.GetVariables().Get("q.Greenfold.wolves"), 2.0f);
        EXPECT_FLOAT_EQ(own.GetVariables().Get("gtime"), 12.5f);
        // Two variables were set above, so the count also rules out one that was added under
        // another name.
        EXPECT_EQ(own.GetVariables().GetCount(), 2u);
    }
    EXPECT_EQ(server_.GetState(), CPlayerServer::kInGame);
}

TEST_F(ProtocolTest, ACutRecordIsMalformedAndChangesNothing) {
    LogIn();
    gw::Bytes view = gw::ViewPosition(8, 8);
    // Two bytes are missing from the second of two records.
    view.resize(view.size() - 2);
    SendToServer(gw::Join({gw::ViewPosition(1, 1), view}));
    EXPECT_FALSE(server_.Receive());
    // Records are handled one after the other, so the whole one before the cut has taken effect
    // and stays. The cut one must not set even the part that could still be read.
    EXPECT_FLOAT_EQ(server_.GetViewX(), 1.0f);
}

TEST_F(ProtocolTest, AfterCloseQueuedMessagesAreNotParsed) {
    LogIn();
    // This message is already waiting when the half closes, and closing must keep it from being
    // read.
    SendToServer(gw::ViewPosition(4, 4));
    server_.Close();
    EXPECT_EQ(server_.GetState(), CPlayerServer::kClosed);
    EXPECT_FALSE(server_.Receive());
    EXPECT_FLOAT_EQ(server_.GetViewX(), 0.0f);
    // Close sends its notice itself; no flush is called here.
    EXPECT_EQ(TakeFromServer(), gw::Record(0x01));
}

TEST_F(ProtocolTest, GarbageFromThePeerIsRefused) {
    CMemoryStream junk;
    // Sent straight over the link without being squeezed, so the server has to refuse bytes that
    // no codec wrote.
    junk.WriteUInt32(0xFFFFFFFFu);
    junk.WriteUInt32(1);
    ASSERT_TRUE(clientLink_->Send(junk));
    EXPECT_FALSE(server_.Receive());
}

TEST_F(ProtocolTest, ALinkThatIsGoneTakesThePartyOutAndSendsNothing) {
    LogIn();
    // Withdrawn and returned: the party is in the world.
    SendToServer(gw::WithdrawParty(3));
    ASSERT_TRUE(server_.Receive());
    SendToServer(gw::Record(0x05));
    ASSERT_TRUE(server_.Receive());
    ASSERT_EQ(server_.GetState(), CPlayerServer::kInGame);
    ASSERT_EQ(serverWorld_.calls.back(), "add party");
    serverWorld_.calls.clear();
    // Whatever the status call leaves waiting must be gone after Drop, since there is no longer
    // anyone to send it to.
    server_.SendStatus();
    clientLink_->Close();
    server_.Drop();
    EXPECT_EQ(serverWorld_.calls, std::vector<std::string>{"remove party"});
    EXPECT_EQ(server_.GetState(), CPlayerServer::kClosed);
    EXPECT_EQ(server_.GetOutgoing().GetSize(), 0);
    // Once only, and nothing was tried on the dead link.
    server_.Drop();
    EXPECT_EQ(serverWorld_.calls, std::vector<std::string>{"remove party"});
    for (const std::string& line : serverWorld_.log)
        EXPECT_EQ(line.find("could not be sent"), std::string::npos) << line;
}

TEST_F(ProtocolTest, ARefusedSendClosesTheLink) {
    LogIn();
    clientLink_->Close();
    // The in-process link refuses once its peer is gone.
    EXPECT_FALSE(server_.Flush());
    EXPECT_EQ(server_.GetState(), CPlayerServer::kClosed);
    ASSERT_FALSE(serverWorld_.log.empty());
    // The log says why: the peer went, not a message that failed.
    EXPECT_NE(serverWorld_.log.back().find("the peer has gone"), std::string::npos) << serverWorld_.log.back();
    EXPECT_FALSE(server_.Receive());
}

// Refused values must be stopped before the world hears of them, which is why the refused rows
// expect no calls. The one exception is the key 666, where the world itself is asked and says no.
TEST_F(ProtocolTest, ClientHandlersRefuseWhatWouldReachPaths) {
    struct Case {
        const char* what;
        gw::Bytes records;
        int result;
        std::vector<std::string> calls;
    };
    // Of the screens tried, 3 is accepted while 0 and 6 are refused. The text with %s has to
    // arrive unchanged, which shows that it is passed on as plain text and not used as a format.
    const std::vector<Case> cases = {
        {"login accepted", gw::LoginAccepted(7), 1, {"key 7"}},
        {"login key refused", gw::LoginAccepted(666), 0, {"key 666"}},
        {"login accepted cut", gw::Bytes{0x00, 7, 0}, 0, {}},
        {"screen in list", gw::Screen(3, 12), 1, {"screen 3 12"}},
        {"screen 6 is not one", gw::Screen(6, 12), 0, {}},
        {"screen 0", gw::Screen(0, 12), 0, {}},
        {"zone plain", gw::ZoneChange("gz20g", 2), 1, {"zone gz20g 2"}},
        {"zone with separator", gw::ZoneChange("../gz20g", 2), 0, {}},
        {"zone empty", gw::ZoneChange("", 2), 0, {}},
        {"track plain", gw::Music("battle"), 1, {"track battle"}},
        {"track with path", gw::Music("a/b"), 0, {}},
        {"text", gw::TextEvent("hello %s"), 1, {"text hello %s"}},
        {"server error has no handler", gw::Record(0x11, {'x', 0}), 0, {}},
        {"world data", gw::EmbeddedStream(0x02, gw::Bytes(300, 1)), 1, {"world data 300"}},
        {"world data cut", gw::Bytes{0x02, 20, 1, 2}, 0, {}},
        {"world data over the limit", gw::Bytes{0x02, 0x47, 0x0D, 0x03, 0x00}, 0, {}},
        {"empty", {}, 1, {}},
        // Last: the notice drops the player's link.
        {"nothing after the closing notice", gw::Join({gw::Record(0x01), gw::ZoneChange("gz20g", 2)}), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clientWorld_.calls.clear();
        SendToClient(c.records);
        EXPECT_EQ(client_.Receive(), c.result);
        EXPECT_EQ(clientWorld_.calls, c.calls);
        // Each case starts a fresh connection state.
        client_.Clear();
        // The client has just forgotten the history of earlier messages, so the squeezing side
        // must forget it too.
        toClient_.Reset();
    }
}

// A zone request goes only when logged in, and one at a time: from its
// sending until the server answers with the zone change, or with the end of
// the game when the party's leader has fallen, or the connection is new.
TEST_F(ProtocolTest, OneZoneRequestIsUnderWayUntilTheServerAnswers) {
    // Gives a copy of what the client has waiting, so a refused request can be shown to have
    // written nothing.
    const auto written = [this] {
        CMemoryStream& out = client_.GetOutgoing();
        return gw::Bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    };
    EXPECT_FALSE(client_.SendZoneChange("gz02", 3));
    EXPECT_TRUE(written().empty());
    ASSERT_FALSE(clientWorld_.log.empty());
    EXPECT_EQ(clientWorld_.log.back(), "zone change to \"gz02\" refused: not logged in");

    // The real login is used because LogIn would bring only the server half into the game, and
    // here it is the client that must be logged in.
    ASSERT_EQ(client_.Update(), 1);
    ASSERT_TRUE(server_.Receive());
    ASSERT_TRUE(server_.Flush());
    ASSERT_EQ(client_.Receive(), 1);
    ASSERT_EQ(client_.GetState(), CPlayerClient::kLoggedIn);

    struct Case {
        const char* what;
        bool exit;
        gw::Bytes answer;
        std::vector<std::string> calls;
    };
    // The answer need not match the request: the exit is answered by a zone the client never
    // named, and the last row by the end of the game. Each of them ends the waiting.
    const std::vector<Case> cases = {
        {"zone change answered", false, gw::ZoneChange("gz02", 3), {"zone gz02 3"}},
        {"exit answered", true, gw::ZoneChange("gz03", 1), {"zone gz03 1"}},
        {"answered by the end of the game", false, gw::Record(0x09), {"end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The requests are never sent in this test, only written, so the one from the case before
        // has to be removed before the bytes are compared.
        client_.GetOutgoing().Resize(0);
        ASSERT_TRUE(c.exit ? client_.SendZoneExit(1) : client_.SendZoneChange("gz02", 3));
        EXPECT_EQ(written(), c.exit ? gw::UseZoneExit(1) : gw::ChangeZoneRequest("gz02", 3));
        EXPECT_TRUE(client_.IsZoneChangePending());

        // Meanwhile neither another change nor an exit goes.
        EXPECT_FALSE(client_.SendZoneChange("gz03", 0));
        EXPECT_FALSE(client_.SendZoneExit(2));
        EXPECT_EQ(written(), c.exit ? gw::UseZoneExit(1) : gw::ChangeZoneRequest("gz02", 3));
        EXPECT_EQ(clientWorld_.log.back(), "zone exit 2 refused: a zone change is already under way");

        // Other news does not answer it.
        clientWorld_.calls.clear();
        // A screen switch is handled as usual but leaves the request under way, so not just any
        // record from the server counts as the answer.
        SendToClient(gw::Screen(1, 5));
        ASSERT_EQ(client_.Receive(), 1);
        EXPECT_TRUE(client_.IsZoneChangePending());

        clientWorld_.calls.clear();
        SendToClient(c.answer);
        ASSERT_EQ(client_.Receive(), 1);
        EXPECT_EQ(clientWorld_.calls, c.calls);
        EXPECT_FALSE(client_.IsZoneChangePending());
    }

    // A new connection starts without one.
    ASSERT_TRUE(client_.SendZoneExit(4));
    // The exit just asked for will get no answer on the old connection. Without this reset the
    // client could not ask for another zone again.
    client_.Clear();
    EXPECT_FALSE(client_.IsZoneChangePending());
}

// Records appended while a message is parsed (a map load's static objects)
// are handled in the same parse; a record that was appended cannot append
// again, so a parse always ends.
TEST_F(ProtocolTest, RecordsAppendedDuringAParseAreHandledAndCannotAppendAgain) {
    // Begins with world data of its own, so handling it calls the hook a second time, now from a
    // record that was itself appended.
    const gw::Bytes appended = gw::Join({gw::EmbeddedStream(0x02, gw::Bytes(7, 1)), gw::TextEvent("static")});
    std::vector<bool> taken;
    clientWorld_.onWorldData = [&] {
        // Bounded here so the test ends even when the appends were not.
        if (taken.size() < 3)
            taken.push_back(client_.AppendIncoming(appended.data(), static_cast<int>(appended.size())));
    };
    SendToClient(gw::Join({gw::EmbeddedStream(0x02, gw::Bytes(300, 1)), gw::TextEvent("own")}));
    EXPECT_EQ(client_.Receive(), 1);
    // The message's own text comes before the appended records, because these are put behind what
    // is left of the message.
    EXPECT_EQ(clientWorld_.calls,
              (std::vector<std::string>{"world data 300", "text own", "world data 7", "text static"}));
    // The first attempt comes from the 300 bytes of the message itself and is accepted. The second
    // comes from the 7 appended bytes and is refused, so the parse can't go on feeding itself.
    EXPECT_EQ(taken, (std::vector<bool>{true, false}));
    // Outside a parse the bytes wait for the next one.
    EXPECT_TRUE(client_.AppendIncoming(appended.data(), static_cast<int>(appended.size())));
}

TEST_F(ProtocolTest, AClientLinkGoneDropsItsRecords) {
    clientLink_->Close();
    // A single byte that is waiting when the link is already closed. Flush gives 0 and throws it
    // away, so nothing meant for the old link can reach a later one.
    client_.GetOutgoing().WriteUInt8(0x10);
    EXPECT_EQ(client_.Flush(), 0);
    EXPECT_EQ(client_.GetOutgoing().GetSize(), 0);
}

} // namespace
