// The horizontal strip of the party screens: eight cells of a list with six
// category pages, two arrows that scroll it smoothly and six page buttons.
// The scrolling itself lives in `StripScroll` so that it can be reasoned
// about apart from the sprites.
#pragma once

#include <array>

#include "ui/ingame/items/camp_panel.h"

// The scroll state of a strip: a position per page (in cells, the list index
// in the leftmost cell with a fraction), a pending distance that the strip
// glides through, its velocity and the held arrow.
class StripScroll {
public:
    static constexpr int kPages = 6;
    // Cells a list may show beyond the leftmost one before it stops: the
    // last entry can stand in the seventh cell.
    static constexpr int kVisibleSpan = 7;

    enum Arrow : int { kNoArrow = 0, kLeftArrow = 1, kRightArrow = 2 };

    // The old page keeps its position truncated to a whole cell after its
    // pending distance; the new page starts at rest. A page outside 0..5
    // changes nothing.
    void SetPage(int page);
    // Forgets every page's position and any motion.
    void Reset();
    // Arrow repeats and gliding over `dt` seconds (not finite or negative
    // counts as 0).
    void Advance(float dt);
    // Keeps the position inside 0 .. shownCount - 7; a clamp stops any motion.
    void Clamp(int shownCount);

    void HoldArrow(int arrow);
    // The strip glides on to a whole cell at least half a cell further.
    void ReleaseArrow();
    void Wheel(unsigned int delta);
    void JumpToFirst();
    // Clamped to the end by the next Clamp.
    void JumpToLast();
    // Sets the position and stops.
    void SetPosition(float position);

    int GetPage() const { return page_; }
    float GetPosition() const { return positions_[static_cast<std::size_t>(page_)]; }
    float GetPositionOf(int page) const;
    float GetPending() const { return pending_; }
    float GetVelocity() const { return velocity_; }
    int GetArrow() const { return arrow_; }
    float GetArrowTimer() const { return arrowTimer_; }

private:
    float& Position() { return positions_[static_cast<std::size_t>(page_)]; }
    void Step(int steps);

    int page_ = 5;
    int arrow_ = kNoArrow;
    float arrowTimer_ = 0.0f;
    std::array<float, kPages> positions_{};
    float pending_ = 0.0f;
    float velocity_ = 0.0f;
};

class CItemStripPanel : public CCampPanel {
public:
    // Hot areas, in order.
    enum HotArea : int { kLeftArrowArea = 0, kRightArrowArea = 1, kFirstPageArea = 2, kCellArea = 8 };
    // Sprites, in order.
    enum Sprite : int {
        kLeftEndSprite = 0,
        kRightEndSprite = 1,
        kFirstPageSprite = 2,
        kSelectionSprite = 8,
        kBackgroundSprite = 9,
        kFirstCellSprite = 10,
        kCells = 8,
    };
    // The texture offset that lights an end's arrow.
    static constexpr float kLitArrowOffset = 0.1953125f;

    CItemStripPanel(CInterface3D* owner, CPartyScreen* screen) : CCampPanel(owner, screen) {}

    // The upper strip stands at y 0 and depth 8, the lower one at y 500 and
    // depth 4. Clears the scroll state and shows page 5.
    void Layout(bool upper);
    void SetCategory(int page);
    // Scrolling, Rebuild, then the clamp.
    void Update() override;

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;
    int OnMouseWheel(int keys, int delta, int x, int y) override;

    void EnablePageButtons(bool enable);
    bool ArePageButtonsEnabled() const { return pageButtons_; }
    int GetCurrentPage() const { return scroll_.GetPage(); }
    int GetShownCount() const { return shownCount_; }
    int GetTopY() const { return top_; }
    float GetBaseDepth() const { return depth_; }
    StripScroll& GetScroll() { return scroll_; }
    const StripScroll& GetScroll() const { return scroll_; }
    // Texture offsets (fractions of the picture's height) of the sprites.
    float GetSpriteOffset(int sprite) const;

protected:
    // An interface sample; the tests listen here.
    virtual void PlayStripSound(const char* name);
    // The strip's hot area at a display point, -1 for none.
    int StripAreaAt(int x, int y) const;
    // Lights the ends by the position and moves the background and cells to
    // it (steps 1 and 2 of drawing a strip).
    void PlaceStripSprites();
    void SetSpriteOffset(int sprite, float offset);
    void SetPageButtonOffset(float offset);

    StripScroll scroll_;
    int shownCount_ = 0;
    int selected_ = -1;
    int top_ = 0;
    float depth_ = 8.0f;
    bool pageButtons_ = true;

private:
    void BuildSprite(int sprite);
    void StopArrow();

    std::array<float, kFirstCellSprite + kCells> offsets_{};
    std::array<float, kFirstCellSprite + kCells> colours_{};
};
