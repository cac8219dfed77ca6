/*
 * Shows a scrolling row of hero heads from a list of names that belongs to the caller.
 * NameIndexAt, PlaceSelectionMark and Draw3D each work out cells from the position in scroll_, so
 * their cell layout has to agree. A click passes through the strip's own handler, then
 * NameIndexAt, and ends in the screen's SelectHeroPrototype. The names are read through names_ at
 * each use, and a null list counts as empty.
 */
#include "ui/ingame/camp/hero_strip_panel.h"

#include <cmath>

#include "models/interface_figure.h"
#include "ui/hot_area.h"
#include "ui/ingame/items/party_screen.h"
#include "ui/interface3d.h"

void CHeroStripPanel::Init(const std::vector<std::string>* names, bool upper, bool quiet) {
    names_ = names;
    ClearTextures();
    AddPicture("InventoryM01", kPictureTextureType, nullptr);
    Layout(upper);
    if (!quiet) {
        if (CHotArea* left = GetHotArea(kLeftArrowArea))
            left->SetTip(40400, 0, -1);
        if (CHotArea* right = GetHotArea(kRightArrowArea))
            right->SetTip(40401, 0, -1);
    }
    EnablePageButtons(false);
}

void CHeroStripPanel::Rebuild() {
    shownCount_ = names_ != nullptr ? int(names_->size()) : 0;
}

int CHeroStripPanel::NameIndexAt(int x, int y) const {
    if (!IsVisible() || StripAreaAt(x, y) != kCellArea || names_ == nullptr)
        return -1;
    int vx = x, vy = y;
    if (interface_ != nullptr)
        interface_->ScalePointToVirtual(vx, vy);
    // Cells are 100 virtual units wide and the first begins at x 50. With vx 275 and position 1.5
    // the sum is 2.25 + 1.5 = 3.75, so name 3 is hit.
    const float cell = std::trunc(float(vx - 50) * 0.01f + scroll_.GetPosition());
    // Written as a negation so that NaN is turned away too.
    if (!(cell >= 0.0f) || cell >= float(names_->size()))
        return -1;
    return int(cell);
}

bool CHeroStripPanel::PlaceSelectionMark(float& x, float& y) const {
    const float position = scroll_.GetPosition();
    const float first = std::trunc(position);
    const float fraction = position - first;
    const int count = names_ != nullptr ? int(names_->size()) : 0;
    // The centre of the cell, the same x that Draw3D gives the portrait: selected 3 at position
    // 1.5 gives (3 - 1 - 0.5 + 1) * 100 = 250. Both coordinates are written even when the result
    // is false.
    x = (float(selected_) - first - fraction + 1.0f) * 100.0f;
    y = float(top_) + 50.0f;
    return selected_ >= 0 && selected_ < count && float(selected_) >= first &&
           float(selected_) < first + float(int(kCells));
}

int CHeroStripPanel::Draw3D(CVisualizator* device) {
    PlaceStripSprites();
    float markX = 0.0f, markY = 0.0f;
    const bool mark = PlaceSelectionMark(markX, markY);
    const auto& sprites = GetSprites();
    if (std::size_t(kSelectionSprite) < sprites.size() && sprites[kSelectionSprite] != nullptr) {
        sprites[kSelectionSprite]->visible = mark ? 1 : 0;
        if (mark)
            sprites[kSelectionSprite]->SetScreenPosition(markX, markY, 0.9f * depth_);
    }
    CInterfaceElement::Draw3D(device);
    if (screen_ == nullptr || names_ == nullptr)
        return 1;
    const float position = scroll_.GetPosition();
    const int first = int(std::trunc(position));
    const float fraction = position - std::trunc(position);
    for (int k = 0; k < kCells; ++k) {
        const long long index = (long long)first + k;
        // The names may have become fewer since the strip was scrolled, so cells past the end stay
        // empty.
        if (index < 0 || index >= (long long)names_->size())
            continue;
        PortraitRequest request;
        request.heroName = (*names_)[std::size_t(index)];
        request.x = (float(k) + 1.0f - fraction) * 100.0f;
        request.y = float(top_) + 50.0f;
        request.depth = 1.5f * depth_;
        request.size = 100.0f;
        screen_->DrawPortrait(device, request);
    }
    return 1;
}

void CHeroStripPanel::OnLButtonDown(int buttons, int x, int y) {
    CItemStripPanel::OnLButtonDown(buttons, x, y);
    const int index = NameIndexAt(x, y);
    // An index of 0 or more also proves that names_ is not null, which the access below relies on.
    if (index < 0 || screen_ == nullptr)
        return;
    PlayStripSound("buttons\\battle\\on_off.wav");
    // A copy: choosing a prototype may change the list of names.
    const std::string name = (*names_)[std::size_t(index)];
    screen_->SelectHeroPrototype(name);
}
