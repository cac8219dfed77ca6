/*
 * Cuts texts into fields or words, joins fields again, replaces characters and checks names. Both
 * field splitters run through one shared cutter and differ only in whether empty pieces are
 * dropped. Word splitting walks the text once as a small state machine and asks the active code
 * page which bytes start a two-byte character.
 */
#include "foundation/string_helpers.h"

#include "platform/ascii.h"
#include "platform/code_page.h"

namespace {

void Split(const char* text, std::vector<std::string>& out, char separator, bool skipEmpty) {
    out.clear();
    std::string all = text ? text : "";
    // The added separator ends the last piece too, so find always succeeds in the loop: "a,b"
    // becomes "a,b," and yields "a" and "b", and an empty text yields one empty piece.
    all += separator;
    std::size_t position = 0;
    while (position < all.size()) {
        const std::size_t next = all.find(separator, position);
        const std::string piece = all.substr(position, next - position);
        // The test comes before trimming, so with skipEmpty "a,,b" gives two fields but "a, ,b"
        // gives three, the middle one empty.
        if (!(skipEmpty && piece.empty()))
            out.push_back(std::string(TrimAsciiSpace(piece)));
        position = next + 1;
    }
}

} // namespace

int SplitFields(const char* text, std::vector<std::string>& out, char separator) {
    Split(text, out, separator, false);
    return 1;
}

int SplitFieldsSkipEmpty(const char* text, std::vector<std::string>& out, char separator) {
    Split(text, out, separator, true);
    return 1;
}

int SplitWords(const char* text, std::vector<std::string>& out) {
    enum class State { Between, InWord, InQuotes };
    out.clear();
    if (!text)
        return 1;
    const CodePage& codePage = GetActiveCodePage();
    State state = State::Between;
    std::string word;
    const char* p = text;
    while (*p) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        // A lead byte and its trail byte form one unit; a lead byte at the very
        // end stands alone.
        std::size_t unitLength = 1;
        // The check of p[1] keeps the two-byte step from jumping over the terminating zero.
        if (codePage.IsLeadByte(byte) && p[1] != '\0')
            unitLength = 2;
        if (unitLength == 1 && *p == ' ') {
            if (state == State::InWord) {
                if (!word.empty())
                    out.push_back(word);
                word.clear();
                state = State::Between;
            } else if (state == State::InQuotes) {
                word += ' ';
            }
        } else if (unitLength == 1 && *p == '"') {
            // A closing quote leaves the scan inside the word, so a"b c"d stays one word.
            state = state == State::InQuotes ? State::InWord : State::InQuotes;
            word += '"';
        } else {
            if (state == State::Between)
                state = State::InWord;
            word.append(p, unitLength);
        }
        p += unitLength;
    }
    // The last word has no blank after it; an unclosed quote also ends here, with its blanks kept.
    if (!word.empty())
        out.push_back(word);
    return 1;
}

int JoinFields(std::string& out, const std::vector<std::string>& fields, char separator) {
    out.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += separator;
        out += fields[i];
    }
    return 1;
}

int ReplaceChar(std::string& s, char from, char to) {
    for (char& c : s)
        if (c == from)
            c = to;
    return 1;
}

bool IsPlainName(std::string_view name) {
    // "." alone names the folder itself; DEL counts as a control character.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    for (const char ch : name) {
        // As unsigned, bytes from 0x80 up do not compare as negative and so are not taken for
        // control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}
