// Fake server halves for the brain tests: each answers the brain from plain
// fields, records the orders it is given and carries them out at once when
// the test steps it (a move puts the unit on its point unless the point is
// marked unreachable, a turn faces the direction).
#pragma once

#include <array>
#include <deque>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/rules_config.h"
#include "ai/unit_logic.h"
#include "foundation/error_report.h"
#include "foundation/random.h"
#include "perception_fakes.h"

namespace braintest {

using perceptiontest::FakeUnit;

// One flat record serves every kind of order, so the meaning of a field depends on `kind`: `point`
// holds a direction for "turn", and `parameter` holds the turn parameter, the packed attack value,
// the act kind or the slot. `limit` is filled only for "move" and `target` only for "attack" and
// "act".
struct Order {
    std::string kind;
    Vector3 point;
    std::int32_t parameter = 0;
    float limit = 0.0f;
    CMapObject* target = nullptr;
};

// The Order methods only log the call and, in most cases, set `current`; nothing happens to the
// unit until Execute runs. A test can therefore look at what the brain asked for before the world
// changes.
class FakeHalf : public IUnitBrainHost {
public:
    // The tick is kept as a reference, so the half sees the fixture's counter advance without
    // being told. Both the unit and the counter must outlive the half.
    FakeHalf(FakeUnit& unit, const std::int32_t& tick) : unit_(unit), tick_(tick) {}

    CMapObject* GetBrainUnit() override { return &unit_; }
    bool GetMoveTarget(Vector3& out) override {
        // A pending move counts as well as a current one, and both report the same `moveTarget`.
        // On false, `out` is left untouched.
        if (current != kOrderMove && pending != kOrderMove)
            return false;
        out = moveTarget;
        return true;
    }
    // Shares one flag with HasMoveEnded. Execute sets it and a new order does not clear it, so a
    // test that waits for the end of a second move has to reset it first.
    bool IsOrderDone() const override { return moveEnded; }
    IPerceptionUnit* GetBrainPerceptionUnit() override { return &unit_; }
    bool IsPlayerUnit() const override { return unit_.player != -1; }
    std::int32_t GetHalfActionState() const override { return halfState; }
    std::int32_t GetOrderType(bool p) const override { return p ? pending : current; }
    // A pending order has no target here, even when `pending` is an attack.
    CMapObject* GetOrderTarget(bool p) const override { return p ? nullptr : orderTarget; }
    bool HasMoveEnded() const override { return moveEnded; }
    void SetAlertFlag(bool on) override { unit_.alertFlag = on; }
    float GetSizeValue() const override { return size; }
    bool GetMoveDestination(Vector3& out) override {
        if (!hasDestination)
            return false;
        out = destination;
        return true;
    }
    bool CanKeepRangedDistance() override { return ranged; }
    bool IsHurtByHazards() override { return true; }
    // The order takes effect as `current` at once and replaces whatever was there; `pending`
    // changes only when a test writes it.
    void OrderMoveTo(const Vector3& point, bool, bool, float limit) override {
        orders.push_back({"move", point, 0, limit, nullptr});
        current = kOrderMove;
        moveTarget = point;
    }
    void OrderTurn(const Vector3& direction, std::int32_t parameter) override {
        orders.push_back({"turn", direction, parameter, 0.0f, nullptr});
        current = kOrderTurn;
    }
    // Resting is logged but leaves `current` alone, so a move ordered earlier is still carried out
    // by the next Execute.
    void OrderRest() override { orders.push_back({"rest", {}, 0, 0.0f, nullptr}); }
    // Only counted: neither `current` nor the order log changes, so tests check `stops` instead of
    // Kinds().
    void StopOrders() override { ++stops; }
    void OrderAttack(CMapObject& target, std::int32_t hit, std::int32_t, std::int32_t flags) override {
        // Packs two arguments into one number: hit 2 with flags 5 is stored as 2005. The parts can
        // be told apart only while flags stay between 0 and 999.
        orders.push_back({"attack", {}, hit * 1000 + flags, 0.0f, &target});
        current = kOrderAttack;
        orderTarget = &target;
    }
    bool CanReachTarget(CMapObject&) override { return reach; }
    bool CanReachTargetFrom(const Vector3&, CMapObject&) override { return reach; }
    void OrderAct(std::int32_t kind, CMapObject& object, CMapObject*, std::int32_t) override {
        orders.push_back({"act", {}, kind, 0.0f, &object});
        current = kOrderAct;
    }
    void OrderUseAtPoint(std::int32_t slot, const Vector3& point, std::int32_t) override {
        orders.push_back({"use", point, slot, 0.0f, nullptr});
        current = kOrderCastAtPoint;
    }
    bool IsInstantQuickItem(std::int32_t slot) const override { return slot == instantSlot; }
    bool IsObjectMoving(CMapObject& object) override { return &object == movingObject; }
    Vector3 PredictObjectPosition(CMapObject& object, std::int32_t tick) override {
        const Vector3& p = object.GetLocalPosition();
        // Straight-line motion from where the object is now: at tick 100, asking for tick 105 with
        // a velocity x of 0.5 adds 2.5 to x. The height is kept. The velocity applies to whichever
        // object is asked about, not just `movingObject`.
        const float t = float(tick - tick_);
        return Vector3{p.x + velocity.x * t, p.y + velocity.y * t, p.z};
    }
    std::int32_t GetWorldTick() const override { return tick_; }
    void InvokeAlarm(std::int32_t number, const Vector3& at) override {
        // Logged before the callback runs, so a callback that looks at `alarms` already finds this
        // entry.
        alarms.push_back({number, at});
        // Calling an empty std::function throws, so tests that set no callback depend on this
        // check.
        if (onAlarm)
            onAlarm(number, at);
    }
    bool GetAlarmPoint(std::int32_t number, Vector3& out) override {
        // The range test comes first because a negative number cast to size_t would index far past
        // the five entries. Numbers 0 to 4 are valid, and one that is not set also gives false.
        if (number < 0 || number >= 5 || !alarmSet[std::size_t(number)])
            return false;
        out = alarmPoints[std::size_t(number)];
        return true;
    }
    void ActivateInWorld() override { ++activations; }

    // Carries out the current order: a move reaches its point (or ends
    // away from it when the point is unreachable), a turn ends.
    void Execute() {
        if (current == kOrderMove) {
            // An unreachable move leaves the unit where it stands but still ends below, so the
            // brain sees a finished move with the unit away from its target.
            if (!unreachable)
                unit_.Place(moveTarget.x, moveTarget.y);
            moveEnded = true;
            current = kOrderNone;
        } else if (current == kOrderTurn) {
            // Turns do not touch `moveEnded`. Attack, act and cast orders match neither branch and
            // stay current until another order or the test replaces them.
            current = kOrderNone;
        }
    }
    std::vector<std::string> Kinds() const {
        std::vector<std::string> out;
        for (const Order& o : orders)
            out.push_back(o.kind);
        return out;
    }

    std::int32_t current = kOrderNone;
    std::int32_t pending = kOrderNone;
    CMapObject* orderTarget = nullptr;
    Vector3 moveTarget;
    bool moveEnded = false;
    bool unreachable = false;
    std::int32_t halfState = 0;
    float size = 0.4f;
    bool hasDestination = false;
    Vector3 destination;
    bool ranged = false;
    bool reach = false;
    std::int32_t instantSlot = -1000;
    CMapObject* movingObject = nullptr;
    Vector3 velocity;
    std::vector<Order> orders;
    int stops = 0;
    int activations = 0;
    std::vector<std::pair<std::int32_t, Vector3>> alarms;
    std::function<void(std::int32_t, const Vector3&)> onAlarm;
    std::array<bool, 5> alarmSet{};
    std::array<Vector3, 5> alarmPoints{};

private:
    FakeUnit& unit_;
    const std::int32_t& tick_;
};

// A fake unit whose perception record and brain are the brain's own.
class BrainUnit : public FakeUnit {
public:
    explicit BrainUnit(std::int32_t id) : FakeUnit(id) {}
    // Once `logic` is set, perception code writes straight into the brain's record; before that,
    // and after TearDown clears it, the unit falls back to its own.
    CPerceptionRecord* GetPerceptionRecord() override { return logic ? &logic->record : &record; }
    const IPerceptionBrain* GetPerceptionBrain() const override { return logic; }
    // Not owned: the brain belongs to the Body, so this must be cleared before that brain is
    // destroyed.
    CUnitLogic* logic = nullptr;
};

// The unit is owned by the fixture's `units`, the other two by this struct. Members are destroyed
// in reverse order, so the brain goes before the half it points to; keep `brain` declared after
// `half`.
struct Body {
    BrainUnit* unit = nullptr;
    std::unique_ptr<FakeHalf> half;
    std::unique_ptr<CUnitLogic> brain;
};

// Brains of fake units on the perception fixture's loaded 64 x 64 flat map.
class BrainTest : public perceptiontest::PerceptionTest {
protected:
    void SetUp() override {
        PerceptionTest::SetUp();
        previousFatal_ = SetFatalHandler(ThrowingFatalHandler);
        Seed(7);
    }
    void TearDown() override {
        // Brains are cleared and unlinked while their units still exist, and the bodies go before
        // the base fixture is torn down. Unlinking first keeps a unit from reaching a destroyed
        // brain.
        for (Body& b : bodies) {
            b.brain->Clear();
            b.unit->logic = nullptr;
        }
        bodies.clear();
        PerceptionTest::TearDown();
        SetFatalHandler(previousFatal_);
        // The rules are shared by the whole process, so values changed by one test would otherwise
        // carry into the next.
        rules() = RulesConfig();
    }

    static RulesConfig& rules() { return GetRulesConfig(); }

    void Seed(std::uint32_t value) {
        std::uint32_t material[CRandom::kSize];
        // Spreads one seed over the full state the generator takes. The unsigned arithmetic wraps
        // by definition, so the same seed gives the same numbers on every platform.
        for (int i = 0; i < CRandom::kSize; ++i)
            material[i] = value * 2654435761u + std::uint32_t(i);
        SharedRandom().SeedWith(material);
    }

    // A unit that sees along +x, hears 10 and has a brain bound to a fake half.
    Body& AddBrain(std::int32_t id, float x, float y, int side = 0) {
        units.push_back(std::make_unique<BrainUnit>(id));
        auto& u = static_cast<BrainUnit&>(*units.back());
        u.side = side;
        u.Place(x, y);
        u.Face(1.0f, 0.0f);
        u.values.sightRange = 10.0f;
        u.values.visibilityFactor = 1.0f;
        u.values.viewConeCos = 0.5f;
        u.values.hearingRange = 10.0f;
        // Registering under the id is what lets a saved object key resolve to this unit on load. A
        // reused id would replace the earlier entry, so ids must be unique within a test.
        world.objects[id] = &u;
        EXPECT_TRUE(map.GetSectorGrid().AddObject(&u));
        Body b;
        b.unit = &u;
        b.half = std::make_unique<FakeHalf>(u, tick);
        b.brain = std::make_unique<CUnitLogic>();
        b.brain->SetOwner(b.half.get());
        u.logic = b.brain.get();
        // The returned reference stays valid as more brains are added, because push_back on a
        // deque does not move existing elements; a vector would break tests that hold several
        // bodies.
        bodies.push_back(std::move(b));
        return bodies.back();
    }

    // World ticks: every brain in the order added (ascending ids), then every
    // half carries out its order.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ++tick;
            // Every brain decides before any half acts, so no brain sees another's move from the
            // same tick. Within a unit the alarm steps first and the brain then chooses with its
            // result.
            for (Body& b : bodies) {
                b.unit->alarm.Step(*b.unit, world);
                b.brain->ChooseMotivation();
            }
            for (Body& b : bodies)
                b.half->Execute();
        }
    }

    std::int32_t tick = 100;
    std::deque<Body> bodies;

private:
    FatalHandler previousFatal_ = nullptr;
};

// A motivation whose bid the test sets; it counts its calls.
class ScriptedMotivation : public CActiveMotivation {
public:
    ScriptedMotivation(std::int32_t kind, std::int32_t power, bool passive = false)
        : kind_(kind), passive_(passive), power(power) {}
    void Clear() override {}
    // The copy takes the counters along with the bid, so a clone starts from the original's
    // counts, not from zero.
    CSharedObject* Clone() const override { return new ScriptedMotivation(*this); }
    std::int32_t GetPower(CUnitLogic&) override {
        // Counts each time the bid is asked for, whether or not it wins; `enters` and `acts` show
        // whether the motivation was actually chosen.
        ++bids;
        return power;
    }
    void Act(CUnitLogic&) override { ++acts; }
    void Enter(CUnitLogic&) override { ++enters; }
    void Leave(CUnitLogic&) override { ++leaves; }
    std::int32_t GetKind() const override { return kind_; }
    bool IsPassive() const override { return passive_; }

    std::int32_t kind_;
    bool passive_;
    std::int32_t power;
    int bids = 0, acts = 0, enters = 0, leaves = 0;
};

} // namespace braintest
