// A unit for the map-object tests: a map object of class 80 that records
// what the library asks of it through the unit interface, and a manager
// that makes such units (kinds 50-52, 57) and plain test objects.
#pragma once

#include <string>
#include <vector>

#include "foundation/base_manager.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_unit.h"

namespace mapobjecttest {

// Setters store what they are given in public fields, so a test can prepare the answers beforehand
// and read the calls afterwards.
class TestUnit : public CMapObject, public IMapUnit {
public:
    const char* GetClassName() const override { return "CTestUnit"; }
    int GetClassCode() const override { return kUnitClassCode; }

    CMapObject& GetMapObject() override { return *this; }
    bool IsDead() override { return dead; }
    int GetSide() const override { return side; }
    void SetSide(int s) override { side = s; }
    std::uint32_t GetEnemySides() const override { return enemies; }
    // Replaces the whole mask, while AddEnemySides merges into it. Each keeps its own log, so
    // tests can tell which of them was called, and how often.
    void SetEnemySides(std::uint32_t mask) override {
        enemies = mask;
        setMasks.push_back(mask);
    }
    void AddEnemySides(std::uint32_t mask) override {
        enemies |= mask;
        addedMasks.push_back(mask);
    }
    // Having a player is derived from team, so filling team is enough to give the unit one.
    bool HasPlayer() const override { return !team.empty(); }
    void GetPlayerUnits(std::vector<IMapUnit*>& out) override { out = team; }
    void ClearPlayer() override {
        team.clear();
        ++playerCleared;
    }
    void EquipArmor(CBaseObject* item) override { armour.push_back(item); }
    // Returns the new weapon's slot, counted from weaponSlotBase: with a base of 3, the second
    // weapon gets 1 + 3 = 4. A null item is not stored and gives -1.
    int AddWeapon(CBaseObject* item) override {
        if (!item)
            return -1;
        weapons.push_back(item);
        return static_cast<int>(weapons.size()) - 1 + weaponSlotBase;
    }
    void AddQuickItem(CBaseObject* item) override { quick.push_back(item); }
    void AddSpellItem(CBaseObject* item) override { spells.push_back(item); }
    void AddToBackpack(CBaseObject* item) override { backpack.push_back(item); }
    // Counts the call even when nothing was held. The lists take no references, so clearing them
    // releases nothing.
    void RemoveAllItems() override {
        ++itemsRemoved;
        armour.clear();
        weapons.clear();
        quick.clear();
        spells.clear();
        backpack.clear();
    }
    void SelectWeaponSlot(int slot) override { selectedSlot = slot; }
    void SetTemplatePrototype(int index) override { templatePrototype = index; }
    void Stop() override { ++stopped; }
    void ApplyDefaultUnitBlock() override { ++defaultBlocks; }
    // Copies the bytes, so the record outlives the caller's buffer. The block must hold at least
    // 172 bytes.
    void ApplyRecordStats(const std::uint8_t* block) override {
        recordStats.emplace_back(block, block + 172);
    }
    // Fills out in either case; the return value alone says whether there is a record.
    bool GetStatsDamageKinds(float (&out)[7]) override {
        for (int i = 0; i < 7; ++i)
            out[i] = statsKinds[i];
        return hasStatsRecord;
    }
    void ApplyPrototypeUnitBlock(const std::string& name) override { prototypeBlocks.push_back(name); }

    bool dead = false;
    int side = 0;
    std::uint32_t enemies = 0;
    std::vector<std::uint32_t> setMasks;
    std::vector<std::uint32_t> addedMasks;
    std::vector<IMapUnit*> team;
    int playerCleared = 0;
    std::vector<CBaseObject*> armour, weapons, quick, spells, backpack;
    int weaponSlotBase = 0;
    int itemsRemoved = 0;
    // Starts at neither 0 nor -1, so an untouched field differs from either of those being
    // selected.
    int selectedSlot = -7;
    int templatePrototype = -7;
    int stopped = 0;
    int defaultBlocks = 0;
    std::vector<std::vector<std::uint8_t>> recordStats;
    bool hasStatsRecord = true;
    float statsKinds[7] = {1, 2, 3, 4, 5, 6, 7};
    std::vector<std::string> prototypeBlocks;
};

// A plain object of another class for mixed manager contents.
class TestStone : public CMapObject {
public:
    const char* GetClassName() const override { return "CTestStone"; }
    int GetClassCode() const override { return 84; }
};

class TestUnitManager : public CBaseManager {
public:
    // Kinds outside the unit list, such as 55, give a stone and never null.
    CBaseObject* CreateInstant(int kind) override {
        if (kind == 50 || kind == 51 || kind == 52 || kind == 57)
            return new TestUnit;
        return new TestStone;
    }
    const char* GetClassName() const override { return "TestUnitManager"; }
    int GetClassCode() const override { return 903; }

    // Returns a unit with one reference that the caller has to release. The fields are set
    // directly, not through SetEnemySides, so setMasks starts empty.
    TestUnit* AddUnit(int side, std::uint32_t enemies = 0) {
        auto* unit = static_cast<TestUnit*>(RegisterInstant(50, -1));
        unit->AddRef();
        unit->side = side;
        unit->enemies = enemies;
        return unit;
    }
};

} // namespace mapobjecttest
