// The spell manager owns the spells and containers of one world or party and
// turns descriptor texts ("fa{ ra ; et }") into finished spells; the spell
// constructor drives one construction at a time.
#pragma once

#include <string>

#include "foundation/object_ref.h"
#include "foundation/resource_manager.h"
#include "gamedata/spell.h"

class CItemConstructor;
class CItemManager;
class CSpellConstructor;
class CSpellManager;

// The owner of the spell and item managers (a world or a party, or a
// trader's assortment): it hands out the managers and the constructors the
// camp and the traders build with. The worlds and parties implement it.
class ISpellOwner {
public:
    virtual ~ISpellOwner() = default;
    virtual CSpellConstructor* GetSpellConstructor() = 0;
    virtual CSpellManager* GetSpellManager() = 0;
    virtual CItemConstructor* GetItemConstructor() = 0;
    virtual CItemManager* GetItemManager() = 0;
};

class CSpellConstructor : public CBaseObject {
public:
    static constexpr int kClassCode = 27;

    CSpellConstructor() = default;
    ~CSpellConstructor() override;

    int Init() override;
    void Done() override;
    void Load(CStream&) override {}
    void Save(CStream&) override {}
    const char* GetClassName() const override { return "CSpellConstructor"; }
    int GetClassCode() const override { return kClassCode; }

    // Drops the construction, lets go of the old manager and counts the new one (none allowed).
    CSpellManager* SetManager(CSpellManager* manager);
    CSpellManager* GetManager() const { return manager_; }
    // Starts a construction in a new container of the manager. Without a
    // manager or prototype a program error; 0 when the manager has no key left.
    int BeginConstructSpell(const SpellPrototype* prototype);
    // 1 when the rune was added and the spell recomposed; 0, changing nothing,
    // without a construction or for a rune the prototype does not admit.
    int AddRune(const SpellRune* rune);
    // Composes the construction once more; 1. Without one a program error.
    int FinishSpell();
    CSpellContainer* GetContainer() const { return static_cast<CSpellContainer*>(container_.Get()); }

private:
    void DropManager();

    CSpellManager* manager_ = nullptr;
    CObjectRef container_;
};

class CSpellManager : public CResourceManager {
public:
    static constexpr int kClassCode = 51;

    CSpellManager();
    ~CSpellManager() override;

    const char* GetClassName() const override { return "CSpellManager"; }
    int GetClassCode() const override { return kClassCode; }
    const char* GetResourceName() const override { return "spells"; }
    CBaseObject* CreateInstant(int type) override;

    void SetSpellOwner(ISpellOwner* owner) { spellOwner_ = owner; }
    ISpellOwner* GetSpellOwner() const { return spellOwner_; }

    CSpellContainer* CreateSpellContainer();
    CSpell* CreateBlankSpell();
    // A finished spell from a descriptor: a prototype identifier, then rune
    // codes in braces separated by semicolons. Unknown or refused runes are
    // left out. An unknown prototype gives none, with a console line.
    CSpell* CreateSpell(const std::string& descriptor);
    // A new spell of this manager with the values of `spell`.
    CSpell* Clone(const CSpell& spell);

    // The spells database's name lists and name lookups; any manager answers alike.
    static void GetSpellPrototypeNames(std::vector<std::string>& names);
    static void GetRuneNames(std::vector<std::string>& names);
    static const char* FindPrototypeIdentifier(const std::string& name);
    static const char* FindRuneCode(const std::string& name);

private:
    ISpellOwner* spellOwner_ = nullptr;
    // Descriptors are built with a constructor of the manager's own, so a
    // construction the owner's constructor holds open (the camp's) survives.
    CSpellConstructor* descriptorConstructor_ = nullptr;
};

// Splits a descriptor into its prototype part and rune fields (empty fields kept).
void SplitSpellDescriptor(const std::string& descriptor, std::string& prototype,
                          std::vector<std::string>& runes);
