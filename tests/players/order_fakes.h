// Recording units and a recording order world for the server half's orders,
// zone records and briefings: every order a unit's Player motivation gets
// becomes one line of text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "players/player_orders.h"

namespace ordertest {

// Turns what order-handling code asks of units and of their world into lines of text, and answers
// its questions from plain public fields. A test fills in those fields, adds units to the world,
// runs the code and then compares the log. The world owns the units and hands them a reference to
// its own log, so unit lines, which start with the unit's key, and world lines, which have no key,
// stand in one list in the order of the calls.
inline std::string Num(float v) {
    char text[32];
    // The %g format drops trailing zeros, so 7.0 becomes 7 and 2.5 stays 2.5, which keeps expected
    // lines short. It keeps six significant digits, so values that differ beyond those read the
    // same.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

inline std::string Vec(const Vector3& v) {
    return "(" + Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + ")";
}

// Plays both the unit and the receiver of its orders, so queries, stance changes and orders share
// one key and one log.
class RecordingUnit : public IOrderUnit, public IUnitOrders {
public:
    // The log is kept by reference and must outlive the unit.
    RecordingUnit(std::int32_t key, std::vector<std::string>& log) : key_(key), log_(log) {}

    // IOrderUnit
    std::int32_t GetKey() const override { return key_; }
    CPlayer* GetOwner() const override { return owner; }
    std::uint32_t GetFlags() const override { return flags; }
    bool IsDead() const override { return dead; }
    Vector3 GetPosition() const override { return position; }
    // With hasMotivation false the caller gets null, as for a unit that takes no player orders.
    IUnitOrders* GetPlayerOrders() override { return hasMotivation ? this : nullptr; }
    // to_string widens the byte to an int, so 2 is logged as the digit 2 and not as a character.
    void SetStanceValue(std::uint8_t value) override { Log("stance " + std::to_string(value)); }
    void SetPosture(std::uint8_t posture) override { Log("posture " + std::to_string(posture)); }
    void SetInitiativeMode(std::uint8_t mode) override { Log("initiative " + std::to_string(mode)); }
    bool CanReachTarget(std::int32_t, std::int32_t) override {
        Log("reach?");
        return reachesFromHere;
    }
    bool CanReachTargetFrom(std::int32_t, std::int32_t, const Vector3& from) override {
        Log("reach from " + Vec(from) + "?");
        return reachesFromRouteEnd;
    }

    // IUnitOrders
    void OrderMove(int kind, const Vector3& point, bool several, bool flag,
                   const Vector3& direction) override {
        // Bools come out as 0 or 1: key 7, kind 1 and point (9,9,0) with flag set give 7: move1
        // (9,9,0) several=0 flag=1 dir=(0,0,0).
        Log("move" + std::to_string(kind) + " " + Vec(point) + " several=" + std::to_string(several) +
            " flag=" + std::to_string(flag) + " dir=" + Vec(direction));
    }
    void OrderTarget(std::int32_t target, std::int32_t index, bool flag) override {
        Log("target " + std::to_string(target) + " " + std::to_string(index) + " " + std::to_string(flag));
    }
    void OrderUse(std::int32_t target, std::int32_t action, std::int32_t argument, bool flag) override {
        Log("use " + std::to_string(target) + " " + std::to_string(action) + " " + std::to_string(argument) +
            " " + std::to_string(flag));
    }
    void OrderActionAtPoint(std::int32_t action, const Vector3& point, bool flag) override {
        Log("act " + std::to_string(action) + " " + Vec(point) + " " + std::to_string(flag));
    }
    void OrderActionOnObject(std::int32_t action, std::int32_t target, bool flag) override {
        Log("act on " + std::to_string(action) + " " + std::to_string(target) + " " + std::to_string(flag));
    }
    void SetTarget(std::int32_t target) override { Log("set target " + std::to_string(target)); }

    CPlayer* owner = nullptr;
    std::uint32_t flags = 0;
    bool dead = false;
    bool hasMotivation = true;
    bool reachesFromHere = false;
    bool reachesFromRouteEnd = false;
    Vector3 position;

private:
    void Log(const std::string& line) { log_.push_back(std::to_string(key_) + ": " + line); }

    std::int32_t key_;
    std::vector<std::string>& log_;
};

class RecordingOrderWorld : public IPlayerOrderWorld {
public:
    // Adding a key a second time destroys the earlier unit, and with it the reference handed out
    // for it. Other references stay good as the map grows, since the units live on the heap.
    RecordingUnit& AddUnit(std::int32_t key, CPlayer* owner, Vector3 position = {}) {
        auto unit = std::make_unique<RecordingUnit>(key, log);
        unit->owner = owner;
        unit->position = position;
        RecordingUnit& ref = *unit;
        units_[key] = std::move(unit);
        return ref;
    }

    IOrderUnit* FindUnit(std::int32_t key) override {
        auto it = units_.find(key);
        return it == units_.end() ? nullptr : it->second.get();
    }
    // Entries in objects win over a unit with the same key; a key found in neither leaves point as
    // it was.
    bool FindObject(std::int32_t key, Vector3& point) override {
        if (auto it = objects.find(key); it != objects.end()) {
            point = it->second;
            return true;
        }
        if (auto it = units_.find(key); it != units_.end()) {
            point = it->second->position;
            return true;
        }
        return false;
    }
    // The destination is ignored: the answer hangs on the unit's key, and no entry means no route.
    bool PlanRouteEnd(IOrderUnit& unit, const Vector3&, int& column, int& row) override {
        auto it = routeEnds.find(unit.GetKey());
        if (it == routeEnds.end())
            return false;
        column = it->second.first;
        row = it->second.second;
        return true;
    }
    bool GetZoneExit(std::int32_t index, std::string& zone, std::int32_t& entry) override {
        // The sign is tested before the cast, so a negative index does not turn into a large
        // unsigned one.
        if (index < 0 || static_cast<std::size_t>(index) >= exits.size())
            return false;
        zone = exits[static_cast<std::size_t>(index)].first;
        entry = exits[static_cast<std::size_t>(index)].second;
        return true;
    }
    bool IsCampaignZone(const std::string& zone) override { return campaign.count(zone) != 0; }
    std::int32_t GetZoneType() const override { return zoneType; }
    bool IsPartyLeaderLost(CPlayer&) override { return leaderLost; }
    void OnPartyDefeated(CPlayer&, std::int32_t oldUnitId, std::int32_t lostMoney) override {
        log.push_back("defeated " + std::to_string(oldUnitId) + " " + std::to_string(lostMoney));
    }
    float GetDeathCostFraction() const override { return deathCost; }
    bool IsIdInUse(std::int32_t id) override { return usedIds.count(id) != 0; }
    void StorePartyPreset(CPlayer&) override { log.push_back("preset"); }
    void CompleteBriefing(std::int32_t player, const std::string& briefing) override {
        log.push_back("briefing " + std::to_string(player) + " " + briefing);
    }
    bool GetSessionLeader(std::int32_t& leaderId) override {
        leaderId = leader;
        return hasSession;
    }
    void PostLeaderPaused(std::int32_t leaderId) override {
        log.push_back("leader paused " + std::to_string(leaderId));
    }

    // Declared before units_, so it is destroyed after the units that refer to it.
    std::vector<std::string> log;
    std::map<std::int32_t, Vector3> objects;
    std::map<std::int32_t, std::pair<int, int>> routeEnds;
    std::vector<std::pair<std::string, std::int32_t>> exits;
    std::set<std::string> campaign;
    std::int32_t zoneType = 1;
    bool leaderLost = false;
    float deathCost = 0.0f;
    std::set<std::int32_t> usedIds;
    bool hasSession = false;
    std::int32_t leader = -1;

private:
    std::map<std::int32_t, std::unique_ptr<RecordingUnit>> units_;
};

} // namespace ordertest
