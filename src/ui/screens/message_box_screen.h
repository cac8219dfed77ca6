// The one modal question box of the interface: a centred panel with a title,
// a body text or a one-line text entry, and OK and/or Cancel buttons. The
// answer goes to the screen below as the command id with bit 1 (OK) or bit 2
// (Cancel) or-ed in. The quit box (QuitCommandId) ends the program on OK after
// the exit movie instead of answering.
#pragma once

#include <cstdint>
#include <string>

#include "ui/interface_screen.h"

class CEditLine;

// Where the box's parts lie on the 800 x 600 virtual screen for a title and
// body height and the box's flags.
struct MessageBoxLayout {
    int top = 0;
    // The backdrop's bottom.
    int bottom = 0;
    // Left edges of the OK and Cancel buttons; -1 when the box has none.
    int okLeft = -1;
    int cancelLeft = -1;
    int buttonTop = 0;
    int buttonBottom = 0;
    // Where the title and the body (or the edit line) start on the screen.
    int titleTop = 0;
    int bodyTop = 0;
};

class CMessageBoxScreen : public CInterfaceScreen {
public:
    static constexpr std::uint32_t QuitCommandId = 0xFFFF0000u;
    static constexpr std::uint32_t kOk = 1;
    static constexpr std::uint32_t kCancel = 2;
    static constexpr std::uint32_t kEditLine = 4;
    static constexpr int kDefaultMaxLength = 50;
    static constexpr int kButtonWidth = 74;
    static constexpr int kButtonHeight = 48;
    static constexpr int kExitMovieHold = 30000;

    // A box with a body text: the title and text keys are looked up now (a
    // key the text table lacks shows itself).
    CMessageBoxScreen(CInterface3D* owner, const std::string& titleKey, const std::string& textKey,
                      std::uint32_t commandId, std::uint32_t flags, int bodyFormat);
    // A body shown as it stands (a formatted text or a reason), never looked up.
    struct LiteralBody {
        std::string text;
    };
    CMessageBoxScreen(CInterface3D* owner, const std::string& titleKey, const LiteralBody& body,
                      std::uint32_t commandId, std::uint32_t flags, int bodyFormat);
    // A box with a text entry (flag 4 is added): `text` gives the entry's first
    // text and receives the entered text on OK, never longer than maxLength
    // characters; Cancel leaves it as it was. A masked entry shows one "*" per
    // character. The caller keeps `text` alive while the box is open.
    CMessageBoxScreen(CInterface3D* owner, const std::string& titleKey, std::string* text,
                      std::uint32_t commandId, std::uint32_t flags, int bodyFormat,
                      int maxLength = kDefaultMaxLength, bool masked = false);
    ~CMessageBoxScreen() override;

    static MessageBoxLayout ComputeLayout(int titleHeight, int bodyHeight, std::uint32_t flags);

    void Init() override;
    void Release() override;
    void OnLButtonDown(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;

    const std::string& GetTitle() const { return title_; }
    const std::string& GetBody() const { return body_; }
    std::uint32_t GetCommandId() const { return commandId_; }
    std::uint32_t GetFlags() const { return flags_; }
    const MessageBoxLayout& GetLayout() const { return layout_; }
    // The body font: 1 for the quit box, 2 for every other.
    int GetBodyFont() const { return commandId_ == QuitCommandId ? 1 : 2; }
    CEditLine* GetEditLine() const { return editLine_; }

private:
    void AnswerOk();
    void AnswerCancel();
    std::string LookUp(const std::string& key) const;
    int MeasureHeight(const std::string& text, int width, int font) const;

    std::string title_;
    std::string body_;
    std::uint32_t commandId_;
    std::uint32_t flags_;
    int bodyFormat_;
    std::string* editText_ = nullptr;
    int maxLength_ = kDefaultMaxLength;
    bool masked_ = false;
    CEditLine* editLine_ = nullptr;
    MessageBoxLayout layout_;
};
