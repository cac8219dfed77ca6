/*
 * Lays out, draws and answers a modal question. Init adds the panel surface, measures the title
 * and the body or edit line, gets the positions from ComputeLayout, then draws the text and places
 * the frame, buttons and hot areas by them. Mouse and keyboard both end in AnswerOk or
 * AnswerCancel, which, except for the quit box's OK, ask the owner to pop the box with the command
 * id and an answer bit. Text drawn on the panel uses panel coordinates, 200 and 50 less than the
 * layout's screen coordinates.
 */
#include "ui/screens/message_box_screen.h"

#include <algorithm>
#include <memory>

#include "models/interface_figure.h"
#include "platform/text_render.h"
#include "platform/window_messages.h"
#include "ui/choice_box.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"

namespace {

constexpr int kPanelLeft = 200;
constexpr int kPanelTop = 50;
constexpr int kPanelRight = 600;
constexpr int kPanelBottom = 500;
constexpr int kTextLeft = 15;
constexpr int kTextRight = 385;
constexpr int kTitleFont = 2;
constexpr std::uint32_t kTitleColour = 0x31B3FF;
constexpr std::uint32_t kBodyColour = 0xA7D7E4;
constexpr std::uint32_t kBackdrop = 0xA0000000u;
constexpr float kDepth = 3.0f;
constexpr float kScale = 100.0f;
constexpr int kOkTip = 50100;
constexpr int kCancelTip = 50101;
constexpr int kAllClasses = 15;

bool HasBoth(std::uint32_t flags) {
    return (flags & CMessageBoxScreen::kOk) != 0 && (flags & CMessageBoxScreen::kCancel) != 0;
}

} // namespace

// Clears kEditLine so that a caller's flags cannot ask for a text entry with no string behind it;
// Init and AnswerOk choose by that flag.
CMessageBoxScreen::CMessageBoxScreen(CInterface3D* owner, const std::string& titleKey,
                                     const std::string& textKey, std::uint32_t commandId, std::uint32_t flags,
                                     int bodyFormat)
    : CInterfaceScreen(owner), commandId_(commandId), flags_(flags & ~kEditLine), bodyFormat_(bodyFormat) {
    title_ = LookUp(titleKey);
    body_ = LookUp(textKey);
}

CMessageBoxScreen::CMessageBoxScreen(CInterface3D* owner, const std::string& titleKey,
                                     const LiteralBody& body, std::uint32_t commandId, std::uint32_t flags,
                                     int bodyFormat)
    : CInterfaceScreen(owner), commandId_(commandId), flags_(flags & ~kEditLine), bodyFormat_(bodyFormat) {
    title_ = LookUp(titleKey);
    body_ = body.text;
}

// A negative maxLength becomes 0, since the later casts to size_t would turn it into a huge limit.
CMessageBoxScreen::CMessageBoxScreen(CInterface3D* owner, const std::string& titleKey, std::string* text,
                                     std::uint32_t commandId, std::uint32_t flags, int bodyFormat,
                                     int maxLength, bool masked)
    : CInterfaceScreen(owner), commandId_(commandId), flags_(flags | kEditLine), bodyFormat_(bodyFormat),
      editText_(text), maxLength_(std::max(maxLength, 0)), masked_(masked) {
    title_ = LookUp(titleKey);
}

CMessageBoxScreen::~CMessageBoxScreen() = default;

std::string CMessageBoxScreen::LookUp(const std::string& key) const {
    std::string text = owner_ ? owner_->GetText(key) : std::string();
    return text.empty() ? key : text;
}

// For heights 30 and 60 with both buttons, h is 90, top 200, bottom 350, titleTop 215 and bodyTop
// 260, and the buttons run from 376 to 424.
MessageBoxLayout CMessageBoxScreen::ComputeLayout(int titleHeight, int bodyHeight, std::uint32_t flags) {
    MessageBoxLayout l;
    const int h = titleHeight + bodyHeight;
    // Top and bottom lie evenly around 275, the middle of the panel's 50 to 500, apart from the
    // rounding of an odd h.
    l.top = (490 - h) / 2;
    l.bottom = l.top + h + 60;
    l.titleTop = l.top + 15;
    l.bodyTop = l.top + titleHeight + 30;
    l.buttonTop = l.bottom + 26;
    l.buttonBottom = l.bottom + 74;
    // The 74-wide buttons are centred on 300 and 500 as a pair, or on 400, the middle of the
    // screen, when alone. With neither flag set, the last branch still gives a Cancel button.
    if (HasBoth(flags)) {
        l.okLeft = 263;
        l.cancelLeft = 463;
    } else if ((flags & kOk) != 0) {
        l.okLeft = 363;
    } else {
        l.cancelLeft = 363;
    }
    return l;
}

// The height is the wrapped line count times the height of "A". The count comes from surface 0, so
// Init has to add the panel before it measures; an empty text still takes one line.
int CMessageBoxScreen::MeasureHeight(const std::string& text, int width, int font) const {
    if (!owner_)
        return 0;
    int w = 0, line = 0;
    owner_->MeasureText("A", font, w, line);
    CI3DSurface* panel = GetSurface(0);
    if (!panel)
        return line;
    const std::size_t lines = std::max<std::size_t>(panel->WrapLines(text, width, font).size(), 1);
    return static_cast<int>(lines) * line;
}

void CMessageBoxScreen::Init() {
    const int bodyFont = GetBodyFont();
    CI3DSurface* panel = AddSurface(std::make_unique<CI3DSurface>(
        owner_, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, CI3DSurface::kVisible | 1, true));
    // Remembers whether the context was obtained, so that text is drawn and ReleaseDC called just
    // in that case; the layout is worked out either way.
    const bool dc = panel != nullptr && panel->GetDC() != nullptr;
    const int titleHeight = MeasureHeight(title_, kTextRight - kTextLeft, kTitleFont);
    int bodyHeight = 0;
    if ((flags_ & kEditLine) != 0) {
        int w = 0;
        if (owner_)
            owner_->MeasureText("A", bodyFont, w, bodyHeight);
    } else {
        bodyHeight = MeasureHeight(body_, kTextRight - kTextLeft, bodyFont);
    }
    layout_ = ComputeLayout(titleHeight, bodyHeight, flags_);
    // Panel y is screen y less 50: the title's top - 35 is titleTop on the screen, and the body's
    // top + titleHeight - 20 is bodyTop.
    const int top = layout_.top;
    const int panelFormat = static_cast<int>(platform::kTextWordBreak | platform::kTextCentre);
    if (dc)
        panel->DrawText(title_, platform::PixelRect{kTextLeft, top - 35, kTextRight, 450}, kTitleFont,
                        kTitleColour, panelFormat, true);
    if ((flags_ & kEditLine) != 0) {
        // The edit line takes screen coordinates, so 215 and 585 are the panel's text edges 15 and
        // 385 plus 200.
        auto line = std::make_unique<CEditLine>(owner_, 215, layout_.bodyTop, 585,
                                                top + titleHeight + bodyHeight + 30);
        line->SetStyle(kAllClasses, false, bodyFont, maxLength_, kBodyColour, kTitleColour);
        line->SetMasked(masked_);
        std::string first = editText_ ? *editText_ : std::string();
        if (first.size() > static_cast<std::size_t>(maxLength_))
            first.resize(static_cast<std::size_t>(maxLength_));
        line->SetText(first);
        // AddChild receives the ownership; editLine_ is a plain pointer for reading the text back
        // in AnswerOk.
        editLine_ = static_cast<CEditLine*>(AddChild(std::move(line)));
    } else if (dc) {
        panel->DrawText(body_, platform::PixelRect{kTextLeft, top + titleHeight - 20, kTextRight, 450},
                        bodyFont, kBodyColour, bodyFormat_ | static_cast<int>(platform::kTextWordBreak),
                        true);
    }
    if (dc)
        panel->ReleaseDC();

    AddPicture("saveload", 3, nullptr);
    if (CI3DFigure* backdrop = AddSprite(nullptr)) {
        backdrop->BuildQuad(kDepth, kScale, kPanelLeft, static_cast<float>(top), kPanelRight,
                            static_cast<float>(layout_.bottom), 0, 0, 256, 256);
        backdrop->SetFlags(backdrop->GetFlags() | kI3DSolidColour);
        backdrop->argb = kBackdrop;
    }
    if (CI3DFigure* frame = AddSprite(nullptr))
        frame->BuildFrame(kDepth, kScale, 195, static_cast<float>(top - 5), 605,
                          static_cast<float>(layout_.bottom + 5), 5, 2, 254, 180, 249);
    // Made even when the box shows no OK button, so that index 0 stays OK and index 1 stays Cancel
    // for OnLButtonDown. Without the button it gets no rectangle.
    CHotArea* ok = NewHotArea();
    CHotArea* cancel = nullptr;
    if (layout_.okLeft >= 0) {
        if (CI3DFigure* button = AddSprite(nullptr))
            button->BuildQuad(kDepth, kScale, static_cast<float>(layout_.okLeft),
                              static_cast<float>(layout_.buttonTop),
                              static_cast<float>(layout_.okLeft + kButtonWidth),
                              static_cast<float>(layout_.buttonBottom), 81, 2, 155, 50);
        ok->SetRect(layout_.okLeft, layout_.buttonTop, layout_.okLeft + kButtonWidth, layout_.buttonBottom);
        ok->SetTip(kOkTip, 1, 0);
    }
    if (layout_.cancelLeft >= 0) {
        cancel = NewHotArea();
        if (CI3DFigure* button = AddSprite(nullptr))
            button->BuildQuad(kDepth, kScale, static_cast<float>(layout_.cancelLeft),
                              static_cast<float>(layout_.buttonTop),
                              static_cast<float>(layout_.cancelLeft + kButtonWidth),
                              static_cast<float>(layout_.buttonBottom), 160, 2, 234, 50);
        cancel->SetRect(layout_.cancelLeft, layout_.buttonTop, layout_.cancelLeft + kButtonWidth,
                        layout_.buttonBottom);
        cancel->SetTip(kCancelTip, 1, 0);
    }
}

void CMessageBoxScreen::Release() {
    ClearSprites();
    ClearSurfaces();
}

void CMessageBoxScreen::AnswerOk() {
    if (commandId_ == QuitCommandId) {
        // The quit box never answers: its OK ends the program after the exit movie.
        if (IInterfaceShell* shell = owner_ ? owner_->GetShell() : nullptr) {
            shell->PlayMovie("Movies\\Exit.bik", kExitMovieHold);
            shell->RequestQuit(0);
        }
        return;
    }
    if (owner_)
        owner_->PlaySound("buttons\\messbox\\ok.wav", false);
    // The entry is copied out before the pop is requested, so the caller's string is complete when
    // the answer arrives. Cutting the length again keeps the limit whatever the edit line returns.
    if ((flags_ & kEditLine) != 0 && editText_ != nullptr && editLine_ != nullptr) {
        std::string text = editLine_->GetText();
        if (text.size() > static_cast<std::size_t>(maxLength_))
            text.resize(static_cast<std::size_t>(maxLength_));
        *editText_ = text;
    }
    // Command id 0x10000 is answered as 0x10001. An id with the low answer bits already set would
    // blur the two answers.
    if (owner_)
        owner_->RequestPop(static_cast<int>(commandId_ | kOk));
}

void CMessageBoxScreen::AnswerCancel() {
    if (!owner_)
        return;
    owner_->PlaySound("buttons\\messbox\\cancel.wav", false);
    owner_->RequestPop(static_cast<int>(commandId_ | kCancel));
}

void CMessageBoxScreen::OnLButtonDown(int buttons, int x, int y) {
    CInterfaceScreen::OnLButtonDown(buttons, x, y);
    const int area = HotAreaAt(x, y);
    if (area == 0 && GetHotArea(0) != nullptr && GetHotArea(0)->IsEnabled())
        AnswerOk();
    else if (area == 1)
        AnswerCancel();
}

void CMessageBoxScreen::OnKeyDown(int key, int repeatCount, int keyFlags) {
    CInterfaceScreen::OnKeyDown(key, repeatCount, keyFlags);
    // A key the base class has already handled must not answer the box as well.
    if (handled)
        return;
    if (static_cast<std::uint32_t>(key) == platform::kVkReturn) {
        AnswerOk();
        handled = true;
    } else if (static_cast<std::uint32_t>(key) == platform::kVkEscape) {
        // Escape gives the Cancel code even in a box that shows just an OK button, so the screen
        // below must expect both.
        AnswerCancel();
        handled = true;
    }
}
