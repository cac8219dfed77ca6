// The item family behind parties: the items and item manager of the game
// data serve every party's inventory and equipment.
#pragma once

#include "players/party_items.h"

class CGameDataItemSupport : public IPartyItemSupport {
public:
    std::unique_ptr<CBaseManager> CreateItemManager(CParty& party) override;
    // The manager finds the spells of texts and loaded items in the party's spell manager.
    void AttachItemManager(CBaseManager& manager, CParty& party) override;
    std::int32_t GetItemCount(const CBaseObject& item) const override;
    void SetItemCount(CBaseObject& item, std::int32_t count) override;
    bool ItemsEqual(const CBaseObject& a, const CBaseObject& b) const override;
    float GetItemWeight(const CBaseObject& item) const override;
    // The copy keeps the stack count.
    CBaseObject* DuplicateItem(const CBaseObject& item, CBaseManager& manager,
                               CSpellManager& spells) override;
    CBaseObject* CreateItem(CBaseManager& manager, const std::string& text) override;
    CBaseObject* CreateSpellItem(CBaseManager& manager, CSpellManager& spells,
                                 const std::string& descriptor) override;
    // A quest item's parameter.
    std::int32_t GetQuestNumber(const CBaseObject& object) const override;
};

// The one the program installs at start-up.
CGameDataItemSupport& GameDataItemSupport();
