/*
 * Draws and drives two text controls, a choice that steps on and a one-line input, each painted on
 * surface 0, which its constructor adds. The choice box goes through SetIndex for its first text
 * and for every click. In the edit line, a key or character first passes FirstEdit or Navigate,
 * which settle whether a preset text is dropped or kept; then text and caret change and Redraw
 * repaints the panel. Both raise a changed flag that the owner's poll reads and clears, so one
 * change is reported once.
 */
#include "ui/choice_box.h"

#include <algorithm>
#include <memory>

#include "platform/text_render.h"
#include "platform/window_messages.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"

namespace {

constexpr int kPanelFlags = CI3DSurface::kVisible | CI3DSurface::kTransparent;

} // namespace

// ---- choice box ----

CChoiceBox::CChoiceBox(CInterface3D* owner, int left, int top, int right, int bottom, const char* first)
    : CInterfaceElement(owner), rect_{left, top, right, bottom} {
    bounds = rect_;
    AddSurface(CI3DSurface::CreateAtRect(owner, rect_, kPanelFlags));
    // Nothing removes items, so from here on index 0 exists, which SetIndex relies on as its
    // fallback.
    items_.emplace_back(first ? first : "");
    changed_ = false;
    // Raises changed_ again, so the first GetSelection returns true with index 0.
    SetIndex(0);
}

void CChoiceBox::AddItem(const char* text) {
    items_.emplace_back(text ? text : "");
}

void CChoiceBox::SetIndex(int i) {
    // Anything outside the list, a negative index too, shows the first choice.
    index_ = (i >= 0 && static_cast<std::size_t>(i) < items_.size()) ? i : 0;
    if (CI3DSurface* panel = GetSurface(0)) {
        if (panel->GetDC()) {
            panel->Clear();
            panel->DrawText(items_[static_cast<std::size_t>(index_)],
                            platform::PixelRect{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top}, 1,
                            kTextColour, 0, true);
            panel->ReleaseDC();
        }
    }
    // Raised even if the index stayed the same or the panel gave no DC.
    changed_ = true;
}

bool CChoiceBox::GetSelection(int& index) {
    index = index_;
    const bool was = changed_;
    changed_ = false;
    return was;
}

void CChoiceBox::OnLButtonDown(int, int, int) {
    if (interface_)
        interface_->PlaySound("buttons\\messbox\\ok.wav", false);
    // With three choices, a click at index 2 asks for 3, which SetIndex turns into 0.
    SetIndex(index_ + 1);
}

// ---- edit line ----

CEditLine::CEditLine(CInterface3D* owner, int left, int top, int right, int bottom)
    : CInterfaceElement(owner), rect_{left, top, right, bottom} {
    // The bounds stay empty: the line takes keys only, never the mouse.
    AddSurface(CI3DSurface::CreateAtRect(owner, rect_, kPanelFlags));
    Redraw();
    active_ = true;
}

// The classes are added bits: 3 admits digits, letters and blanks. Text already in the line is
// neither filtered nor shortened to the new limit.
void CEditLine::SetStyle(int classes, bool centred, int font, int maxLength, std::uint32_t textColour,
                         std::uint32_t caretColour) {
    classes_ = classes;
    centred_ = centred;
    font_ = font;
    maxLength_ = maxLength;
    textColour_ = textColour;
    caretColour_ = caretColour;
    Redraw();
}

// Skips the class, length and width checks of OnChar, and counts as a change even when the text is
// the same.
void CEditLine::SetText(const std::string& text) {
    edited_ = false;
    text_ = text;
    changed_ = true;
    caret_ = static_cast<int>(text_.size());
    Redraw();
}

void CEditLine::Redraw() {
    caret_ = std::clamp(caret_, 0, static_cast<int>(text_.size()));
    // Stays -1 if there is no panel or DC, or if the caret falls outside the line's width.
    caretX_ = -1;
    CI3DSurface* panel = GetSurface(0);
    if (!panel)
        return;
    const platform::PixelView* dc = panel->GetDC();
    if (!dc)
        return;
    panel->Clear();
    const int width = rect_.right - rect_.left;
    const int height = rect_.bottom - rect_.top;
    // The stars are also what is measured below, so the caret lines up with them and not with the
    // hidden text.
    const std::string shown = masked_ ? std::string(text_.size(), '*') : text_;
    panel->DrawText(shown, platform::PixelRect{0, 0, width, height}, font_, textColour_,
                    static_cast<int>(centred_ ? platform::kTextCentre : platform::kTextLeft), true);
    int x = 0, h = 0;
    if (interface_) {
        // The caret stands after the width of the text before it. Centred in a width of 200, with
        // a text 60 wide and 20 of it before the caret, x is 20 + 100 - 30 = 90.
        interface_->MeasureText(shown.substr(0, static_cast<std::size_t>(caret_)), font_, x, h);
        if (centred_) {
            int whole = 0;
            interface_->MeasureText(shown, font_, whole, h);
            x += width / 2 - whole / 2;
        }
    }
    if (x >= 0 && x < width) {
        caretX_ = x;
        int x1 = x, y1 = 0, x2 = x, y2 = height;
        if (interface_) {
            interface_->ScalePointToScreen(x1, y1);
            interface_->ScalePointToScreen(x2, y2);
        }
        const std::uint32_t pixel = platform::PackColour(dc->format, GdiToArgb(caretColour_));
        if (x1 >= 0 && x1 < dc->width)
            for (int y = std::max(y1, 0); y < std::min(y2, dc->height); ++y)
                dc->Set(x1, y, pixel);
    }
    panel->ReleaseDC();
}

// Drops a preset text at the first typing, Backspace or Delete. Later calls do nothing until
// SetText clears edited_.
void CEditLine::FirstEdit() {
    if (edited_)
        return;
    edited_ = true;
    text_.clear();
    caret_ = 0;
    changed_ = true;
}

// Moving the caret keeps a preset text and marks it edited: with "abc", Home and then X give
// "Xabc".
void CEditLine::Navigate() {
    if (edited_)
        return;
    edited_ = true;
    caret_ = static_cast<int>(text_.size());
}

void CEditLine::OnKeyDown(int virtualKey, int, int) {
    if (!active_)
        return;
    switch (static_cast<std::uint32_t>(virtualKey)) {
    case platform::kVkBack:
        FirstEdit();
        if (caret_ > 0) {
            text_.erase(static_cast<std::size_t>(caret_ - 1), 1);
            --caret_;
            changed_ = true;
        }
        break;
    case platform::kVkEnd:
        Navigate();
        caret_ = static_cast<int>(text_.size());
        break;
    case platform::kVkHome:
        Navigate();
        caret_ = 0;
        break;
    case platform::kVkLeft:
        Navigate();
        caret_ = std::max(caret_ - 1, 0);
        break;
    case platform::kVkRight:
        Navigate();
        // May step one past the end; Redraw clamps it.
        ++caret_;
        break;
    case platform::kVkDelete:
        FirstEdit();
        if (caret_ < static_cast<int>(text_.size())) {
            text_.erase(static_cast<std::size_t>(caret_), 1);
            changed_ = true;
        }
        break;
    default:
        // Other keys leave handled as it was and cause no redraw.
        return;
    }
    Redraw();
    handled = true;
}

void CEditLine::OnChar(int character, int, int) {
    if (!active_)
        return;
    if (character == 8 || character == 9 || character == 13 || character == 27)
        return;
    if (interface_ && interface_->ctrlDown)
        return;
    // Control characters never enter a text: a name carrying them would
    // reach the peers and the message log. Only single bytes are characters.
    if (character < 32 || character > 255)
        return;
    int cls = kOthers;
    if (character >= '0' && character <= '9')
        cls = kDigits;
    else if ((character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
             character == ' ')
        cls = kLetters;
    else if (character == '.' || character == ':')
        cls = kDotColon;
    // Refused before FirstEdit, so a character of a wrong class does not wipe a preset text.
    if ((classes_ & cls) == 0)
        return;
    FirstEdit();
    std::string candidate = text_;
    candidate.insert(static_cast<std::size_t>(caret_), 1, static_cast<char>(character));
    int w = 0, h = 0;
    if (interface_)
        interface_->MeasureText(masked_ ? std::string(candidate.size(), '*') : candidate, font_, w, h);
    if (static_cast<int>(text_.size()) < maxLength_ && w < rect_.right - rect_.left) {
        text_ = std::move(candidate);
        changed_ = true;
        ++caret_;
    }
    Redraw();
    handled = true;
}
