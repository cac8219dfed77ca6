/*
 * Sorts a caller's list of objects onto category pages and draws the current page as a scrolling
 * strip with counts and prices. Rebuild filters items_ into shown_, whose raw pointers then serve
 * HitTest, ShowItem, Draw3D and WriteCellLabels. A click runs the strip's handler, finds the item
 * by HitTest, hands it to the screen and rebuilds at once. An item must therefore not be released
 * without a Rebuild before shown_ is used again.
 */
#include "ui/ingame/camp/inventory_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "gamedata/item.h"
#include "models/interface_figure.h"
#include "platform/text_render.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/ingame/camp/camp_prices.h"
#include "ui/ingame/camp/camp_rules.h"
#include "ui/ingame/items/party_screen.h"
#include "ui/interface3d.h"

namespace {

// Without prototype tables every shape and rune names nothing.
class NoTables : public IInventoryCategoryTables {
public:
    std::optional<int> SpellPrototypeGroup(int) const override { return std::nullopt; }
    std::optional<int> RuneType(int) const override { return std::nullopt; }
    std::optional<int> ArmorPrototypeBodySlot(int) const override { return std::nullopt; }
};

// These indices follow the order in which Init adds the two surfaces; changing one means changing
// the other.
constexpr int kCountsPanel = 0;
constexpr int kPricesPanel = 1;
constexpr std::uint32_t kLabelColour = 0xA7D7E4u;
constexpr int kLabelFont = 1;

// The page button offset of an inventory kind and the first of its six consecutive tooltip
// numbers, one for each page button.
struct KindLook {
    float pageOffset;
    int firstTip;
};

KindLook LookOf(int kind) {
    switch (kind) {
    case int(InventoryKind::SpellShop):
        return {0.328125f, 21200};
    case int(InventoryKind::ItemShop):
        return {0.0f, 21000};
    default:
        return {0.65625f, 21100};
    }
}

std::string Number(std::int64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
}

} // namespace

void CInventoryPanel::Init(const std::vector<CBaseObject*>* items, bool upper) {
    ClearTextures();
    AddPicture(upper ? "Inventory02" : "Inventory01", kPictureTextureType, nullptr);
    Layout(upper);
    if (CHotArea* left = GetHotArea(kLeftArrowArea))
        left->SetTip(20400, 0, -1);
    if (CHotArea* right = GetHotArea(kRightArrowArea))
        right->SetTip(20401, 0, -1);
    ClearSurfaces();
    const int y = top_;
    AddSurface(std::make_unique<CI3DSurface>(interface_, 50, y + 15, 750, y + 35,
                                             CI3DSurface::kVisible | CI3DSurface::kTransparent, true));
    AddSurface(
        std::make_unique<CI3DSurface>(interface_, 50, y + 65, 750, y + 85, CI3DSurface::kTransparent, true));
    // Init drops any price operation set earlier, so SetPriceOperation has to come after it.
    priceOperation_ = kNoPriceOperation;
    items_ = items;
    // Applies the kind already held, which also resets the scroll and sets the page buttons'
    // tooltips.
    SetKind(kind_);
}

void CInventoryPanel::SetKind(int kind) {
    if (kind < int(InventoryKind::Party) || kind > int(InventoryKind::ItemShop))
        kind = int(InventoryKind::Party);
    kind_ = kind;
    scroll_.Reset();
    const KindLook look = LookOf(kind);
    SetPageButtonOffset(look.pageOffset);
    for (int i = 0; i < 6; ++i)
        if (CHotArea* button = GetHotArea(std::size_t(kFirstPageArea + i)))
            button->SetTip(look.firstTip + i, 0, -1);
}

int CInventoryPanel::CategoryOf(const CItem& item) const {
    static const NoTables kNone;
    return InventoryCategory(item, kind_, tables_ != nullptr ? *tables_ : kNone);
}

void CInventoryPanel::SelectCategory(int page) {
    if (!autoPages_)
        return;
    SetCategory(page);
}

void CInventoryPanel::SelectCategoryInRange(int first, int count) {
    if (!autoPages_ || count <= 0 || first < 0 || first >= StripScroll::kPages)
        return;
    // The range is cut at the last page. With first 3 and count 2, page 3 turns to 4, page 4 back
    // to 3, and a page outside the range to 3.
    const int last = std::min(first + count - 1, StripScroll::kPages - 1);
    const int page = GetCurrentPage();
    if (page >= first && page <= last)
        SetCategory(page == last ? first : page + 1);
    else
        SetCategory(first);
}

void CInventoryPanel::Rebuild() {
    shown_.clear();
    // Page 5 of the party lists all its items, not just those that CategoryOf sends there.
    const bool everything = kind_ == int(InventoryKind::Party) && GetCurrentPage() == kInventoryRestPage;
    if (items_ != nullptr)
        for (CBaseObject* object : *items_) {
            CItem* item = dynamic_cast<CItem*>(object);
            if (item == nullptr)
                continue;
            if (everything || CategoryOf(*item) == GetCurrentPage())
                shown_.push_back(item);
        }
    shownCount_ = int(shown_.size());
}

void CInventoryPanel::ShowItem(const CItem* item) {
    if (item == nullptr)
        return;
    const bool keepsPage = kind_ == int(InventoryKind::Party) && GetCurrentPage() == kInventoryRestPage;
    // The party's page 5 holds the item anyway, so it is not left. With automatic pages off
    // SelectCategory does nothing; the item may then be missing from the current page, and the
    // search below ends without scrolling.
    if (!keepsPage)
        SelectCategory(CategoryOf(*item));
    Rebuild();
    int found = -1;
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (shown_[i] == item || shown_[i]->IsEqual(*item))
            found = int(i);
    if (found < 0)
        return;
    const float position = scroll_.GetPosition();
    // Scrolls as little as needed to have the item within the first seven cells. At position 0,
    // entry 10 moves the strip to 4 and so stands in the seventh cell; at position 5, entry 2
    // moves it back to 2.
    if (float(found - 6) > position)
        scroll_.SetPosition(float(found - 6));
    else if (float(found) < position)
        scroll_.SetPosition(float(found));
    else
        scroll_.SetPosition(position);
}

CItem* CInventoryPanel::HitTest(int x, int y, int& event) {
    event = 0;
    if (!IsVisible() || StripAreaAt(x, y) != kCellArea)
        return nullptr;
    // The event is set before the item is looked up, so a click on an empty cell returns null
    // together with a code that tells which inventory was hit. Outside the cells it stays 0.
    switch (panelCode_) {
    case int(CampPanelCode::PartyInventory):
        event = 22;
        break;
    case int(CampPanelCode::SpellAssortment):
        event = 24;
        break;
    case int(CampPanelCode::ItemAssortment):
        event = 23;
        break;
    default:
        break;
    }
    int vx = x, vy = y;
    if (interface_ != nullptr)
        interface_->ScalePointToVirtual(vx, vy);
    const float cell = std::trunc(float(vx - 50) * 0.01f + scroll_.GetPosition());
    if (!(cell >= 0.0f) || cell >= float(shown_.size()))
        return nullptr;
    return shown_[std::size_t(cell)];
}

void CInventoryPanel::OnLButtonDown(int buttons, int x, int y) {
    CItemStripPanel::OnLButtonDown(buttons, x, y);
    int event = 0;
    // The event is not used here; an empty cell simply ends the click.
    CItem* item = HitTest(x, y, event);
    if (item == nullptr || screen_ == nullptr)
        return;
    screen_->DropItem(item, panelCode_);
    // The move may have released the item (its last piece went elsewhere):
    // nothing may keep pointing at it until the next frame.
    Rebuild();
}

int CInventoryPanel::Draw3D(CVisualizator* device) {
    PlaceStripSprites();
    CInterfaceElement::Draw3D(device);
    const float position = scroll_.GetPosition();
    const int first = int(std::trunc(position));
    const float fraction = position - std::trunc(position);
    if (screen_ != nullptr)
        for (int k = 0; k < kCells; ++k) {
            // Widened before adding, so the sum cannot overflow an int.
            const std::int64_t index = std::int64_t(first) + k;
            if (index < 0 || index >= std::int64_t(shown_.size()))
                continue;
            ItemPictureRequest request;
            request.item = shown_[std::size_t(index)];
            request.x = (float(k) + 1.0f - fraction) * 100.0f;
            request.y = float(top_) + 50.0f;
            request.depth = 1.5f * depth_;
            request.size = 100.0f;
            request.mode = panelCode_;
            screen_->DrawItemPicture(device, request);
        }
    WriteCellLabels();
    return 1;
}

void CInventoryPanel::WriteCellLabels() {
    const float position = scroll_.GetPosition();
    const int first = int(std::trunc(position));
    const float fraction = position - std::trunc(position);
    counts_.clear();
    prices_.clear();
    for (int k = 0; k < kCells; ++k) {
        const std::int64_t index = std::int64_t(first) + k;
        if (index < 0 || index >= std::int64_t(shown_.size()))
            continue;
        CItem* item = shown_[std::size_t(index)];
        // Label positions are relative to the surfaces, which begin at x 50. For k 2 and fraction
        // 0.25 this gives 175 + 15 = 190, or 240 on the strip, and the label ends at 310. The
        // picture's cell runs from 225 to 325 around its centre 275, which leaves 15 on either
        // side.
        const int left = int(std::lround(100.0f * float(k) - fraction * 100.0f)) + 15;
        // A single piece gets no number, while a count of 0 is written out.
        if (item->count != 1)
            counts_.push_back({left, left + 70, Number(item->count)});
        // The price shows only for items the screen would accept from this panel.
        if (priceOperation_ != kNoPriceOperation && screen_ != nullptr &&
            screen_->CanAcceptItem(item, panelCode_))
            prices_.push_back({left, left + 70, Number(screen_->GetItemPrice(item, priceOperation_))});
    }
    if (CI3DSurface* counts = GetSurface(kCountsPanel)) {
        // Cleared even when there are no labels, or the text of the previous frame would remain.
        counts->Clear();
        for (const CellLabel& label : counts_)
            counts->DrawText(label.text, platform::PixelRect{label.left, 0, label.right, 20}, kLabelFont,
                             kLabelColour, int(platform::kTextRight), true);
    }
    if (CI3DSurface* prices = GetSurface(kPricesPanel)) {
        prices->Clear();
        for (const CellLabel& label : prices_)
            prices->DrawText(label.text, platform::PixelRect{label.left, 0, label.right, 20}, kLabelFont,
                             kLabelColour, int(platform::kTextCentre), true);
    }
}
