// The item family of the game behind a party's item interface: each party
// gets an item manager of its own that answers as the party's item owner, so
// items made from texts and loaded items find the party's spell manager.
#pragma once

#include "gamedata/item_manager.h"
#include "gamedata/spell_manager.h"
#include "players/party_items.h"

class CParty;

// A party's item manager; it is also the owner its items ask for managers.
class CPartyItemManager : public CItemManager, public ISpellOwner {
public:
    CPartyItemManager();
    ~CPartyItemManager() override;

    void Bind(CParty* party);
    CParty* GetParty() const { return party_; }

    CSpellConstructor* GetSpellConstructor() override;
    CSpellManager* GetSpellManager() override;
    CItemConstructor* GetItemConstructor() override { return &constructor_; }
    CItemManager* GetItemManager() override { return this; }

private:
    CParty* party_ = nullptr;
    CItemConstructor constructor_;
};

class CPartyItemSupport : public IPartyItemSupport {
public:
    std::unique_ptr<CBaseManager> CreateItemManager(CParty& party) override;
    void AttachItemManager(CBaseManager& manager, CParty& party) override;
    std::int32_t GetItemCount(const CBaseObject& item) const override;
    void SetItemCount(CBaseObject& item, std::int32_t count) override;
    bool ItemsEqual(const CBaseObject& a, const CBaseObject& b) const override;
    float GetItemWeight(const CBaseObject& item) const override;
    CBaseObject* DuplicateItem(const CBaseObject& item, CBaseManager& manager,
                               CSpellManager& spells) override;
    CBaseObject* CreateItem(CBaseManager& manager, const std::string& text) override;
    CBaseObject* CreateSpellItem(CBaseManager& manager, CSpellManager& spells,
                                 const std::string& descriptor) override;
    std::int32_t GetQuestNumber(const CBaseObject& object) const override;
};

// Makes the game's items the parties' items (start-up, tests, fuzzing).
void InstallPartyItems();
