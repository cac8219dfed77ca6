/*
 * Scrolls a horizontal strip of list cells and turns mouse input on its arrows, page buttons and
 * cells into motion. StripScroll keeps the numbers: arrows and wheel add to a pending distance,
 * and Advance moves the current page's position through it frame by frame. CItemStripPanel owns
 * one such state and runs Advance, Rebuild and Clamp in that order on each Update. Layout has to
 * come first, because it creates the hot areas and sprites that the other methods address by fixed
 * index. Offsets and colours are stored per sprite so that BuildSprite can recreate a figure from
 * them.
 */
#include "ui/ingame/camp/item_strip_panel.h"

#include <cmath>

#include "models/interface_figure.h"
#include "ui/hot_area.h"
#include "ui/ingame/camp/camp_rules.h"
#include "ui/interface3d.h"

namespace {

constexpr float kRepeatSeconds = 0.1f;
constexpr float kAcceleration = 15.0f;
constexpr float kTopSpeed = 7.0f;
constexpr float kJumpToEnd = 1000000.0f;
constexpr float kPictureHeight = 256.0f;

float Sign(float v) {
    return v < 0.0f ? -1.0f : 1.0f;
}

} // namespace

// ---- StripScroll ----

float StripScroll::GetPositionOf(int page) const {
    if (page < 0 || page >= kPages)
        return 0.0f;
    return positions_[static_cast<std::size_t>(page)];
}

void StripScroll::SetPage(int page) {
    if (page < 0 || page >= kPages)
        return;
    // The order matters: Position() refers to the page in page_, so the old page has to be settled
    // before page_ changes. Position 2.5 with 1.25 pending is stored as 3.
    Position() = std::trunc(Position() + pending_);
    page_ = page;
    pending_ = 0.0f;
    velocity_ = 0.0f;
    arrow_ = kNoArrow;
    arrowTimer_ = 0.0f;
}

void StripScroll::Reset() {
    positions_.fill(0.0f);
    pending_ = 0.0f;
    velocity_ = 0.0f;
    arrow_ = kNoArrow;
    arrowTimer_ = 0.0f;
}

void StripScroll::Step(int steps) {
    pending_ += float(arrow_ == kLeftArrow ? -steps : steps);
}

void StripScroll::Advance(float dt) {
    if (!std::isfinite(dt) || dt < 0.0f)
        dt = 0.0f;
    if (arrow_ != kNoArrow) {
        // A timer of exactly 0 marks a fresh press: the first step comes at once, and the tiny
        // value written here keeps the next frame from taking it for a new press.
        if (arrowTimer_ == 0.0f) {
            arrowTimer_ = 0.001f;
            Step(1);
        } else {
            arrowTimer_ += dt;
            // Counted, not looped: a long frame takes its steps at once.
            const float steps = std::floor(arrowTimer_ / kRepeatSeconds);
            if (steps >= 1.0f) {
                // The remainder stays in the timer, so the repeat rate doesn't depend on the frame
                // length. A timer at 0.351 gives 3 steps and keeps 0.051.
                arrowTimer_ -= steps * kRepeatSeconds;
                // The bound keeps the conversion defined: a float too large for int has no valid
                // result.
                Step(int(std::fmin(steps, 1000000.0f)));
            }
        }
    }
    float& position = Position();
    if (pending_ != 0.0f) {
        const float p = pending_;
        // Within the last half cell the speed follows the remaining distance alone, so the strip
        // brakes smoothly: 2 cells per second at 0.5 left, 0.4 at 0.02.
        if (std::fabs(p) <= 0.5f) {
            velocity_ = Sign(p) * std::sqrt(std::fabs(p) / 2.0f) / 0.25f;
        } else if (p > 0.5f) {
            velocity_ = std::fmin(velocity_ + kAcceleration * dt, kTopSpeed);
            // The speed that would leave exactly half a cell after this frame, where braking takes
            // over; dt 0 has no such speed and must not be divided by. With 0.6 cells left, speed
            // 7 and dt 0.1, reach is 1, the averaged speed is 4 and this frame moves 0.4.
            const float reach = dt > 0.0f ? (p - 0.5f) / dt : velocity_;
            velocity_ = (std::fmin(velocity_, reach) + velocity_) / 2.0f;
        } else {
            velocity_ = std::fmax(velocity_ - kAcceleration * dt, -kTopSpeed);
            const float reach = dt > 0.0f ? (p + 0.5f) / dt : velocity_;
            velocity_ = (std::fmax(velocity_, reach) + velocity_) / 2.0f;
        }
        float step = velocity_ * dt;
        if (std::fabs(p) < std::fabs(step))
            step = p;
        position += step;
        pending_ -= step;
        const float whole = std::trunc(position);
        // Repeated additions leave the sum slightly off, so near the end a position within 0.01 of
        // a whole cell is set to it exactly. Any other fraction glides out its remaining distance.
        if (std::fabs(pending_) < 0.02f) {
            const float fraction = position - whole;
            if (fraction < 0.01f) {
                position = whole;
                pending_ = 0.0f;
            } else if (fraction > 0.99f) {
                position = whole + 1.0f;
                pending_ = 0.0f;
            }
        }
    }
    if (pending_ == 0.0f)
        velocity_ = 0.0f;
}

void StripScroll::Clamp(int shownCount) {
    float& position = Position();
    // Ten entries give a last position of 3. Fewer than 7 give a negative one, which is why the
    // lower bound is applied second: 5 entries give -2, then 0. Such a short list counts as
    // clamped on each call, so its motion is cancelled every time.
    const float last = float(shownCount - kVisibleSpan);
    bool clamped = false;
    if (position > last) {
        position = last;
        clamped = true;
    }
    if (position < 0.0f) {
        position = 0.0f;
        clamped = true;
    }
    if (clamped) {
        pending_ = 0.0f;
        velocity_ = 0.0f;
    }
}

void StripScroll::HoldArrow(int arrow) {
    if (arrow != kLeftArrow && arrow != kRightArrow)
        return;
    arrow_ = arrow;
    arrowTimer_ = 0.0f;
}

void StripScroll::ReleaseArrow() {
    if (arrow_ == kNoArrow)
        return;
    const float direction = arrow_ == kLeftArrow ? -1.0f : 1.0f;
    // Drops the whole cells still queued by repeats but keeps the fraction, so that position plus
    // pending ends on a whole cell if it did before. 2.25 becomes 0.25 and then 1.25; 2.75 becomes
    // 0.75 and stays; exactly 0 becomes one cell in the arrow's direction.
    pending_ -= std::trunc(pending_);
    if (std::fabs(pending_) < 0.5f)
        pending_ += pending_ != 0.0f ? Sign(pending_) : direction;
    arrow_ = kNoArrow;
    arrowTimer_ = 0.0f;
}

void StripScroll::Wheel(unsigned int delta) {
    pending_ += StripWheelCells(delta);
}

void StripScroll::JumpToFirst() {
    SetPosition(0.0f);
}

void StripScroll::JumpToLast() {
    SetPosition(kJumpToEnd);
}

void StripScroll::SetPosition(float position) {
    // A NaN would slip through Clamp, since both its comparisons come out false, so it is replaced
    // here.
    Position() = std::isfinite(position) ? position : 0.0f;
    pending_ = 0.0f;
    velocity_ = 0.0f;
}

// ---- CItemStripPanel ----

namespace {

struct SpriteShape {
    float depthFactor;
    float scale;
    float x1, y1, x2, y2;
    float tx1, ty1, tx2, ty2;
};

// Rows relative to the strip's top; the ring and cells are rebuilt around
// their centres.
SpriteShape ShapeOf(int sprite) {
    using S = CItemStripPanel;
    if (sprite == S::kLeftEndSprite)
        return {0.8f, 100.0f, 0, 0, 50, 100, 192, 14, 142, 114};
    if (sprite == S::kRightEndSprite)
        return {0.8f, 100.0f, 750, 0, 800, 100, 142, 14, 192, 114};
    if (sprite >= S::kFirstPageSprite && sprite < S::kFirstPageSprite + 6) {
        // Buttons 0 to 2 run down the left edge and 3 to 5 down the right. Button 4 gives row 1, x
        // 770 and y 35 to 65, the same place as its hot area in Layout.
        const int i = sprite - S::kFirstPageSprite;
        const int row = i % 3;
        const float x = i < 3 ? 0.0f : 770.0f;
        const float tx = i < 3 ? 2.0f : 44.0f;
        return {0.6f,    80.0f,
                x,       float(5 + 30 * row),
                x + 30,  float(35 + 30 * row),
                tx,      float(130 + 42 * row),
                tx + 40, float(170 + 42 * row)};
    }
    if (sprite == S::kSelectionSprite)
        return {0.9f, 100.0f, -40, -40, 40, 40, 0, 0, 256, 256};
    if (sprite == S::kBackgroundSprite)
        return {2.0f, 100.0f, 50, 0, 850, 100, 14, 14, 114, 114};
    // Whatever is left counts as a cell. Cell 0 spans x 50 to 150 and cell 7 spans 750 to 850,
    // outside the cell hot area until scrolling shifts the row left.
    const int k = sprite - S::kFirstCellSprite;
    return {1.0f, 100.0f, float(50 + 100 * k), 0, float(150 + 100 * k), 100, 14, 14, 114, 114};
}

} // namespace

void CItemStripPanel::Layout(bool upper) {
    top_ = upper ? 0 : 500;
    depth_ = upper ? 8.0f : 4.0f;
    bounds = platform::PixelRect{0, top_, 800, top_ + 100};
    scroll_.Reset();
    scroll_.SetPage(5);
    selected_ = -1;
    shownCount_ = 0;

    ClearHotAreas();
    const int y = top_;
    // The order has to match the HotArea enum, because clicks are told apart by index alone.
    const int areas[9][4] = {
        {30, y + 35, 50, y + 65},   {750, y + 35, 770, y + 65}, {0, y + 5, 30, y + 35},
        {0, y + 35, 30, y + 65},    {0, y + 65, 30, y + 95},    {770, y + 5, 800, y + 35},
        {770, y + 35, 800, y + 65}, {770, y + 65, 800, y + 95}, {50, y, 750, y + 100},
    };
    for (const auto& a : areas)
        NewHotArea()->SetRect(a[0], a[1], a[2], a[3]);

    ClearSprites();
    offsets_.fill(0.0f);
    colours_.fill(1.0f);
    for (int i = 0; i < kFirstCellSprite + kCells; ++i) {
        if (AddSprite(nullptr) == nullptr)
            continue;
        BuildSprite(i);
    }
    if (CI3DFigure* mark =
            GetSprites().size() > kSelectionSprite ? GetSprites()[kSelectionSprite] : nullptr) {
        mark->additive = true;
        mark->argb = 0xFF8B8B37u;
        mark->visible = 0;
    }
    SetCategory(5);
}

void CItemStripPanel::BuildSprite(int sprite) {
    const auto& sprites = GetSprites();
    if (sprite < 0 || static_cast<std::size_t>(sprite) >= sprites.size() ||
        sprites[std::size_t(sprite)] == nullptr)
        return;
    CI3DFigure* figure = sprites[std::size_t(sprite)];
    const SpriteShape s = ShapeOf(sprite);
    const float z = s.depthFactor * depth_;
    // Offsets are fractions of the picture's height: the lit arrow's 0.1953125 times 256 moves the
    // texture window 50 rows down.
    const float shift = offsets_[std::size_t(sprite)] * kPictureHeight;
    const float y = float(top_);
    if (sprite == kSelectionSprite)
        figure->BuildFrame(z, s.scale, s.x1, s.y1, s.x2, s.y2, 5.0f, s.tx1, s.ty1, s.tx2, s.ty2);
    else if (sprite == kBackgroundSprite)
        figure->BuildGrid(z, s.scale, s.x1, y + s.y1, s.x2, y + s.y2, s.tx1, s.ty1 + shift, s.tx2,
                          s.ty2 + shift, 8, 1);
    else if (sprite >= kFirstCellSprite)
        figure->BuildFrame(z, s.scale, s.x1, y + s.y1, s.x2, y + s.y2, 15.0f, s.tx1, s.ty1 + shift, s.tx2,
                           s.ty2 + shift);
    else
        figure->BuildQuad(z, s.scale, s.x1, y + s.y1, s.x2, y + s.y2, s.tx1, s.ty1 + shift, s.tx2,
                          s.ty2 + shift);
    // Colours come from the stored array, so a button dimmed by SetCategory stays dim when a new
    // offset rebuilds it.
    const float c = colours_[std::size_t(sprite)];
    figure->colour[0] = figure->colour[1] = figure->colour[2] = c;
    if (!GetPictures().empty())
        figure->texture = GetPictures()[0];
}

float CItemStripPanel::GetSpriteOffset(int sprite) const {
    if (sprite < 0 || sprite >= kFirstCellSprite + kCells)
        return 0.0f;
    return offsets_[std::size_t(sprite)];
}

void CItemStripPanel::SetSpriteOffset(int sprite, float offset) {
    if (sprite < 0 || sprite >= kFirstCellSprite + kCells || offsets_[std::size_t(sprite)] == offset)
        return;
    offsets_[std::size_t(sprite)] = offset;
    BuildSprite(sprite);
}

void CItemStripPanel::SetPageButtonOffset(float offset) {
    for (int i = 0; i < 6; ++i)
        SetSpriteOffset(kFirstPageSprite + i, offset);
}

void CItemStripPanel::SetCategory(int page) {
    if (page < 0 || page >= StripScroll::kPages)
        return;
    scroll_.SetPage(page);
    const auto& sprites = GetSprites();
    for (int i = 0; i < 6; ++i) {
        const std::size_t at = std::size_t(kFirstPageSprite + i);
        colours_[at] = i == page ? 1.0f : 0.5f;
        if (at < sprites.size() && sprites[at] != nullptr)
            sprites[at]->colour[0] = sprites[at]->colour[1] = sprites[at]->colour[2] = colours_[at];
    }
}

// Hides the buttons and blocks their action, but their hot areas remain: a click there changes no
// page yet still counts as handled.
void CItemStripPanel::EnablePageButtons(bool enable) {
    pageButtons_ = enable;
    const auto& sprites = GetSprites();
    for (int i = 0; i < 6; ++i) {
        const std::size_t at = std::size_t(kFirstPageSprite + i);
        if (at < sprites.size() && sprites[at] != nullptr)
            sprites[at]->visible = enable ? 1 : 0;
    }
}

void CItemStripPanel::Update() {
    scroll_.Advance(GetInterfaceTime(interface_));
    Rebuild();
    // Last, so that a count changed by Rebuild limits the position in the same frame.
    scroll_.Clamp(shownCount_);
}

void CItemStripPanel::PlayStripSound(const char* name) {
    if (interface_ != nullptr)
        interface_->PlaySound(name, false);
}

int CItemStripPanel::StripAreaAt(int x, int y) const {
    const int area = HotAreaAt(x, y);
    return area <= kCellArea ? area : -1;
}

void CItemStripPanel::OnLButtonDown(int /*buttons*/, int x, int y) {
    const int area = StripAreaAt(x, y);
    if (area < 0)
        return;
    const bool shift = interface_ != nullptr && interface_->shiftDown;
    if (area == kLeftArrowArea || area == kRightArrowArea) {
        if (shift) {
            if (area == kLeftArrowArea)
                scroll_.JumpToFirst();
            else
                scroll_.JumpToLast();
        } else {
            PlayStripSound("buttons\\camp\\scroll.wav");
            if (interface_ != nullptr)
                interface_->SetCaptureHandler(this);
            scroll_.HoldArrow(area == kLeftArrowArea ? StripScroll::kLeftArrow : StripScroll::kRightArrow);
        }
    } else if (area < kCellArea && pageButtons_) {
        PlayStripSound("buttons\\camp\\mode.wav");
        SetCategory(area - kFirstPageArea);
    }
    handled = true;
}

void CItemStripPanel::StopArrow() {
    scroll_.ReleaseArrow();
    if (interface_ != nullptr && interface_->GetCaptureHandler() == this)
        interface_->SetCaptureHandler(nullptr);
}

void CItemStripPanel::OnLButtonUp(int /*buttons*/, int /*x*/, int /*y*/) {
    if (scroll_.GetArrow() != StripScroll::kNoArrow)
        StopArrow();
}

void CItemStripPanel::OnMouseMove(int /*buttons*/, int x, int y) {
    const int arrow = scroll_.GetArrow();
    if (arrow == StripScroll::kNoArrow)
        return;
    const int area = arrow == StripScroll::kLeftArrow ? kLeftArrowArea : kRightArrowArea;
    const CHotArea* held = GetHotArea(std::size_t(area));
    // HitTest works in virtual coordinates, while the event brings display ones; leaving the
    // arrow's area ends the hold as a release would.
    int vx = x, vy = y;
    if (interface_ != nullptr)
        interface_->ScalePointToVirtual(vx, vy);
    if (held == nullptr || !held->HitTest(vx, vy))
        StopArrow();
}

int CItemStripPanel::OnMouseWheel(int /*keys*/, int delta, int x, int y) {
    if (StripAreaAt(x, y) != kCellArea)
        return 0;
    scroll_.Wheel(static_cast<unsigned int>(delta));
    PlayStripSound("buttons\\camp\\scroll.wav");
    handled = true;
    return 1;
}

void CItemStripPanel::PlaceStripSprites() {
    const float position = scroll_.GetPosition();
    const float whole = std::trunc(position);
    const float fraction = position - whole;
    SetSpriteOffset(kLeftEndSprite, position > 0.0f ? kLitArrowOffset : 0.0f);
    SetSpriteOffset(kRightEndSprite,
                    float(shownCount_ - StripScroll::kVisibleSpan) > position ? kLitArrowOffset : 0.0f);
    const auto& sprites = GetSprites();
    const float y = float(top_);
    if (std::size_t(kBackgroundSprite) < sprites.size() && sprites[kBackgroundSprite] != nullptr)
        sprites[kBackgroundSprite]->SetScreenPosition(50.0f - fraction * 100.0f, y, 2.0f * depth_);
    // Cells move left by the fraction: at position 2.25 the first cell's centre is at x 75 instead
    // of 100, and the background slides by the same 25.
    for (int k = 0; k < kCells; ++k) {
        const std::size_t at = std::size_t(kFirstCellSprite + k);
        if (at < sprites.size() && sprites[at] != nullptr)
            sprites[at]->SetScreenPosition((float(k) + 1.0f - fraction) * 100.0f, y + 50.0f, depth_);
    }
}
