// A client world of a few units for the battle screen's tests: it records
// every order, selection and camera call the screen makes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/ingame/battle_world.h"

namespace battletest {

struct FakeUnit {
    Vector3 position;
    bool dead = false;
    bool enemy = false;
    int level = 1;
    std::string name;
    std::string prototype;
    // A display rectangle where the unit is picked.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class FakeBattleWorld : public IBattleWorld {
public:
    std::map<std::int32_t, FakeUnit> units;
    std::vector<BattleHeroRecord> records;
    std::map<std::string, float> vars;
    std::map<std::string, std::string> entries;
    std::map<std::string, std::string> subObjectives;
    // "say" line names per unit key; empty: nothing said.
    std::map<std::int32_t, std::string> voices;
    bool network = false;
    std::vector<std::string> log;
    std::vector<std::vector<BattleHeroRecord>> selectionWrites;

    std::int32_t PickUnit(int x, int y) override {
        for (const auto& [key, u] : units)
            if (x >= u.x1 && x < u.x2 && y >= u.y1 && y < u.y2)
                return key;
        return -1;
    }
    Vector3 ScreenToGround(int x, int y) override { return Vector3{x / 10.0f, y / 10.0f, 0.0f}; }
    bool HasUnit(std::int32_t key) override { return units.count(key) != 0; }
    bool IsDead(std::int32_t key) override { return HasUnit(key) && units[key].dead; }
    Vector3 GetPosition(std::int32_t key) override { return HasUnit(key) ? units[key].position : Vector3{}; }
    bool IsEnemyOf(std::int32_t, std::int32_t other) override { return HasUnit(other) && units[other].enemy; }
    int GetConsiderLevel(std::int32_t key) override { return HasUnit(key) ? units[key].level : 0; }
    std::string GetObjectName(std::int32_t key) override { return HasUnit(key) ? units[key].name : ""; }
    std::string GetPrototypeName(std::int32_t key) override {
        return HasUnit(key) ? units[key].prototype : "";
    }
    void SelectObject(std::int32_t key) override { log.push_back("select " + std::to_string(key)); }
    void DeselectAll() override { log.push_back("deselect all"); }
    std::vector<BattleHeroRecord> GetHeroRecords() override { return records; }
    void SetHeroesSelected(const std::vector<BattleHeroRecord>& r) override { selectionWrites.push_back(r); }
    float GetVar(const std::string& name) override {
        auto it = vars.find(name);
        return it == vars.end() ? 0.0f : it->second;
    }
    bool IsNetworkGame() override { return network; }
    void SendMoveOrder(const std::vector<std::int32_t>& list, const Vector3& p, std::int32_t mode,
                       bool attack) override {
        std::string line = attack ? "attack-move" : "move";
        for (std::int32_t k : list)
            line += " " + std::to_string(k);
        line += " to " + std::to_string(static_cast<int>(p.x * 10)) + "," +
                std::to_string(static_cast<int>(p.y * 10)) + " mode " + std::to_string(mode);
        log.push_back(line);
    }
    void SendAttackOrder(const std::vector<std::int32_t>& list, std::int32_t target, std::int32_t hit,
                         std::int32_t flag) override {
        std::string line = "attack";
        for (std::int32_t k : list)
            line += " " + std::to_string(k);
        line += " target " + std::to_string(target) + " at " + std::to_string(hit) + " flag " +
                std::to_string(flag);
        log.push_back(line);
    }
    void FollowObject(std::int32_t key) override { log.push_back("follow " + std::to_string(key)); }
    void HoldCamera(bool held) override { log.push_back(held ? "hold camera" : "free camera"); }
    void DrawWorld() override { ++draws; }
    std::string SayUnitEvent(std::int32_t key, int kind) override {
        log.push_back("voice " + std::to_string(key) + " kind " + std::to_string(kind));
        auto it = voices.find(key);
        return it == voices.end() ? std::string() : it->second;
    }
    std::string SayUnitPhrase(std::int32_t key, const std::string& line, bool once) override {
        log.push_back("phrase " + std::to_string(key) + " " + line + (once ? " once" : ""));
        return line;
    }
    std::string GetEntryLine(const std::string& entry) override {
        auto it = entries.find(entry);
        if (it == entries.end())
            return std::string();
        return it->second.substr(0, it->second.find('\n'));
    }
    bool GetEntryText(const std::string& entry, std::string& text) override {
        auto it = entries.find(entry);
        if (it == entries.end())
            return false;
        text = it->second;
        return true;
    }
    std::string GetSubObjectiveText(const std::string& quest, const std::string& part) override {
        auto it = subObjectives.find(quest + "/" + part);
        return it == subObjectives.end() ? std::string() : it->second;
    }

    // The log lines that are orders.
    std::vector<std::string> Orders() const {
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.rfind("move", 0) == 0 || l.rfind("attack", 0) == 0)
                out.push_back(l);
        return out;
    }
    int draws = 0;
};

} // namespace battletest
