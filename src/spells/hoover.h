// The loot collector: what a dead unit leaves to the player who loots it,
// the loot its prototype promises (items and money) and the items it
// carries. A unit is collected only once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_object.h"

class IWorldItem;

// One money entry of a unit prototype: chance in percent, minimum, maximum.
struct LootMoneyEntry {
    float chance = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

// A unit as the collector reads and empties it. Removing an item from a slot
// or the backpack releases the unit's reference on it.
class ILootBody {
public:
    static constexpr int kQuickSlots = 4;
    static constexpr int kArmorSlots = 7;
    static constexpr int kWeaponSlots = 4;

    virtual ~ILootBody() = default;
    virtual std::int32_t GetKey() const = 0;
    virtual std::int32_t GetFlags() const = 0;
    virtual void SetFlags(std::int32_t flags) = 0;
    // False for a unit without a prototype record.
    virtual bool GetLoot(std::vector<std::string>& texts, LootMoneyEntry (&money)[2]) = 0;
    virtual IWorldItem* GetQuickItem(int slot) = 0;
    virtual void RemoveQuickItem(int slot) = 0;
    virtual int GetBackpackCount() = 0;
    virtual IWorldItem* GetBackpackItem(int index) = 0;
    virtual void RemoveFromBackpack(int index) = 0;
    virtual IWorldItem* GetArmor(int slot) = 0;
    // Takes off whatever the slot holds.
    virtual void RemoveArmor(int slot) = 0;
    virtual IWorldItem* GetWeapon(int slot) = 0;
    virtual void RemoveWeapon(int slot) = 0;
};

// The world's item manager as the collector needs it.
class ILootItemMaker {
public:
    virtual ~ILootItemMaker() = default;
    // A new item of the creation text (one reference for the caller), or none.
    virtual IWorldItem* CreateItem(const std::string& text) = 0;
};

class CHoover : public CBaseObject {
public:
    static constexpr int kClassCode = 31;
    static constexpr std::int32_t kCollectedFlag = 0x100000;
    // Heroes and named units: ids made from names.
    static constexpr std::int32_t kFirstNamedId = 1000000000;
    static constexpr std::int32_t kLastNamedId = 1999999999;

    int Init() override { return 1; }
    void Done() override {}
    int Segment() override { return 0; }
    const char* GetClassName() const override { return "CHoover"; }
    int GetClassCode() const override { return kClassCode; }

    // Appends everything gathered to `collected` and the items made from the
    // loot list also to `made`; `money` gets the amount (never negative).
    // False, touching nothing, for a unit collected before.
    bool Collect(ILootItemMaker* maker, ILootBody& body, std::vector<IWorldItem*>& collected,
                 std::vector<IWorldItem*>& made, std::int32_t& money);

    // The amount one money entry pays, drawing from the shared random table
    // and the run-time rand; 0 for an entry that does not pay.
    static std::int32_t DrawMoney(const LootMoneyEntry& entry);
};
