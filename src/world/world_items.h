// The game's items as the server world keeps them: in its list of ticking
// items and with the belongings of dead heroes. The world's item lists hold
// links; each link holds one reference on its item while anything holds the
// link.
#pragma once

#include "foundation/object_ref.h"
#include "world/world_links.h"

class CItem;

class CWorldItemLink : public IWorldItem {
public:
    explicit CWorldItemLink(CItem& item);
    CWorldItemLink(const CWorldItemLink&) = delete;
    CWorldItemLink& operator=(const CWorldItemLink&) = delete;

    // The last release deletes the link and lets go of the item.
    void AddRef() override { ++refs_; }
    void Release() override;
    // The item's key.
    std::int32_t GetId() const override;
    int GetClassCode() const override;
    // The item's recharge step: 0 once its charge is full.
    int Segment() override;
    CBaseObject* GetItemObject() override { return item_.Get(); }

    CItem& GetItem() const;

private:
    ~CWorldItemLink() override = default;

    CObjectRef item_;
    int refs_ = 0;
};

// A new link on the item that nobody holds yet.
IWorldItem* LinkWorldItem(CItem& item);
// The game item behind a link, or none for another kind of world item.
CItem* LinkedWorldItem(IWorldItem* link);
