// Scroll bars: an integer position from 0 to a range, shown as a track, a
// thumb and two arrow buttons drawn from the interface picture "Scrollbar".
// The thumb can be dragged, the arrows repeat while held and the wheel over
// the content area beside the bar scrolls. Owners poll the position each
// frame. CHorzScrollBar runs along the bottom of its rectangle.
#pragma once

#include <cstdint>

#include "platform/pixel_surface.h"
#include "ui/interface_element.h"

class CScrollBar : public CInterfaceElement {
public:
    enum State { kIdle = 0, kDragging = 1, kDecreaseHeld = 2, kIncreaseHeld = 3 };
    enum Sprite { kTrackSprite = 0, kThumbSprite = 1, kDecreaseSprite = 2, kIncreaseSprite = 3 };
    enum Area { kDecreaseArea = 0, kIncreaseArea = 1, kContentArea = 2 };

    CScrollBar(CInterface3D* owner, int left, int top, int right, int bottom, float depth, int range,
               float speed);

    // Repeat steps of a held arrow and the wheel's steps, once per frame.
    void Update() override;
    // Clamps p to 0..range and places the thumb.
    virtual void SetPosition(int p);
    // Lays the bar out on the rectangle (virtual units).
    virtual void Layout(const platform::PixelRect& rect);

    // range = max(n, 0); a range of 0 hides the bar's sprites.
    void SetRange(int n);
    int GetRange() const { return range_; }
    // Writes the position; true when it changed since the last call.
    bool GetPosition(int& position);
    int PeekPosition() const { return position_; }

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;
    int OnMouseWheel(int keys, int delta, int x, int y) override;

    int GetState() const { return state_; }
    float GetAccumulator() const { return accumulator_; }
    const platform::PixelRect& GetThumbRect() const { return thumbRect_; }
    // Vertical: bar left, track start, bar right, track end; horizontal:
    // track start, bar top, track end, bar bottom.
    const std::int32_t* GetTrack() const { return track_; }
    bool AreSpritesShown() const { return range_ != 0; }
    CI3DFigure* GetBarSprite(int which) const { return which >= 0 && which < 4 ? sprites_[which] : nullptr; }

protected:
    // Re-places the thumb for the current position, even when it is unchanged.
    void PlaceThumb();
    // The thumb's centre along the track for a position; the track start
    // while the range is 0.
    int ThumbCentre(int p) const;
    // The position for a point along the track; the current one when the
    // track has no length.
    int PositionAt(int along, int dragOffset) const;
    virtual void PlaceThumbAt(int centre);
    void ShowSprites();

    bool horizontal_ = false;
    std::int32_t range_ = 0;
    float speed_ = 0.0f;
    std::int32_t position_ = -1;
    std::int32_t track_[4] = {0, 0, 0, 0};
    platform::PixelRect thumbRect_;
    std::int32_t dragOffsetX_ = 0;
    std::int32_t dragOffsetY_ = 0;
    float depth_ = 0.0f;
    bool changed_ = true;
    std::int32_t state_ = kIdle;
    float accumulator_ = 0.0f;
    CI3DFigure* sprites_[4] = {nullptr, nullptr, nullptr, nullptr};
};

class CHorzScrollBar : public CScrollBar {
public:
    // The geometry stays vertical until Layout is called again, which the
    // owner does right after construction.
    CHorzScrollBar(CInterface3D* owner, int left, int top, int right, int bottom, float depth, int range,
                   float speed);

    void Layout(const platform::PixelRect& rect) override;

protected:
    void PlaceThumbAt(int centre) override;
};

// Texture rectangles of the parts in the 256 x 256 picture "Scrollbar".
struct ScrollBarTexture {
    float tx1, ty1, tx2, ty2;
};
inline constexpr ScrollBarTexture kScrollTrackTexture{8, 4, 32, 252};
inline constexpr ScrollBarTexture kScrollThumbTexture{40, 8, 80, 120};
inline constexpr ScrollBarTexture kScrollDecreaseTexture{40, 176, 80, 128};
inline constexpr ScrollBarTexture kScrollIncreaseTexture{40, 128, 80, 176};
