// The console window, which shows the log channels' output and takes command
// lines, and the chat panel, which shows chat and system messages for a few
// seconds and takes a chat line to send. Both are interface panels; their
// rectangles are on the 800 x 600 virtual screen.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/interface_host.h"
#include "platform/pixel_surface.h"
#include "platform/text_render.h"

class CConsoleWindow {
public:
    static constexpr int kMaxCommandHistory = 30;
    static constexpr int kDefaultHistoryDepth = 256;
    static constexpr int kMinWidth = 76;
    static constexpr int kMinHeight = 69;

    using Executor = std::function<void(const std::string&)>;

    // `execute` runs an entered line; empty means the game's interpreter.
    explicit CConsoleWindow(Executor execute = Executor());

    void AddText(const std::string& text);
    // Scales the virtual rectangle with the host (null: 1:1), clamps the size
    // to the display (the host's, else 800 x 600) and the minimum.
    void SetPosition(const ScreenRect& rect, CInterfaceHost* host = nullptr);
    void SetHistoryDepth(int lines);
    void Show(bool show);
    bool IsShown() const { return shown_; }

    void OnKeyDown(std::uint32_t key);
    void OnKeyUp(std::uint32_t key);
    void OnChar(std::uint32_t character);

    // Draws the whole window into a view of Width() x Height() pixels.
    void Draw(const platform::PixelView& target);

    const std::deque<std::string>& GetLines() const { return lines_; }
    const std::deque<std::string>& GetCommandHistory() const { return commands_; }
    const std::string& GetInput() const { return input_; }
    int GetCursor() const { return cursor_; }
    int GetAnchor() const { return anchor_; }
    int GetScroll() const { return scroll_; }
    int GetVisibleLines() const { return visibleLines_; }
    int GetHistoryDepth() const { return depth_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const ScreenRect& GetScreenRect() const { return screenRect_; }
    // Set after every change; the drawing clears it.
    bool IsDirty() const { return dirty_; }

private:
    void TrimToDepth();
    void Clamp();
    void ShowHistoryEntry();
    void DeleteSelection();
    int TextWidth(const std::string& text);

    Executor execute_;
    std::deque<std::string> commands_; // newest first
    int historyPos_ = -1;
    std::string input_;
    int cursor_ = 0;
    int anchor_ = 0;
    int width_ = 800;
    int height_ = 150;
    ScreenRect requested_{0, 0, 800, 150};
    ScreenRect screenRect_{0, 0, 800, 150};
    std::deque<std::string> lines_;
    int depth_ = kDefaultHistoryDepth;
    int visibleLines_ = 0;
    int scroll_ = 0;
    bool shift_ = false;
    bool ctrl_ = false;
    bool shown_ = false;
    bool dirty_ = true;
    std::shared_ptr<platform::TextFont> font_;
};

// A run of chat text in one colour; the colour is a GDI value (red in the
// low byte).
struct ChatPiece {
    std::string text;
    std::uint32_t colour = 0xFFFFFF;
};

struct ChatLine {
    std::vector<ChatPiece> pieces;
    std::uint32_t added = 0;
};

// Sends a chat line in a network game.
class IChatSender {
public:
    virtual ~IChatSender() = default;
    virtual bool IsNetworkGame() = 0;
    virtual void SendChat(const std::string& text) = 0;
};

class CChatPanel {
public:
    static constexpr int kWrapWidth = 780;
    static constexpr std::uint32_t kLifetime = 20000;
    static constexpr std::size_t kMaxInput = 200;
    // Received texts are cut to this many bytes before they are laid out.
    static constexpr std::size_t kMaxMessage = 512;

    // Width of a text in virtual pixels.
    using Measure = std::function<int(const std::string&)>;

    explicit CChatPanel(Measure measure, IChatSender* sender = nullptr);
    // The owner of the panel learns its text measure and its network side
    // after it is made.
    void SetMeasure(Measure measure) { measure_ = std::move(measure); }
    void SetSender(IChatSender* sender) { sender_ = sender; }

    void AddMessage(const std::string& text, std::uint32_t now);
    // Drops the lines older than the lifetime.
    void Expire(std::uint32_t now);
    void Clear() {
        lines_.clear();
        ++version_;
    }
    const std::deque<ChatLine>& GetLines() const { return lines_; }

    // Colour marks to coloured pieces.
    static std::vector<ChatPiece> ParseColours(const std::string& text);
    static std::uint32_t ColourOfDigit(int digit);

    // The input line.
    void OpenInput();
    bool IsInputOpen() const { return inputOpen_; }
    const std::string& GetInput() const { return input_; }
    int GetCursor() const { return cursor_; }
    void OnKeyDown(std::uint32_t key, bool ctrl);
    void OnChar(std::uint32_t character, bool ctrl);

    // Draws the lines at (10, 10 + 16 i) and the open input line, scaled from
    // the virtual screen by sx and sy.
    void Draw(const platform::PixelView& target, const platform::TextFont& font, float sx, float sy);
    // One line's pieces from the view's top-left corner, and the width they
    // take in the font.
    void DrawEntry(std::size_t index, const platform::PixelView& target,
                   const platform::TextFont& font) const;
    int LineWidth(std::size_t index, const platform::TextFont& font) const;
    // The open input line from the view's top-left corner.
    void DrawInput(const platform::PixelView& target, const platform::TextFont& font) const;
    // Grows with every change of what the panel shows (its lines and the
    // input line), so that a drawing of it knows when to be made again.
    std::uint64_t GetVersion() const { return version_; }

private:
    Measure measure_;
    IChatSender* sender_;
    std::deque<ChatLine> lines_;
    bool inputOpen_ = false;
    std::string input_;
    int cursor_ = 0;
    std::uint64_t version_ = 0;
};
