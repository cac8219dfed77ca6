/*
 * Parses Rich Text into paragraphs of styled runs, then breaks them into positioned lines and
 * draws them. ReadRtf runs a Reader over the bytes: Read splits them into groups, control words
 * and characters, ControlWord changes the current state or ends a paragraph, and Emit sends
 * characters to the text or to the font and colour tables. Layout::Build turns the finished
 * document into lines of fragments and must run before Layout::Render, which draws them at an
 * offset. All three stages number characters alike, so a caller can compare Render's result with
 * the total.
 */
#include "ui/rtf_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/code_page.h"

namespace rtf {

namespace {

enum Destination { kText = 0, kFontTable = 1, kColourTable = 2, kSkipped = 3 };

// The settings a group inherits and gives back: Read pushes a copy at '{' and restores it at '}',
// so a change of style, alignment, fallback length or destination ends with its group.
struct State {
    Style style;
    int alignment = kLeft;
    int uc = 1;
    int destination = kText;
};

// Destinations whose text is not part of the document.
bool IsSkippedDestination(std::string_view word) {
    static const char* const kWords[] = {
        "author",     "buptim",   "colorschememapping", "comment",   "creatim",  "datastore", "doccomm",
        "filetbl",    "fldinst",  "footer",             "footerf",   "footerl",  "footerr",   "footnote",
        "ftncn",      "ftnsep",   "ftnsepc",            "generator", "header",   "headerf",   "headerl",
        "headerr",    "info",     "keywords",           "latentstyles", "listoverridetable", "listtable",
        "mmathPr",    "objdata",  "object",             "operator",  "pgdsctbl", "pict",      "printim",
        "private",    "revtbl",   "revtim",             "rsidtbl",   "rxe",      "shp",       "stylesheet",
        "subject",    "tc",       "themedata",          "title",     "txe",      "xe",        "xmlnstbl"};
    for (const char* w : kWords)
        if (word == w)
            return true;
    return false;
}

int HexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Serves one document: Read consumes p_ and moves doc_ out, so a second document needs a new
// Reader.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    bool Read(Document& out, std::string& error);

private:
    void Emit(char c);
    void EndParagraph(bool hasBreak);
    void ControlWord(std::string_view word, bool hasNumber, long long number);
    void FontTableText(char c);
    std::string FamilyOf(int number) const;
    int CodePageByte(long long code);

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::vector<State> stack_;
    State state_;
    Document doc_;
    Paragraph paragraph_;
    int skipFallback_ = 0;
    bool failed_ = false;
    std::string error_;
    // The font table: number to family.
    std::map<int, std::string> fonts_;
    int defaultFont_ = 0;
    int fontNumber_ = 0;
    std::string fontKind_;
    std::string fontName_;
    // The colour table.
    std::vector<std::uint32_t> colours_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colourSet_ = false;
    // The UTF-8 form of the active code page's bytes 128..255, made at the
    // first character beyond ASCII.
    std::vector<std::string> upperBytes_;
};

// The active code page's byte of a Unicode character, or -1 when the page
// has no such single byte (then the fallback shows).
int Reader::CodePageByte(long long code) {
    if (code >= 32 && code < 127)
        return static_cast<int>(code);
    const CodePage& page = GetActiveCodePage();
    if (code < 128 || code > 0xFFFF || page.IsDoubleByte())
        return -1;
    // Encodes the character as two or three UTF-8 bytes to compare with the page's own: 8212 is
    // 0x2014 and becomes E2 80 94, which on code page 1252 is found at byte 151.
    char utf8[3];
    std::size_t n = 0;
    if (code < 0x800) {
        utf8[n++] = static_cast<char>(0xC0 | (code >> 6));
    } else {
        utf8[n++] = static_cast<char>(0xE0 | (code >> 12));
        utf8[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    utf8[n++] = static_cast<char>(0x80 | (code & 0x3F));
    if (upperBytes_.empty())
        for (int byte = 128; byte < 256; ++byte)
            upperBytes_.push_back(page.ToUtf8(std::string(1, static_cast<char>(byte))));
    const std::string_view wanted(utf8, n);
    for (std::size_t i = 0; i < upperBytes_.size(); ++i)
        if (upperBytes_[i] == wanted)
            return static_cast<int>(128 + i);
    return -1;
}

std::string Reader::FamilyOf(int number) const {
    auto it = fonts_.find(number);
    return it == fonts_.end() ? std::string("DejaVu Serif") : it->second;
}

void Reader::Emit(char c) {
    if (state_.destination == kFontTable) {
        FontTableText(c);
        return;
    }
    if (state_.destination == kColourTable) {
        if (c == ';') {
            // Each ';' closes one entry, so "{\colortbl;\red255;}" stores black at 0 and
            // 0xFFFF0000 at 1. The components are reset so that none leaks into the next entry.
            colours_.push_back(colourSet_ ? 0xFF000000u | (std::uint32_t(red_) << 16) |
                                                (std::uint32_t(green_) << 8) | std::uint32_t(blue_)
                                          : 0xFF000000u);
            red_ = green_ = blue_ = 0;
            colourSet_ = false;
        }
        return;
    }
    if (state_.destination != kText)
        return;
    if (skipFallback_ > 0) {
        --skipFallback_;
        return;
    }
    if (paragraph_.runs.empty() || !(paragraph_.runs.back().style == state_.style))
        paragraph_.runs.push_back(Run{state_.style, std::string()});
    paragraph_.runs.back().text.push_back(c);
}

void Reader::FontTableText(char c) {
    if (c != ';') {
        fontName_.push_back(c);
        return;
    }
    std::string family;
    std::string name = fontName_;
    while (!name.empty() && name.front() == ' ')
        name.erase(name.begin());
    // The kind outranks the name: an \froman entry is serif whatever it is called.
    if (fontKind_ == "froman")
        family = "DejaVu Serif";
    else if (fontKind_ == "fswiss")
        family = "DejaVu Sans";
    else if (fontKind_ == "fmodern")
        family = "DejaVu Sans Mono";
    else {
        // The text layer maps other names to the nearest of the three.
        std::string lower = name;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Mono is tested first and "sans" again inside the serif branch, since names overlap: "MS
        // Sans Serif" contains "serif" but must end as DejaVu Sans.
        if (lower.find("courier") != std::string::npos || lower.find("mono") != std::string::npos)
            family = "DejaVu Sans Mono";
        else if (lower.find("times") != std::string::npos || lower.find("serif") != std::string::npos ||
                 lower.find("roman") != std::string::npos || lower.empty())
            family = lower.find("sans") != std::string::npos ? "DejaVu Sans" : "DejaVu Serif";
        else
            family = "DejaVu Sans";
    }
    fonts_[fontNumber_] = family;
    fontName_.clear();
    fontKind_.clear();
}

// Closes the paragraph with the alignment and style in force at its end, not at its start. The end
// style gives an empty paragraph its line height in Build.
void Reader::EndParagraph(bool hasBreak) {
    paragraph_.alignment = state_.alignment;
    paragraph_.endStyle = state_.style;
    paragraph_.hasBreak = hasBreak;
    doc_.paragraphs.push_back(std::move(paragraph_));
    paragraph_ = Paragraph{};
}

void Reader::ControlWord(std::string_view word, bool hasNumber, long long number) {
    // Any control word counts as one character of a Unicode fallback.
    const bool inText = state_.destination == kText;
    if (word == "u" && hasNumber) {
        // The number is a signed 16-bit value in the file, so characters from 32768 up arrive
        // negative: -4051 stands for 61485.
        const long long code = number < 0 ? number + 65536 : number;
        // A character the code page holds replaces its fallback; any other
        // is shown by the fallback that follows.
        if (inText && skipFallback_ == 0) {
            const int byte = CodePageByte(code);
            if (byte >= 0) {
                Emit(static_cast<char>(byte));
                skipFallback_ = state_.uc;
            }
        }
        return;
    }
    if (skipFallback_ > 0 && inText) {
        --skipFallback_;
        return;
    }
    if (word == "uc") {
        state_.uc = static_cast<int>(std::clamp<long long>(hasNumber ? number : 1, 0, 16));
    } else if (word == "fonttbl") {
        state_.destination = kFontTable;
    } else if (word == "colortbl") {
        state_.destination = kColourTable;
    } else if (IsSkippedDestination(word)) {
        state_.destination = kSkipped;
    } else if (state_.destination == kFontTable) {
        // Words such as \fcharset0 and \fprq2 start with 'f' too but say nothing of the family, so
        // they must not overwrite the kind.
        if (word == "f")
            fontNumber_ = static_cast<int>(std::clamp<long long>(number, -100000, 100000));
        else if (word.size() > 1 && word[0] == 'f' && word.find("fcharset") != 0 && word.find("fprq") != 0)
            fontKind_ = std::string(word);
    } else if (state_.destination == kColourTable) {
        const int v = static_cast<int>(std::clamp<long long>(number, 0, 255));
        if (word == "red")
            red_ = v, colourSet_ = true;
        else if (word == "green")
            green_ = v, colourSet_ = true;
        else if (word == "blue")
            blue_ = v, colourSet_ = true;
    } else if (state_.destination != kText) {
        return;
    } else if (word == "par") {
        EndParagraph(true);
    } else if (word == "line") {
        Emit('\n');
    } else if (word == "tab") {
        Emit('\t');
    } else if (word == "pard") {
        state_.alignment = kLeft;
    } else if (word == "ql") {
        state_.alignment = kLeft;
    } else if (word == "qc") {
        state_.alignment = kCentre;
    } else if (word == "qr") {
        state_.alignment = kRight;
    } else if (word == "qj") {
        state_.alignment = kJustify;
    } else if (word == "plain") {
        state_.style = Style{};
        state_.style.family = FamilyOf(defaultFont_);
    } else if (word == "b") {
        state_.style.bold = !hasNumber || number != 0;
    } else if (word == "i") {
        state_.style.italic = !hasNumber || number != 0;
    } else if (word == "ul") {
        state_.style.underline = !hasNumber || number != 0;
    } else if (word == "ulnone") {
        state_.style.underline = false;
    } else if (word == "fs") {
        state_.style.halfPoints =
            static_cast<int>(std::clamp<long long>(hasNumber ? number : kDefaultHalfPoints, kMinHalfPoints,
                                                   kMaxHalfPoints));
    } else if (word == "f") {
        state_.style.family = FamilyOf(static_cast<int>(std::clamp<long long>(number, -100000, 100000)));
    } else if (word == "deff") {
        defaultFont_ = static_cast<int>(std::clamp<long long>(number, -100000, 100000));
    } else if (word == "cf") {
        // An index outside the table, or one used before the table was read, gives opaque black.
        const bool known = number >= 0 && static_cast<std::size_t>(number) < colours_.size();
        state_.style.colour = known ? colours_[static_cast<std::size_t>(number)] : 0xFF000000u;
    } else if (word == "emdash") {
        // The named punctuation is emitted as the byte it has in Windows code pages such as 1252,
        // 0x97 for the em dash, because runs hold code page bytes and not Unicode.
        Emit('\x97');
    } else if (word == "endash") {
        Emit('\x96');
    } else if (word == "bullet") {
        Emit('\x95');
    } else if (word == "lquote") {
        Emit('\x91');
    } else if (word == "rquote") {
        Emit('\x92');
    } else if (word == "ldblquote") {
        Emit('\x93');
    } else if (word == "rdblquote") {
        Emit('\x94');
    }
    // Any other control word is ignored.
}

bool Reader::Read(Document& out, std::string& error) {
    static const char kSignature[] = "{\\rtf";
    // Five bytes are compared, without the literal's closing zero, and none is consumed: the loop
    // meets the '{' again and opens the first group with it.
    if (static_cast<std::size_t>(end_ - p_) < sizeof kSignature - 1 ||
        std::memcmp(p_, kSignature, sizeof kSignature - 1) != 0) {
        error = "not a Rich Text document";
        return false;
    }
    bool ended = false;
    // Stops at the outermost '}', so anything behind it is not read. Input that merely ends with
    // groups still open is no error; what was read up to then is kept.
    while (p_ < end_ && !ended && !failed_) {
        const std::uint8_t c = *p_++;
        if (c == '{') {
            if (stack_.size() >= static_cast<std::size_t>(kMaxGroupDepth)) {
                failed_ = true;
                error_ = "groups nested deeper than " + std::to_string(kMaxGroupDepth);
                break;
            }
            stack_.push_back(state_);
            // "{\*" marks a destination that a reader may skip.
            if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == '*') {
                state_.destination = kSkipped;
                p_ += 2;
            }
        } else if (c == '}') {
            // A fallback ends with its group at the latest.
            skipFallback_ = 0;
            if (stack_.empty()) {
                ended = true;
                break;
            }
            // Must be noted before the state is restored. Fonts may sit in groups of their own
            // inside the table; leaving one of those returns to kFontTable, so the default family
            // is applied only on the return to the text, when the entries are known.
            const bool leftFontTable = state_.destination == kFontTable;
            state_ = stack_.back();
            stack_.pop_back();
            if (leftFontTable && state_.destination == kText && fonts_.count(defaultFont_))
                state_.style.family = FamilyOf(defaultFont_);
            if (stack_.empty())
                ended = true;
        } else if (c == '\\') {
            if (p_ >= end_)
                break;
            const std::uint8_t d = *p_;
            if (std::isalpha(d)) {
                const std::uint8_t* start = p_;
                while (p_ < end_ && std::isalpha(*p_) && p_ - start < 32)
                    ++p_;
                const std::string word(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
                while (p_ < end_ && std::isalpha(*p_)) // an over-long word is cut and its rest dropped
                    ++p_;
                bool negative = false, hasNumber = false;
                long long number = 0;
                if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && std::isdigit(p_[1])) {
                    negative = true;
                    ++p_;
                }
                while (p_ < end_ && std::isdigit(*p_)) {
                    hasNumber = true;
                    // Digits past this bound are read but ignored, so the number stays below
                    // 10,000,000,000 and cannot overflow: 12345678901 becomes 1234567890.
                    if (number < 1000000000LL)
                        number = number * 10 + (*p_ - '0');
                    ++p_;
                }
                if (negative)
                    number = -number;
                if (p_ < end_ && *p_ == ' ')
                    ++p_;
                // Handled here and not in ControlWord, because the raw bytes may contain braces
                // and backslashes that must not be parsed.
                if (word == "bin") {
                    // Raw bytes follow; their count must lie within the document.
                    if (!hasNumber || number < 0 || number > end_ - p_) {
                        failed_ = true;
                        error_ = "a binary run longer than the document";
                        break;
                    }
                    p_ += number;
                    continue;
                }
                ControlWord(word, hasNumber, number);
            } else {
                ++p_;
                if (d == '\\' || d == '{' || d == '}') {
                    Emit(static_cast<char>(d));
                } else if (d == '\'') {
                    // Both digits must lie within the input: \'e9 gives 14 * 16 + 9 = 233. Without
                    // two valid digits only the \' is dropped and what follows is read as text.
                    const int hi = p_ < end_ ? HexDigit(*p_) : -1;
                    const int lo = p_ + 1 < end_ ? HexDigit(p_[1]) : -1;
                    if (hi >= 0 && lo >= 0) {
                        p_ += 2;
                        Emit(static_cast<char>(hi * 16 + lo));
                    }
                } else if (d == '~') {
                    Emit(' ');
                } else if (d == '_') {
                    Emit('-');
                } else if (d == '\n' || d == '\r') {
                    ControlWord("par", false, 0);
                }
                // Other symbols ("\-", "\*" outside a group's start, ...) are ignored.
            }
        } else if (c == '\r' || c == '\n') {
            continue;
        } else if (c == '\t') {
            Emit('\t');
        } else if (c >= 32) {
            Emit(static_cast<char>(c));
        }
    }
    if (failed_) {
        error = error_;
        return false;
    }
    // Text after the last \par still becomes a paragraph, but without a break, so it adds no extra
    // character; a document that ends in \par gets no empty paragraph here.
    if (!paragraph_.runs.empty())
        EndParagraph(false);
    out = std::move(doc_);
    return true;
}

} // namespace

// Counts every byte of text plus one per paragraph break, the same numbering Build uses for
// firstChar. The sum is 64-bit and capped at 0x3FFFFFFF to fit an int.
int Document::CharacterCount() const {
    long long n = 0;
    for (const Paragraph& p : paragraphs) {
        for (const Run& r : p.runs)
            n += static_cast<long long>(r.text.size());
        n += p.hasBreak ? 1 : 0;
    }
    return static_cast<int>(std::min<long long>(n, 0x3FFFFFFF));
}

bool ReadRtf(const std::uint8_t* data, std::size_t size, Document& out, std::string& error) {
    if (!data && size != 0) {
        error = "no data";
        return false;
    }
    Reader reader(data, size);
    return reader.Read(out, error);
}

// ---- layout ----

const platform::TextFont* Layout::Font(const Style& style) {
    // Half points at 96 DPI: a point is 4/3 of a pixel.
    const int pixels = std::max(1, (style.halfPoints * 2 + 1) / 3);
    // For example, 24 half points give (48 + 1) / 3 = 16 pixels. Each distinct face is made once
    // and kept in fonts_, which owns it; pieces and fragments hold plain pointers, so an entry
    // must not be removed while lines_ refers to it.
    const auto key = std::make_tuple(style.family, pixels, style.bold, style.italic);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        platform::FontDesc desc;
        desc.family = style.family;
        desc.height = -pixels;
        desc.weight = style.bold ? 700 : 400;
        desc.italic = style.italic;
        it = fonts_.emplace(key, platform::TextFont::Create(desc)).first;
    }
    return it->second.get();
}

namespace {

int Measure(const platform::TextFont* font, const std::string& text) {
    return font ? font->MeasureLine(platform::DecodeText(text)) : 0;
}

} // namespace

// Works paragraph by paragraph in two passes: the runs are cut into pieces, which then fill lines
// from the top down. The fragments copy text and colour, so after the call the lines depend on
// fonts_ but not on the document.
void Layout::Build(const Document& document, int width) {
    lines_.clear();
    characters_ = document.CharacterCount();
    int y = 0;
    long long index = 0;
    for (const Paragraph& para : document.paragraphs) {
        // A stretch of one run that is placed on a line as a whole; firstChar is its position in
        // the whole document's count.
        struct Piece {
            std::string text;
            const platform::TextFont* font;
            const Style* style;
            int width;
            long long firstChar;
            enum { kWord, kSpace, kTab, kBreak } kind;
        };
        std::vector<Piece> pieces;
        for (const Run& run : para.runs) {
            const platform::TextFont* font = Font(run.style);
            std::size_t i = 0;
            while (i < run.text.size()) {
                const char c = run.text[i];
                std::size_t j = i + 1;
                Piece piece{std::string(), font, &run.style, 0, index + static_cast<long long>(i), Piece::kWord};
                if (c == '\t') {
                    piece.kind = Piece::kTab;
                } else if (c == '\n') {
                    piece.kind = Piece::kBreak;
                } else if (c == ' ') {
                    while (j < run.text.size() && run.text[j] == ' ')
                        ++j;
                    piece.kind = Piece::kSpace;
                } else {
                    while (j < run.text.size() && run.text[j] != ' ' && run.text[j] != '\t' && run.text[j] != '\n')
                        ++j;
                }
                piece.text = run.text.substr(i, j - i);
                if (piece.kind == Piece::kWord || piece.kind == Piece::kSpace)
                    piece.width = Measure(font, piece.text);
                pieces.push_back(std::move(piece));
                i = j;
            }
            index += static_cast<long long>(run.text.size());
        }
        const platform::TextFont* endFont = Font(para.endStyle);

        // Fills lines greedily; a word wider than the line stands alone.
        std::size_t k = 0;
        // Lets the loop run once for a paragraph without pieces, so an empty paragraph still takes
        // up one line.
        bool first = true;
        bool wrapped = false;
        while (first || k < pieces.size()) {
            first = false;
            // Spaces at a wrap stay with the line before.
            while (wrapped && k < pieces.size() && pieces[k].kind == Piece::kSpace)
                ++k;
            if (wrapped && k >= pieces.size())
                break;
            Line line;
            line.top = y;
            line.firstChar = static_cast<int>(std::min<long long>(
                k < pieces.size() ? pieces[k].firstChar : index, 0x3FFFFFFF));
            std::vector<std::size_t> taken;
            int x = 0;
            // Where the last word or tab ends; x also counts trailing spaces. For a width of 200,
            // a word of 150 and a space of 10, x is 160 but content 150, so centring shifts by 25.
            int content = 0;
            bool forced = false;
            bool hasWord = false;
            while (k < pieces.size()) {
                const Piece& piece = pieces[k];
                if (piece.kind == Piece::kBreak) {
                    ++k;
                    forced = true;
                    break;
                }
                // hasWord makes sure a line takes at least one word before it wraps. Without it a
                // word wider than the panel would never be taken and the loop would add empty
                // lines for ever.
                if (piece.kind == Piece::kWord && hasWord && x + piece.width > width)
                    break;
                int w = piece.width;
                if (piece.kind == Piece::kTab)
                    w = (x / kTabPixels + 1) * kTabPixels - x;
                if (piece.kind == Piece::kWord) {
                    hasWord = true;
                    content = x + w;
                } else if (piece.kind == Piece::kTab) {
                    content = x + w;
                }
                x += w;
                taken.push_back(k);
                ++k;
            }
            const bool lastOfParagraph = k >= pieces.size() && !forced;
            wrapped = !forced && !lastOfParagraph;
            // Spaces that close the line take no room for the alignment.
            int extra = std::max(0, width - content);
            int shift = 0;
            int perGap = 0, remainder = 0, gaps = 0;
            if (para.alignment == kCentre)
                shift = extra / 2;
            else if (para.alignment == kRight)
                shift = extra;
            else if (para.alignment == kJustify && !lastOfParagraph && !forced) {
                for (std::size_t t = 0; t < taken.size(); ++t)
                    if (pieces[taken[t]].kind == Piece::kSpace && t + 1 < taken.size())
                        ++gaps;
                if (gaps > 0) {
                    // The pixels that do not divide evenly go one each to the first gaps: 11 extra
                    // over 3 gaps is 3 with remainder 2, so the gaps grow by 4, 4 and 3.
                    perGap = extra / gaps;
                    remainder = extra % gaps;
                }
            }
            int height = 0, ascent = 0;
            for (std::size_t t : taken) {
                if (const platform::TextFont* f = pieces[t].font) {
                    height = std::max(height, f->LineHeight());
                    ascent = std::max(ascent, f->Ascent());
                }
            }
            // A line without pieces, as in an empty paragraph or after a double \line, takes its
            // height from the paragraph's end style.
            if (height == 0 && endFont) {
                height = endFont->LineHeight();
                ascent = endFont->Ascent();
            }
            line.height = height;
            line.ascent = ascent;
            int px = shift;
            for (std::size_t t = 0; t < taken.size(); ++t) {
                const Piece& piece = pieces[taken[t]];
                // The tab is measured again from px, because the alignment shift and widened gaps
                // may have moved its start since the filling pass.
                int w = piece.kind == Piece::kTab ? (px / kTabPixels + 1) * kTabPixels - px : piece.width;
                if (piece.kind == Piece::kSpace && t + 1 < taken.size() && gaps > 0) {
                    w += perGap + (remainder > 0 ? 1 : 0);
                    if (remainder > 0)
                        --remainder;
                }
                // Spaces and tabs become fragments only when underlined; their text is left empty,
                // so Render fills the line under them and draws no characters.
                if (piece.kind == Piece::kWord || piece.style->underline) {
                    Fragment f;
                    f.x = px;
                    f.width = w;
                    f.text = piece.kind == Piece::kWord ? piece.text : std::string();
                    f.font = piece.font;
                    f.colour = piece.style->colour;
                    f.underline = piece.style->underline;
                    line.fragments.push_back(std::move(f));
                }
                px += w;
            }
            y += line.height;
            lines_.push_back(std::move(line));
        }
        // The paragraph break takes one number, as in CharacterCount; otherwise the firstChar of
        // later lines would drift from it.
        if (para.hasBreak)
            ++index;
    }
    height_ = y;
}

// Draws the lines shifted down by top and returns the number of the first character whose line
// does not end by bottom, or the full count when all fit. A null view draws nothing but still
// yields the result.
int Layout::Render(const platform::PixelView* view, int top, int bottom) const {
    for (const Line& line : lines_) {
        const long long ly = static_cast<long long>(top) + line.top;
        if (ly + line.height > bottom)
            return line.firstChar;
        if (!view || ly + line.height <= 0 || ly >= view->height)
            continue;
        for (const Fragment& f : line.fragments) {
            if (!f.font)
                continue;
            // Puts fonts of different size on one baseline: with a line ascent of 20 and a font
            // ascent of 12 the text starts 8 pixels below the line's top.
            const int fy = static_cast<int>(ly) + line.ascent - f.font->Ascent();
            if (!f.text.empty()) {
                platform::PixelRect r{f.x, fy, f.x + f.width + f.font->LineHeight(), fy + f.font->LineHeight()};
                platform::TextStyle style;
                style.textColour = f.colour;
                platform::DrawText(*view, *f.font, f.text, &r, platform::kTextSingleLine | platform::kTextNoClip,
                                   style);
            }
            if (f.underline) {
                // Measured from the line's baseline and not the fragment's font, so the underline
                // runs level through words of different sizes.
                const int uy = static_cast<int>(ly) + line.ascent + 1;
                platform::FillPixels(*view, platform::PixelRect{f.x, uy, f.x + f.width, uy + 1},
                                     platform::PackColour(view->format, f.colour));
            }
        }
    }
    return characters_;
}

} // namespace rtf
