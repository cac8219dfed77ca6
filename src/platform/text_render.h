// Text drawn into locked surface memory: fonts chosen by family name and size,
// alignment, word breaks, measuring, transparent or opaque background. Text
// arrives as bytes in the active code page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pixel_surface.h"

namespace platform {

// Text layout flags.
constexpr std::uint32_t kTextLeft = 0x0;
constexpr std::uint32_t kTextCentre = 0x1;
constexpr std::uint32_t kTextRight = 0x2;
constexpr std::uint32_t kTextVCentre = 0x4; // single line only
constexpr std::uint32_t kTextBottom = 0x8;  // single line only
constexpr std::uint32_t kTextWordBreak = 0x10;
constexpr std::uint32_t kTextSingleLine = 0x20;
constexpr std::uint32_t kTextNoClip = 0x100;
constexpr std::uint32_t kTextCalcRect = 0x400; // measure only: the rectangle's right and bottom are set

struct FontDesc {
    std::string family; // "Arial", "Times New Roman", "Courier New", ...
    // Negative: the character height in pixels; positive: the cell height
    // (ascent plus descent); 0: a default of 16.
    int height = 0;
    int weight = 400; // 700 and above is bold
    bool italic = false;
};

class TextFont {
public:
    // Null when no font file could be opened.
    static std::shared_ptr<TextFont> Create(const FontDesc& desc);
    ~TextFont();

    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int LineHeight() const { return ascent_ + descent_; }
    // Advance width of the text on one line, in pixels.
    int MeasureLine(std::u32string_view text) const;
    const std::string& FilePath() const { return path_; }

private:
    friend class TextPainter;
    TextFont() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int ascent_ = 0;
    int descent_ = 0;
    std::string path_;
};

// Which font file a family maps to (serif, sans or monospace DejaVu faces).
std::string FontFileForFamily(const std::string& family, bool bold, bool italic);

// Bytes of the active code page to code points.
std::u32string DecodeText(std::string_view bytes);

struct TextStyle {
    std::uint32_t textColour = 0xFFFFFFFF; // 0xAARRGGBB; alpha ignored
    bool opaque = false;                   // fill the background of each line
    std::uint32_t backColour = 0xFF000000;
};

// Draws text into a pixel view (16 or 32 bits). Returns the height of the text
// drawn in pixels; with kTextCalcRect nothing is drawn and rect grows or shrinks
// to the text's extent.
int DrawText(const PixelView& target, const TextFont& font, std::string_view bytes, PixelRect* rect,
             std::uint32_t flags, const TextStyle& style);

// Smoothed glyph edges, on at start. Off, each glyph pixel is drawn in full
// or not at all (half coverage and more draws), as the credits want over
// their movie.
void SetTextSmoothing(bool on);
bool IsTextSmoothing();

// Width and height of the text as one line, or wrapped to maxWidth when it is above 0.
void MeasureText(const TextFont& font, std::string_view bytes, int maxWidth, int* width, int* height);

} // namespace platform
