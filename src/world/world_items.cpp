/*
 * Wraps a game item so the world's lists can count, tick and identify it, forwarding those calls
 * to the item.
 */
#include "world/world_items.h"

#include "gamedata/item.h"

CWorldItemLink::CWorldItemLink(CItem& item) : item_(&item) {}

void CWorldItemLink::Release() {
    // A release at count zero does nothing.
    if (refs_ > 0 && --refs_ == 0)
        delete this;
}

CItem& CWorldItemLink::GetItem() const {
    return *static_cast<CItem*>(item_.Get());
}

std::int32_t CWorldItemLink::GetId() const {
    return GetItem().GetKey();
}

int CWorldItemLink::GetClassCode() const {
    return GetItem().GetClassCode();
}

int CWorldItemLink::Segment() {
    return GetItem().Segment();
}

IWorldItem* LinkWorldItem(CItem& item) {
    return new CWorldItemLink(item);
}

CItem* LinkedWorldItem(IWorldItem* link) {
    // A null link or a failed cast gives null.
    return link ? dynamic_cast<CItem*>(link->GetItemObject()) : nullptr;
}
