// The server half's news records read by the client half over an in-process
// link: what the server writes is what the client world is told, and the
// view point follows the camera.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "client_world_fakes.h"
#include "net/message_link.h"
#include "party_fixtures.h"
#include "players/player_client.h"
#include "players/player_server.h"

namespace {

using Lines = std::vector<std::string>;

// Gives fixed answers to most questions. The tests use two parts of it: the log lines it collects
// and the table of what an object contains.
class ServerWorld : public IPlayerServerWorld {
public:
    int GetGameMode() const override { return 1; }
    bool PreparePartyAtLogin(CPlayer&, std::int32_t) override { return true; }
    std::int32_t StoreUploadedParty(CParty&) override { return 1; }
    std::string GetWrongVersionText() override { return ""; }
    void RemovePartyFromWorld(CPlayer&) override {}
    void AddPartyToWorld(CPlayer&) override {}
    void SetPaused(bool) override {}
    std::int32_t GetWorldScreen() const override { return 1; }
    std::int32_t GetTickCount() const override { return 0; }
    void LogLine(const std::string& line) override { log.push_back(line); }
    // Looks up the container's key and returns null when nothing was registered for it, which is
    // the normal case for a plain item.
    CBaseObject* GetContainedObject(CBaseObject& object) override {
        auto it = contents.find(object.GetKey());
        return it == contents.end() ? nullptr : it->second;
    }

    std::map<std::int32_t, CBaseObject*> contents;
    Lines log;
};

// Writes what it is told into the `records` list of its base class as short text lines, which
// Carry then returns for comparison.
class ClientWorld : public clientfake::ClientRecordWorld {
public:
    bool SetPlayerKey(CPlayer&, std::int32_t) override { return true; }
    bool ReadWorldData(CMemoryStream&) override { return true; }
    void GetViewFocus(float& x, float& y) override { x = y = 0; }
    void SwitchScreen(std::int32_t, std::int32_t) override {}
    void RequestZoneChange(const std::string&, std::int32_t) override {}
    void OnEndOfGame() override {}
    void PlayTrack(const std::string& file) override { records.push_back("track " + file); }
    void SetScriptEventValue(std::int32_t) override {}
    void OnServerText(const std::string&) override {}
    void OnPartyReceived(CPlayer&) override {}
    void LogLine(const std::string&) override {}
    // Reads the two lists of test items: a line per object.
    bool ReadObjectRecords(CMemoryStream& data) override {
        // Counted on entry, so a record that turns out to be unreadable is counted too.
        ++objectRecords;
        for (const char* list : {"carried", "given"}) {
            // A leading 1 announces another object and any other byte ends the list. The stream
            // state is checked after the read, so a record that runs out also ends the loop.
            while (data.ReadUInt8() == 1 && data.IsGood()) {
                const std::int32_t key = data.ReadInt32();
                const std::int32_t type = data.ReadInt32();
                // This value is not checked, but it has to be read so that the item's own data
                // starts at the right position.
                data.ReadInt32();
                partytest::TestItem item;
                item.Load(data);
                if (!data.IsGood() || type != partytest::kPlainKind)
                    return false;
                // Only the first eight characters of the text are kept, so the items with
                // thousands of characters below still give short lines.
                records.push_back(std::string(list) + " " + std::to_string(key) + " " +
                                  item.text.substr(0, 8));
            }
        }
        // Bytes left over after the second list make the record fail, so writer and reader must
        // agree on its exact length.
        return data.IsGood() && data.GetRemaining() == 0;
    }

    int objectRecords = 0;
};

class NewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        serverPlayer_.Init();
        clientPlayer_.Init();
        serverPlayer_.SetHalf(&server_);
        clientPlayer_.SetHalf(&client_);
        // ConnectLocal hands back the client's end. The factory holds the server's end until
        // TakeNewLinks fetches it, and there must be exactly one before links[0] is used.
        clientLink_ = factory_.ConnectLocal();
        std::vector<TRefHandle<CMessageLink>> links;
        factory_.TakeNewLinks(links);
        ASSERT_EQ(links.size(), 1u);
        serverLink_ = links[0];
        clientPlayer_.SetLink(clientLink_.Get());
        serverPlayer_.SetLink(serverLink_.Get());
    }
    void TearDown() override {
        serverPlayer_.SetHalf(nullptr);
        clientPlayer_.SetHalf(nullptr);
    }
    // One server tick's message, read by the client.
    Lines Carry() {
        // Cleared first, so the returned lines belong to this one message and not to an earlier
        // tick.
        clientWorld_.records.clear();
        EXPECT_TRUE(server_.Flush());
        // All records written since the last flush arrive as one message. A tick in which nothing
        // was written also sends one, which the "nothing" case depends on.
        EXPECT_EQ(client_.Receive(), 1);
        return clientWorld_.records;
    }

    // The worlds and halves are declared before the players that refer to them, and so are
    // destroyed after them.
    partytest::TestItemSupport items_;
    ServerWorld serverWorld_;
    ClientWorld clientWorld_;
    CPlayerServer server_{&serverWorld_};
    CPlayerClient client_{&clientWorld_};
    CLocalLinkFactory factory_;
    TRefHandle<CLocalLink> clientLink_;
    TRefHandle<CMessageLink> serverLink_;
    CPlayer serverPlayer_;
    CPlayer clientPlayer_;
};

TEST_F(NewsTest, WhatTheServerWritesTheClientWorldHears) {
    CWaterRamps ramps;
    ASSERT_TRUE(ramps.Set(2, 1.5f, 0));
    ASSERT_TRUE(ramps.Set(5, -0.25f, 0));
    // The ramps were set with a duration of 0, and one tick is needed before the levels read 1.5
    // and -0.25.
    ramps.Tick(); // one-tick ramps reach their targets
    struct Case {
        const char* what;
        std::function<void()> write;
        Lines expected;
    };
    // Several expected lines show a conversion on the way. A weather duration of 300.5 becomes
    // 300, 65543 keeps its low 16 bits and becomes 7, and NaN becomes 0. Hour 26 wraps round the
    // day to 2.
    const std::vector<Case> cases = {
        {"camera move",
         [&] {
             server_.SendCameraMove({1, 2, 3}, 0.5f, 3);
         },
         {"focus 1 2", "shortcut 6", "yaw 0.5"}},
        {"camera placement",
         [&] {
             server_.SendCameraPlacement({4, 5, 6}, {7, 8, 9}, true);
         },
         {"place (4,5,6) (7,8,9) 1"}},
        {"weather, a tie rounds to even", [&] { server_.SendWeather(1, 300.5f); }, {"weather 1 300"}},
        {"weather, the low 16 bits", [&] { server_.SendWeather(2, 65536.0f + 7.0f); }, {"weather 2 7"}},
        {"weather, no duration",
         [&] { server_.SendWeather(0, std::numeric_limits<float>::quiet_NaN()); },
         {"weather 0 0"}},
        {"time of day", [&] { server_.SendTimeOfDay(26.0f, 1.0f / 30.0f); }, {"time 2 0.0333333"}},
        {"time stopped", [&] { server_.SendTimeOfDay(5.0f, 0.0f); }, {"time 5 0"}},
        {"wind",
         [&] {
             server_.SendWind({0, -1, 0}, 4);
         },
         {"wind (0,-1,0) 4"}},
        {"water levels", [&] { server_.SendWaterLevels(ramps); }, {"water 2:1.5 5:-0.25"}},
        {"music", [&] { server_.SendMusic("battle2"); }, {"track battle2"}},
        {"nothing", [] {}, {}},
    };
    // The cases share one link and run in order, so the view point checked after the loop is the
    // one left by the last camera record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        EXPECT_EQ(Carry(), c.expected);
    }
    // The camera records moved the view point.
    EXPECT_FLOAT_EQ(server_.GetViewX(), 4.0f);
    // The placement at (4, 5, 6) came after the move to (1, 2, 3), so its first point is what
    // remains.
    EXPECT_FLOAT_EQ(server_.GetViewY(), 5.0f);
    EXPECT_FLOAT_EQ(server_.GetViewZ(), 6.0f);
}

TEST_F(NewsTest, PartyVariablesRiseOnlyAndGo) {
    // The first reference is the server's copy of the variables and the second the client's. Both
    // are checked, because a refused raise must leave both as they were.
    CNamedVariables& sent = serverPlayer_.GetParty().GetVariables();
    CNamedVariables& held = clientPlayer_.GetParty().GetVariables();
    server_.SendPartyVariable("q.hall.door", 2);
    EXPECT_EQ(Carry(), (Lines{"script variable q.hall.door 2", "objects door 2"}));
    struct Case {
        float raise;
        float after;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {1, 2, {}},
        {2, 2, {}},
        {std::numeric_limits<float>::quiet_NaN(), 2, {}},
        {3, 3, {"script variable q.hall.door 3", "objects door 3"}},
    };
    // The stored value starts at 2. Raising to 1 or 2 is no increase and NaN compares false with
    // everything, so nothing is sent. Raising to 3 stores the value and tells the client.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raise);
        server_.RaisePartyVariable("q.hall.door", c.raise);
        EXPECT_EQ(Carry(), c.expected);
        EXPECT_FLOAT_EQ(sent.Get("q.hall.door"), c.after);
        EXPECT_FLOAT_EQ(held.Get("q.hall.door"), c.after);
    }
    // A variable that does not exist yet can be raised into being. It reaches the client's party
    // although the client world records no line for this name.
    server_.RaisePartyVariable("new", 0.5f);
    EXPECT_EQ(Carry(), Lines{});
    EXPECT_FLOAT_EQ(held.Get("new"), 0.5f);
    // Scripts and objects hear a removal as the value 0, while both parties lose the entry itself.
    server_.RemovePartyVariable("q.hall.door");
    EXPECT_EQ(Carry(), (Lines{"script variable q.hall.door 0", "objects door 0"}));
    EXPECT_FALSE(sent.Contains("q.hall.door"));
    EXPECT_FALSE(held.Contains("q.hall.door"));
}

// The update carries the party's money across but not its variables. The client keeps its own
// "gtime" and does not receive "server.only".
TEST_F(NewsTest, APartyUpdateLeavesTheClientsVariables) {
    serverPlayer_.GetParty().SetMoney(55);
    serverPlayer_.GetParty().GetVariables().Set("server.only", 1);
    clientPlayer_.GetParty().GetVariables().Set("gtime", 8);
    server_.SendPartyUpdate();
    EXPECT_EQ(Carry(), Lines{});
    EXPECT_EQ(clientPlayer_.GetParty().GetMoney(), 55);
    EXPECT_FLOAT_EQ(clientPlayer_.GetParty().GetVariables().Get("gtime"), 8.0f);
    EXPECT_FALSE(clientPlayer_.GetParty().GetVariables().Contains("server.only"));
}

TEST_F(NewsTest, GivenObjectsTravelWithWhatTheyCarry) {
    partytest::TestItemManager manager;
    manager.Init();
    // Registers an item with the given text and makes its key known to the client world as well,
    // since both sides refer to objects by key.
    auto make = [&](const std::string& text) {
        CBaseObject* item = manager.RegisterInstant(partytest::kPlainKind, -1);
        partytest::AsItem(item).text = text;
        clientWorld_.AddItem(item->GetKey());
        return item;
    };
    CBaseObject* scroll = make("scroll");
    CBaseObject* spell = make("spell");
    CBaseObject* ring = make("ring");
    serverWorld_.contents[scroll->GetKey()] = spell;
    // The client's money is behind by 120 - 40 = 80. That difference appears in the "received"
    // line, and the client ends at the server's 120.
    serverPlayer_.GetParty().SetMoney(120);
    clientPlayer_.GetParty().SetMoney(40);
    const std::string s = std::to_string(scroll->GetKey()), r = std::to_string(ring->GetKey());

    // Only in the game.
    server_.SendObjects({scroll, ring}, 1);
    EXPECT_EQ(Carry(), Lines{});
    server_.SetState(CPlayerServer::kInGame);
    // The null entry is skipped. The spell inside the scroll travels in the carried list, which is
    // read ahead of the given objects, although the caller named only the scroll and the ring.
    server_.AddObjects({scroll, nullptr, ring}, 1);
    EXPECT_EQ(Carry(),
              (Lines{"carried " + std::to_string(spell->GetKey()) + " spell", "given " + s + " scroll",
                     "given " + r + " ring", "received " + s + " " + r + " money 80 flag 1"}));
    EXPECT_EQ(clientPlayer_.GetParty().GetMoney(), 120);
    EXPECT_EQ(clientWorld_.objectRecords, 1);

    // Many large objects take several object records; one too large for any
    // is left out with a log line.
    std::vector<CBaseObject*> many;
    std::string expectedKeys;
    // Thirty texts of 5005 characters make 150150 characters in total, which the server is
    // expected to split over two object records.
    for (int i = 0; i < 30; ++i) {
        many.push_back(make("book" + std::to_string(i % 10) + std::string(5000, 'x')));
        expectedKeys += " " + std::to_string(many.back()->GetKey());
    }
    CBaseObject* tome = make(std::string(100000, 't'));
    // The oversized item is placed in the middle, so the test also shows that the objects behind
    // it are still sent. Its key is left out of expectedKeys.
    many.insert(many.begin() + 3, tome);
    clientWorld_.objectRecords = 0;
    server_.SendObjects(many, 1);
    const Lines got = Carry();
    // Thirty "given" lines and one closing "received" line. The split into two records does not
    // give a second closing line, and the money difference is 0 because both sides already hold
    // 120.
    ASSERT_EQ(got.size(), 31u);
    EXPECT_EQ(got.back(), "received" + expectedKeys + " money 0 flag 1");
    EXPECT_EQ(clientWorld_.objectRecords, 2);
    EXPECT_EQ(serverWorld_.log,
              Lines{"Object " + std::to_string(tome->GetKey()) + " is too large to send to player " +
                    std::to_string(serverPlayer_.GetNumber())});
}

} // namespace
