/*
 * Shows a tutorial one page at a time and lets the mouse and keys turn its pages or close it. Init
 * reads the list of pages and picks the first one to show; BuildPage then drops the surfaces, hot
 * areas and sprites and builds the window anew from the text entry, as it does again on each page
 * turn. Between builds Update recolours the red frames. Input ends in ChangePage or Close, and
 * closed_ stops both once the screen has asked its owner to pop it. Init has to run before input,
 * since pages_ is empty until then.
 */
#include "ui/screens/tutorial_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "models/interface_figure.h"
#include "platform/text_render.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"

namespace {

constexpr float kDepth = 3.0f;
constexpr float kScale = 100.0f;
constexpr int kEnterKey = 13;
constexpr int kEscapeKey = 27;
constexpr int kKeyCodeMask = 0x1FF;
constexpr int kButtonWidth = 50;
constexpr int kIconCell = 64;
// Four by four cells of kIconCell texels fill the canvas, which gives the 16 icons that kMaxIcons
// allows.
constexpr int kCanvasSize = 256;
// 16-bit 1-5-5-5 with one alpha bit.
constexpr int kCanvasFormat = 32;
constexpr int kPanelFlags = CI3DSurface::kVisible | 1;
constexpr const char* kNextSound = "buttons\\tutorial\\next.wav";
constexpr const char* kOkSound = "buttons\\tutorial\\ok.wav";

} // namespace

CTutorialScreen::CTutorialScreen(CInterface3D* owner, ITutorialScreenHost& host,
                                 const CTutorialRequest& request)
    : CInterfaceScreen(owner), host_(host), script_(request.isScriptHint), topic_(request.name),
      page_(request.storedPage) {}

// Titles ask for the key itself when no entry exists, so that a missing text can be seen on the
// screen; paragraphs pass false and come out empty. An entry that exists but holds no text gives
// an empty string either way.
std::string CTutorialScreen::TutorText(const std::string& key, bool keyWhenMissing) {
    std::string entry;
    if (!key.empty() && host_.FindTextEntry("tutor " + key, entry))
        return tutorial::RecordText(entry);
    return keyWhenMissing ? key : std::string();
}

void CTutorialScreen::Init() {
    AddPicture("saveload", kPictureTextureType, nullptr);
    iconCanvas_ = AddNewTexture(kCanvasSize, kCanvasSize, kCanvasFormat);
    std::string entry;
    if (!host_.FindTextEntry("tutorial " + topic_, entry)) {
        Abandon();
        return;
    }
    const TutorialOutline outline = tutorial::ReadOutline(entry);
    // At least one page is needed from here on: the clamp of page_ below takes the number of pages
    // less 1 as its upper bound.
    if (outline.pageTitleKeys.empty()) {
        Abandon();
        return;
    }
    title_ = TutorText(outline.titleKey, true);
    pages_.clear();
    for (const std::string& key : outline.pageTitleKeys)
        pages_.push_back(TutorText(key, true));
    // A stored page past the end becomes the last one: 7 with three pages gives 2. A negative one
    // gives 0.
    page_ = std::clamp(page_, 0, static_cast<int>(pages_.size()) - 1);
    pulse_ = 0.0f;
    host_.SetAlphaReference(1);
    BuildPage();
}

// rectangles_ and icons_ hold plain pointers to sprites, so they are emptied before ClearSprites
// takes the sprites away.
void CTutorialScreen::Release() {
    rectangles_.clear();
    icons_.clear();
    ClearSurfaces();
    ClearHotAreas();
    ClearSprites();
}

// Unlike Close this plays no sound and stores no page, so the page remembered earlier stays as it
// was.
void CTutorialScreen::Abandon() {
    closed_ = true;
    if (owner_)
        owner_->RequestPop(0);
}

// The text is recorded before the panel is tested, so GetDrawnTexts lists it even when there was
// no device context to draw with. A successful GetDC is paired with ReleaseDC here.
void CTutorialScreen::DrawPanelText(CI3DSurface* panel, const std::string& text, const platform::PixelRect& r,
                                    int font, std::uint32_t colour, int format) {
    drawn_.push_back(text);
    if (panel != nullptr && panel->GetDC() != nullptr) {
        panel->DrawText(text, r, font, colour, format, true);
        panel->ReleaseDC();
    }
}

// The order of the steps matters: the paragraphs are measured before anything that hangs on the
// window's bottom edge (body panel, backdrop, frame, buttons, footer) gets its place. Sprite
// pointers taken before this call must not be used after it.
void CTutorialScreen::BuildPage() {
    rectangles_.clear();
    icons_.clear();
    drawn_.clear();
    ClearSurfaces();
    ClearHotAreas();
    ClearSprites();

    std::string entry;
    // The entry is looked up again for each page instead of being kept. If it or the page is gone,
    // the old page has already been cleared and the screen gives up.
    if (!host_.FindTextEntry("tutorial " + topic_, entry) || !tutorial::ReadPage(entry, page_, pageData_)) {
        Abandon();
        return;
    }
    const bool last = page_ + 1 >= static_cast<int>(pages_.size());
    const TutorialRect window = pageData_.window;
    const int left = window.left;
    const int top = window.top;
    const int right = window.right;
    const int width = right - left;

    // Sprites 0 .. 4 first; their meshes follow once the window's height is known.
    CI3DFigure* backdrop = AddSprite(nullptr);
    CI3DFigure* frame = AddSprite(nullptr);
    CI3DFigure* previous = AddSprite(nullptr);
    CI3DFigure* close = AddSprite(nullptr);
    CI3DFigure* next = AddSprite(nullptr);
    if (backdrop) {
        backdrop->SetFlags(backdrop->GetFlags() | kI3DSolidColour);
        backdrop->argb = script_ ? kScriptBackdrop : kTopicBackdrop;
    }
    if (previous) {
        previous->visible = page_ > 0 ? 1 : 0;
        std::fill(std::begin(previous->colour), std::end(previous->colour), 0.6f);
    }
    // Close is dimmed while further pages remain and left undimmed on the last page, where next is
    // hidden.
    if (close && !last)
        std::fill(std::begin(close->colour), std::end(close->colour), 0.6f);
    if (next)
        next->visible = last ? 0 : 1;

    const int centred = static_cast<int>(platform::kTextCentre);
    CI3DSurface* head =
        AddSurface(std::make_unique<CI3DSurface>(owner_, left, top, right, top + 55, kPanelFlags, true));
    DrawPanelText(head, pages_[static_cast<std::size_t>(page_)], platform::PixelRect{0, 8, width, 30}, 2,
                  kTitleColour, centred);
    char count[64];
    // page_ counts from 0 but the display from 1: page_ 1 of five pages adds " (2/5)" to the
    // title.
    std::snprintf(count, sizeof(count), " (%d/%d)", page_ + 1, static_cast<int>(pages_.size()));
    DrawPanelText(head, title_ + count, platform::PixelRect{0, 30, width, 50}, 1, kTitleColour, centred);

    for (const TutorialRect& r : pageData_.rectangles) {
        CI3DFigure* sprite = AddSprite(nullptr);
        if (!sprite)
            continue;
        sprite->BuildFrame(kDepth, kScale, static_cast<float>(r.left), static_cast<float>(r.top),
                           static_cast<float>(r.right), static_cast<float>(r.bottom), 5, 0, 0, 256, 256);
        sprite->SetFlags(sprite->GetFlags() | kI3DSolidColour);
        sprite->argb = 0x82FF0000u;
        rectangles_.push_back(sprite);
    }

    // The paragraphs: measured in a panel of the first window, then drawn in
    // one of the final size.
    std::vector<std::string> texts;
    for (const TutorialTextItem& item : pageData_.items)
        texts.push_back(TutorText(item.textKey, false));
    // The max keeps the panel one unit high when the window is too short for its title and footer:
    // top 50 and bottom 100 give a panel from 105 to 106.
    CI3DSurface* measure = AddSurface(std::make_unique<CI3DSurface>(
        owner_, left, top + 55, right, std::max(window.bottom - 55, top + 56), kPanelFlags, true));
    std::size_t index = 0;
    layout_ = tutorial::LayOut(pageData_, [&](const TutorialTextItem&, int w) {
        // Relies on LayOut asking once for each paragraph, in item order. A repeated or skipped
        // call would measure the wrong text and could run past the end of texts.
        const std::string& text = texts[index++];
        if (measure == nullptr || text.empty())
            return 1;
        // Limited before the cast, so that a huge number of wrapped lines cannot turn into a
        // negative int.
        return static_cast<int>(std::min<std::size_t>(measure->WrapLines(text, w, 1).size(),
                                                      static_cast<std::size_t>(tutorial::kMaxLines)));
    });
    // The measuring panel is still the last surface at this point; once the body panel is added,
    // the last index would mean that one instead.
    RemoveSurfaceAt(static_cast<int>(GetSurfaceCount()) - 1);
    const int bottom = layout_.bottom;
    CI3DSurface* body = AddSurface(std::make_unique<CI3DSurface>(
        owner_, left, top + 55, right, std::max(bottom - 55, top + 56), kPanelFlags, true));
    const bool bodyDc = body != nullptr && body->GetDC() != nullptr;
    for (std::size_t i = 0; i < layout_.items.size(); ++i) {
        const TutorialItemPlace& place = layout_.items[i];
        if (place.cell >= 0) {
            // Cells fill the canvas column by column: cell 6 is column 1, row 2, so its texels
            // start at x 64, y 128.
            const int c = place.cell;
            const int cellX = kIconCell * (c / 4);
            const int cellY = kIconCell * (c % 4);
            // Only the cell's 64 x 64 texels are painted, whatever the picture's size.
            PaintPicture(iconCanvas_, "tutorial_" + pageData_.items[i].icon, kIconCell, kIconCell, kIconCell,
                         kIconCell, cellX, cellY);
            if (CI3DFigure* icon = AddSprite(nullptr)) {
                // The quad reaches 32 units to each side of its centre, here from left + 15 to
                // left + 79. The body panel starts at top + 55, so the centre lies 40 below the
                // paragraph's text top, half of kIconItemHeight.
                const float cx = static_cast<float>(left + 47);
                const float cy = static_cast<float>(top + 95 + place.text.top);
                icon->BuildQuad(kDepth, kScale, cx - 32, cy - 32, cx + 32, cy + 32, static_cast<float>(cellX),
                                static_cast<float>(cellY), static_cast<float>(cellX + kIconCell),
                                static_cast<float>(cellY + kIconCell));
                icon->texture = iconCanvas_;
                icons_.push_back(icon);
            }
        }
        drawn_.push_back(texts[i]);
        if (bodyDc && !texts[i].empty())
            body->DrawWrappedText(
                texts[i],
                platform::PixelRect{place.text.left, place.text.top, place.text.right, place.text.bottom},
                tutorial::kMaxLines, 1, kTextColour, static_cast<int>(platform::kTextWordBreak), true);
    }
    if (bodyDc)
        body->ReleaseDC();

    if (backdrop)
        backdrop->BuildQuad(kDepth, kScale, static_cast<float>(left), static_cast<float>(top),
                            static_cast<float>(right), static_cast<float>(bottom), 0, 0, 256, 256);
    if (frame) {
        // A script hint's frame is cut from the picture 7 texels further on.
        const float shift = script_ ? 7.0f : 0.0f;
        frame->BuildFrame(kDepth, kScale, static_cast<float>(left - 5), static_cast<float>(top - 5),
                          static_cast<float>(right + 5), static_cast<float>(bottom + 5), 5, 2, 245 - shift,
                          180, 240 - shift);
    }

    // The width left over by the three buttons is split into six parts: one at either edge and two
    // between neighbours. A window from 200 to 600 gives e = 250 / 6 = 41, and the buttons start
    // at 241, 373 and 505.
    const int e = (width - 150) / 6;
    const int xs[3] = {left + e, left + 3 * e + 50, left + 5 * e + 100};
    CI3DFigure* buttons[3] = {previous, close, next};
    const float textureTops[3] = {51, 93, 72};
    const int tips[3] = {kPreviousTip, kCloseTip, kNextTip};
    for (int b = 0; b < 3; ++b) {
        // All three areas are made even where the button is hidden, because kPreviousArea,
        // kCloseArea and kNextArea follow this order of creation. Tips go to the usable ones only.
        CHotArea* area = NewHotArea();
        area->SetRect(xs[b], bottom - 30, xs[b] + kButtonWidth, bottom - 10);
        if ((b == 0 && page_ > 0) || b == 1 || (b == 2 && !last))
            area->SetTip(tips[b], 1, 0);
        if (buttons[b])
            buttons[b]->BuildQuad(kDepth, kScale, static_cast<float>(xs[b]), static_cast<float>(bottom - 30),
                                  static_cast<float>(xs[b] + kButtonWidth), static_cast<float>(bottom - 10),
                                  2, textureTops[b], 52, textureTops[b] + 20);
    }

    // Texts at 5 to 25 in this panel land at bottom - 50 to bottom - 30, right above the buttons.
    // Each gets a third of the width: previous page, key, next page.
    CI3DSurface* foot = AddSurface(
        std::make_unique<CI3DSurface>(owner_, left, bottom - 55, right, bottom, kPanelFlags, true));
    if (page_ > 0)
        DrawPanelText(foot, pages_[static_cast<std::size_t>(page_ - 1)],
                      platform::PixelRect{0, 5, width / 3, 25}, 0, kTitleColour, centred);
    const std::string keyName = host_.GetActionKeyName(kTutorialAction);
    if (!keyName.empty()) {
        const std::string label = owner_ ? owner_->GetText("show_tutorial_key") : std::string();
        DrawPanelText(foot, (label.empty() ? std::string("show_tutorial_key") : label) + " " + keyName,
                      platform::PixelRect{width / 3, 5, 2 * width / 3, 25}, 0, kTitleColour, centred);
    }
    if (!last)
        DrawPanelText(foot, pages_[static_cast<std::size_t>(page_ + 1)],
                      platform::PixelRect{2 * width / 3, 5, width, 25}, 0, kTitleColour, centred);
    // Adds no time, but gives the new frames the colour of the running pulse in place of the fixed
    // one they were made with. pulse_ is not reset, so a page turn does not restart it.
    AdvancePulse(0.0f);
}

// The cosine moves `a` between 1 and 0 with a period of 2 pi / 5, about 1.26 seconds. At time 0
// `a` is 1 and the colour is 0xFFFF0000, opaque red; half a period later it is near 0x00505050, a
// grey that is fully transparent.
std::uint32_t CTutorialScreen::PulseColour(float time) {
    const double a = (std::cos(5.0 * static_cast<double>(time)) + 1.0) / 2.0;
    auto part = [](double v) {
        // Written this way round so that NaN gives 0 too; converting NaN to an integer is
        // undefined.
        if (!(v > 0.0))
            return 0u;
        return static_cast<std::uint32_t>(std::min(v, 255.0));
    };
    const std::uint32_t alpha = part(255.0 * a);
    const std::uint32_t red = part(80.0 * (1.0 - a) + 255.0 * a);
    const std::uint32_t grey = part(80.0 * (1.0 - a));
    return (alpha << 24) | (red << 16) | (grey << 8) | grey;
}

void CTutorialScreen::AdvancePulse(float seconds) {
    // A NaN added to pulse_ would stay in it for good, so a time that is not finite leaves the
    // pulse where it is, as does one that is not above 0.
    if (std::isfinite(seconds) && seconds > 0.0f)
        pulse_ += seconds;
    const std::uint32_t colour = PulseColour(pulse_);
    for (CI3DFigure* sprite : rectangles_)
        sprite->argb = colour;
}

void CTutorialScreen::Update() {
    CInterfaceScreen::Update();
    AdvancePulse(GetInterfaceTime(owner_));
}

int CTutorialScreen::Draw3D(CVisualizator* device) {
    // The alpha reference belongs to the device and not to this screen, so the former value is put
    // back after drawing.
    const std::uint32_t saved = host_.GetAlphaReference();
    host_.SetAlphaReference(1);
    const int result = CInterfaceScreen::Draw3D(device);
    host_.SetAlphaReference(saved);
    return result;
}

// Callers may pass page_ - 1 or page_ + 1 unchecked: on page 0 the previous area asks for -1, and
// nothing happens, not even the sound.
void CTutorialScreen::ChangePage(int page) {
    if (closed_ || page < 0 || page >= static_cast<int>(pages_.size()) || page == page_)
        return;
    if (owner_)
        owner_->PlaySound(kNextSound, false);
    page_ = page;
    BuildPage();
}

void CTutorialScreen::Close() {
    if (closed_)
        return;
    // Set first, so that a second click or key before the pop takes effect cannot store the page
    // and ask for the pop again.
    closed_ = true;
    if (owner_) {
        owner_->PlaySound(kOkSound, false);
        // A script hint's page is stored without a name, a topic's under the topic.
        if (script_)
            owner_->tutorialHints.SetScriptTutorialPage(page_);
        else
            owner_->tutorialHints.SetTopicPage(topic_, page_);
        owner_->RequestPop(0);
    }
}

void CTutorialScreen::OnLButtonDown(int buttons, int x, int y) {
    CInterfaceScreen::OnLButtonDown(buttons, x, y);
    if (closed_)
        return;
    // ChangePage replaces the hot areas, so only the number returned here is used and no pointer
    // to an area. The click counts as handled even when the page stays the same.
    switch (HotAreaAt(x, y)) {
    case kPreviousArea:
        ChangePage(page_ - 1);
        handled = true;
        break;
    case kCloseArea:
        Close();
        handled = true;
        break;
    case kNextArea:
        ChangePage(page_ + 1);
        handled = true;
        break;
    default:
        break;
    }
}

void CTutorialScreen::OnKeyDown(int key, int repeatCount, int keyFlags) {
    CInterfaceScreen::OnKeyDown(key, repeatCount, keyFlags);
    if (closed_)
        return;
    // Enter walks through the pages and closes on the last one, while Escape closes from any page.
    // Both ways of closing store the page reached.
    if (key == kEnterKey) {
        if (page_ + 1 < static_cast<int>(pages_.size()))
            ChangePage(page_ + 1);
        else
            Close();
        handled = true;
        return;
    }
    if (key == kEscapeKey) {
        Close();
        handled = true;
        return;
    }
    IInterfaceShell* shell = owner_ ? owner_->GetShell() : nullptr;
    // The action is found from the low nine bits of the flags and not from `key`, so this follows
    // whichever key is bound to it.
    if (shell != nullptr && shell->GetKeyAction(keyFlags & kKeyCodeMask) == kTutorialAction) {
        Close();
        handled = true;
    }
}
