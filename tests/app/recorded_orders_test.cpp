// The sample zone with a player's heroes among its units: a first run records
// every message the server takes from the player's link, with the tick it came
// in; two more runs from the same seed are fed that recording and must repeat
// the first one tick by tick, down to the bytes of the saved zone.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/error_report.h"
#include "foundation/lz_codec.h"
#include "foundation/random.h"
#include "foundation/stream.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/server_halves.h"
#include "models/figure_manager.h"
#include "net/message_link.h"
#include "net/net_environment.h"
#include "players/hero_outfitter.h"
#include "players/party.h"
#include "players/player.h"
#include "players/player_halves.h"
#include "players/player_protocol.h"
#include "players/player_server.h"
#include "sample_zone_fixture.h"
#include "services/settings.h"
#include "test_support.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/unit_motivations.h"
#include "units/unit_prototype_source.h"
#include "units/unit_server.h"
#include "units/units_database.h"
#include "world/world_players.h"
#include "world/world_report.h"
#include "world/world_server.h"
#include "writers/game_message_writer.h"
#include "writers/game_order_writer.h"
#include "writers/sample_mob.h"

namespace {

namespace fs = std::filesystem;
namespace gw = gamemsgwriter;

// A message the server took from the player's link, and the world's tick
// count when it did.
struct RecordedMessage {
    std::int32_t tick = 0;
    std::vector<std::uint8_t> bytes;
};

// The server's end of the player's link, writing down what it hands over
// and what the server sends back.
class RecordingLink : public CMessageLink {
public:
    RecordingLink(CMessageLink& inner, CWorldServer& world, std::vector<RecordedMessage>& out,
                  std::vector<RecordedMessage>& sent)
        : inner_(&inner), world_(world), out_(out), sent_(sent) {}
    void Clear() override { inner_.Release(); }
    CSharedObject* Clone() const override { return nullptr; }
    bool IsConnected() override { return inner_->IsConnected(); }
    bool IsOpen() override { return inner_->IsOpen(); }
    bool HasData() override { return inner_->HasData(); }
    bool Send(CMemoryStream& message) override {
        sent_.push_back(
            {world_.GetTickCount(),
             std::vector<std::uint8_t>(message.GetBuffer(), message.GetBuffer() + message.GetSize())});
        return inner_->Send(message);
    }
    bool Receive(CMemoryStream& out) override {
        if (!inner_->Receive(out))
            return false;
        out_.push_back({world_.GetTickCount(),
                        std::vector<std::uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize())});
        out.Seek(0);
        return true;
    }
    void Close() override { inner_->Close(); }

private:
    TRefHandle<CMessageLink> inner_;
    CWorldServer& world_;
    std::vector<RecordedMessage>& out_;
    std::vector<RecordedMessage>& sent_;
};

// A link that hands over a recording, each message at the tick it came in,
// and writes down what the server sends.
class PlaybackLink : public CMessageLink {
public:
    PlaybackLink(const std::vector<RecordedMessage>& recording, CWorldServer& world,
                 std::vector<RecordedMessage>& sent)
        : queue_(recording.begin(), recording.end()), world_(world), sent_(sent) {}
    void Clear() override { queue_.clear(); }
    CSharedObject* Clone() const override { return nullptr; }
    bool IsConnected() override { return true; }
    bool IsOpen() override { return true; }
    bool HasData() override { return !queue_.empty() && queue_.front().tick == world_.GetTickCount(); }
    bool Send(CMemoryStream& message) override {
        sent_.push_back(
            {world_.GetTickCount(),
             std::vector<std::uint8_t>(message.GetBuffer(), message.GetBuffer() + message.GetSize())});
        return true;
    }
    bool Receive(CMemoryStream& out) override {
        if (!HasData())
            return false;
        out.Resize(0);
        out.Write(queue_.front().bytes.data(), static_cast<int>(queue_.front().bytes.size()));
        out.Seek(0);
        queue_.pop_front();
        return true;
    }
    void Close() override {}
    std::size_t Left() const { return queue_.size(); }

private:
    std::deque<RecordedMessage> queue_;
    CWorldServer& world_;
    std::vector<RecordedMessage>& sent_;
};

// What one run leaves to compare.
struct RunResult {
    std::vector<std::uint64_t> digests;
    std::vector<std::uint8_t> zone;
    std::vector<RecordedMessage> taken;
    // The server's squeezed messages to the player, with their ticks.
    std::vector<RecordedMessage> sent;
    float leaderWalked = 0.0f;
    std::int32_t leaderKey = -1, followerKey = -1;
};

class RecordedOrders : public SamplePlayersFixture {
protected:
    static constexpr int kTicks = 700;
    static constexpr std::uint32_t kSeed = 4242;

    void EndWorld() override {
        // The world's player list lets the player go.
        player_ = nullptr;
        half_ = nullptr;
        link_.Release();
        SampleZoneFixture::EndWorld();
    }

    // The sample zone from the seed, with a player on the link `makeLink`
    // gives, whose two heroes stand a few steps from the wolf scout; the
    // second hero follows the first.
    void MakeWorld(const std::function<CMessageLink*()>& makeLink) {
        SampleZoneFixture::MakeWorld(kSeed);
        sent_.clear();
        if (HasFatalFailure())
            return;

        // A player of the world's list, as a connection makes it: the world
        // runs its update and sends it a message every tick. A new link
        // starts the player afresh, so it comes before the heroes.
        link_.Assign(makeLink());
        auto* entry = dynamic_cast<CWorldPlayerEntry*>(players_->CreatePlayer(*link_.Get()));
        ASSERT_NE(entry, nullptr);
        player_ = &entry->GetPlayer();
        ASSERT_EQ(player_->GetNumber(), 0);
        ASSERT_NE(player_->GetParty().AddHero("ann", "Hero", "ann"), nullptr);
        ASSERT_NE(player_->GetParty().AddHero("bob", "Hero", "bob"), nullptr);
        // Taken after both are added: adding moves the records.
        CHeroRecord* leader = &player_->GetParty().GetHeroes()[0];
        CHeroRecord* follower = &player_->GetParty().GetHeroes()[1];
        follower->linkedUnit = leader->unitId;
        CUnit* scout = Unit(writers::kSampleScoutId);
        ASSERT_NE(scout, nullptr);
        const Vector3 near = scout->GetLocalPosition();
        world_->PlaceHeroes(player_, {leader, follower}, {near.x + 6.0f, near.y + 2.0f, 0.0f},
                            kIdentityQuaternion, nullptr);
        leaderKey_ = leader->unitId;
        followerKey_ = follower->unitId;
        ASSERT_NE(Unit(leaderKey_), nullptr);
        ASSERT_NE(Unit(followerKey_), nullptr);
        half_ = dynamic_cast<CPlayerServer*>(player_->GetHalf());
        ASSERT_NE(half_, nullptr);
        half_->SetOrderWorld(players_.get());
        half_->SetState(CPlayerServer::kInGame);
    }

    // Runs the zone for kTicks ticks: the player's messages are read first in
    // each tick, as the server world's own tick reads them; `send` may put
    // messages on the client's end before that.
    template <typename Send> void Run(RunResult& result, Send&& send) {
        result.leaderKey = leaderKey_;
        result.followerKey = followerKey_;
        const Vector3 start = Unit(leaderKey_)->GetLocalPosition();
        for (int tick = 0; tick < kTicks; ++tick) {
            send(world_->GetTickCount());
            ASSERT_TRUE(half_->Receive()) << "tick " << tick;
            world_->Segment();
            result.digests.push_back(world_->Digest());
            const Vector3 at = Unit(leaderKey_)->GetLocalPosition();
            result.leaderWalked = std::max(result.leaderWalked, std::hypot(at.x - start.x, at.y - start.y));
        }
        result.sent = sent_;
        CMemoryStream zone;
        world_->SaveZone(zone);
        result.zone.assign(zone.GetBuffer(), zone.GetBuffer() + zone.GetSize());
    }

    // The first run: the client sends its orders over an in-process link.
    RunResult Record() {
        RunResult result;
        CLocalLinkFactory factory;
        TRefHandle<CLocalLink> client = factory.ConnectLocal();
        std::vector<TRefHandle<CMessageLink>> ends;
        factory.TakeNewLinks(ends);
        EXPECT_EQ(ends.size(), 1u);
        if (ends.empty())
            return result;
        MakeWorld([&] { return new RecordingLink(*ends[0].Get(), *world_, result.taken, sent_); });
        if (HasFatalFailure())
            return result;
        CLzCodec codec;
        const std::int32_t a = leaderKey_, b = followerKey_, wolf = writers::kSampleScoutId;
        const Vector3 scout = Unit(wolf)->GetLocalPosition();
        const Vector3 start = Unit(a)->GetLocalPosition();
        struct Order {
            std::int32_t at;
            gw::Bytes message;
        };
        const std::vector<Order> orders = {
            {3, gw::Move(0x30, {a}, 1, {start.x + 4.0f, start.y + 1.0f, 0.0f})},
            {40, gw::SetTarget(b, a)},
            {60, gw::TargetObject({a}, 1, 6, wolf)},
            {160, gw::Move(0x3a, {a, b}, 0, {scout.x - 3.0f, scout.y + 3.0f, 0.0f})},
            {260, gw::ActionOnObject(0, a, wolf, 0)},
            {261, gw::ActionOnObject(std::int32_t(0x80000000u), b, a, 0)},
            {300, gw::UseObject({b}, 1, 3, 4, wolf)},
            {360, gw::TargetObject({a, b}, 0, 6, wolf)},
            {500, gw::Move(0x30, {a}, 1, {start.x, start.y, 0.0f})},
        };
        std::size_t next = 0;
        Run(result, [&](std::int32_t now) {
            while (next < orders.size() && orders[next].at == now) {
                const gw::Bytes squeezed = gw::Squeeze(orders[next].message, codec);
                CMemoryStream message;
                message.Write(squeezed.data(), static_cast<int>(squeezed.size()));
                EXPECT_TRUE(client->Send(message));
                ++next;
            }
        });
        EXPECT_EQ(next, orders.size()) << "every order went out";
        return result;
    }

    // A run fed the recording; `before` runs ahead of each tick.
    template <typename Before>
    RunResult ReplayWith(const std::vector<RecordedMessage>& recording, Before&& before) {
        RunResult result;
        PlaybackLink* playback = nullptr;
        MakeWorld([&] { return playback = new PlaybackLink(recording, *world_, sent_); });
        if (HasFatalFailure())
            return result;
        Run(result, before);
        EXPECT_EQ(playback->Left(), 0u) << "every recorded message was taken";
        return result;
    }
    RunResult Replay(const std::vector<RecordedMessage>& recording) {
        return ReplayWith(recording, [](std::int32_t) {});
    }
    // The selected bytes of the party's two records.
    std::pair<bool, bool> Marks() {
        const std::vector<CHeroRecord>& heroes = player_->GetParty().GetHeroes();
        return {heroes[0].interfaceMark != 0, heroes[1].interfaceMark != 0};
    }

    CPlayer* player_ = nullptr;
    CPlayerServer* half_ = nullptr;
    TRefHandle<CMessageLink> link_;
    std::int32_t leaderKey_ = -1, followerKey_ = -1;
    // What the server sent on the current world's link; it outlives the run,
    // since the world says goodbye as it ends.
    std::vector<RecordedMessage> sent_;
};

TEST_F(RecordedOrders, TwoRunsFedTheRecordingRepeatTheFirstTickByTickAndSaveTheSameZone) {
    const RunResult first = Record();
    ASSERT_FALSE(HasFatalFailure());
    // The recording holds each order once, at the tick the server took it.
    ASSERT_EQ(first.taken.size(), 9u);
    EXPECT_EQ(first.taken.front().tick, 3);
    EXPECT_EQ(first.taken.back().tick, 500);
    // The orders were obeyed: the leader walked.
    EXPECT_GT(first.leaderWalked, 2.0f);
    // The server sent the player a message every tick.
    std::vector<std::int32_t> ticks;
    for (const RecordedMessage& m : first.sent)
        if (ticks.empty() || ticks.back() != m.tick)
            ticks.push_back(m.tick);
    EXPECT_EQ(ticks.size(), static_cast<std::size_t>(kTicks));

    const RunResult second = Replay(first.taken);
    ASSERT_FALSE(HasFatalFailure());
    const RunResult third = Replay(first.taken);
    ASSERT_FALSE(HasFatalFailure());
    for (const RunResult* run : {&second, &third}) {
        ASSERT_EQ(run->digests.size(), first.digests.size());
        for (std::size_t i = 0; i < first.digests.size(); ++i)
            ASSERT_EQ(run->digests[i], first.digests[i]) << "tick " << i + 1;
        EXPECT_EQ(run->zone.size(), first.zone.size());
        EXPECT_TRUE(run->zone == first.zone) << "the saved zones differ";
        // What the server told the player is the same, byte for byte, tick
        // by tick: one squeezed message a tick, from the same codec state.
        ASSERT_EQ(run->sent.size(), first.sent.size());
        for (std::size_t i = 0; i < first.sent.size(); ++i) {
            ASSERT_EQ(run->sent[i].tick, first.sent[i].tick) << "message " << i;
            ASSERT_TRUE(run->sent[i].bytes == first.sent[i].bytes)
                << "message " << i << " of tick " << first.sent[i].tick;
        }
    }
}

TEST_F(RecordedOrders, HeroSelectionsMarkThePartyAtTheNextTickAndLeaveTheRunAsItWas) {
    // The battle screen's selection clicks reach the server world as inputs
    // of its next tick: two replays clicked differently mark the party's
    // records as clicked and still repeat the recorded run's state tick by
    // tick.
    const RunResult first = Record();
    ASSERT_FALSE(HasFatalFailure());
    struct Click {
        std::int32_t at;
        bool leader, follower;
    };
    const std::vector<std::vector<Click>> runs = {
        {{10, true, false}, {50, true, true}, {51, false, true}, {120, false, false}},
        {{5, false, true}, {300, true, false}},
    };
    for (const std::vector<Click>& clicks : runs) {
        std::pair<bool, bool> marks{false, false};
        int applied = 0;
        const RunResult run = ReplayWith(first.taken, [&](std::int32_t now) {
            // What was clicked before the last tick shows now, not earlier.
            EXPECT_EQ(Marks(), marks) << "tick " << now;
            for (const Click& c : clicks) {
                if (c.at != now)
                    continue;
                world_->QueueHeroSelection(
                    {{leaderKey_, c.leader}, {followerKey_, c.follower}, {999999, true}});
                EXPECT_EQ(Marks(), marks) << "never before the tick";
                marks = {c.leader, c.follower};
                ++applied;
            }
        });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(applied, static_cast<int>(clicks.size()));
        EXPECT_EQ(Marks(), marks);
        ASSERT_EQ(run.digests.size(), first.digests.size());
        for (std::size_t i = 0; i < first.digests.size(); ++i)
            ASSERT_EQ(run.digests[i], first.digests[i]) << "tick " << i + 1;
        // The marks travel with the party in the saved zone: a run that
        // ends with none selected, as the recording did, saves its zone.
        const bool noneSelected = marks == std::pair<bool, bool>{false, false};
        EXPECT_EQ(run.zone == first.zone, noneSelected);
    }
}

TEST_F(RecordedOrders, TheRecordedOrdersChangeTheRun) {
    // Without the orders the same seed gives another zone: the replay's
    // agreement above is not that of a zone the orders never reached.
    const RunResult first = Record();
    ASSERT_FALSE(HasFatalFailure());
    const RunResult idle = Replay({});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(idle.digests.size(), first.digests.size());
    EXPECT_EQ(idle.digests[0], first.digests[0]) << "nothing differs before the first order";
    EXPECT_NE(idle.digests.back(), first.digests.back());
    EXPECT_FALSE(idle.zone == first.zone);
}

} // namespace
