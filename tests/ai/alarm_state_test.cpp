#include <climits>

#include "ai/alarm_state.h"
#include "foundation/stream.h"
#include "perception_fakes.h"
#include "writers/perception_writer.h"

namespace perceptiontest {
namespace {

// Units of sides 0 and 1 (friends) and 2 (not), each a candidate of the others.
class AlarmTest : public PerceptionTest {
protected:
    void SetUp() override {
        PerceptionTest::SetUp();
        world.friends[0] |= 1u << 1;
        world.friends[1] |= 1u << 0;
        a = &Add(1, 10.0f, 10.0f, 0);
        b = &Add(2, 12.0f, 10.0f, 1);
        c = &Add(3, 14.0f, 10.0f, 2);
        for (FakeUnit* u : {a, b, c})
            for (FakeUnit* v : {a, b, c})
                if (u != v)
                    u->record.candidates.emplace_back(v);
    }
    // One tick: every unit steps in ascending id.
    void Tick() {
        for (FakeUnit* u : {a, b, c})
            u->alarm.Step(*u, world);
    }
    std::vector<std::pair<std::int32_t, int>> Events() const { return world.events; }

    FakeUnit* a = nullptr;
    FakeUnit* b = nullptr;
    FakeUnit* c = nullptr;
};

TEST_F(AlarmTest, TheHighestRequestIsVoicedOnceAndAlliesStayQuiet) {
    a->alarm.Raise(5);
    a->alarm.Raise(6);
    a->alarm.Raise(2);
    Tick();
    EXPECT_EQ(Events(), (std::vector<std::pair<std::int32_t, int>>{{1, 46}}));
    EXPECT_EQ(a->alarm.acknowledged, 6);
    EXPECT_EQ(a->alarm.request, 0);
    // Raised by the brains after their steps; at the next tick a steps
    // first and passes 6 on again, so b's equal request is dropped while c,
    // not a friendly side, voices its own.
    b->alarm.Raise(6);
    c->alarm.Raise(6);
    Tick();
    EXPECT_EQ(Events(), (std::vector<std::pair<std::int32_t, int>>{{1, 46}, {3, 46}}));
    EXPECT_EQ(b->alarm.acknowledged, 0);
    // A higher level while 6 is passed on is voiced.
    b->alarm.Raise(9);
    Tick();
    EXPECT_EQ(Events().back(), (std::pair<std::int32_t, int>{2, 48}));
}

TEST_F(AlarmTest, TheLevelIsPassedOnFor19TicksAfterTheAcknowledgement) {
    a->alarm.Raise(7);
    for (int t = 1; t <= 19; ++t) {
        a->alarm.Step(*a, world);
        EXPECT_EQ(b->alarm.passedOn, 7) << t;
        EXPECT_EQ(c->alarm.passedOn, 0) << t;
        EXPECT_EQ(a->alarm.countdown, 20 - t);
        b->alarm.passedOn = 0;
    }
    a->alarm.Step(*a, world);
    EXPECT_EQ(b->alarm.passedOn, 0);
    EXPECT_EQ(a->alarm.acknowledged, 0);
    EXPECT_TRUE(Events().empty()); // level 7 sends no event
    // A unit may acknowledge again within its own 20 ticks: only allies count.
    a->alarm.Raise(5);
    a->alarm.Step(*a, world);
    a->alarm.Raise(5);
    a->alarm.Step(*a, world);
    EXPECT_EQ(Events(), (std::vector<std::pair<std::int32_t, int>>{{1, 47}, {1, 47}}));
}

TEST_F(AlarmTest, PassingOnIsTheSameWhateverOrderUnitsAreAddedIn) {
    // b steps after a within the tick, a before b: b's level reaches a only
    // at a's next step, where a's equal request is then dropped.
    b->alarm.Raise(6);
    Tick();
    EXPECT_EQ(a->alarm.passedOn, 6);
    a->alarm.Raise(6);
    Tick();
    EXPECT_EQ(Events(), (std::vector<std::pair<std::int32_t, int>>{{2, 46}}));
    EXPECT_EQ(a->alarm.passedOn, 6); // b goes on passing it
}

TEST(AlarmLevels, TextsAndEvents) {
    struct Case {
        std::int32_t level;
        const char* text;
        int event;
    };
    const Case cases[] = {
        {1, "idleSound = SDw1DxN", 49},
        {2, "idleSound = SDw1DxN", 50},
        {3, "back from Suspection", 0},
        {4, "back from Aggression", 0},
        {5, "to Suspection", 47},
        {6, "to Aggression", 46},
        {7, "to Alarm!", 0},
        {8, "ALARM ALARM ALARM", 0},
        {9, "hero killed", 48},
        {10, "error... :)", 0},
        {-1, "error... :)", 0},
        {INT_MAX, "error... :)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_STREQ(CAlarmState::LevelText(c.level), c.text);
        EXPECT_EQ(CAlarmState::LevelEvent(c.level), c.event);
    }
}

TEST(AlarmSaves, RoundTripAndShortImages) {
    const perceptionwriter::AlarmFields fields{6, 9, 6, 13};
    const std::vector<std::uint8_t> image = perceptionwriter::BuildAlarmState(fields);
    CMemoryStream in;
    in.Write(image.data(), int(image.size()));
    in.Seek(0);
    CAlarmState s;
    ASSERT_TRUE(s.Load(in));
    EXPECT_EQ(s.passedOn, 6);
    EXPECT_EQ(s.request, 9);
    EXPECT_EQ(s.acknowledged, 6);
    EXPECT_EQ(s.countdown, 13);
    CMemoryStream out;
    s.Save(out);
    EXPECT_EQ(std::vector<std::uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()), image);
    for (std::size_t cut = 0; cut < image.size(); ++cut) {
        CMemoryStream shortImage;
        shortImage.Write(image.data(), int(cut));
        shortImage.Seek(0);
        CAlarmState t;
        t.Raise(3);
        EXPECT_FALSE(t.Load(shortImage));
        EXPECT_EQ(t.request, 3);
    }
    s.Init();
    EXPECT_EQ(s.passedOn | s.request | s.acknowledged | s.countdown, 0);
}

} // namespace
} // namespace perceptiontest
