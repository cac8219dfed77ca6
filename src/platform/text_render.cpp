/*
 * Draws and measures text by rendering glyphs with FreeType and blending them into pixel memory.
 * DrawText decodes the bytes to code points, lays them out as lines, then either reports their
 * extent or fills backgrounds and paints the glyphs line by line. Measuring and painting take
 * their advances from the same per-font glyph cache, so widths agree with what is drawn. The
 * smoothing switch is shared by all fonts and affects painting only.
 */
#include "platform/text_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <vector>

#include "platform/code_page.h"

namespace platform {

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

FT_Library Library() {
    // Initialised once, on first use, and kept for the life of the process. A failure is kept too,
    // so TextFont::Create then returns null each time.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
            return static_cast<FT_Library>(nullptr);
        return lib;
    }();
    return library;
}

std::string Lower(const std::string& s) {
    std::string out = s;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool Contains(const std::string& hay, const char* needle) {
    return hay.find(needle) != std::string::npos;
}

// One rendered character: coverage holds width * rows bytes from 0 to 255, row by row without
// padding. left and top place the bitmap relative to the pen and the baseline, with top counted
// upwards; advance moves the pen.
struct Glyph {
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;
};

// Mixes each colour channel by coverage, 0 keeping the old pixel and 255 replacing it. The alpha
// byte of colour plays no part.
std::uint32_t Blend(const SurfacePixelFormat& format, std::uint32_t dstPixel, std::uint32_t colour,
                    int cover) {
    std::uint32_t dst = UnpackColour(format, dstPixel);
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        int d = static_cast<int>((dst >> shift) & 0xFF);
        int c = static_cast<int>((colour >> shift) & 0xFF);
        // Adding 127 rounds to the nearest value: colour 255 over 0 at coverage 128 gives (32640 +
        // 127) / 255 = 128.
        int v = (c * cover + d * (255 - cover) + 127) / 255;
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    // Alpha never drops below what the pixel had, so text over an opaque pixel leaves it opaque.
    std::uint32_t a = std::max<std::uint32_t>(dst >> 24, static_cast<std::uint32_t>(cover));
    return PackColour(format, out | (a << 24));
}

struct Line {
    std::u32string text;
    int width = 0;
};

// Splits text into lines with their pixel widths. At least one line comes back, even for empty
// text, and a trailing line feed adds an empty last line: "a\n" gives "a" and "". Carriage returns
// are dropped in both modes.
std::vector<Line> LayOut(const TextFont& font, const std::u32string& text, std::uint32_t flags,
                         int maxWidth) {
    std::vector<Line> lines;
    std::vector<std::u32string> paragraphs;
    if (flags & kTextSingleLine) {
        std::u32string one;
        for (char32_t c : text)
            if (c != U'\r')
                one.push_back(c == U'\n' ? U' ' : c);
        paragraphs.push_back(one);
    } else {
        std::u32string current;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t c = text[i];
            if (c == U'\r')
                continue;
            if (c == U'\n') {
                paragraphs.push_back(current);
                current.clear();
                continue;
            }
            current.push_back(c);
        }
        paragraphs.push_back(current);
    }
    // kTextSingleLine overrides word breaking, and a width of 0 or less turns wrapping off.
    const bool wrap = (flags & kTextWordBreak) && !(flags & kTextSingleLine) && maxWidth > 0;
    for (const std::u32string& para : paragraphs) {
        if (!wrap) {
            lines.push_back(Line{para, font.MeasureLine(para)});
            continue;
        }
        // Greedy wrap at blanks; a word wider than the line stands alone and overflows.
        std::size_t start = 0;
        // Each pass emits one line. With "aa bb cc" and room for only "aa bb", the breaks at 2 and
        // 5 fit and the one at 8 does not, so lastFit stays 5 and the next pass starts at "cc".
        while (true) {
            std::size_t end = start;
            std::size_t lastFit = std::u32string::npos;
            while (end <= para.size()) {
                if (end == para.size() || para[end] == U' ') {
                    // The first break is accepted whatever its width, which ensures lastFit is set
                    // for the substr below.
                    if (font.MeasureLine(std::u32string_view(para).substr(start, end - start)) <= maxWidth ||
                        lastFit == std::u32string::npos)
                        lastFit = end;
                    else
                        break;
                    if (end == para.size())
                        break;
                }
                ++end;
            }
            std::u32string piece = para.substr(start, lastFit - start);
            lines.push_back(Line{piece, font.MeasureLine(piece)});
            if (lastFit >= para.size())
                break;
            start = lastFit;
            // Blanks at a wrap belong to neither line; skipping them also moves start forward when
            // the paragraph begins with a blank.
            while (start < para.size() && para[start] == U' ')
                ++start;
            // Only blanks were left, so no empty line is added for them.
            if (start >= para.size())
                break;
        }
    }
    return lines;
}

} // namespace

struct TextFont::Impl {
    FT_Face face = nullptr;
    // Mutable because const measuring and painting fill it on demand. It has no lock, so one font
    // should be used by one thread at a time.
    mutable std::map<char32_t, Glyph> glyphs;

    // Renders a character on first request and keeps it. Later insertions do not move map nodes,
    // so the returned reference stays valid for the life of the font.
    const Glyph& Get(char32_t c) const {
        auto it = glyphs.find(c);
        if (it != glyphs.end())
            return it->second;
        Glyph g;
        // When loading fails, an empty glyph is cached: it draws nothing, takes no width and is
        // not tried again.
        if (face && FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
            FT_GlyphSlot slot = face->glyph;
            g.width = static_cast<int>(slot->bitmap.width);
            g.rows = static_cast<int>(slot->bitmap.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            // FreeType gives advances in 1/64 pixel; adding 32 rounds to the nearest pixel, so 480
            // (7.5 pixels) becomes 512 >> 6 = 8.
            g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            g.coverage.resize(static_cast<std::size_t>(g.width) * g.rows);
            // Rows are copied one by one because the bitmap's pitch can be larger than its width.
            for (int y = 0; y < g.rows; ++y)
                for (int x = 0; x < g.width; ++x)
                    g.coverage[static_cast<std::size_t>(y) * g.width + x] =
                        slot->bitmap.buffer[y * slot->bitmap.pitch + x];
        }
        return glyphs.emplace(c, std::move(g)).first->second;
    }
};

// Picks a face by looking for words inside the family name, and falls back to the sans face. The
// order matters: "mono" is tested before "sans" so that "Sans Mono" is monospaced, and "sans"
// before "serif" so that "MS Sans Serif" is not taken for a serif face.
std::string FontFileForFamily(const std::string& family, bool bold, bool italic) {
    std::string f = Lower(family);
    std::string base;
    bool serif = false;
    if (Contains(f, "mono") || Contains(f, "courier") || Contains(f, "console") || Contains(f, "fixed") ||
        Contains(f, "terminal"))
        base = "DejaVuSansMono";
    else if (Contains(f, "sans"))
        base = "DejaVuSans";
    else if (Contains(f, "serif") || Contains(f, "times") || Contains(f, "georgia") ||
             Contains(f, "garamond") || Contains(f, "roman") || Contains(f, "book")) {
        base = "DejaVuSerif";
        serif = true;
    } else
        base = "DejaVuSans";
    std::string style;
    if (bold && italic)
        style = serif ? "-BoldItalic" : "-BoldOblique";
    else if (bold)
        style = "-Bold";
    else if (italic)
        style = serif ? "-Italic" : "-Oblique";
    return std::string(kFontFolder) + base + style + ".ttf";
}

std::shared_ptr<TextFont> TextFont::Create(const FontDesc& desc) {
    FT_Library lib = Library();
    if (!lib)
        return nullptr;
    const bool bold = desc.weight >= 700;
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<TextFont> font(new TextFont());
    font->impl_ = std::make_unique<Impl>();
    font->path_ = FontFileForFamily(desc.family, bold, desc.italic);
    if (FT_New_Face(lib, font->path_.c_str(), 0, &font->impl_->face) != 0) {
        // Fall back to the plain face of the family.
        font->path_ = FontFileForFamily(desc.family, false, false);
        if (FT_New_Face(lib, font->path_.c_str(), 0, &font->impl_->face) != 0) {
            font->impl_->face = nullptr;
            return nullptr;
        }
    }
    FT_Face face = font->impl_->face;
    // Negative heights give the em size directly and positive ones a cell height, so the default
    // of 16 is written as -16.
    int height = desc.height == 0 ? -16 : desc.height;
    int pixels;
    if (height < 0) {
        pixels = -height;
    } else {
        // A cell height: scale the em so that ascent plus descent fits it.
        long cell = static_cast<long>(face->ascender) - face->descender;
        // With ascender 1900, descender -500 and 2000 units per em, a height of 24 gives 24 * 2000
        // / 2400 = 20 pixels. The descender is negative, so subtracting it adds its depth.
        pixels = cell > 0 ? static_cast<int>(static_cast<long>(height) * face->units_per_EM / cell) : height;
    }
    pixels = std::clamp(pixels, 1, 512);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    // Both metrics are in 1/64 pixel and are rounded up, so the line height does not cut off a
    // partly used pixel row.
    font->ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    font->descent_ = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    return font;
}

TextFont::~TextFont() {
    if (impl_ && impl_->face)
        FT_Done_Face(impl_->face);
}

int TextFont::MeasureLine(std::u32string_view text) const {
    int width = 0;
    for (char32_t c : text)
        width += impl_->Get(c).advance;
    return width;
}

std::u32string DecodeText(std::string_view bytes) {
    // Going through UTF-8 leaves one decoder for every code page.
    std::string utf8 = GetActiveCodePage().ToUtf8(bytes);
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes follow: C3 A9 has one, so its low bits 3 are shifted
        // by 6 and joined with 29 hex to give E9 hex. The decoder does no validation and relies on
        // ToUtf8 for well-formed text.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        ++i;
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        out.push_back(cp);
    }
    return out;
}

namespace {
std::atomic<bool> g_smoothing{true};
} // namespace

void SetTextSmoothing(bool on) {
    g_smoothing.store(on);
}

bool IsTextSmoothing() {
    return g_smoothing.load();
}

// Has to stay outside the unnamed namespace: TextFont names platform::TextPainter as its friend,
// and a class of that name inside it would be a different one without access to impl_.
class TextPainter {
public:
    static void Paint(const PixelView& target, const TextFont& font, const std::u32string& text, int x,
                      int baseline, const PixelRect& clip, std::uint32_t colour) {
        int pen = x;
        // Read once per call, so a switch made meanwhile cannot leave a line half smoothed.
        const bool smooth = IsTextSmoothing();
        for (char32_t c : text) {
            const Glyph& g = font.impl_->Get(c);
            for (int gy = 0; gy < g.rows; ++gy) {
                // top counts upwards from the baseline, so the first bitmap row lies that many
                // pixels above it.
                int py = baseline - g.top + gy;
                if (py < clip.top || py >= clip.bottom)
                    continue;
                for (int gx = 0; gx < g.width; ++gx) {
                    int px = pen + g.left + gx;
                    if (px < clip.left || px >= clip.right)
                        continue;
                    int cover = g.coverage[static_cast<std::size_t>(gy) * g.width + gx];
                    if (!smooth)
                        cover = cover >= 128 ? 255 : 0;
                    if (cover == 0)
                        continue;
                    target.Set(px, py, Blend(target.format, target.Get(px, py), colour, cover));
                }
            }
            pen += g.advance;
        }
    }
};

int DrawText(const PixelView& target, const TextFont& font, std::string_view bytes, PixelRect* rect,
             std::uint32_t flags, const TextStyle& style) {
    std::u32string text = DecodeText(bytes);
    std::vector<Line> lines = LayOut(font, text, flags, rect->Width());
    const int lineHeight = font.LineHeight();
    const int total = lineHeight * static_cast<int>(lines.size());
    // Measuring comes before the format check and never touches the target, which lets MeasureText
    // pass an empty view.
    if (flags & kTextCalcRect) {
        int widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, l.width);
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    if (target.format.bitCount != 16 && target.format.bitCount != 32)
        return 0;
    int top = rect->top;
    // Bottom wins over vertical centring, and right alignment over centring, when both flags are
    // given. The whole block of lines is placed, not each line by itself.
    if (flags & kTextBottom)
        top = rect->bottom - total;
    else if (flags & kTextVCentre)
        top = rect->top + (rect->Height() - total) / 2;
    // The clip starts as the full target, so even kTextNoClip lifts only the limit of rect and
    // never allows writes outside the surface.
    PixelRect clip{0, 0, target.width, target.height};
    if (!(flags & kTextNoClip)) {
        clip.left = std::max(clip.left, rect->left);
        clip.top = std::max(clip.top, rect->top);
        clip.right = std::min(clip.right, rect->right);
        clip.bottom = std::min(clip.bottom, rect->bottom);
    }
    const std::uint32_t colour = style.textColour | 0xFF000000u;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        int x = rect->left;
        if (flags & kTextRight)
            x = rect->right - line.width;
        else if (flags & kTextCentre)
            x = rect->left + (rect->Width() - line.width) / 2;
        int y = top + lineHeight * static_cast<int>(i);
        if (style.opaque) {
            PixelRect back{std::max(x, clip.left), std::max(y, clip.top),
                           std::min(x + line.width, clip.right), std::min(y + lineHeight, clip.bottom)};
            // A line wholly outside the clip gives an inverted rectangle, which is skipped.
            if (back.left < back.right && back.top < back.bottom)
                FillPixels(target, back, PackColour(target.format, style.backColour | 0xFF000000u));
        }
        TextPainter::Paint(target, font, line.text, x, y + font.Ascent(), clip, colour);
    }
    // The full height is returned even if clipping hid part of the text.
    return total;
}

void MeasureText(const TextFont& font, std::string_view bytes, int maxWidth, int* width, int* height) {
    // Only the width of this rectangle matters on entry, as the wrap limit; DrawText then sets its
    // right and bottom from the text.
    PixelRect r{0, 0, maxWidth > 0 ? maxWidth : 0, 0};
    DrawText(PixelView{}, font, bytes, &r, kTextCalcRect | (maxWidth > 0 ? kTextWordBreak : kTextSingleLine),
             TextStyle{});
    *width = r.Width();
    *height = r.Height();
}

} // namespace platform
