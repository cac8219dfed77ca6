// Two small text controls, each drawn on one text panel of its own: the
// choice box, which shows one text of a list and steps to the next on every
// click, and the edit line, a one-line text input with a caret. Owners poll
// both each frame for a change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pixel_surface.h"
#include "ui/interface_element.h"

class CChoiceBox : public CInterfaceElement {
public:
    static constexpr std::uint32_t kTextColour = 0xA7D7E4;

    // A null first text is an empty one.
    CChoiceBox(CInterface3D* owner, int left, int top, int right, int bottom, const char* first);

    // Appends a choice (null: an empty text); nothing is redrawn.
    void AddItem(const char* text);
    // Shows choice i; an index outside the list shows the first.
    void SetIndex(int i);
    // Writes the index; true when a choice was drawn since the last call.
    bool GetSelection(int& index);

    // Steps to the next choice, wrapping; the click stays unhandled so that
    // later children under the point get it too.
    void OnLButtonDown(int buttons, int x, int y) override;
    // A double click is not a second step.
    void OnLButtonDblClk(int, int, int) override {}

    int GetIndex() const { return index_; }
    const std::vector<std::string>& GetItems() const { return items_; }

private:
    std::vector<std::string> items_;
    int index_ = 0;
    bool changed_ = false;
    platform::PixelRect rect_;
};

class CEditLine : public CInterfaceElement {
public:
    // Character classes.
    static constexpr int kDigits = 1;
    static constexpr int kLetters = 2;
    static constexpr int kOthers = 4;
    static constexpr int kDotColon = 8;

    CEditLine(CInterface3D* owner, int left, int top, int right, int bottom);

    void SetStyle(int classes, bool centred, int font, int maxLength, std::uint32_t textColour,
                  std::uint32_t caretColour);
    // A text set here counts as not edited: the first edit replaces it.
    void SetText(const std::string& text);
    // An inactive line ignores keys; its caret is still drawn.
    void SetActive(bool active) { active_ = active; }
    // A masked line shows one "*" per character of its text (passwords).
    void SetMasked(bool masked) {
        masked_ = masked;
        Redraw();
    }
    bool IsMasked() const { return masked_; }
    void Redraw();

    void OnKeyDown(int virtualKey, int repeatCount, int keyFlags) override;
    void OnChar(int character, int repeatCount, int keyFlags) override;

    const std::string& GetText() const { return text_; }
    int GetCaret() const { return caret_; }
    bool IsEdited() const { return edited_; }
    // True when the text changed since the last call.
    bool GetChanged() {
        const bool was = changed_;
        changed_ = false;
        return was;
    }
    // The caret's x in virtual units at the last redraw; -1 when it was not drawn.
    int GetCaretX() const { return caretX_; }

private:
    void FirstEdit();
    void Navigate();

    platform::PixelRect rect_;
    int classes_ = 15;
    bool centred_ = false;
    int font_ = 1;
    int maxLength_ = 50;
    std::uint32_t textColour_ = 0xFFFFFF;
    std::uint32_t caretColour_ = 255;
    std::string text_;
    int caret_ = 0;
    bool edited_ = false;
    bool active_ = true;
    bool changed_ = false;
    bool masked_ = false;
    int caretX_ = -1;
};
