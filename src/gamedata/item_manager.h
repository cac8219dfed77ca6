// The item manager owns the items of one world or party and makes them from
// creation texts ("long sword.iron [fa{ra}]") and from table positions; the
// item constructor combines a prototype and a material into an item's values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/resource_manager.h"
#include "gamedata/item.h"
#include "gamedata/items_database.h"

class CItemManager;
class CSpell;
class CSpellManager;
class ISpellOwner;

class CItemConstructor : public CBaseObject {
public:
    static constexpr int kClassCode = 28;
    // Set in the flags word while a construction is open.
    static constexpr std::int32_t kOpenFlag = 0x8;

    CItemConstructor() = default;
    ~CItemConstructor() override;

    int Init() override;
    void Done() override;
    void Load(CStream&) override {}
    void Save(CStream&) override {}
    const char* GetClassName() const override { return "CItemConstructor"; }
    int GetClassCode() const override { return kClassCode; }

    // Lets go of the old manager and counts the new one (none allowed).
    void SetManager(CItemManager* manager);
    CItemManager* GetManager() const { return manager_; }
    // Starts an item of the kind under the key (-1: a new key). 0, with a
    // console line and nothing open, when there is no manager or the manager
    // makes none; else 1.
    int BeginCreateItem(int kind, int key);
    int SetPrototype(const ItemPrototype* prototype);
    int SetMaterial(const ItemMaterial* material);
    // Not counted: the caller keeps the spell alive until the finish.
    int SetSpell(CSpell* spell);
    void SetCount(std::int32_t count) { count_ = count; }
    // Builds the item and hands it over (the caller takes the reference); none
    // when nothing is open or the build fails (the item is then let go).
    CItem* FinishCreateItem();
    int CancelCreateItem();

    CItem* GetItem() const { return item_; }
    const ItemPrototype* GetPrototype() const { return prototype_; }
    const ItemMaterial* GetMaterial() const { return material_; }
    std::int32_t GetCount() const { return count_; }
    bool IsOpen() const { return (flags_ & kOpenFlag) != 0; }

private:
    // Combines prototype and material into the item; 0 for a weapon or
    // armour without material, or without a prototype of the item's table.
    int BuildItem();
    void Clear();
    void DropItem();
    void DropManager();

    CItemManager* manager_ = nullptr;
    const ItemMaterial* material_ = nullptr;
    const ItemPrototype* prototype_ = nullptr;
    // Counted while the construction is open.
    CItem* item_ = nullptr;
    CSpell* spell_ = nullptr;
    std::int32_t count_ = 0;
};

class CItemManager : public CResourceManager {
public:
    static constexpr int kClassCode = 47;
    // Stacks of material made from a text hold between these.
    static constexpr std::int32_t kMinTextCount = 1;
    static constexpr std::int32_t kMaxTextCount = 1000000;

    CItemManager();
    ~CItemManager() override;

    // Reset: the base manager's initialisation.
    int Init() override;
    // Clear: closes packs and releases every item.
    void Done() override;
    const char* GetClassName() const override { return "CItemManager"; }
    int GetClassCode() const override { return kClassCode; }
    const char* GetResourceName() const override { return "items"; }
    // A new, unregistered item of the kind's class; none outside 0x3004..0x3009.
    CBaseObject* CreateInstant(int type) override;

    // The world or party the manager belongs to: its spell manager builds
    // the spells of creation texts and finds the spells of loaded items.
    void SetItemOwner(ISpellOwner* owner) { owner_ = owner; }
    ISpellOwner* GetItemOwner() const { return owner_; }
    // The spell manager to use while the manager has no owner (a party's).
    void SetSpellManager(CSpellManager* spells) { spells_ = spells; }
    CSpellManager* GetOwnerSpellManager() const;

    // An item from a creation text; none (with a console line) when the text
    // names no prototype or the item cannot be built.
    CItem* CreateItem(const std::string& text);
    // An item from table positions; none when a position is outside its
    // table, the kind is not an item kind or the build fails.
    CItem* CreateItemByIndex(int kind, int prototypePosition, int materialPosition, int key);
    // A spell item carrying the spell the descriptor makes in `spells`.
    CItem* CreateSpellItem(const std::string& descriptor, CSpellManager* spells);

    // Names of every record of a table, in table order.
    static void GetMaterialNames(std::vector<std::string>& names);
    static void GetWeaponNames(std::vector<std::string>& names);
    static void GetArmorNames(std::vector<std::string>& names);
    static void GetQuickItemNames(std::vector<std::string>& names);

private:
    ISpellOwner* owner_ = nullptr;
    CSpellManager* spells_ = nullptr;
    // Creation texts build with a constructor of the manager's own, so a
    // construction the owner's constructor holds open (the camp's) survives.
    CItemConstructor* constructor_ = nullptr;
};

// Hands an object nobody holds back to its manager's pool (the spells a
// failed construction made).
void ReleaseIfUnheld(CBaseObject* object);

// Splits a creation text into its lower-cased fields and its bracket text.
void SplitItemText(const std::string& text, std::vector<std::string>& fields, std::string& bracket);
