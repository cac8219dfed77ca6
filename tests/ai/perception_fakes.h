// Fake units, brains and world for the perception, hearing and alarm tests: a
// unit answers the AI map and perception interfaces from plain fields, its
// brain from plain fields, and the world keeps friend masks and records the
// unit events it is asked to send.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/alarm_state.h"
#include "ai/perception.h"
#include "ai_map_fixtures.h"
#include "foundation/object_set.h"
#include "services/log_channels.h"

namespace perceptiontest {

class FakeBrain : public IPerceptionBrain {
public:
    int GetActionState() const override { return action; }
    CMapObject* GetTarget() const override { return target; }
    CMapObject* GetAggressionTarget() const override { return aggressionTarget; }
    bool HasActiveAggression() const override { return activeAggression; }

    int action = 0;
    CMapObject* target = nullptr;
    CMapObject* aggressionTarget = nullptr;
    bool activeAggression = false;
};

class FakeUnit : public aimaptest::TestUnit, public IPerceptionUnit {
public:
    explicit FakeUnit(std::int32_t id) { key_ = id; }

    CMapObject& GetUnitObject() override { return *this; }
    int GetSide() const override { return side; }
    std::int32_t GetPlayerKey() const override { return player; }
    bool IsEnemyOf(const IPerceptionUnit& other) const override {
        const int s = other.GetSide();
        return s >= 0 && s < 32 && ((enemies >> s) & 1u);
    }
    void AddEnemySides(std::uint32_t mask) override {
        enemies |= mask;
        addedSides.push_back(mask);
    }
    const PerceptionValues& GetPerceptionValues() const override { return values; }
    EyeTerms GetEyeTerms() const override { return eye; }
    bool GetAlertFlag() const override { return alertFlag; }
    bool IsKeptActive() const override { return keptActive; }
    Vector3 GetAimPoint() override {
        const Vector3& p = GetLocalPosition();
        return Vector3{p.x, p.y, p.z + aimHeight};
    }
    float GetSightHeight() override { return sightHeight; }
    CPerceptionRecord* GetPerceptionRecord() override { return hasBrain ? &record : nullptr; }
    const IPerceptionBrain* GetPerceptionBrain() const override { return hasBrain ? &brain : nullptr; }
    CAlarmState* GetAlarmState() override { return &alarm; }

    void Face(float dx, float dy) { TurnToDirection(Vector3{dx, dy, 0.0f}); }

    int side = 0;
    std::int32_t player = -1;
    std::uint32_t enemies = 0;
    PerceptionValues values;
    EyeTerms eye{0.0f, 1.0f, 0.0f}; // the eye 1.0 above the ground
    bool alertFlag = false;
    bool keptActive = false;
    float aimHeight = 1.0f;
    float sightHeight = 1.0f;
    bool hasBrain = true;
    CPerceptionRecord record;
    FakeBrain brain;
    CAlarmState alarm;
    std::vector<std::uint32_t> addedSides;
};

class FakeWorld : public IPerceptionWorld, public IObjectResolver {
public:
    FakeWorld() {
        for (int s = 0; s < 32; ++s)
            friends[std::size_t(s)] = 1u << s;
    }
    std::uint32_t GetFriendMask(int side) const override {
        return side >= 0 && side < 32 ? friends[std::size_t(side)] : 0u;
    }
    void SendUnitEventToViewers(CMapObject& unit, int event) override {
        events.push_back({unit.GetKey(), event});
    }
    CBaseObject* GetObjectById(std::int32_t id) override {
        const auto it = objects.find(id);
        return it == objects.end() ? nullptr : it->second;
    }

    std::array<std::uint32_t, 32> friends{};
    std::vector<std::pair<std::int32_t, int>> events;
    std::map<std::int32_t, CBaseObject*> objects;
};

// Lets the "ai" and "unitacks" channels through for one test and keeps the lines.
class LogCapture {
public:
    explicit LogCapture(std::uint32_t mask) : old_(LogFilterMask) { LogFilterMask = mask; }
    ~LogCapture() { LogFilterMask = old_; }

private:
    std::uint32_t old_;
};

// Units on a loaded 128 x 128-tile map (64 world units a side); records are
// emptied before the units go so that no reference outlives its unit.
class PerceptionTest : public aimaptest::AIMapTest {
protected:
    void SetUp() override {
        ASSERT_EQ(Load(aimaptest::FlatZone(2, 2)), 1);
        context.map = &map;
        context.world = &world;
        SharedPerceptionContext() = context;
    }
    void TearDown() override {
        for (auto& u : units)
            u->record.Reset();
        for (auto& u : units)
            map.GetSectorGrid().RemoveObject(u.get());
        SharedPerceptionContext() = CPerceptionContext();
    }

    // A unit with plain values: sight 10, cone 0.5, visible, nothing else.
    FakeUnit& Add(std::int32_t id, float x, float y, int side = 0, bool inGrid = true) {
        units.push_back(std::make_unique<FakeUnit>(id));
        FakeUnit& u = *units.back();
        u.side = side;
        u.Place(x, y);
        u.Face(1.0f, 0.0f);
        u.values.sightRange = 10.0f;
        u.values.visibilityFactor = 1.0f;
        u.values.viewConeCos = 0.5f;
        u.values.hearingRange = 10.0f;
        // No refresh unless a test asks for one.
        u.record.candidateCountdown = 1000;
        world.objects[id] = &u;
        if (inGrid) {
            EXPECT_TRUE(map.GetSectorGrid().AddObject(&u));
        }
        return u;
    }

    FakeWorld world;
    CPerceptionContext context;
    std::vector<std::unique_ptr<FakeUnit>> units;
};

inline std::vector<std::int32_t> Ids(const std::vector<CObjectRef>& list) {
    std::vector<std::int32_t> out;
    for (const CObjectRef& r : list)
        out.push_back(r.Get() ? r.Get()->GetKey() : -1);
    return out;
}

} // namespace perceptiontest
