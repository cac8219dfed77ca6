/*
 * Wraps game items in counted links, through which units read an item's data without knowing its
 * class. A table keyed by item owns the links, so asking twice for one item yields the same link.
 * However many holders a link has, it takes a single reference on its item, and the last Release
 * removes the link from the table. A link that was made but never held has to be dropped through
 * ForgetUnusedLink.
 */
#include "units/unit_item_link.h"

#include <memory>
#include <unordered_map>

#include "gamedata/item.h"
#include "gamedata/spell.h"

namespace {

class CItemLink;

// Links by item, for lookup only (never walked in order).
std::unordered_map<CItem*, std::unique_ptr<CItemLink>>& Links() {
    static std::unordered_map<CItem*, std::unique_ptr<CItemLink>> links;
    return links;
}

class CItemLink : public IUnitItem {
public:
    explicit CItemLink(CItem* item) : item_(item) {}

    void AddRef() override {
        // Only the step from 0 to 1 reaches the item; three holders still cost it one reference.
        if (refs_++ == 0)
            item_->AddRef();
    }
    void Release() override {
        if (refs_ <= 0)
            return;
        if (--refs_ == 0) {
            // Copied to a local because the erase below destroys this object, item_ included.
            // Nothing after it may touch a member.
            CItem* item = item_;
            Links().erase(item); // destroys this link
            item->Release();
        }
    }
    std::int32_t GetId() const override { return item_->GetKey(); }
    std::uint32_t GetTypeCode() const override { return item_->itemId; }
    int GetArmorKind() const override {
        const auto* armour = dynamic_cast<const CItemArmor*>(item_);
        return armour ? armour->GetBodySlot() : -1;
    }
    float GetCondition() const override { return item_->condition; }
    float GetWeight() const override { return item_->weight; }
    IWearItem* GetWear() override { return nullptr; }
    int GetSkillBonus(int index) const override {
        const ItemPrototype* prototype = item_->GetPrototype();
        // The prototype's class decides the valid range: index 2 is good for a quick item but
        // gives -1 for a weapon.
        if (const auto* weapon = dynamic_cast<const WeaponPrototype*>(prototype))
            return index >= 0 && index < 2 ? weapon->skillBonus[static_cast<std::size_t>(index)] : -1;
        if (const auto* quick = dynamic_cast<const QuickItemPrototype*>(prototype))
            return index >= 0 && index < 3 ? quick->skillBonus[static_cast<std::size_t>(index)] : -1;
        return -1;
    }
    int GetWeaponClass() const override {
        const auto* weapon = dynamic_cast<const CItemWeapon*>(item_);
        return weapon ? weapon->GetWeaponClass() : -1;
    }
    float GetSpellManaCost() const override {
        const CSpell* spell = item_->GetSpell();
        return spell ? spell->manaCost : -1.0f;
    }
    int GetQuickKind() const override {
        // Only plain quick items: spell items are quick items of their own class.
        if (item_->GetClassCode() != CItemQuick::kClassCode)
            return -1;
        const auto* quick = dynamic_cast<const QuickItemPrototype*>(item_->GetPrototype());
        return quick ? quick->subtype : -1;
    }
    float GetCharge() const override { return item_->magicEnergy; }
    CSpell* GetSpell() override { return item_->GetSpell(); }
    CItem* GetItem() const { return item_; }
    bool IsUnused() const { return refs_ == 0; }

private:
    CItem* item_;
    int refs_ = 0;
};

} // namespace

IUnitItem* LinkItem(CBaseObject* object) {
    auto* item = dynamic_cast<CItem*>(object);
    if (!item)
        return nullptr;
    // The lookup inserts an empty slot for a new item, which is filled just below. The new link
    // has no holders yet.
    std::unique_ptr<CItemLink>& link = Links()[item];
    if (!link)
        link = std::make_unique<CItemLink>(item);
    return link.get();
}

CItem* LinkedItem(IUnitItem* link) {
    auto* itemLink = dynamic_cast<CItemLink*>(link);
    return itemLink ? itemLink->GetItem() : nullptr;
}

void ForgetUnusedLink(IUnitItem* link) {
    auto* itemLink = dynamic_cast<CItemLink*>(link);
    // A link still in use stays, since erasing it would leave its holders with a dangling pointer.
    if (itemLink && itemLink->IsUnused())
        Links().erase(itemLink->GetItem());
}
