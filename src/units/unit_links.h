// What a unit reaches outside its own library: the items it carries, the
// player that owns it, the route its half follows, and the world it lives
// in. The item, player, AI and world libraries implement these; tests use
// recording fakes.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/vector_math.h"

class CBaseManager;
class CBaseObject;
class CSpell;
class CMemoryStream;
class CUnit;
class IArmourItem;
class ISceneWorld;
class IWearItem;

// A carried item: a shared, counted object known by its key.
class IUnitItem {
public:
    virtual ~IUnitItem() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // The item's object key (what saves carry).
    virtual std::int32_t GetId() const = 0;
    // Prototype index in the high 16 bits, material index in the low 16 bits
    // (what state blocks and the appearance table carry).
    virtual std::uint32_t GetTypeCode() const = 0;
    // 0..6 for armour (its slot is 16 + kind); -1 for other items.
    virtual int GetArmorKind() const = 0;
    virtual float GetCondition() const = 0;
    virtual float GetWeight() const = 0;
    // The wear interface of weapons and armour, or none.
    virtual IWearItem* GetWear() = 0;
    // The armour interface the rules read, or none.
    virtual IArmourItem* GetArmour() { return nullptr; }
    // Skill bonus byte `index` of the item's prototype: weapons 0 (melee)
    // and 1 (ranged), quick items 0 (science), 1 (stealing), 2 (taming);
    // -1 when the prototype has no such byte.
    virtual int GetSkillBonus(int /*index*/) const { return -1; }
    // A weapon's class (0..6; 5 and 6 shoot); -1 for other items.
    virtual int GetWeaponClass() const { return -1; }
    // The mana cost of the spell the item carries; negative when it carries
    // none.
    virtual float GetSpellManaCost() const { return -1.0f; }
    // A plain quick item's kind (5 wand, 8 scroll); -1 for other items.
    virtual int GetQuickKind() const { return -1; }
    // The magic energy a wand has left.
    virtual float GetCharge() const { return 0.0f; }
    // The spell the item carries, or none.
    virtual CSpell* GetSpell() { return nullptr; }
    // A tool's science parameters; false when it sets none (first value 0).
    virtual bool GetScienceParameters(std::int32_t (&/*out*/)[3]) const { return false; }
};

// The lists of a hero record that a client reads a hero's items from.
enum class HeroItemList { kWeapons, kQuickItems, kSpells };

// The owning player as a unit sees it.
class IUnitPlayer {
public:
    virtual ~IUnitPlayer() = default;
    // The number saves carry.
    virtual std::int32_t GetNumber() const = 0;
    // The id state block 11 carries.
    virtual std::int32_t GetId() const = 0;
    virtual void AddUnit(CUnit& unit) = 0;
    // The player's units in the order the player keeps them.
    virtual void GetUnits(std::vector<CUnit*>& out) = 0;
    virtual void RemoveUnit(CUnit& unit) = 0;
    // The player takes the items (each with a reference of its own) and its
    // client receives them.
    virtual void AddObjects(const std::vector<IUnitItem*>& items) = 0;
    // Tells the player's client that a weapon of the unit broke.
    virtual void SendWeaponBroken(std::int32_t unitId, std::int32_t slot) = 0;
    // A unit event for the player.
    virtual void OnUnitEvent(CUnit& /*unit*/, int /*code*/) {}
    // Entry `index` of a list of the player's hero record of unit `unitId`;
    // none without such a record or entry, and for a quick item whose count
    // is used up. The record keeps the item: the caller takes no reference.
    virtual IUnitItem* GetHeroItem(std::int32_t /*unitId*/, HeroItemList /*list*/, int /*index*/) {
        return nullptr;
    }
    // Whether the unit is the player's own hero, the first of its party.
    virtual bool IsOwnHero(const CUnit& /*unit*/) const { return false; }
    // The player's own hero has fallen (its death animation has ended); the
    // player handles it in its next tick, outside the pass over the units.
    virtual void OnOwnHeroFallen(CUnit& /*unit*/) {}
};

// The world a unit lives in.
class IUnitWorld {
public:
    virtual ~IUnitWorld() = default;
    // The server world resolves saved players; clients do not.
    virtual bool IsServerWorld() const = 0;
    virtual IUnitItem* FindItem(std::int32_t id) = 0;
    virtual IUnitPlayer* FindPlayerByNumber(std::int32_t number) = 0;
    // A client's own player, or none.
    virtual IUnitPlayer* GetLocalPlayer() = 0;
    // The local player client's flag that takes units of other players.
    virtual bool TakesForeignUnits() const = 0;
    // The server world has an AI map; a client world has none.
    virtual bool HasAIMap() const = 0;
    // Layer `layer` of the AI map is open at the point.
    virtual bool IsLayerOpen(int layer, const Vector3& at) = 0;
    // The ground height at (x, y), over bridges; 0 outside the map.
    virtual float GetGroundHeight(float /*x*/, float /*y*/) { return 0.0f; }
    // The height of the water surface at (x, y), over bridges.
    virtual float GetWaterSurfaceHeight(float x, float y) { return GetGroundHeight(x, y); }
    // The client world's services to display-only units; none elsewhere.
    virtual ISceneWorld* GetSceneWorld() { return nullptr; }
    // The world's night level, 0 (day) .. 1 (night).
    virtual float GetWorldNightLevel() const { return 0.0f; }
    // Shows every footprint of the client world whose horizontal distance
    // to `at` is at most factor x its radius; nothing elsewhere. The number
    // of footprints shown.
    virtual int RevealFootprints(const Vector3& /*at*/, float /*factor*/) { return 0; }
};

using UnitWorldLocator = IUnitWorld* (*)(CBaseManager* manager);
// Returns the previous locator.
UnitWorldLocator SetUnitWorldLocator(UnitWorldLocator locator);
// The unit services of the object's manager's world, or none.
IUnitWorld* FindUnitWorld(const CBaseObject& object);
