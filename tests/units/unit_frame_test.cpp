// The per-frame update of a unit: its half advances, and a hero shows the
// footprints around it within its sight range at the world's night level.
#include <cmath>

#include <gtest/gtest.h>

#include "units/unit.h"
#include "units/unit_fixtures.h"

namespace {

using namespace unittest;

class AdvancingHalf : public RecordingHalf {
public:
    int AdvanceTo(float time) override {
        times.push_back(time);
        return 0;
    }
    std::vector<float> times;
};

TEST(UnitFrame, HeroesRevealFootprintsWithinTheirSightAtTheNightLevel) {
    // Sight 40 with a night sight of 25 %: the range falls from 40 by day to
    // 10 at full night; levels out of 0..1 are clamped, and not a number
    // counts as day.
    struct Case {
        const char* what;
        std::int32_t id;
        float night;
        bool reveals;
        float range;
    } cases[] = {
        {"hero by day", 1000000005, 0.0f, true, 40.0f},
        {"hero at 22:00", 1000000006, 0.5f, true, 25.0f},
        {"hero at full night", 1000000007, 1.0f, true, 10.0f},
        {"night level above 1", 1999999999, 3.0f, true, 10.0f},
        {"night level below 0", 1000000000, -2.0f, true, 40.0f},
        {"night level not a number", 1000000008, std::nanf(""), true, 40.0f},
        {"an id not made from a name", 999999999, 0.5f, false, 0.0f},
        {"an id past the named range", 2000000000, 0.5f, false, 0.0f},
        {"a small id", 17, 0.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitManager units;
        FakeUnitWorld world;
        world.server = false;
        world.night = c.night;
        UnitWorldScope scope(&units, &world);
        auto* unit = static_cast<CUnit*>(units.RegisterInstant(50, c.id));
        ASSERT_NE(unit, nullptr);
        unit->AddRef();
        AdvancingHalf half;
        half.AddRef();
        unit->SetUnitHalf(&half);
        unit->GetPackedStats().perceptionA[0] = 40;
        unit->GetPackedStats().perceptionA[1] = 25;
        unit->SetLocalPosition(Vector3{7.0f, -3.0f, 1.0f});
        unit->UpdateFrame(12.5f);
        EXPECT_EQ(half.times, std::vector<float>{12.5f}) << "the half advances first";
        if (c.reveals) {
            ASSERT_EQ(world.reveals.size(), 1u);
            EXPECT_EQ(world.reveals[0].first.x, 7.0f);
            EXPECT_EQ(world.reveals[0].first.y, -3.0f);
            EXPECT_FLOAT_EQ(world.reveals[0].second, c.range);
        } else {
            EXPECT_TRUE(world.reveals.empty());
        }
        unit->SetUnitHalf(nullptr);
        unit->Release();
        unit->Done();
    }
}

TEST(UnitFrame, AUnitOutsideAnyWorldOnlyAdvancesItsHalf) {
    UnitManager units;
    auto* unit = static_cast<CUnit*>(units.RegisterInstant(50, 1000000001));
    unit->AddRef();
    AdvancingHalf half;
    half.AddRef();
    unit->SetUnitHalf(&half);
    unit->UpdateFrame(3.0f);
    unit->UpdateFrame(4.0f);
    EXPECT_EQ(half.times, (std::vector<float>{3.0f, 4.0f}));
    unit->SetUnitHalf(nullptr);
    unit->Release();
    unit->Done();
}

} // namespace
