/*
 * Tests points against rectangles or convex polygons and runs the tooltip that each area can own.
 * CHotArea builds a CTooltip from a text table entry or a given text; the constructor splits and
 * measures the lines. CTooltip::Update then drives the state: a wait that runs out calls Open,
 * which makes the panel surface, the next update paints it with Render, and leaving frees it. The
 * class itself doesn't set kWaiting or kLeaving; they come in through the public state member.
 */
#include "ui/hot_area.h"

#include <algorithm>
#include <cstdint>

#include "services/key_bindings.h"
#include "services/settings.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"

namespace {

// The carriage return is dropped only at the end, which lets text with "\r\n" line ends split
// cleanly at "\n". A piece of blanks alone becomes empty.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

} // namespace

// There is one more piece than there are line feeds: "a\n\nb" gives "a", "" and "b", and an empty
// text gives one empty line.
std::vector<std::string> SplitTooltipLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(Trim(text.substr(start)));
            break;
        }
        lines.push_back(Trim(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// ---- CTooltip ----

CTooltip::CTooltip(CInterface3D* owner, CHotArea* area, const std::string& text, int headerLines, int action)
    : CInterfaceElement(owner), headerLines_(headerLines), action_(action), area_(area) {
    // With no lines the tip can't open: Update sends it from kWaiting back to kIdle.
    if (text.empty())
        return;
    lines_ = SplitTooltipLines(text);
    int widest = 0, total = 0;
    for (const std::string& line : lines_) {
        int w = 0, h = 0;
        if (owner)
            owner->MeasureText(line, 0, w, h);
        widest = std::max(widest, w);
        // A line that measures no height leaves lineHeight_ alone, so the last real height is the
        // step Render uses for the lines.
        if (h > 0) {
            total += h;
            lineHeight_ = h;
        }
    }
    // The margins match the text box in Render, 6 at each side and 4 above and below: a widest
    // line of 100 gives a panel of 112, with text from 6 to 106.
    width_ = widest + 12;
    height_ = total + 8;
}

int CTooltip::Draw3D(CVisualizator* device) {
    if (state == kIdle || state == kWaiting)
        return 1;
    return CInterfaceElement::Draw3D(device);
}

void CTooltip::Draw2D() {
    if (state == kIdle || state == kWaiting)
        return;
    CInterfaceElement::Draw2D();
}

// Empty text keeps the old lines. A tip that already has its panel is repainted at once, otherwise
// the new lines wait for the next opening.
void CTooltip::SetText(const std::string& text) {
    if (text.empty())
        return;
    lines_ = SplitTooltipLines(text);
    if (GetSurfaceCount() > 0)
        Render();
}

std::string CTooltip::FirstLineText() const {
    if (lines_.empty())
        return std::string();
    if (hasKeyName_)
        return lines_[0] + "  ( " + keyName_ + " )";
    return lines_[0];
}

void CTooltip::Open(int x, int y) {
    CInterface3D* owner = GetInterface();
    keyWidth_ = 0;
    hasKeyName_ = false;
    keyName_.clear();
    // The key name is looked up at each opening, so a key bound anew shows the next time. Action 0
    // means that no key belongs to the tip.
    if (action_ != 0) {
        if (const char* name = ::GetKeyName(action_)) {
            keyName_ = name;
            hasKeyName_ = true;
            int w = 0, h = 0;
            if (owner)
                owner->MeasureText(FirstLineText(), 0, w, h);
            keyWidth_ = w + 12;
        }
    }
    state = kAppearing;
    timer = 0.0f;
    // The gap to the mouse is 24 display pixels, turned into virtual units because the rectangle
    // is virtual.
    int dx = 24, dy = 24;
    if (owner)
        owner->ScalePointToVirtual(dx, dy);
    platform::PixelRect r{0, 0, std::max(width_, keyWidth_), height_};
    r.left += dx + x;
    r.right += dx + x;
    r.top += dy + y;
    r.bottom += dy + y;
    // Shifts the tip left without changing its width: 814 to 914 becomes 700 to 800.
    if (r.right > 800) {
        const int excess = r.right - 800;
        r.left -= excess;
        r.right -= excess;
    }
    // Tested after the right edge, so a tip wider than the screen keeps its start in view. Here
    // left is negative, so the subtraction moves right onwards; it must precede the reset of left.
    if (r.left < 0) {
        r.right -= r.left;
        r.left = 0;
    }
    if (r.bottom > 600) {
        // Flips above the mouse.
        const int up = r.bottom - y;
        // The bottom edge lands on the mouse's y: with y 580, a tip from 604 to 654 moves up by 74
        // to 530 to 580.
        r.top -= up;
        r.bottom -= up;
    }
    if (r.top < 0) {
        r.bottom -= r.top;
        r.top = 0;
    }
    AddSurface(CI3DSurface::CreateAtRect(owner, r, CI3DSurface::kTransparent | CI3DSurface::kVisible));
}

void CTooltip::Update(int x, int y) {
    const float frame = GetInterfaceTime(GetInterface());
    switch (state) {
    case kWaiting: {
        const float wait = GetSettings().toolTipTime;
        // A wait time of zero turns tooltips off.
        if (lines_.empty() || wait == 0.0f) {
            state = kIdle;
        } else if (timer < wait) {
            timer += frame;
        } else {
            Open(x, y);
        }
        break;
    }
    case kAppearing:
        // Open leaves the timer at zero, so the update after it takes the other branch, which
        // paints the panel for the first time and enters kShown.
        if (timer < 0.0f) {
            Render();
            timer += frame;
        } else {
            state = kShown;
            timer = 0.0f;
            Render();
        }
        break;
    case kLeaving:
        if (timer <= 0.0f) {
            // kShown starts with the timer at zero, so leaving closes the tip at once unless the
            // timer was raised. Dropping the surface also makes SetText stop painting.
            state = kIdle;
            ClearSprites();
            ClearSurfaces();
        } else {
            Render();
            timer -= frame;
        }
        break;
    default:
        break;
    }
}

void CTooltip::Render() {
    CI3DSurface* panel = GetSurface(0);
    // Painting needs the panel's DC, which stays taken until ReleaseDC at the end; a return
    // between the two would keep the DirectX lock held.
    if (!panel || !panel->GetDC())
        return;
    panel->Fill(kBackground);
    panel->FrameRect(platform::PixelRect{}, kHighlight);
    platform::PixelRect line{6, 4, std::max(width_, keyWidth_) - 6, 4 + lineHeight_};
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::uint32_t colour = static_cast<int>(i) < headerLines_ ? kHighlight : kText;
        const std::string text = i == 0 ? FirstLineText() : lines_[i];
        panel->DrawText(text, line, 0, colour, 0, false);
        line.top += lineHeight_;
        line.bottom += lineHeight_;
    }
    panel->ReleaseDC();
}

// ---- CHotArea ----

CHotArea::~CHotArea() = default;

void CHotArea::SetRect(int left, int top, int right, int bottom) {
    points_.clear();
    bound_ = platform::PixelRect{left, top, right, bottom};
    isRect_ = true;
    enabled_ = true;
}

// The box grows with each point and serves HitTest as a quick first test. Fewer than three points
// enclose nothing, so the area is enabled from the third on.
void CHotArea::AddPoint(int x, int y) {
    if (points_.empty()) {
        bound_ = platform::PixelRect{x, y, x, y};
    } else {
        bound_.left = std::min(bound_.left, x);
        bound_.top = std::min(bound_.top, y);
        bound_.right = std::max(bound_.right, x);
        bound_.bottom = std::max(bound_.bottom, y);
    }
    points_.emplace_back(x, y);
    if (points_.size() > 2)
        enabled_ = true;
}

bool CHotArea::HitTest(int x, int y) const {
    if (!enabled_)
        return false;
    // The offsets move the area without touching its points. 64 bits keep the differences and the
    // products below from overflowing an int.
    const std::int64_t px = static_cast<std::int64_t>(x) - offsetX;
    const std::int64_t py = static_cast<std::int64_t>(y) - offsetY;
    if (px < bound_.left || py < bound_.top || px >= bound_.right || py >= bound_.bottom)
        return false;
    if (isRect_ || points_.empty())
        return true;
    const std::size_t count = points_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto [xi, yi] = points_[i];
        const auto [xj, yj] = points_[(i + 1) % count];
        // The sign tells on which side of the edge the point lies. Points must run clockwise as
        // seen on the screen, where y grows downwards: for the edge (0,0) to (10,0), the point
        // (5,5) gives 50 and is inside. Zero, on the edge itself, counts as inside.
        const std::int64_t cross = (static_cast<std::int64_t>(xj) - xi) * (py - yi) -
                                   (static_cast<std::int64_t>(yj) - yi) * (px - xi);
        if (cross < 0)
            return false;
    }
    return true;
}

void CHotArea::SetTip(int number, int headerLines, int action) {
    tooltip_.reset();
    if (number == 0) {
        // Number 0 still makes a tooltip, so GetTooltip() isn't null, but one without lines that
        // never opens.
        tooltip_ = std::make_unique<CTooltip>(owner_, this, std::string(), 1, 0);
        return;
    }
    const std::string key = "tip " + std::to_string(number);
    std::string text = owner_ ? owner_->GetText(key) : std::string();
    if (text.empty())
        text = key;
    tooltip_ = std::make_unique<CTooltip>(owner_, this, text, headerLines, action);
}

void CHotArea::SetTipText(const std::string& text, int headerLines, int action) {
    tooltip_.reset();
    tooltip_ = std::make_unique<CTooltip>(owner_, this, text, headerLines, action);
}

void CHotArea::SetTipLines(const std::string& text) {
    if (tooltip_)
        tooltip_->SetText(text);
}

// A tip that is on its way out still counts as shown.
bool CHotArea::IsTipShown() const {
    return tooltip_ && tooltip_->state != CTooltip::kIdle && tooltip_->state != CTooltip::kWaiting;
}
