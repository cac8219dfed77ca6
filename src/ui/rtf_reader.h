// Our reader of Rich Text Format as the credits pages use it, and its layout
// with the text layer. The reader knows groups, paragraphs ("\par"), line
// breaks, tabs, bold, italic, underline, font sizes, the font table (whose
// families become the DejaVu serif, sans or monospace faces), the colour
// table, paragraph alignment, escaped bytes ("\'hh"), Unicode characters (as
// the code page's byte, else by their fallback) and the escaped braces and
// backslash. Ignorable ("{\*")
// groups and unknown destinations are skipped; unknown control words are
// ignored.
//
// Text is kept in the active code page's bytes. Characters are counted as
// the text control counts them: one per byte and one per paragraph break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/pixel_surface.h"
#include "platform/text_render.h"

namespace rtf {

// Deeper nesting is refused.
constexpr int kMaxGroupDepth = 64;
// Font sizes in half points are kept in this range.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 400;
constexpr int kDefaultHalfPoints = 24;

enum Alignment { kLeft = 0, kCentre = 1, kRight = 2, kJustify = 3 };

struct Style {
    std::string family = "DejaVu Serif";
    int halfPoints = kDefaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint32_t colour = 0xFF000000u; // 0xAARRGGBB

    bool operator==(const Style& o) const {
        return std::tie(family, halfPoints, bold, italic, underline, colour) ==
               std::tie(o.family, o.halfPoints, o.bold, o.italic, o.underline, o.colour);
    }
};

// Text of one style; "\t" is a tab, "\n" a line break within the paragraph.
struct Run {
    Style style;
    std::string text;
};

struct Paragraph {
    int alignment = kLeft;
    std::vector<Run> runs;
    // The style at the paragraph's end: the height of an empty paragraph.
    Style endStyle;
    // False for the text after the last "\par".
    bool hasBreak = true;
};

struct Document {
    std::vector<Paragraph> paragraphs;
    // Bytes of text plus one per paragraph break.
    int CharacterCount() const;
};

// False, with the reason, for a document that cannot be read; `out` is
// then left as it was.
bool ReadRtf(const std::uint8_t* data, std::size_t size, Document& out, std::string& error);

// The document laid out in lines at a width in pixels of a 96 DPI context
// (15 twips to the pixel).
class Layout {
public:
    static constexpr int kTwipsPerPixel = 15;
    // A tab stop every half inch.
    static constexpr int kTabPixels = 48;

    struct Fragment {
        int x = 0;
        int width = 0;
        std::string text;
        const platform::TextFont* font = nullptr;
        std::uint32_t colour = 0;
        bool underline = false;
    };
    struct Line {
        int top = 0;
        int height = 0;
        int ascent = 0;
        int firstChar = 0;
        std::vector<Fragment> fragments;
    };

    void Build(const Document& document, int width);
    // Draws, `top` pixels down the view, the lines that fit whole above
    // `bottom`; the index of the first character of the first line that did
    // not fit, or the character count when all did. A null view only counts.
    int Render(const platform::PixelView* view, int top, int bottom) const;

    const std::vector<Line>& GetLines() const { return lines_; }
    int GetCharacterCount() const { return characters_; }
    int GetHeight() const { return height_; }

private:
    const platform::TextFont* Font(const Style& style);

    std::vector<Line> lines_;
    int characters_ = 0;
    int height_ = 0;
    std::map<std::tuple<std::string, int, bool, bool>, std::shared_ptr<platform::TextFont>> fonts_;
};

} // namespace rtf
