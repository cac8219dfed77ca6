/*
 * Puts the game's item classes behind the item interface of a party. InstallPartyItems registers
 * one shared support object, which makes an item manager bound to a party. Callers hand managers
 * and items back as base-class references; each call casts them to the item classes and gives a
 * neutral answer, such as a count of 1, a weight of 0 or null, when the cast fails. A bound
 * manager is also the owner of its items and passes their requests for spell managers on to its
 * party.
 */
#include "players/party_item_support.h"

#include "gamedata/item.h"
#include "players/party.h"

CPartyItemManager::CPartyItemManager() {
    constructor_.Init();
    constructor_.SetManager(this);
    SetItemOwner(this);
}

// The base destructor runs only after constructor_ is destroyed, so Done is called here, once the
// constructor has dropped pending work and its pointer to this manager.
CPartyItemManager::~CPartyItemManager() {
    constructor_.CancelCreateItem();
    constructor_.SetManager(nullptr);
    CItemManager::Done();
}

void CPartyItemManager::Bind(CParty* party) {
    party_ = party;
    SetItemOwner(this);
}

// Null until Bind has named a party.
CSpellConstructor* CPartyItemManager::GetSpellConstructor() {
    return party_ ? party_->GetSpellConstructor() : nullptr;
}

CSpellManager* CPartyItemManager::GetSpellManager() {
    return party_ ? party_->GetSpellManager() : nullptr;
}

std::unique_ptr<CBaseManager> CPartyItemSupport::CreateItemManager(CParty& party) {
    auto manager = std::make_unique<CPartyItemManager>();
    manager->Init();
    manager->Bind(&party);
    return manager;
}

void CPartyItemSupport::AttachItemManager(CBaseManager& manager, CParty& party) {
    if (auto* own = dynamic_cast<CPartyItemManager*>(&manager))
        own->Bind(&party);
}

std::int32_t CPartyItemSupport::GetItemCount(const CBaseObject& item) const {
    const auto* it = dynamic_cast<const CItem*>(&item);
    return it ? it->count : 1;
}

void CPartyItemSupport::SetItemCount(CBaseObject& item, std::int32_t count) {
    if (auto* it = dynamic_cast<CItem*>(&item))
        it->count = count;
}

// Objects that are not items never compare equal, not even one with itself.
bool CPartyItemSupport::ItemsEqual(const CBaseObject& a, const CBaseObject& b) const {
    const auto* x = dynamic_cast<const CItem*>(&a);
    const auto* y = dynamic_cast<const CItem*>(&b);
    return x && y && x->IsEqual(*y);
}

float CPartyItemSupport::GetItemWeight(const CBaseObject& item) const {
    const auto* it = dynamic_cast<const CItem*>(&item);
    // Unset values are -1: they weigh nothing.
    return it && it->weight > 0.0f ? it->weight : 0.0f;
}

CBaseObject* CPartyItemSupport::DuplicateItem(const CBaseObject& item, CBaseManager& manager,
                                              CSpellManager& spells) {
    const auto* from = dynamic_cast<const CItem*>(&item);
    if (!from || !dynamic_cast<CItemManager*>(&manager))
        return nullptr;
    auto* to = dynamic_cast<CItem*>(manager.RegisterInstant(item.GetType(), -1));
    if (!to)
        return nullptr;
    // The new item has no reference of the caller's yet, so one is taken and given back to let a
    // failed copy go.
    if (from->CopyTo(*to, &spells) == 0) {
        to->AddRef();
        to->Release();
        return nullptr;
    }
    // The stack size is set apart from the copy: a stack of 5 gives a stack of 5.
    to->count = from->count;
    return to;
}

CBaseObject* CPartyItemSupport::CreateItem(CBaseManager& manager, const std::string& text) {
    auto* items = dynamic_cast<CItemManager*>(&manager);
    return items ? items->CreateItem(text) : nullptr;
}

CBaseObject* CPartyItemSupport::CreateSpellItem(CBaseManager& manager, CSpellManager& spells,
                                                const std::string& descriptor) {
    auto* items = dynamic_cast<CItemManager*>(&manager);
    return items ? items->CreateSpellItem(descriptor, &spells) : nullptr;
}

std::int32_t CPartyItemSupport::GetQuestNumber(const CBaseObject& object) const {
    const auto* quest = dynamic_cast<const CItemQuest*>(&object);
    return quest ? quest->questParameter : -1;
}

// The static is built on the first call and lasts until the program ends, so the installed pointer
// stays valid and later calls install the same object.
void InstallPartyItems() {
    static CPartyItemSupport support;
    SetPartyItemSupport(&support);
}
