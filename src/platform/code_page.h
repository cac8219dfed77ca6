// Code pages of the game's text data, chosen by name from a setting instead of
// through the process-wide C locale (which would change letter classification
// everywhere). Tells lead bytes of double-byte code pages and converts text to
// UTF-8 for display.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CodePage {
public:
    // Single-byte Western code page 1252.
    CodePage() = default;
    explicit CodePage(unsigned number) : number_(number) {}

    // The ANSI code page of a language name as the settings give it
    // ("english", "russian", "japanese", ...). A name ending in ".<digits>"
    // names the code page itself. Unknown names give 1252.
    static CodePage ForLanguage(std::string_view name);

    unsigned GetNumber() const { return number_; }
    bool IsDoubleByte() const;
    bool IsLeadByte(unsigned char byte) const;

    // Bytes of the character that starts at `p`: 2 for a lead byte followed by
    // another byte before `end`, else 1; 0 when p >= end.
    std::size_t CharLength(const char* p, const char* end) const;

    // The text as UTF-8; bytes that do not convert become '?'.
    std::string ToUtf8(std::string_view text) const;

    // Lower case as the code page's letters have it: 'A'-'Z' and, in
    // single-byte code pages, the letters above 127 that have a lower-case
    // form there; double-byte characters stay as they are.
    std::string ToLower(std::string_view text) const;

private:
    unsigned number_ = 1252;
};

// The code page the program's text data is read in. Set by the text manager
// from the "Font CharSet" setting; 1252 until then. Main thread only.
const CodePage& GetActiveCodePage();
void SetActiveCodePage(const CodePage& page);
