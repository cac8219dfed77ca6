// The server world's loot step over the loot collector: a dead unit of the
// world gives its prototype's loot and money and what it carries, as links
// of the world's items.
#pragma once

#include "spells/hoover.h"
#include "world/world_links.h"

class CUnit;
class CWorld;

// The collector the world calls when a player loots a unit. Items of the
// loot list come from the world's item manager.
class CWorldLootCollector : public ILootCollector {
public:
    explicit CWorldLootCollector(CWorld& world) : world_(world) {}
    bool Collect(IWorldObject& body, std::vector<IWorldItem*>& items, std::int32_t& money) override;

private:
    CWorld& world_;
    CHoover hoover_;
};

// A unit of the units library as the collector reads and empties it.
class CUnitLootBody : public ILootBody {
public:
    explicit CUnitLootBody(CUnit& unit) : unit_(unit) {}
    std::int32_t GetKey() const override;
    std::int32_t GetFlags() const override;
    void SetFlags(std::int32_t flags) override;
    bool GetLoot(std::vector<std::string>& texts, LootMoneyEntry (&money)[2]) override;
    IWorldItem* GetQuickItem(int slot) override;
    void RemoveQuickItem(int slot) override;
    int GetBackpackCount() override;
    IWorldItem* GetBackpackItem(int index) override;
    void RemoveFromBackpack(int index) override;
    IWorldItem* GetArmor(int slot) override;
    void RemoveArmor(int slot) override;
    IWorldItem* GetWeapon(int slot) override;
    void RemoveWeapon(int slot) override;

private:
    CUnit& unit_;
};
