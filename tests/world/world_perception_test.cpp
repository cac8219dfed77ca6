// Alarms through the server world: an acknowledged level's unit event reaches
// only the players whose visible set holds the unit, and the passed-on level
// follows the world's side relations.
#include "ai/perception_fakes.h"
#include "world/world_perception.h"
#include "world_fixture.h"

namespace {

using namespace worldfakes;

class WorldPerceptionTest : public ServerWorldTest {};

TEST_F(WorldPerceptionTest, AnAcknowledgementReachesOnlyThePlayersThatSeeTheUnit) {
    FakePlayer& seeing = players.Add(0);
    FakePlayer& blind = players.Add(1);
    seeing.sees = {5};
    seeing.visible = {5};
    AddUnit(5, {0, 0, 0});
    CWorldPerception link(*world);
    perceptiontest::FakeUnit unit(5);
    perceptiontest::FakeUnit stranger(9); // not in the world: nobody hears of it
    unit.alarm.Raise(5);
    unit.alarm.Raise(6);
    unit.alarm.Step(unit, link);
    stranger.alarm.Raise(9);
    stranger.alarm.Step(stranger, link);
    EXPECT_EQ(seeing.sent, (std::vector<std::string>{"event 5 46"}));
    EXPECT_TRUE(blind.sent.empty());
}

TEST_F(WorldPerceptionTest, PassedOnLevelsFollowTheWorldsFriendMasks) {
    world->GetSideRelations().SetRelation(0, 1, CSideRelations::kFriendly, false);
    CWorldPerception link(*world);
    EXPECT_EQ(link.GetFriendMask(0), 0x3u);
    perceptiontest::FakeUnit a(1), b(2), c(3);
    a.side = 0;
    b.side = 1;
    c.side = 2;
    a.record.candidates.emplace_back(&b);
    a.record.candidates.emplace_back(&c);
    a.alarm.Raise(7);
    a.alarm.Step(a, link);
    EXPECT_EQ(b.alarm.passedOn, 7);
    EXPECT_EQ(c.alarm.passedOn, 0);
    a.record.Reset();
}

} // namespace
