// An item inventory on a strip: the party's items, or a trader's spell or
// item assortment, sorted onto six category pages, with counts and prices
// under the items.
#pragma once

#include <string>
#include <vector>

#include "ui/ingame/camp/inventory_category.h"
#include "ui/ingame/camp/item_strip_panel.h"

class CBaseObject;

class CInventoryPanel : public CItemStripPanel {
public:
    // A number or a price written under a drawn cell.
    struct CellLabel {
        int left;
        int right;
        std::string text;
    };

    CInventoryPanel(CInterface3D* owner, CPartyScreen* screen) : CItemStripPanel(owner, screen) {}

    // The list is not owned; it may change between frames (the shown list is
    // rebuilt from it). Upper inventories use picture "Inventory02", lower
    // ones "Inventory01".
    void Init(const std::vector<CBaseObject*>* items, bool upper);
    void SetItemList(const std::vector<CBaseObject*>* items) { items_ = items; }
    // The prototype and rune tables that sort shapes and runes; without them
    // such items go to page 5.
    void SetCategoryTables(const IInventoryCategoryTables* tables) { tables_ = tables; }
    void SetKind(int kind);
    int GetKind() const { return kind_; }
    // The price shown under the items (kNoPriceOperation: none).
    void SetPriceOperation(int operation) { priceOperation_ = operation; }
    int GetPriceOperation() const { return priceOperation_; }
    // The game option that lets the camp turn the inventories' pages itself.
    void SetAutoPages(bool on) { autoPages_ = on; }
    bool GetAutoPages() const { return autoPages_; }

    void SelectCategory(int page);
    // The next page of first .. first + count - 1 (after the last comes the
    // first) when the current page lies in the range, otherwise `first`.
    void SelectCategoryInRange(int first, int count);
    // Shows where an item went: its page (see SelectCategory) and the cell
    // of the last shown entry equal to it.
    void ShowItem(const CItem* item);

    // The page of an item in this inventory.
    int CategoryOf(const CItem& item) const;

    CItem* HitTest(int x, int y, int& event) override;
    void Rebuild() override;
    int Draw3D(CVisualizator* device) override;
    // The strip's handler, then the item under the point goes to the
    // screen; the shown list is rebuilt right after, since the move may have
    // released the item.
    void OnLButtonDown(int buttons, int x, int y) override;

    // Writes the counts and prices of the cells shown (part of Draw3D).
    void WriteCellLabels();

    const std::vector<CItem*>& GetShownItems() const { return shown_; }
    // What the last Draw3D wrote under its cells.
    const std::vector<CellLabel>& GetCountLabels() const { return counts_; }
    const std::vector<CellLabel>& GetPriceLabels() const { return prices_; }

private:
    int kind_ = int(InventoryKind::Party);
    std::vector<CItem*> shown_;
    const std::vector<CBaseObject*>* items_ = nullptr;
    const IInventoryCategoryTables* tables_ = nullptr;
    int priceOperation_ = 9;
    bool autoPages_ = true;
    std::vector<CellLabel> counts_;
    std::vector<CellLabel> prices_;
};
