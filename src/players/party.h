// A party: a player's heroes with what they own (the common inventory, each
// hero's equipment, money, named variables) and the zone where it stands.
// The party is a small item world of its own, with its own item and spell
// managers, so its items exist apart from any zone. It travels between the
// worlds, in saves and in party files in one serialized form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/named_variables.h"
#include "gamedata/spell_manager.h"
#include "units/unit_stats.h"

class CBaseManager;
class CStream;
class CTaggedArchive;
class CParty;

// The first form version of each later addition to the form.
constexpr std::int32_t kPartyPostureVersion = 81;
constexpr std::int32_t kPartyLinkedUnitVersion = 91;
constexpr std::int32_t kPartyInitiativeVersion = 97;
constexpr std::int32_t kPartyEquippedTypeVersion = 107;
constexpr std::int32_t kPartyMaskedMoneyVersion = 108;

// The campaign map list as a party asks it. The list lives with the worlds;
// they answer this for it.
class IPartyZoneList {
public:
    virtual ~IPartyZoneList() = default;
    // The kind of the named zone (0 game zone, 1 edge zone, 2 briefing zone);
    // -1 when the list has no zone of that name.
    virtual std::int32_t GetZoneKind(const std::string& zone) const = 0;
    // The zones the exits of the named zone lead to, in the list's order;
    // empty for a zone the list does not have.
    virtual std::vector<std::string> GetLinkedZones(const std::string& zone) const = 0;
};

// One hero of a party: what the server world builds the hero's unit from.
class CHeroRecord {
public:
    CHeroRecord();
    ~CHeroRecord();
    CHeroRecord(CHeroRecord&& other) noexcept;
    CHeroRecord& operator=(CHeroRecord&& other) noexcept;
    CHeroRecord(const CHeroRecord&) = delete;
    CHeroRecord& operator=(const CHeroRecord&) = delete;

    // Texts, unit id, statistics, build and the five numbers; not the items.
    void Assign(const CHeroRecord& other);
    void ClearItems();

    // Each adds a copy of the item made in the owning party's item manager,
    // where the record's item keys are looked up; none when the copy fails.
    CBaseObject* AddWeapon(CParty& owner, CBaseObject* item) { return AddTo(owner, weapons, item); }
    CBaseObject* AddQuickItem(CParty& owner, CBaseObject* item) { return AddTo(owner, quickItems, item); }
    CBaseObject* AddArmor(CParty& owner, CBaseObject* item) { return AddTo(owner, armour, item); }
    CBaseObject* AddSpell(CParty& owner, CBaseObject* item) { return AddTo(owner, spells, item); }
    // Finds the item by identity; releases it and closes the gap.
    void RemoveWeapon(CBaseObject* item) { RemoveFrom(weapons, item); }
    void RemoveQuickItem(CBaseObject* item) { RemoveFrom(quickItems, item); }
    void RemoveArmor(CBaseObject* item) { RemoveFrom(armour, item); }
    void RemoveSpell(CBaseObject* item) { RemoveFrom(spells, item); }
    // This record's items become copies of the other's, made in `owner`.
    void CopyItemsFrom(const CHeroRecord& other, CParty& owner);
    float GetEncumbrance() const;
    // Releases every item of the list and empties it.
    static void ReleaseList(std::vector<CBaseObject*>& list);

    void Write(CStream& stream) const;
    // Reads the record; item keys are looked up in `owner`'s item manager.
    bool Read(CStream& stream, CParty& owner);
    // The fewest bytes a record of that form version can take.
    static std::int64_t MinimumBytes(std::int32_t version);

    std::string name;
    std::string objectName;
    std::string figureText;
    std::string appearance1;
    std::string appearance2;
    std::string unitType;
    std::string equippedUnitType;
    std::int32_t unitId = -1;
    CUnitStats stats;
    float build[3] = {0.8f, 0.2f, 1.0f};
    // Each entry holds one reference; null for an empty entry.
    std::vector<CBaseObject*> weapons;
    std::vector<CBaseObject*> quickItems;
    std::vector<CBaseObject*> armour;
    std::vector<CBaseObject*> spells;
    std::int32_t posture = 2;
    std::int32_t weaponSet = 0;
    std::uint8_t interfaceMark = 0;
    std::int32_t linkedUnit = -1;
    std::int32_t initiative = 1;

private:
    static CBaseObject* AddTo(CParty& owner, std::vector<CBaseObject*>& list, CBaseObject* item);
    static void RemoveFrom(std::vector<CBaseObject*>& list, CBaseObject* item);
};

class CParty : public CBaseObject {
public:
    static constexpr int kClassCode = 9;
    static constexpr int kQuestItemClassCode = 20;

    CParty();
    ~CParty() override;
    CParty(const CParty&) = delete;
    CParty& operator=(const CParty&) = delete;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CParty"; }
    int GetClassCode() const override { return kClassCode; }

    CSpellConstructor* GetSpellConstructor() const { return spellConstructor_.get(); }
    CSpellManager* GetSpellManager() const { return spellManager_.get(); }
    CBaseManager* GetItemManager() const { return itemManager_.get(); }
    bool IsInitialised() const { return itemManager_ != nullptr; }

    void Clear(bool withVariables, bool keepSpellsStopped = false);
    // Becomes a copy of the other party, variables included.
    void CopyFrom(const CParty& other);
    void Write(CStream& stream, bool withVariables) const;
    // Reads a whole form. On any fault (a cut-short form, a count the bytes
    // cannot back, an object state that cannot be read) returns false, fails
    // the stream and leaves this party as it was; the variables change only
    // when they are read.
    bool Read(CStream& stream, bool withVariables);
    // The party's archive form: a nested stream record (tag `tag` of the
    // current record) holding the form with variables. Storing always
    // answers true; loading reads the form in the archive's version and
    // answers false, the party unchanged, when the record is missing or the
    // form is damaged.
    bool Serialize(CTaggedArchive& archive, int tag = 1);

    // A new item in the party's manager with the state of `item`.
    CBaseObject* DuplicateItem(const CBaseObject& item);
    CBaseObject* AddItem(CBaseObject* item, bool takeCount, bool merge);
    CBaseObject* RemoveItem(CBaseObject* item, bool all);
    void RemoveQuestItems();
    void ClearItems();

    CHeroRecord* FindHero(std::int32_t unitId);
    int RemoveHero(std::int32_t unitId);
    CHeroRecord* AddHero(const std::string& objectName, const std::string& unitType, const std::string& name);
    // False, equipping nothing, for a unit type that is not among the unit
    // prototypes or whose default equipment cannot be found.
    bool EquipHero(CHeroRecord& record);
    // The starting kit of the record's unit type (the units database's hero
    // presets); 0 when the type has none.
    int ApplyHeroKit(CHeroRecord& record);
    // Standing in an edge zone, the party may enter every game zone an exit
    // of it leads to: "z." + that zone's name becomes 1 where it is 0. Other
    // zone states stay as the game's scripts set them.
    void OpenLinkedZones(const IPartyZoneList& zones);

    std::vector<CHeroRecord>& GetHeroes() { return heroes_; }
    const std::vector<CHeroRecord>& GetHeroes() const { return heroes_; }
    const std::vector<CBaseObject*>& GetItems() const { return items_; }
    std::int32_t GetMoney() const { return money_; }
    void SetMoney(std::int32_t money) { money_ = money; }
    CNamedVariables& GetVariables() { return variables_; }
    const CNamedVariables& GetVariables() const { return variables_; }
    const std::string& GetZone() const { return zone_; }
    void SetZone(const std::string& zone) { zone_ = zone; }
    std::int32_t GetEntryPoint() const { return entryPoint_; }
    void SetEntryPoint(std::int32_t entryPoint) { entryPoint_ = entryPoint; }

private:
    bool ReadForm(CStream& stream, bool withVariables);
    void TakeFrom(CParty& other, bool withVariables);
    void AttachManagers();
    // Appends a copy of a newly made item to the list and drops the original.
    void AddMade(CBaseObject* made, std::vector<CBaseObject*>& list);

    std::unique_ptr<CBaseManager> itemManager_;
    std::unique_ptr<CSpellManager> spellManager_;
    std::unique_ptr<CSpellConstructor> spellConstructor_;
    std::vector<CHeroRecord> heroes_;
    std::vector<CBaseObject*> items_;
    std::int32_t money_ = 0;
    CNamedVariables variables_;
    std::string zone_;
    std::int32_t entryPoint_ = 0;
};
