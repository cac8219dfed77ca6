/*
 * Keeps and draws two text displays with an input line each: a console with scrolling, selection
 * and command history, and a chat panel with coloured lines that expire. In the console, key
 * events move the cursor, history and scroll position, while characters edit the input; Return
 * stores the line, echoes it through AddText and then runs it. Chat messages are split into
 * colours, wrapped by measured width and stamped with a time that Expire checks. Console changes
 * set dirty_, which Draw clears, and chat changes raise version_.
 */
#include "ui/console_window.h"

#include <algorithm>

#include "services/console_commands.h"
#include "platform/window_messages.h"

using namespace platform;

namespace {

constexpr std::uint32_t kBackColour = 0xFF282828;
constexpr std::uint32_t kTextColour = 0xFFB4B4B4;
constexpr std::uint32_t kSelectColour = 0xFF505050;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// A GDI colour value (red in the low byte) as 0xAARRGGBB.
std::uint32_t GdiToArgb(std::uint32_t c) {
    // Swaps red and blue and makes the colour opaque: 0x0000FF, red in GDI order, becomes
    // 0xFFFF0000.
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

void DrawLine(const PixelView& view, const TextFont& font, const std::string& text, int left, int top,
              int right, int bottom, std::uint32_t argb) {
    PixelRect r{left, top, right, bottom};
    TextStyle style;
    style.textColour = argb;
    DrawText(view, font, text, &r, kTextLeft | kTextSingleLine, style);
}

} // namespace

// ---- console window ----

CConsoleWindow::CConsoleWindow(Executor execute) : execute_(std::move(execute)) {
    // OnChar calls execute_ without a check, so an empty one is replaced here.
    if (!execute_)
        execute_ = [](const std::string& line) { ExecuteConsoleLine(line); };
    SetPosition(requested_);
}

// Without a font each character counts as 7 pixels, so "> " is 14 wide. Creation is tried again on
// the next call.
int CConsoleWindow::TextWidth(const std::string& text) {
    if (!font_)
        font_ = TextFont::Create(FontDesc{"Courier New", -12, 400, false});
    if (!font_)
        return static_cast<int>(text.size()) * 7;
    int w = 0, h = 0;
    MeasureText(*font_, text, 0, &w, &h);
    return w;
}

// The text up to the first newline continues the last line, and each newline starts another: "ab"
// followed by "c\nd" gives "abc" and "d". A trailing newline leaves an empty last line for the
// next text to fill.
void CConsoleWindow::AddText(const std::string& text) {
    std::size_t start = 0;
    bool first = true;
    int newLines = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (first) {
            if (lines_.empty())
                lines_.push_back(piece);
            else
                lines_.back() += piece;
            first = false;
        } else {
            lines_.push_back(piece);
            ++newLines;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Keep the same lines in view while scrolled back.
    if (scroll_ > 0)
        scroll_ += newLines;
    // Comes after scroll_ has grown, because it also limits scroll_ to the lines that remain.
    TrimToDepth();
    dirty_ = true;
}

// Drops the oldest lines first. The scroll limit is the number of lines that don't fit: 50 lines
// with 18 visible allow 32.
void CConsoleWindow::TrimToDepth() {
    while (static_cast<int>(lines_.size()) > depth_)
        lines_.pop_front();
    int maxScroll = std::max(0, static_cast<int>(lines_.size()) - visibleLines_);
    scroll_ = std::clamp(scroll_, 0, maxScroll);
}

void CConsoleWindow::SetPosition(const ScreenRect& rect, CInterfaceHost* host) {
    requested_ = rect;
    ScreenRect s = host ? host->ScaleRectToScreen(rect) : rect;
    int dw = host ? host->GetDisplayWidth() : 800;
    int dh = host ? host->GetDisplayHeight() : 600;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; on a display smaller than the minimum size, the minimum wins.
    width_ = std::clamp(s.right - s.left, kMinWidth, std::max(kMinWidth, dw));
    height_ = std::clamp(s.bottom - s.top, kMinHeight, std::max(kMinHeight, dh));
    screenRect_ = {s.left, s.top, s.left + width_, s.top + height_};
    // Rows are 15 pixels apart: a height of 309 gives 285 / 15 - 1 = 18 rows.
    visibleLines_ = (height_ - 24) / 15 - 1;
    dirty_ = true;
}

void CConsoleWindow::SetHistoryDepth(int lines) {
    depth_ = std::max(0, lines);
    TrimToDepth();
    dirty_ = true;
}

void CConsoleWindow::Show(bool show) {
    shown_ = show;
    dirty_ = true;
}

// Also marks the window for repainting; both OnKeyDown and OnChar end here and rely on that.
void CConsoleWindow::Clamp() {
    int len = static_cast<int>(input_.size());
    cursor_ = std::clamp(cursor_, 0, len);
    anchor_ = std::clamp(anchor_, 0, len);
    dirty_ = true;
}

// Entry 0 is the newest command. Positions -1 and commands_.size() lie just outside the history
// and show an empty input.
void CConsoleWindow::ShowHistoryEntry() {
    if (historyPos_ >= 0 && historyPos_ < static_cast<int>(commands_.size()))
        input_ = commands_[historyPos_];
    else
        input_.clear();
    cursor_ = anchor_ = static_cast<int>(input_.size());
}

// The selection is the span between anchor_ and cursor_, whichever comes first. Both must lie
// within input_, which Clamp ensures at the end of each key or character.
void CConsoleWindow::DeleteSelection() {
    int a = std::min(cursor_, anchor_), b = std::max(cursor_, anchor_);
    input_.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    cursor_ = anchor_ = a;
}

// The cases may step past the limits, as scroll_, cursor_ and anchor_ are all clamped at the end.
// With Shift held anchor_ stays behind and a selection grows; without it anchor_ follows the
// cursor.
void CConsoleWindow::OnKeyDown(std::uint32_t key) {
    int lines = static_cast<int>(lines_.size());
    switch (key) {
    case kVkShift:
        shift_ = true;
        break;
    case kVkControl:
        ctrl_ = true;
        break;
    case kVkPrior:
        // scroll_ counts lines back from the newest, so a larger value shows older text.
        scroll_ += ctrl_ ? visibleLines_ : 1;
        break;
    case kVkNext:
        scroll_ -= ctrl_ ? visibleLines_ : 1;
        break;
    case kVkEnd:
        if (ctrl_) {
            scroll_ = 0;
        } else {
            cursor_ = static_cast<int>(input_.size());
            if (!shift_)
                anchor_ = cursor_;
        }
        break;
    case kVkHome:
        if (ctrl_) {
            scroll_ = std::max(0, lines - visibleLines_);
        } else {
            cursor_ = 0;
            if (!shift_)
                anchor_ = cursor_;
        }
        break;
    case kVkLeft:
        --cursor_;
        Clamp();
        if (!shift_)
            anchor_ = cursor_;
        break;
    case kVkRight:
        ++cursor_;
        Clamp();
        if (!shift_)
            anchor_ = cursor_;
        break;
    case kVkUp:
        // With two commands, repeated Up shows the newest, the older one and then an empty line,
        // where it stops. Down walks back to -1, also empty.
        if (historyPos_ < static_cast<int>(commands_.size()))
            ++historyPos_;
        ShowHistoryEntry();
        break;
    case kVkDown:
        if (historyPos_ >= 0)
            --historyPos_;
        ShowHistoryEntry();
        break;
    case kVkDelete:
        // Without a selection Delete takes the character after the cursor, and nothing at the end
        // of the input.
        if (cursor_ == anchor_) {
            if (cursor_ < static_cast<int>(input_.size()))
                input_.erase(static_cast<std::size_t>(cursor_), 1);
        } else {
            DeleteSelection();
        }
        break;
    default:
        break;
    }
    scroll_ = std::clamp(scroll_, 0, std::max(0, lines - visibleLines_));
    Clamp();
}

void CConsoleWindow::OnKeyUp(std::uint32_t key) {
    if (key == kVkShift)
        shift_ = false;
    else if (key == kVkControl)
        ctrl_ = false;
}

void CConsoleWindow::OnChar(std::uint32_t c) {
    // The key codes of Backspace, Return and Escape equal their character codes 8, 13 and 27, so
    // they can be compared with c.
    if (c == kVkBack) {
        if (cursor_ != anchor_) {
            DeleteSelection();
        } else if (cursor_ > 0) {
            input_.erase(static_cast<std::size_t>(cursor_ - 1), 1);
            cursor_ = anchor_ = cursor_ - 1;
        }
    } else if (c == kVkReturn) {
        // Copied because input_ is cleared before the command runs. An empty line is stored and
        // run too.
        std::string line = input_;
        commands_.push_front(line);
        while (static_cast<int>(commands_.size()) > kMaxCommandHistory)
            commands_.pop_back();
        historyPos_ = -1;
        input_.clear();
        cursor_ = anchor_ = 0;
        // The echo comes before the command, so its output follows it; the newline gives that
        // output a line of its own.
        AddText("> " + line + "\n");
        // Runs after the history, input and cursor are settled, so a command that prints to this
        // console finds it in a consistent state.
        execute_(line);
    } else if (c == kVkEscape) {
        input_.clear();
        cursor_ = anchor_ = 0;
    } else if (!ctrl_ && c >= 0x20 && c <= 0xFF) {
        // Typing replaces the selection, and leaves cursor_ at the place to insert.
        if (cursor_ != anchor_)
            DeleteSelection();
        input_.insert(static_cast<std::size_t>(cursor_), 1, static_cast<char>(c));
        cursor_ = anchor_ = cursor_ + 1;
    }
    Clamp();
}

// Works in coordinates local to the view, from the bottom up: the input band takes the lowest 31
// pixels and the text rows stack above it.
void CConsoleWindow::Draw(const PixelView& view) {
    dirty_ = false;
    if (!font_)
        font_ = TextFont::Create(FontDesc{"Courier New", -12, 400, false});
    const int w = std::min(width_, view.width), h = std::min(height_, view.height);
    FillPixels(view, PixelRect{0, 0, w, std::max(0, h - 31)}, PackColour(view.format, kBackColour));
    if (font_) {
        int count = static_cast<int>(lines_.size());
        for (int i = 0; i < visibleLines_; ++i) {
            // With 50 lines and scroll_ 3, the lowest row shows index 46 and each row above it the
            // line before.
            int index = count - 1 - scroll_ - i;
            if (index < 0)
                break;
            // Rows are 15 apart but their boxes 20 high. The lowest box ends at h - 26, 5 pixels
            // inside the input band, which is filled afterwards and covers any overlap.
            int top = h - 46 - 15 * i;
            DrawLine(view, *font_, lines_[index], 8, top, w - 18, top + 20, kTextColour);
        }
        // The lower "+" tells of newer lines below the view, the upper one of older lines above
        // it.
        if (scroll_ > 0)
            DrawLine(view, *font_, "+", w - 16, h - 46, w, h - 31, kTextColour);
        if (count - scroll_ > visibleLines_)
            DrawLine(view, *font_, "+", w - 16, 8, w, 23, kTextColour);
    }
    // The input band.
    FillPixels(view, PixelRect{0, std::max(0, h - 31), w, h}, PackColour(view.format, kBackColour));
    int prompt = TextWidth("> ");
    // Filled before the input text is drawn, so that the text lies on top of the highlight.
    if (cursor_ != anchor_) {
        int a = std::min(cursor_, anchor_), b = std::max(cursor_, anchor_);
        int x0 = 8 + prompt + TextWidth(input_.substr(0, static_cast<std::size_t>(a)));
        int x1 = 8 + prompt + TextWidth(input_.substr(0, static_cast<std::size_t>(b)));
        FillPixels(view, PixelRect{x0, h - 23, std::min(x1, w), h - 8},
                   PackColour(view.format, kSelectColour));
    }
    if (font_)
        DrawLine(view, *font_, "> " + input_, 8, h - 23, w, h - 3, kWhite);
    // Measured from the start of the input, which does not scroll sideways; within 16 pixels of
    // the right edge the caret is not drawn.
    int caret = 8 + prompt + TextWidth(input_.substr(0, static_cast<std::size_t>(cursor_)));
    if (caret < w - 16)
        FillPixels(view, PixelRect{caret, h - 23, caret + 2, h - 8}, PackColour(view.format, kWhite));
}

// ---- chat panel ----

CChatPanel::CChatPanel(Measure measure, IChatSender* sender)
    : measure_(std::move(measure)), sender_(sender) {}

// Bit 1 is red, 2 green and 4 blue, so 3 gives yellow (0xFFFF00), 7 white and 0 black.
std::uint32_t CChatPanel::ColourOfDigit(int digit) {
    std::uint32_t c = 0;
    if (digit & 1)
        c += 0xFF0000;
    if (digit & 2)
        c += 0x00FF00;
    if (digit & 4)
        c += 0x0000FF;
    return c;
}

// Text before the first mark has ChatPiece's default colour. A mark is "^" and the character after
// it, both removed; anything but 0 to 7 gives white. "a^1b^^c" yields "a", a red "b" and a white
// "c". Marks with no text between them leave no empty piece.
std::vector<ChatPiece> CChatPanel::ParseColours(const std::string& text) {
    std::vector<ChatPiece> pieces;
    ChatPiece current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^') {
            std::uint32_t colour = 0xFFFFFF;
            if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7')
                colour = ColourOfDigit(text[i + 1] - '0');
            ++i; // the mark's second character, whatever it is
            if (!current.text.empty())
                pieces.push_back(current);
            current = ChatPiece{std::string(), colour};
            continue;
        }
        current.text.push_back(text[i]);
    }
    if (!current.text.empty())
        pieces.push_back(current);
    return pieces;
}

void CChatPanel::AddMessage(const std::string& text, std::uint32_t now) {
    // Texts from other players are cut before they are laid out.
    std::string capped = text.substr(0, kMaxMessage);
    struct Cell {
        char c;
        std::uint32_t colour;
    };
    // One cell for each visible character, so that a line can break anywhere, even inside a
    // coloured piece, and the marks take no width.
    std::vector<Cell> cells;
    for (const ChatPiece& p : ParseColours(capped))
        for (char c : p.text)
            cells.push_back({c, p.colour});

    std::size_t start = 0;
    while (start < cells.size()) {
        // The longest run that fits; broken at its last blank, or inside a
        // word that is wider than a line by itself.
        std::string plain;
        std::size_t end = start;
        std::size_t lastBlank = std::string::npos;
        while (end < cells.size()) {
            plain.push_back(cells[end].c);
            // The first character of a line is accepted even if it is too wide by itself;
            // otherwise start would never advance and the loop would not end.
            if (measure_(plain) > kWrapWidth && end > start) {
                plain.pop_back();
                break;
            }
            if (cells[end].c == ' ')
                lastBlank = end;
            ++end;
        }
        std::size_t next = end;
        // If "hello world" fits only up to "hello wo", the line ends at blank 5 and the next
        // starts at 6, dropping the blank. A blank at the very start is no break point, as it
        // would give an empty line. The last run, which fits whole, is not broken.
        if (end < cells.size() && lastBlank != std::string::npos && lastBlank > start) {
            end = lastBlank;
            next = lastBlank + 1;
        }
        ChatLine line;
        line.added = now;
        // Rebuilds pieces from the cells, starting a new one only where the colour changes.
        for (std::size_t i = start; i < end; ++i) {
            if (line.pieces.empty() || line.pieces.back().colour != cells[i].colour)
                line.pieces.push_back(ChatPiece{std::string(), cells[i].colour});
            line.pieces.back().text.push_back(cells[i].c);
        }
        lines_.push_back(line);
        start = next;
    }
    ++version_;
}

void CChatPanel::Expire(std::uint32_t now) {
    const std::size_t before = lines_.size();
    // The unsigned difference holds when the clock wraps: added at 0xFFFFFFF0 and checked at 0x10,
    // a line is 32 old. A line exactly kLifetime old stays.
    while (!lines_.empty() && now - lines_.front().added > kLifetime)
        lines_.pop_front();
    // Lines are added in time order, but one added later may sit behind an
    // older one only if the clock stepped back; drop any stale line anyway.
    for (auto it = lines_.begin(); it != lines_.end();) {
        if (now - it->added > kLifetime)
            it = lines_.erase(it);
        else
            ++it;
    }
    if (lines_.size() != before)
        ++version_;
}

void CChatPanel::OpenInput() {
    inputOpen_ = true;
    input_.clear();
    cursor_ = 0;
    ++version_;
}

void CChatPanel::OnKeyDown(std::uint32_t key, bool /*ctrl*/) {
    if (!inputOpen_)
        return;
    // Raised for any key while the input is open, even one that changes nothing.
    ++version_;
    int len = static_cast<int>(input_.size());
    switch (key) {
    case kVkEnd:
        cursor_ = len;
        break;
    case kVkHome:
        cursor_ = 0;
        break;
    case kVkLeft:
        cursor_ = std::max(0, cursor_ - 1);
        break;
    case kVkRight:
        cursor_ = std::min(len, cursor_ + 1);
        break;
    case kVkDelete:
        if (cursor_ < len)
            input_.erase(static_cast<std::size_t>(cursor_), 1);
        break;
    default:
        break;
    }
}

void CChatPanel::OnChar(std::uint32_t c, bool ctrl) {
    if (!inputOpen_)
        return;
    ++version_;
    if (c == kVkBack) {
        if (cursor_ > 0) {
            input_.erase(static_cast<std::size_t>(cursor_ - 1), 1);
            --cursor_;
        }
    } else if (c == kVkReturn) {
        // Return closes the input in any case, but an empty text, or one outside a network game,
        // is not sent.
        if (!input_.empty() && sender_ && sender_->IsNetworkGame())
            sender_->SendChat(input_);
        inputOpen_ = false;
    } else if (c == kVkEscape) {
        inputOpen_ = false;
    } else if (!ctrl && c >= 0x20 && c <= 0xFF && input_.size() < kMaxInput) {
        // Tried on a copy, so a character that would bring the width to kWrapWidth or beyond
        // leaves the text and cursor untouched.
        std::string next = input_;
        next.insert(static_cast<std::size_t>(cursor_), 1, static_cast<char>(c));
        if (measure_(next) < kWrapWidth) {
            input_ = next;
            ++cursor_;
        }
    }
}

// Adds up the pieces one by one, as DrawEntry advances, so the result matches the drawn width. An
// index past the end gives 0.
int CChatPanel::LineWidth(std::size_t index, const TextFont& font) const {
    if (index >= lines_.size())
        return 0;
    int width = 0;
    for (const ChatPiece& p : lines_[index].pieces) {
        int w = 0, h = 0;
        MeasureText(font, p.text, 0, &w, &h);
        width += w;
    }
    return width;
}

void CChatPanel::DrawEntry(std::size_t index, const PixelView& view, const TextFont& font) const {
    if (index >= lines_.size())
        return;
    int x = 0;
    for (const ChatPiece& p : lines_[index].pieces) {
        int w = 0, h = 0;
        MeasureText(font, p.text, 0, &w, &h);
        // Black ("^0") is drawn as the text shadow's near-black, so that a
        // panel whose black is transparent still shows it.
        const std::uint32_t colour = (p.colour & 0xFFFFFF) == 0 ? 0x080808u : p.colour;
        ::DrawLine(view, font, p.text, x, 0, x + w + 3, 17, GdiToArgb(colour));
        // The box drawn is 3 pixels wider than the text, but the next piece starts right after the
        // text itself.
        x += w;
    }
}

void CChatPanel::DrawInput(const PixelView& view, const TextFont& font) const {
    // Shown as typed, colour marks included, in white.
    if (inputOpen_)
        ::DrawLine(view, font, input_, 0, 0, view.width, view.height, kWhite);
}

void CChatPanel::Draw(const PixelView& view, const TextFont& font, float sx, float sy) {
    int i = 0;
    for (const ChatLine& line : lines_) {
        int x = static_cast<int>(10 * sx);
        int y = static_cast<int>((10 + 16 * i) * sy);
        for (const ChatPiece& p : line.pieces) {
            int w = 0, h = 0;
            MeasureText(font, p.text, 0, &w, &h);
            DrawLine(view, font, p.text, x, y, x + w + 3, y + 17, GdiToArgb(p.colour));
            x += w;
        }
        ++i;
    }
    if (inputOpen_) {
        int left = static_cast<int>(10 * sx), top = static_cast<int>(573 * sy);
        DrawLine(view, font, input_, left, top, static_cast<int>(790 * sx), static_cast<int>(590 * sy),
                 kWhite);
    }
}
