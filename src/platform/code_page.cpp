/*
 * Chooses a Windows code page from a language or locale name and converts text in that page to
 * UTF-8 or to lower case. The page number decides everything: which converter iconv opens, which
 * bytes begin a two-byte character, and which way of lower-casing applies. Single-byte pages use a
 * table that is built on first use and then kept, while double-byte pages fold ASCII letters only.
 * One page is shared by the whole program as the active one.
 */
#include "platform/code_page.h"

#include "platform/ascii.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <locale.h>
#include <map>
#include <wctype.h>

namespace {

CodePage g_active;

struct LanguagePage {
    const char* name;
    unsigned page;
};

// Windows language names and their ANSI code pages.
const LanguagePage kLanguages[] = {
    {"english", 1252},    {"american", 1252},
    {"german", 1252},     {"french", 1252},
    {"spanish", 1252},    {"italian", 1252},
    {"dutch", 1252},      {"danish", 1252},
    {"swedish", 1252},    {"norwegian", 1252},
    {"finnish", 1252},    {"portuguese", 1252},
    {"icelandic", 1252},  {"polish", 1250},
    {"czech", 1250},      {"hungarian", 1250},
    {"slovak", 1250},     {"slovenian", 1250},
    {"croatian", 1250},   {"romanian", 1250},
    {"russian", 1251},    {"ukrainian", 1251},
    {"belarusian", 1251}, {"bulgarian", 1251},
    {"serbian", 1251},    {"greek", 1253},
    {"turkish", 1254},    {"hebrew", 1255},
    {"arabic", 1256},     {"lithuanian", 1257},
    {"latvian", 1257},    {"estonian", 1257},
    {"japanese", 932},    {"korean", 949},
    {"chinese", 936},     {"chinese-simplified", 936},
    {"chs", 936},         {"chinese-traditional", 950},
    {"cht", 950},
};

// Page 1252 and every number without a case of its own share the default, so there is always a
// converter name to open.
const char* IconvName(unsigned page) {
    switch (page) {
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1250:
        return "CP1250";
    case 1251:
        return "CP1251";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 1257:
        return "CP1257";
    default:
        return "CP1252";
    }
}

// Byte -> lower-case byte of a single-byte code page, worked out once from the
// Unicode letters the bytes stand for.
const std::array<unsigned char, 256>& LowerTable(unsigned page) {
    // Adding a page to a std::map does not move the tables already in it, so references returned
    // earlier stay valid.
    static std::map<unsigned, std::array<unsigned char, 256>> tables;
    auto found = tables.find(page);
    if (found != tables.end())
        return found->second;
    std::array<unsigned char, 256> table;
    // Every byte starts as itself with only ASCII folded. If the locale or a converter cannot be
    // opened, this is the table that gets used.
    for (int i = 0; i < 256; ++i)
        table[std::size_t(i)] = AsciiLower(static_cast<unsigned char>(i));
    // A separate locale object keeps the result independent of the locale the process has set.
    locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    iconv_t toWide = ::iconv_open("WCHAR_T", IconvName(page));
    iconv_t fromWide = ::iconv_open(IconvName(page), "WCHAR_T");
    if (utf8 && toWide != reinterpret_cast<iconv_t>(-1) && fromWide != reinterpret_cast<iconv_t>(-1)) {
        // In page 1252, for example, byte 0xC4 becomes U+00C4, is lowered to U+00E4 and is written
        // back as 0xE4.
        for (int i = 0x80; i < 256; ++i) {
            char in = static_cast<char>(i);
            wchar_t wide = 0;
            char* inPtr = &in;
            std::size_t inLeft = 1;
            char* widePtr = reinterpret_cast<char*>(&wide);
            std::size_t wideLeft = sizeof wide;
            // A byte the page does not define, or one that yields no complete wide character,
            // keeps its own value.
            if (::iconv(toWide, &inPtr, &inLeft, &widePtr, &wideLeft) == static_cast<std::size_t>(-1) ||
                wideLeft != 0)
                continue;
            wchar_t lower = static_cast<wchar_t>(::towlower_l(static_cast<wint_t>(wide), utf8));
            if (lower == wide)
                continue;
            char out[8];
            char* lowerPtr = reinterpret_cast<char*>(&lower);
            std::size_t lowerLeft = sizeof lower;
            char* outPtr = out;
            std::size_t outLeft = sizeof out;
            // Only a lower-case form the code page can write replaces the byte.
            if (::iconv(fromWide, &lowerPtr, &lowerLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                outPtr - out == 1)
                table[std::size_t(i)] = static_cast<unsigned char>(out[0]);
            ::iconv(fromWide, nullptr, nullptr, nullptr, nullptr);
        }
    }
    if (toWide != reinterpret_cast<iconv_t>(-1))
        ::iconv_close(toWide);
    if (fromWide != reinterpret_cast<iconv_t>(-1))
        ::iconv_close(fromWide);
    if (utf8)
        ::freelocale(utf8);
    return tables.emplace(page, table).first->second;
}

} // namespace

// A numeric suffix wins over the language: "Russian_Russia.1251" gives 1251 without a look at the
// table. With any other suffix, as in "german.abc", the suffix is cut off and the name before it
// is looked up, ignoring ASCII case.
CodePage CodePage::ForLanguage(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < name.size()) {
        unsigned page = 0;
        bool digits = true;
        for (std::size_t i = dot + 1; i < name.size() && digits; ++i) {
            // The bound is tested before each further digit, so the number can reach at most
            // 1000009 and never overflows.
            if (name[i] < '0' || name[i] > '9' || page > 100000)
                digits = false;
            else
                page = page * 10 + unsigned(name[i] - '0');
        }
        if (digits)
            return CodePage(page);
        name = name.substr(0, dot);
    }
    // "English_United States" names the language before the underscore.
    std::size_t underscore = name.find('_');
    if (underscore != std::string_view::npos)
        name = name.substr(0, underscore);
    for (const LanguagePage& entry : kLanguages)
        if (AsciiEqualNoCase(name, entry.name))
            return CodePage(entry.page);
    // Names not in the table fall back to the Western European page.
    return CodePage(1252);
}

bool CodePage::IsDoubleByte() const {
    return number_ == 932 || number_ == 936 || number_ == 949 || number_ == 950;
}

bool CodePage::IsLeadByte(unsigned char byte) const {
    switch (number_) {
    case 932:
        // The gap from 0xA0 to 0xDF is left out because page 932 has its single-byte half-width
        // katakana there.
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

// A lead byte at the very end counts as one byte, so a caller stepping by this length never passes
// the end. Before the end the result is at least 1, which keeps such loops moving.
std::size_t CodePage::CharLength(const char* p, const char* end) const {
    if (p >= end)
        return 0;
    if (IsLeadByte(static_cast<unsigned char>(*p)) && end - p >= 2)
        return 2;
    return 1;
}

std::string CodePage::ToUtf8(std::string_view text) const {
    std::string out;
    iconv_t cd = ::iconv_open("UTF-8", IconvName(number_));
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter: keep ASCII, mark the rest.
        for (char c : text)
            out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
        return out;
    }
    // iconv takes a pointer to non-const characters, so it works on a copy.
    std::string input(text);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // iconv moves the input pointer and the remaining count itself, so each round continues
        // where the last one stopped.
        std::size_t result = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // E2BIG only says that the buffer is full: the finished part has been appended and the
        // next round converts the rest. In page 932, "A" followed by a lone 0x81 gives "A?".
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Undefined or cut-off character: one '?' and go on after it.
            std::size_t skip = CharLength(in, in + inLeft);
            out.push_back('?');
            in += skip;
            inLeft -= skip;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return out;
}

// The length never changes, since each byte is replaced by exactly one byte.
std::string CodePage::ToLower(std::string_view text) const {
    std::string out(text);
    if (IsDoubleByte()) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The second byte of a pair can have the value of an ASCII capital. In page 932 the
            // pair 0x83 0x41 is one character, and folding 0x41 to 0x61 would turn it into
            // another, so the pair is skipped whole.
            if (IsLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size())
                ++i;
            else
                out[i] = AsciiLower(out[i]);
        }
        return out;
    }
    const std::array<unsigned char, 256>& table = LowerTable(number_);
    for (char& c : out)
        c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    return out;
}

// The reference is to the shared object itself, so a later SetActiveCodePage shows through it.
const CodePage& GetActiveCodePage() {
    return g_active;
}

void SetActiveCodePage(const CodePage& page) {
    g_active = page;
}
