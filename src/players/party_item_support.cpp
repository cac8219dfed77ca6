#include "players/party_item_support.h"

#include "gamedata/item.h"
#include "gamedata/item_manager.h"
#include "players/party.h"

std::unique_ptr<CBaseManager> CGameDataItemSupport::CreateItemManager(CParty& party) {
    auto manager = std::make_unique<CItemManager>();
    manager->Init();
    manager->SetSpellManager(party.GetSpellManager());
    return manager;
}

void CGameDataItemSupport::AttachItemManager(CBaseManager& manager, CParty& party) {
    if (auto* items = dynamic_cast<CItemManager*>(&manager))
        items->SetSpellManager(party.GetSpellManager());
}

std::int32_t CGameDataItemSupport::GetItemCount(const CBaseObject& item) const {
    const auto* i = dynamic_cast<const CItem*>(&item);
    return i ? i->count : 0;
}

void CGameDataItemSupport::SetItemCount(CBaseObject& item, std::int32_t count) {
    if (auto* i = dynamic_cast<CItem*>(&item))
        i->count = count;
}

bool CGameDataItemSupport::ItemsEqual(const CBaseObject& a, const CBaseObject& b) const {
    const auto* x = dynamic_cast<const CItem*>(&a);
    const auto* y = dynamic_cast<const CItem*>(&b);
    return x && y && x->IsEqual(*y);
}

float CGameDataItemSupport::GetItemWeight(const CBaseObject& item) const {
    const auto* i = dynamic_cast<const CItem*>(&item);
    return i ? i->weight : 0.0f;
}

CBaseObject* CGameDataItemSupport::DuplicateItem(const CBaseObject& item, CBaseManager& manager,
                                                 CSpellManager& spells) {
    const auto* from = dynamic_cast<const CItem*>(&item);
    if (!from)
        return nullptr;
    auto* copy = dynamic_cast<CItem*>(manager.RegisterInstant(from->GetType(), -1));
    if (!copy)
        return nullptr;
    if (!from->CopyTo(*copy, &spells)) {
        ReleaseIfUnheld(copy);
        return nullptr;
    }
    copy->count = from->count;
    return copy;
}

CBaseObject* CGameDataItemSupport::CreateItem(CBaseManager& manager, const std::string& text) {
    auto* items = dynamic_cast<CItemManager*>(&manager);
    return items ? items->CreateItem(text) : nullptr;
}

CBaseObject* CGameDataItemSupport::CreateSpellItem(CBaseManager& manager, CSpellManager& spells,
                                                   const std::string& descriptor) {
    auto* items = dynamic_cast<CItemManager*>(&manager);
    return items ? items->CreateSpellItem(descriptor, &spells) : nullptr;
}

std::int32_t CGameDataItemSupport::GetQuestNumber(const CBaseObject& object) const {
    const auto* quest = dynamic_cast<const CItemQuest*>(&object);
    return quest ? quest->questParameter : -1;
}

CGameDataItemSupport& GameDataItemSupport() {
    static CGameDataItemSupport support;
    return support;
}
