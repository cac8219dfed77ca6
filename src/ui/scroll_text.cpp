/*
 * Turns a string with inline codes into a scrollable block of text. Parse cuts the string into
 * word and format tokens with NextToken, LayOutLines groups them into lines and sets the scroll
 * range from their total height, and Redraw paints from the scroll position into the panel. lines_
 * holds only indices into tokens_, so a change to tokens_ must be followed by LayOutLines before
 * the next Redraw. Draw3D repaints only when the inherited position reports a change.
 */
#include "ui/scroll_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>

#include "services/log_channels.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"

namespace {

constexpr int kPanelFlags = CI3DSurface::kVisible | CI3DSurface::kTransparent;
// The bar's width and the gap before it.
constexpr int kBarSpace = 14;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// What a token starting with BEL means; nullopt for a code that is cut short
// or unknown.
struct Code {
    bool isFont = false;
    int font = 0;
    std::uint32_t colour = 0;
};

std::optional<Code> ReadCode(const std::string& token) {
    if (token.size() == 3 && token[1] == 'F' && token[2] >= '0' && token[2] <= '2')
        return Code{true, token[2] - '0', 0};
    if (token.size() == 5 && token[1] == 'C') {
        // The first byte lands in the low bits: bytes 1, 2, 3 give 0x030201. Going through
        // unsigned char keeps bytes of 128 and up from sign-extending over the other channels.
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(token[i])); };
        return Code{false, 0, b(2) | (b(3) << 8) | (b(4) << 16)};
    }
    return std::nullopt;
}

void LogDroppedCode(const std::string& token) {
    char shown[16];
    if (token.size() < 2)
        std::snprintf(shown, sizeof shown, "end of text");
    else if (static_cast<unsigned char>(token[1]) >= 32 && static_cast<unsigned char>(token[1]) < 127)
        std::snprintf(shown, sizeof shown, "'%c'", token[1]);
    else
        std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned char>(token[1]));
    ConsoleLog << "ScrollText: incorrect special symbol " << shown << " dropped" << std::endl;
}

} // namespace

ScrollText::ScrollText(CInterface3D* owner, const std::string& text, int left, int top, int right, int bottom,
                       float depth)
    : CScrollBar(owner, left, top, right, bottom, depth, 0, 20.0f) {
    AddSurface(CI3DSurface::CreateAtRect(owner, platform::PixelRect{left, top, right, bottom}, kPanelFlags));
    // The qualified call sets only the bar's geometry. An unqualified one would run
    // ScrollText::Layout, which also builds lines, before there are tokens.
    CScrollBar::Layout(platform::PixelRect{left, top, right, bottom});
    if (CI3DSurface* panel = GetSurface(0))
        panel->MoveTo(left, top);
    // Panel coordinates starting at 0, not screen ones: a rectangle 300 wide leaves 286 for text.
    textArea_ = platform::PixelRect{0, 0, right - left - kBarSpace, bottom - top};
    Parse(text);
    LayOutLines();
    SetPosition(0);
    alignment_ = kJustified;
}

// Skips blanks, then takes one code, one line feed or one word. On "ab cd" from 2 it yields "cd"
// and returns 5. A returned position lies beyond start, so a caller feeding it back reaches -1.
int ScrollText::NextToken(const std::string& text, int start, std::string& token) {
    const int n = static_cast<int>(text.size());
    int i = std::max(start, 0);
    while (i < n && IsBlank(text[static_cast<std::size_t>(i)]))
        ++i;
    if (i >= n)
        return -1;
    int end = i + 1;
    const char c = text[static_cast<std::size_t>(i)];
    if (c == kBel) {
        // A font code is 3 bytes and a colour code 5; anything else after
        // BEL is taken with that one byte so that the parse drops both.
        int length = 2;
        if (i + 1 < n && text[static_cast<std::size_t>(i) + 1] == 'F')
            length = 3;
        else if (i + 1 < n && text[static_cast<std::size_t>(i) + 1] == 'C')
            length = 5;
        // Codes are cut by length, not by content, so colour bytes may equal a blank or a line
        // feed.
        end = std::min(i + length, n);
    } else if (c != '\n') {
        while (end < n) {
            const char d = text[static_cast<std::size_t>(end)];
            if (IsBlank(d) || d == kBel || d == '\n')
                break;
            ++end;
        }
    }
    token.assign(text, static_cast<std::size_t>(i), static_cast<std::size_t>(end - i));
    return end;
}

// Adds tokens to the end of tokens_. Successive codes and line feeds gather in run, which becomes
// one format token when a word or the end of the text arrives; two line feeds in a row thus make
// one break.
void ScrollText::Parse(const std::string& text) {
    int font = kDefaultFont;
    std::uint32_t colour = kDefaultColour;
    std::optional<Token> run;
    std::string token;
    int at = 0;
    while ((at = NextToken(text, at, token)) >= 0) {
        if (token[0] == kBel || token[0] == '\n') {
            std::optional<Code> code;
            if (token[0] == kBel) {
                code = ReadCode(token);
                if (!code) {
                    // A dropped code changes neither the pending run nor the current font and
                    // colour.
                    ++droppedCodes_;
                    LogDroppedCode(token);
                    continue;
                }
            }
            if (!run) {
                run = Token{};
                run->kind = Token::kFormat;
                run->font = font;
                run->colour = colour;
            }
            if (!code) {
                run->lineBreak = true;
            } else if (code->isFont) {
                font = code->font;
                run->font = font;
                // A font change also breaks the line, since LayOutLines gives a line one height
                // and switches fonts only at a break. Ahead of the first token there is no line to
                // end.
                run->lineBreak = !tokens_.empty();
            } else {
                colour = code->colour;
                run->colour = colour;
            }
            continue;
        }
        if (run) {
            tokens_.push_back(std::move(*run));
            run.reset();
        }
        Token word;
        word.kind = Token::kWord;
        word.text = token;
        int h = 0;
        if (interface_)
            interface_->MeasureText(token, font, word.width, h);
        tokens_.push_back(std::move(word));
    }
    if (run)
        tokens_.push_back(std::move(*run));
}

void ScrollText::FontHeights(int h[3]) const {
    for (int f = 0; f < 3; ++f) {
        int w = 0;
        h[f] = 0;
        if (interface_)
            interface_->MeasureText("W", f, w, h[f]);
    }
}

// Fills lines greedily, allowing each word a third of the line height as its space. With 100 units
// and height 12, words of 40, 40 and 30 reach 44, 88 and 122, so the third opens the next line. A
// word wider than the area gets a line of its own.
void ScrollText::LayOutLines() {
    int h[3];
    FontHeights(h);
    const int available = textArea_.right - textArea_.left;
    lines_.clear();
    const int n = static_cast<int>(tokens_.size());
    int layoutFont = kDefaultFont;
    long long total = 0;
    int i = 0;
    while (i < n) {
        Line line{h[layoutFont], i};
        int width = 0;
        // Every line takes at least one token, so that a text area without
        // width still ends.
        while (i < n && (i == line.first || width < available)) {
            const Token& t = tokens_[static_cast<std::size_t>(i)];
            if (t.kind == Token::kFormat) {
                ++i;
                if (t.lineBreak) {
                    // The breaking token stays on the line it ends, so its font sets the height
                    // from the next line on.
                    layoutFont = t.font;
                    break;
                }
                continue;
            }
            const int next = width + t.width + line.height / 3;
            if (next >= available && i != line.first)
                break;
            width = next;
            ++i;
        }
        lines_.push_back(line);
        total += line.height;
    }
    // The range is the height that does not fit: eight lines of 15 in an area 100 high give 120 -
    // 100 = 20. Text shorter than the area clamps to 0.
    const long long range = static_cast<long long>(textArea_.top) - textArea_.bottom + total;
    SetRange(static_cast<int>(std::clamp<long long>(range, 0, 0x3FFFFFFF)));
}

void ScrollText::SetText(const std::string& text) {
    tokens_.clear();
    Parse(text);
    LayOutLines();
    SetPosition(0);
}

// Lays out the whole text again, old tokens included. The last SetPosition needs the range
// LayOutLines has just set to land on the new end.
void ScrollText::AppendText(const std::string& text) {
    SetPosition(range_);
    Parse(text);
    LayOutLines();
    SetPosition(range_);
}

void ScrollText::Layout(const platform::PixelRect& rect) {
    CScrollBar::Layout(rect);
    if (CI3DSurface* panel = GetSurface(0))
        panel->MoveTo(rect.left, rect.top);
    textArea_ = platform::PixelRect{0, 0, rect.right - rect.left - kBarSpace, rect.bottom - rect.top};
    LayOutLines();
}

int ScrollText::Draw3D(CVisualizator* device) {
    int position = 0;
    // GetPosition uses up the change it reports, so another caller polling it between frames would
    // leave the panel with its old picture.
    if (GetPosition(position))
        Redraw(position);
    return CInterfaceElement::Draw3D(device);
}

void ScrollText::Redraw(int offset) {
    CI3DSurface* panel = GetSurface(0);
    if (!panel || !panel->GetDC())
        return;
    panel->Clear();
    if (lines_.empty()) {
        panel->ReleaseDC();
        return;
    }
    const int count = static_cast<int>(lines_.size());
    long long sum = 0;
    int first = 0;
    // Stops at the line that reaches offset; y is then that line's top, above the panel's edge
    // unless offset is 0. With lines of 10 and offset 25, sum reaches 30, first is 2 and y is 30 -
    // 10 - 25 = -5.
    for (int l = 0; l < count && sum < offset; ++l) {
        sum += lines_[static_cast<std::size_t>(l)].height;
        first = l;
    }
    long long y = offset == 0 ? 0 : sum - lines_[static_cast<std::size_t>(first)].height - offset;
    int h[3];
    FontHeights(h);
    int font = kDefaultFont;
    std::uint32_t colour = kDefaultColour;
    // The font and colour may have been set before the first drawn line, so the nearest format
    // token at or before its start is looked up; without one the defaults hold.
    for (int t = lines_[static_cast<std::size_t>(first)].first; t >= 0; --t) {
        const Token& token = tokens_[static_cast<std::size_t>(t)];
        if (token.kind == Token::kFormat) {
            font = token.font;
            colour = token.colour;
            break;
        }
    }
    const int available = textArea_.right - textArea_.left;
    const int areaHeight = textArea_.bottom - textArea_.top;
    long long drawn = 0;
    for (int l = first; l < count && drawn < areaHeight - y; ++l) {
        const Line& line = lines_[static_cast<std::size_t>(l)];
        const int begin = line.first;
        const int end = l + 1 < count ? lines_[static_cast<std::size_t>(l) + 1].first
                                      : static_cast<int>(tokens_.size());
        long long words = 0;
        for (int t = begin; t < end; ++t)
            if (tokens_[static_cast<std::size_t>(t)].kind == Token::kWord)
                words += tokens_[static_cast<std::size_t>(t)].width;
        const int tokenCount = end - begin;
        const Token& last = tokens_[static_cast<std::size_t>(end - 1)];
        long long gap;
        // Justifying spreads the unused width over the gaps: 200 units with three words totalling
        // 170 give (200 - 170) / 2 = 15. Format tokens count too, since the loop below adds a gap
        // after them as well. Lines ended by a break and the last line keep the plain gap, as does
        // a single token, which would divide by zero.
        if (alignment_ == kLeftAligned || (last.kind == Token::kFormat && last.lineBreak) || tokenCount < 2 ||
            l == count - 1)
            gap = h[font] / 3;
        else
            gap = (available - words) / (tokenCount - 1);
        long long x = textArea_.left;
        for (int t = begin; t < end; ++t) {
            const Token& token = tokens_[static_cast<std::size_t>(t)];
            if (token.kind == Token::kFormat) {
                font = token.font;
                colour = token.colour;
            } else {
                const auto clampInt = [](long long v) {
                    return static_cast<int>(std::clamp<long long>(v, -0x3FFFFFFF, 0x3FFFFFFF));
                };
                panel->DrawText(token.text,
                                platform::PixelRect{clampInt(x), clampInt(y), textArea_.right,
                                                    clampInt(y + line.height)},
                                font, colour, 0, true);
            }
            x += token.width * (token.kind == Token::kWord) + gap;
        }
        y += line.height;
        drawn += line.height;
    }
    panel->ReleaseDC();
}
