// Shared fixtures of the unit tests: counted items, a recording player, a
// recording route, a recording unit half, a world that answers for items
// and players, and a manager that makes units.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "ai/route.h"
#include "foundation/base_manager.h"
#include "foundation/stream.h"
#include "units/combat_rules.h"
#include "units/unit.h"

namespace unittest {

// An item whose answers are set by the test. It counts references without ever deleting itself, so
// the test owns it and can still read `refs` after the last release.
class FakeItem : public IUnitItem {
public:
    FakeItem(std::int32_t id, std::uint32_t code, int armorKind = -1, float condition = 10.0f,
             float weight = 1.0f)
        : id_(id), code_(code), kind_(armorKind), condition_(condition), weight_(weight) {}
    void AddRef() override { ++refs; }
    void Release() override {
        // The check comes before the decrement, so a surplus release is reported with the item's
        // id; the count then goes below zero and keeps showing the imbalance.
        EXPECT_GT(refs, 0) << "item " << id_ << " released once too often";
        --refs;
    }
    std::int32_t GetId() const override { return id_; }
    std::uint32_t GetTypeCode() const override { return code_; }
    int GetArmorKind() const override { return kind_; }
    float GetCondition() const override { return condition_; }
    float GetWeight() const override { return weight_; }
    IWearItem* GetWear() override { return nullptr; }
    IArmourItem* GetArmour() override { return armour; }
    int GetSkillBonus(int index) const override {
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned one. With bonuses {5, 7}, index 1 gives 7 and index 2 gives -1.
        return index >= 0 && static_cast<std::size_t>(index) < bonus.size()
                   ? bonus[static_cast<std::size_t>(index)]
                   : -1;
    }
    void SetCondition(float c) { condition_ = c; }
    int GetWeaponClass() const override { return weaponClass; }
    float GetSpellManaCost() const override { return spellCost; }
    int GetQuickKind() const override { return quickKind; }
    float GetCharge() const override { return charge; }
    CSpell* GetSpell() override { return spell; }

    CSpell* spell = nullptr;
    int weaponClass = -1;
    float spellCost = -1.0f;
    int quickKind = -1;
    float charge = 0.0f;
    std::vector<int> bonus;
    IArmourItem* armour = nullptr;

    // Starts at 0 rather than 1, so code that balances its references brings it back to 0.
    int refs = 0;

private:
    std::int32_t id_;
    std::uint32_t code_;
    int kind_;
    float condition_;
    float weight_;
};

class FakePlayer : public IUnitPlayer {
public:
    FakePlayer(std::int32_t number, std::int32_t id) : number_(number), id_(id) {}
    std::int32_t GetNumber() const override { return number_; }
    std::int32_t GetId() const override { return id_; }
    // Only recorded: the unit does not appear in `units`, which the test fills itself and GetUnits
    // copies out.
    void AddUnit(CUnit& unit) override { added.push_back(&unit); }
    void GetUnits(std::vector<CUnit*>& out) override { out = units; }
    void RemoveUnit(CUnit& unit) override { removed.push_back(&unit); }
    void AddObjects(const std::vector<IUnitItem*>& items) override {
        for (IUnitItem* item : items) {
            // The player holds a reference to each object it receives. ReleaseObjects gives them
            // back and has to be called by the test, as nothing here does so on destruction.
            item->AddRef();
            objects.push_back(item);
        }
    }
    void SendWeaponBroken(std::int32_t unitId, std::int32_t slot) override {
        broken.push_back({unitId, slot});
    }
    void ReleaseObjects() {
        for (IUnitItem* item : objects)
            item->Release();
        // Emptying the list keeps a second call from releasing the same items again.
        objects.clear();
    }
    // The hero record of unit `heroUnit`: weapons, quick items, spells.
    IUnitItem* GetHeroItem(std::int32_t unitId, HeroItemList list, int index) override {
        // Recorded before the checks, so questions about other units are visible too.
        heroQueries.push_back(unitId);
        // The list value is used directly as an index, so it has to stay within the three lists of
        // `hero`.
        const std::vector<IUnitItem*>& items = hero[static_cast<int>(list)];
        if (unitId != heroUnit || index < 0 || static_cast<std::size_t>(index) >= items.size())
            return nullptr;
        return items[static_cast<std::size_t>(index)];
    }

    // The first hero of the player's party is unit `heroUnit`.
    bool IsOwnHero(const CUnit& unit) const override { return heroUnit >= 0 && unit.GetKey() == heroUnit; }
    void OnOwnHeroFallen(CUnit& unit) override { fallenHeroes.push_back(&unit); }

    // -1 means that there is no hero; IsOwnHero tests for this first, so a unit whose key is -1
    // does not match by accident.
    std::int32_t heroUnit = -1;
    std::vector<CUnit*> fallenHeroes;
    std::vector<IUnitItem*> hero[3];
    std::vector<std::int32_t> heroQueries;

    std::vector<CUnit*> units;
    std::vector<CUnit*> added;
    std::vector<CUnit*> removed;
    std::vector<IUnitItem*> objects;
    std::vector<std::pair<std::int32_t, std::int32_t>> broken;

private:
    std::int32_t number_;
    std::int32_t id_;
};

// A unit half that records what the unit tells it.
class RecordingHalf : public CUnitSpecific {
public:
    explicit RecordingHalf(int classCode = 61) : classCode_(classCode) { type_ = kHalfKind; }
    const char* GetClassName() const override { return "RecordingHalf"; }
    int GetClassCode() const override { return classCode_; }
    void Reset() override { calls.push_back("Reset"); }
    // The route is a member of the half, so the pointer is valid only while the half lives.
    CRoute* GetRoute() override { return &route; }
    void OnPlayerChanged(IUnitPlayer* player) override { players.push_back(player); }
    int GetConsiderLevel() override { return 0; }
    int SelectWeapon(int index) override {
        selected.push_back(index);
        return 1;
    }
    bool PutOnArmor(std::uint32_t id) override {
        putOn.push_back(id);
        return true;
    }
    bool TakeOffArmor(int kind) override {
        takenOff.push_back(kind);
        return true;
    }
    void TakeOffAllArmor() override { calls.push_back("TakeOffAllArmor"); }
    int OnEquipmentChanged() override {
        calls.push_back("OnEquipmentChanged");
        return 0;
    }
    int UpdateWounds() override {
        ++wounds;
        return 0;
    }
    int SetArmorLook(const std::uint32_t* ids, int count) override {
        // The ids are copied and replace the earlier look, so the caller's array need not outlive
        // the call. Null with count 0 gives an empty look.
        armorLook.assign(ids, ids + count);
        return 1;
    }
    int SetWeaponLook(const std::uint32_t* ids, int count) override {
        weaponLook.assign(ids, ids + count);
        return 1;
    }
    // Answered from flags set by the test; the armour recorded in `putOn` and `armorLook` has no
    // influence on it.
    bool WearsOuterArmor() override { return outer; }
    bool WearsBodyArmor() override { return body; }
    void OnEnemiesChanged() override { calls.push_back("OnEnemiesChanged"); }
    void RefreshMotion() override { calls.push_back("RefreshMotion"); }
    void OnAnimationStateChanged() override { calls.push_back("OnAnimationStateChanged"); }
    int OnFigureCompleted() override {
        calls.push_back("OnFigureCompleted");
        return 1;
    }
    int OnMorphChanged() override {
        calls.push_back("OnMorphChanged");
        return 1;
    }
    int UpdateEffectFlags() override {
        calls.push_back("UpdateEffectFlags");
        return 1;
    }
    void OnHitReaction(int location, float lost, std::uint8_t flags) override {
        reactions.push_back({location, lost, flags});
    }
    void OnElectricalHit(float value) override { electrical.push_back(value); }
    int GetCombatParams(CombatParams& out) override {
        // The caller's structure is reset to its defaults, so no old values remain beside the
        // answer 0.
        out = CombatParams{};
        return 0;
    }

    struct Reaction {
        int location;
        float lost;
        std::uint8_t flags;
    };
    CRoute route;
    bool outer = false;
    bool body = false;
    int wounds = 0;
    // Keeps the order of the calls that are stored by name. Selections, armour changes and hit
    // reactions go to lists of their own, so their order relative to these names is not kept.
    std::vector<std::string> calls;
    std::vector<IUnitPlayer*> players;
    std::vector<int> selected;
    std::vector<std::uint32_t> putOn;
    std::vector<int> takenOff;
    std::vector<std::uint32_t> armorLook;
    std::vector<std::uint32_t> weaponLook;
    std::vector<Reaction> reactions;
    std::vector<float> electrical;

private:
    int classCode_;
};

class FakeUnitWorld : public IUnitWorld {
public:
    bool IsServerWorld() const override { return server; }
    IUnitItem* FindItem(std::int32_t id) override {
        // The first item with the id wins, and an unknown id gives null. The lists hold plain
        // pointers, so the test keeps the items and players alive.
        for (FakeItem* item : items)
            if (item->GetId() == id)
                return item;
        return nullptr;
    }
    IUnitPlayer* FindPlayerByNumber(std::int32_t number) override {
        for (FakePlayer* p : players)
            if (p->GetNumber() == number)
                return p;
        return nullptr;
    }
    IUnitPlayer* GetLocalPlayer() override { return local; }
    bool TakesForeignUnits() const override { return foreign; }
    bool HasAIMap() const override { return aiMap; }
    bool IsLayerOpen(int layer, const Vector3& at) override {
        // Each question is recorded, but the answer is the same for every layer and place until
        // the test changes `open`.
        layerQueries.push_back({layer, at});
        return open;
    }

    float GetGroundHeight(float x, float y) override {
        heightQueries.push_back({x, y});
        return ground;
    }
    float GetWaterSurfaceHeight(float x, float y) override {
        // Ground and water questions share one list, so its length counts both and an entry does
        // not tell which was asked.
        heightQueries.push_back({x, y});
        return surface;
    }

    float GetWorldNightLevel() const override { return night; }
    int RevealFootprints(const Vector3& at, float factor) override {
        reveals.push_back({at, factor});
        return 0;
    }

    float night = 0.0f;
    std::vector<std::pair<Vector3, float>> reveals;
    float ground = 0.0f;
    float surface = 0.0f;
    std::vector<std::pair<float, float>> heightQueries;
    bool aiMap = false;
    bool open = true;
    std::vector<std::pair<int, Vector3>> layerQueries;

    // Units find themselves in a server world unless the test clears this.
    bool server = true;
    bool foreign = false;
    FakePlayer* local = nullptr;
    std::vector<FakeItem*> items;
    std::vector<FakePlayer*> players;
};

class UnitManager : public CBaseManager {
public:
    // The kind is ignored here, so each registered object is a CUnit whatever kind is asked for.
    // MakeUnit relies on this for its cast.
    CBaseObject* CreateInstant(int) override { return new CUnit; }
    const char* GetClassName() const override { return "UnitManager"; }
    int GetClassCode() const override { return 903; }
};

// Answers `world` for units of `manager` while it lives.
class UnitWorldScope {
public:
    UnitWorldScope(CBaseManager* manager, IUnitWorld* world) : manager_(manager) {
        // The entry is made before the locator is installed. Worlds are looked up by manager, so
        // scopes for different managers can live side by side, but a second scope for the same
        // manager would overwrite this entry and erase it at its end.
        Worlds()[manager] = world;
        previous_ = SetUnitWorldLocator([](CBaseManager* m) -> IUnitWorld* {
            auto found = Worlds().find(m);
            return found == Worlds().end() ? nullptr : found->second;
        });
    }
    ~UnitWorldScope() {
        // Puts back the locator found at construction, so nested scopes must end in reverse order.
        // If the outer one ended first, the older locator would return while the inner scope still
        // needed its own.
        SetUnitWorldLocator(previous_);
        Worlds().erase(manager_);
    }
    // A copy would restore the locator and erase the entry a second time.
    UnitWorldScope(const UnitWorldScope&) = delete;
    UnitWorldScope& operator=(const UnitWorldScope&) = delete;

private:
    static std::unordered_map<CBaseManager*, IUnitWorld*>& Worlds() {
        // Created on first use and shared by every scope, which lets the locator read it without
        // capturing anything.
        static std::unordered_map<CBaseManager*, IUnitWorld*> worlds;
        return worlds;
    }
    CBaseManager* manager_;
    UnitWorldLocator previous_ = nullptr;
};

// A registered, held unit of `manager`, kind 50 unless told.
inline CUnit* MakeUnit(UnitManager& manager, int kind = 50) {
    auto* unit = static_cast<CUnit*>(manager.RegisterInstant(kind, -1));
    // This reference belongs to the caller, who gives it back with Release before calling Done on
    // the unit.
    unit->AddRef();
    return unit;
}

} // namespace unittest
