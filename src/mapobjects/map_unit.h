// What the map-object library asks of a unit. Units are made above this
// library; the unit class implements this beside its map-object base, and
// the manager, the side relations, the loader and the traps reach units only
// through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBaseObject;
class CMapObject;

// A unit's class code (the objects of kinds 50, 51, 52 and 57).
inline constexpr int kUnitClassCode = 80;

class IMapUnit {
public:
    virtual ~IMapUnit() = default;

    virtual CMapObject& GetMapObject() = 0;

    // Side number 0..31.
    virtual int GetSide() const = 0;
    virtual void SetSide(int side) = 0;
    // Bit j set: units of side j are enemies.
    virtual std::uint32_t GetEnemySides() const = 0;
    // Replaces the mask, tells the unit's half and marks the unit changed.
    virtual void SetEnemySides(std::uint32_t mask) = 0;
    // ORs the mask in and marks the unit changed.
    virtual void AddEnemySides(std::uint32_t mask) = 0;

    // Whether a player owns the unit, and the units of that player (the
    // unit itself among them); empty without a player.
    virtual bool HasPlayer() const = 0;
    virtual void GetPlayerUnits(std::vector<IMapUnit*>& out) = 0;
    // Leaves the owning player (map units belong to none).
    virtual void ClearPlayer() = 0;

    // Equipment; the item methods accept none (no effect) except the backpack.
    virtual void EquipArmor(CBaseObject* item) = 0;
    // The slot the weapon took, or -1.
    virtual int AddWeapon(CBaseObject* item) = 0;
    virtual void AddQuickItem(CBaseObject* item) = 0;
    virtual void AddSpellItem(CBaseObject* item) = 0;
    virtual void AddToBackpack(CBaseObject* item) = 0;
    virtual void RemoveAllItems() = 0;
    virtual void SelectWeaponSlot(int slot) = 0;

    // The prototype table index the unit was made from (-1: none).
    virtual void SetTemplatePrototype(int prototypeIndex) = 0;
    virtual std::int32_t GetTemplatePrototype() const { return -1; }
    // The unit parameter block lives with the unit: reset it, fill the unit
    // defaults and take it (the map-object block stays as it is).
    virtual void ApplyDefaultUnitBlock() = 0;
    // Builds the unit parameter block from the named prototype (its flags'
    // bit 0 set) and takes it; the map-object block is set by the manager.
    virtual void ApplyPrototypeUnitBlock(const std::string& prototypeName) = 0;
    // Cancels the current and pending orders.
    virtual void Stop() = 0;

    // A zone file's 172-byte stats block for the unit parameter block: the
    // hit locations rescaled to the new maximum (offset 4) and healed, the
    // maximum copied, then offsets 16 to 111, 116 to 163 and the skill bytes
    // at 164 to 166 as the unit block keeps them.
    virtual void ApplyRecordStats(const std::uint8_t* /*block*/) {}
    // Field 39 of the unit's own unit-stats record; false without a record.
    virtual bool GetStatsDamageKinds(float (&/*out*/)[7]) { return false; }
};

// The unit behind a map object, or none.
IMapUnit* AsMapUnit(CBaseObject* object);
