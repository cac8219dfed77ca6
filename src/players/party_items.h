// What a party needs of the item family and of the unit prototypes, kept
// behind two narrow interfaces: the items, their manager and the map-object
// manager's hero outfitting live in libraries that install these at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBaseManager;
class CBaseObject;
class CParty;
class CSpellManager;
class CUnitStats;

class IPartyItemSupport {
public:
    virtual ~IPartyItemSupport() = default;
    // A new, initialised item manager for the party.
    virtual std::unique_ptr<CBaseManager> CreateItemManager(CParty& party) = 0;
    // Makes the party the item world of the manager (after creation and when
    // two parties exchange their managers).
    virtual void AttachItemManager(CBaseManager& manager, CParty& party) = 0;
    // The item's stack count.
    virtual std::int32_t GetItemCount(const CBaseObject& item) const = 0;
    virtual void SetItemCount(CBaseObject& item, std::int32_t count) = 0;
    virtual bool ItemsEqual(const CBaseObject& a, const CBaseObject& b) const = 0;
    virtual float GetItemWeight(const CBaseObject& item) const = 0;
    // A new item in `manager` with the kind, shape and state of `item`; none
    // when the copy fails.
    virtual CBaseObject* DuplicateItem(const CBaseObject& item, CBaseManager& manager,
                                       CSpellManager& spells) = 0;
    // An item made from an item text; none for a text that names no item.
    virtual CBaseObject* CreateItem(CBaseManager& manager, const std::string& text) = 0;
    // A spell item holding the spell of a descriptor; none when it cannot be made.
    virtual CBaseObject* CreateSpellItem(CBaseManager& manager, CSpellManager& spells,
                                         const std::string& descriptor) = 0;
    // The quest number of a quest item, -1 for any other object.
    virtual std::int32_t GetQuestNumber(const CBaseObject& object) const = 0;
};

// A unit type's look and build, as a hero is made from it.
struct HeroPrototype {
    std::string figureText;
    float build[3] = {0.8f, 0.2f, 1.0f};
};

// The default equipment of a unit type.
struct HeroEquipment {
    std::vector<std::string> armour;
    std::string weapons[2];
    std::vector<std::string> spells;
};

class IHeroOutfitter {
public:
    virtual ~IHeroOutfitter() = default;
    // False for a type that is not among the unit prototypes.
    virtual bool FindPrototype(const std::string& unitType, HeroPrototype& out) = 0;
    // Fills the statistics block of a new hero of the type.
    virtual void CreateHeroStats(const std::string& unitType, CUnitStats& stats) = 0;
    virtual bool GetPrototypeEquipment(const std::string& unitType, HeroEquipment& out) = 0;
};

// Installed once at start-up; none leaves parties without items (every item
// kind is refused) and heroes unequipped.
void SetPartyItemSupport(IPartyItemSupport* support);
IPartyItemSupport* GetPartyItemSupport();
void SetHeroOutfitter(IHeroOutfitter* outfitter);
IHeroOutfitter* GetHeroOutfitter();
