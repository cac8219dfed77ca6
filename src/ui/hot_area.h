// Hot areas: rectangles or convex polygons of an element on the 800 x 600
// virtual screen that the element's owner tests clicks against, each able to
// carry a tooltip. A tooltip waits while the mouse rests on its area for the
// "ToolTip Time" setting, then shows a framed panel of text lines near the
// mouse (with the key bound to the area's action after the first line), and
// goes away when the mouse leaves.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/interface_element.h"

class CHotArea;

class CTooltip : public CInterfaceElement {
public:
    enum State { kIdle = 0, kWaiting = 1, kAppearing = 2, kLeaving = 3, kShown = 4 };
    // GDI colours.
    static constexpr std::uint32_t kBackground = 0x1C2B;
    static constexpr std::uint32_t kHighlight = 0x31B3FF;
    static constexpr std::uint32_t kText = 0xA7D7E4;

    CTooltip(CInterface3D* owner, CHotArea* area, const std::string& text, int headerLines, int action);

    int Draw3D(CVisualizator* device) override;
    void Draw2D() override;

    void SetText(const std::string& text);
    // Once per frame with the mouse in virtual units.
    void Update(int x, int y);
    using CInterfaceElement::Update;
    void Render();

    int state = kIdle;
    float timer = 0.0f;

    const std::vector<std::string>& GetLines() const { return lines_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetLineHeight() const { return lineHeight_; }
    int GetKeyWidth() const { return keyWidth_; }
    const std::string& GetKeyName() const { return keyName_; }
    // The hot area the tip belongs to.
    CHotArea* GetArea() const { return area_; }
    // The first line as drawn (with the key's name when there is one).
    std::string FirstLineText() const;

private:
    void Open(int x, int y);

    std::vector<std::string> lines_;
    int lineHeight_ = 0;
    int keyWidth_ = 0;
    int headerLines_ = 0;
    int action_ = 0;
    std::string keyName_;
    bool hasKeyName_ = false;
    CHotArea* area_;
    int width_ = 0;
    int height_ = 0;
};

class CHotArea {
public:
    explicit CHotArea(CInterface3D* owner) : owner_(owner) {}
    ~CHotArea();
    CHotArea(const CHotArea&) = delete;
    CHotArea& operator=(const CHotArea&) = delete;

    void SetRect(int left, int top, int right, int bottom);
    void AddPoint(int x, int y);
    // (x, y) in virtual units.
    bool HitTest(int x, int y) const;

    // Tooltip number 0 never shows; others read "tip %d" from the text table
    // (the key itself when the table has no entry).
    void SetTip(int number, int headerLines, int action);
    void SetTipText(const std::string& text, int headerLines, int action);
    void SetTipLines(const std::string& text);
    bool IsTipShown() const;
    CTooltip* GetTooltip() const { return tooltip_.get(); }

    const platform::PixelRect& GetBound() const { return bound_; }
    bool IsRect() const { return isRect_; }
    bool IsEnabled() const { return enabled_; }
    const std::vector<std::pair<int, int>>& GetPoints() const { return points_; }

    int offsetX = 0;
    int offsetY = 0;

private:
    CInterface3D* owner_;
    std::vector<std::pair<int, int>> points_;
    platform::PixelRect bound_;
    bool isRect_ = false;
    bool enabled_ = false;
    std::unique_ptr<CTooltip> tooltip_;
};

// Splits at "\n", trimming blanks of each piece; empty pieces stay.
std::vector<std::string> SplitTooltipLines(const std::string& text);
