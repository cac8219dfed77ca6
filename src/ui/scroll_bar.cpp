/*
 * Turns mouse input into a whole position from 0 to range_. Dragging sets the position at once
 * through PositionAt, while held arrows and the wheel add to accumulator_, whose whole steps
 * Update spends. Both ways meet in SetPosition, which clamps, marks the change for GetPosition and
 * moves the thumb. The thumb's place depends on track_, so Layout fills that first and ends with
 * PlaceThumb. The horizontal bar has its own Layout and PlaceThumbAt and shares the rest.
 */
#include "ui/scroll_bar.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "models/interface_figure.h"
#include "ui/hot_area.h"
#include "ui/interface3d.h"

namespace {

constexpr float kDivisor = 100.0f;
// Half the thumb's length along the track and the bar's thickness.
constexpr int kThumbHalf = 14;
constexpr int kBarWidth = 10;
// The arrows' length plus the thumb's half: where the track starts and ends.
constexpr int kTrackInset = 26;

// A float to int, clamped first so that no product overflows the conversion.
int ClampToInt(double v, int low, int high) {
    if (!(v >= low)) // also NaN
        return low;
    if (v > high)
        return high;
    return static_cast<int>(v);
}

void BuildVertical(CI3DFigure* sprite, float z, float x1, float y1, float x2, float y2,
                   const ScrollBarTexture& t) {
    if (sprite)
        sprite->BuildQuad(z, kDivisor, x1, y1, x2, y2, t.tx1, t.ty1, t.tx2, t.ty2);
}

// A part of the vertical bar turned by a quarter turn: `wide` along x and
// `high` along y on the screen, the picture turned with it.
void BuildTurned(CI3DFigure* sprite, float z, float cx, float cy, float wide, float high,
                 const ScrollBarTexture& t) {
    if (!sprite)
        return;
    if (!sprite->BuildQuad(z, kDivisor, cx - wide / 2.0f, cy - high / 2.0f, cx + wide / 2.0f, cy + high / 2.0f,
                           t.tx1, t.ty1, t.tx2, t.ty2))
        return;
    // Reached only when BuildQuad succeeded. The corners stay where it put them; just their
    // texture points are replaced, which is what turns the picture.
    auto& tex = sprite->GetTexCoordArray();
    tex[0] = CI3DFigure::TexturePoint(t.tx1, t.ty2);
    tex[1] = CI3DFigure::TexturePoint(t.tx2, t.ty2);
    tex[2] = CI3DFigure::TexturePoint(t.tx1, t.ty1);
    tex[3] = CI3DFigure::TexturePoint(t.tx2, t.ty1);
}

} // namespace

CScrollBar::CScrollBar(CInterface3D* owner, int left, int top, int right, int bottom, float depth, int range,
                       float speed)
    : CInterfaceElement(owner), range_(std::max(range, 0)), speed_(speed), depth_(depth) {
    AddPicture("Scrollbar", kPictureTextureType, nullptr);
    for (CI3DFigure*& sprite : sprites_)
        sprite = AddSprite(nullptr);
    // Made before Layout, which looks the areas up by number to give them their rectangles.
    for (int i = 0; i < 3; ++i)
        NewHotArea();
    // Named in full because a virtual call from a constructor does not reach a derived class.
    // Every bar thus starts with the vertical layout, and a CHorzScrollBar turns horizontal when
    // its own Layout runs.
    CScrollBar::Layout(platform::PixelRect{left, top, right, bottom});
    ShowSprites();
    SetPosition(0);
    accumulator_ = 0.0f;
}

void CScrollBar::ShowSprites() {
    for (CI3DFigure* sprite : sprites_)
        if (sprite)
            sprite->visible = range_ != 0 ? 1 : 0;
}

// The old position goes through SetPosition's clamp again: at position 8, cutting the range from
// 10 to 5 leaves position 5.
void CScrollBar::SetRange(int n) {
    range_ = std::max(n, 0);
    changed_ = true;
    ShowSprites();
    PlaceThumb();
}

// Reading clears the flag, so a second reader of the same bar would miss the change. The first
// call after construction returns true, since the constructor itself goes through SetPosition.
bool CScrollBar::GetPosition(int& position) {
    position = position_;
    const bool was = changed_;
    changed_ = false;
    return was;
}

// Needed when the track or the range changed but the position did not, a case in which SetPosition
// would leave the thumb alone. Clamped positions are never negative, so none equals INT_MIN.
void CScrollBar::PlaceThumb() {
    const int p = position_;
    position_ = INT_MIN; // forces SetPosition to place the thumb again
    SetPosition(p);
}

// Maps 0 .. range_ evenly onto the track. A vertical bar from 0 to 152 has its track at 26 to 126,
// so position 3 of 10 puts the centre at 26 + 3 * 100 / 10 = 56. Doubles keep the product from
// overflowing an int.
int CScrollBar::ThumbCentre(int p) const {
    const int start = horizontal_ ? track_[0] : track_[1];
    const int end = horizontal_ ? track_[2] : track_[3];
    // With no range there is nothing to divide: the thumb rests at the start.
    if (range_ <= 0)
        return start;
    const double offset = static_cast<double>(p) * (static_cast<double>(end) - start) / range_;
    return start + ClampToInt(offset, -(INT_MAX / 2), INT_MAX / 2);
}

// The inverse of ThumbCentre. On a track from 26 to 126 with range 10, a pointer at 69 that
// grabbed the thumb 4 below its centre gives (69 - 4 - 26) * 10 / 100 = 3.9, cut to 3. Points
// beyond the ends give 0 or range_, so a drag may leave the bar.
int CScrollBar::PositionAt(int along, int dragOffset) const {
    const int start = horizontal_ ? track_[0] : track_[1];
    const int end = horizontal_ ? track_[2] : track_[3];
    // A bar too short for a track cannot be dragged.
    if (end - start <= 0)
        return position_;
    const double p =
        (static_cast<double>(along) - dragOffset - start) * range_ / (static_cast<double>(end) - start);
    return ClampToInt(p, 0, range_);
}

void CScrollBar::SetPosition(int p) {
    p = std::clamp(p, 0, range_);
    // Set before the comparison, so GetPosition reports a call even when the clamped value equals
    // the old one.
    changed_ = true;
    if (p == position_)
        return;
    position_ = p;
    PlaceThumbAt(ThumbCentre(p));
}

void CScrollBar::PlaceThumbAt(int centre) {
    const int barLeft = track_[0];
    if (CI3DFigure* thumb = sprites_[kThumbSprite])
        thumb->SetScreenPosition(static_cast<float>(barLeft + kBarWidth / 2), static_cast<float>(centre),
                                 depth_ - 0.1f);
    // Has to move together with the sprite, because OnLButtonDown tests this rectangle to see
    // whether the thumb was hit.
    thumbRect_ = platform::PixelRect{barLeft, centre - kThumbHalf, barLeft + kBarWidth, centre + kThumbHalf};
}

void CScrollBar::Layout(const platform::PixelRect& r) {
    bounds = r;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    track_[0] = R - kBarWidth;
    track_[1] = T + kTrackInset;
    track_[2] = R;
    track_[3] = B - kTrackInset;
    const float z = depth_;
    BuildVertical(sprites_[kTrackSprite], z, R - 8, T + 4, R - 2, B - 4, kScrollTrackTexture);
    // Built at the top of the bar to give the thumb its size; PlaceThumb below moves it onto the
    // track.
    BuildVertical(sprites_[kThumbSprite], z - 0.1f, R - 10, T, R, T + 28, kScrollThumbTexture);
    BuildVertical(sprites_[kDecreaseSprite], z, R - 10, T, R, T + 12, kScrollDecreaseTexture);
    BuildVertical(sprites_[kIncreaseSprite], z, R - 10, B - 12, R, B, kScrollIncreaseTexture);
    if (CHotArea* a = GetHotArea(kDecreaseArea))
        a->SetRect(R - 10, T, R, T + 12);
    if (CHotArea* a = GetHotArea(kIncreaseArea))
        a->SetRect(R - 10, B - 12, R, B);
    // Everything to the left of the bar. OnMouseWheel reacts only over this area.
    if (CHotArea* a = GetHotArea(kContentArea))
        a->SetRect(L, T, R - 10, B);
    PlaceThumb();
}

void CScrollBar::Update() {
    // At speed 1 a held arrow makes 16 steps per unit of interface time. Short frames add up in
    // fractions: 0.4 a frame reaches 1.2 on the third, which moves one step and keeps 0.2.
    const float step = GetInterfaceTime(interface_) * speed_ * 16.0f;
    if (state_ == kDecreaseHeld)
        accumulator_ -= step;
    else if (state_ == kIncreaseHeld)
        accumulator_ += step;
    // A long frame or a fast wheel must not overflow the step count: more
    // than the whole range is never needed.
    const double limit = static_cast<double>(range_) + 1.0;
    double n = 0.0;
    if (accumulator_ >= 1.0f) {
        n = std::floor(static_cast<double>(accumulator_));
        accumulator_ = static_cast<float>(accumulator_ - n);
    } else if (accumulator_ <= -1.0f) {
        // Rounds towards zero, as floor does for the positive side: -2.3 gives -2 steps and keeps
        // -0.3.
        n = std::ceil(static_cast<double>(accumulator_));
        accumulator_ = static_cast<float>(accumulator_ - n);
    }
    // Infinity less infinity is NaN, which would spoil each later sum. n still holds the infinite
    // step count and is cut to the limit below.
    if (!std::isfinite(accumulator_))
        accumulator_ = 0.0f;
    if (n != 0.0) {
        const int steps = ClampToInt(std::clamp(n, -limit, limit), -INT_MAX / 2, INT_MAX / 2);
        // Added in 64 bits, since a large position plus the steps can pass INT_MAX before the
        // clamp.
        const long long target = static_cast<long long>(position_) + steps;
        SetPosition(static_cast<int>(std::clamp<long long>(target, 0, range_)));
    }
}

void CScrollBar::OnLButtonDown(int, int x, int y) {
    int vx = x, vy = y;
    if (interface_)
        interface_->ScalePointToVirtual(vx, vy);
    // thumbRect_ is in virtual units, so it is tested with the scaled point, while HotAreaAt below
    // gets the point as it came in.
    const platform::PixelRect& t = thumbRect_;
    if (vx >= t.left && vx < t.right && vy >= t.top && vy < t.bottom) {
        if (interface_)
            interface_->SetCaptureHandler(this);
        state_ = kDragging;
        // The distance between the grabbed point and the thumb's centre is kept, so that the thumb
        // does not jump to the pointer on the first move.
        dragOffsetX_ = vx - (t.left + t.right) / 2;
        dragOffsetY_ = vy - (t.top + t.bottom) / 2;
        handled = true;
        return;
    }
    const int area = HotAreaAt(x, y);
    if (area == kDecreaseArea || area == kIncreaseArea) {
        if (interface_)
            interface_->SetCaptureHandler(this);
        state_ = area == kDecreaseArea ? kDecreaseHeld : kIncreaseHeld;
        // Drops what is left of earlier wheel turns, so that the first step comes after a full
        // unit of holding.
        accumulator_ = 0.0f;
        handled = true;
    }
}

void CScrollBar::OnLButtonUp(int, int, int) {
    state_ = kIdle;
    // Capture is given back only while this bar holds it; otherwise another element's capture
    // would be cut off.
    if (interface_ && interface_->GetCaptureHandler() == this)
        interface_->SetCaptureHandler(nullptr);
    accumulator_ = 0.0f;
    handled = true;
}

void CScrollBar::OnMouseMove(int, int x, int y) {
    if (state_ == kDragging) {
        int vx = x, vy = y;
        if (interface_)
            interface_->ScalePointToVirtual(vx, vy);
        // Worked out from the pointer's place and not from the distance since the last move, so
        // rounding does not add up during a drag.
        SetPosition(horizontal_ ? PositionAt(vx, dragOffsetX_) : PositionAt(vy, dragOffsetY_));
    }
    handled = true;
}

int CScrollBar::OnMouseWheel(int, int delta, int x, int y) {
    if (HotAreaAt(x, y) == kContentArea) {
        // The cast reads the low 16 bits as signed: 65416 becomes -120. The factor is 1/120 and a
        // standard wheel notch is 120, so at speed 3 one notch up adds -3, and the next Update
        // moves three positions back.
        accumulator_ -= static_cast<float>(static_cast<std::int16_t>(delta)) * speed_ * 0.008333334f;
        handled = true;
    }
    return 1;
}

// ---- horizontal ----

CHorzScrollBar::CHorzScrollBar(CInterface3D* owner, int left, int top, int right, int bottom, float depth,
                               int range, float speed)
    : CScrollBar(owner, left, top, right, bottom, depth, range, speed) {}

void CHorzScrollBar::Layout(const platform::PixelRect& r) {
    // Has to be set before PlaceThumb runs, because ThumbCentre chooses the track's axis by it.
    horizontal_ = true;
    bounds = r;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    track_[0] = L + 26;
    track_[1] = B - kBarWidth;
    track_[2] = R - 26;
    track_[3] = B;
    const float z = depth_;
    const float cy = static_cast<float>(B - 5);
    BuildTurned(sprites_[kTrackSprite], z, static_cast<float>((L + R) / 2), cy, static_cast<float>(R - L - 8),
                6.0f, kScrollTrackTexture);
    BuildTurned(sprites_[kThumbSprite], z - 0.1f, static_cast<float>(L + 26), cy, 28.0f, 10.0f,
                kScrollThumbTexture);
    // The decrease arrow's picture sits at the right end and the increase
    // arrow's at the left; the hot areas decide what a press does.
    BuildTurned(sprites_[kDecreaseSprite], z, static_cast<float>(R - 6), cy, 12.0f, 10.0f,
                kScrollDecreaseTexture);
    BuildTurned(sprites_[kIncreaseSprite], z, static_cast<float>(L + 6), cy, 12.0f, 10.0f,
                kScrollIncreaseTexture);
    if (CHotArea* a = GetHotArea(kDecreaseArea))
        a->SetRect(L, B - 10, L + 12, B);
    if (CHotArea* a = GetHotArea(kIncreaseArea))
        a->SetRect(R - 12, B - 10, R, B);
    if (CHotArea* a = GetHotArea(kContentArea))
        a->SetRect(L, T, R, B - 10);
    PlaceThumb();
}

// The centre runs along x here, and the fixed coordinate comes from track_[1], the bar's top edge.
void CHorzScrollBar::PlaceThumbAt(int centre) {
    const int barTop = track_[1];
    if (CI3DFigure* thumb = sprites_[kThumbSprite])
        thumb->SetScreenPosition(static_cast<float>(centre), static_cast<float>(barTop + kBarWidth / 2),
                                 depth_ - 0.1f);
    thumbRect_ = platform::PixelRect{centre - kThumbHalf, barTop, centre + kThumbHalf, barTop + kBarWidth};
}
