/*
 * Turns script text into a list of tokens in two steps, each returning false with the error filled
 * in when it fails. The macro pass rewrites the text line by line, using only the macros defined
 * above a line, and writes one output line for each input line so that later line numbers still
 * fit the source. The tokenizer cuts text into pieces at blanks and punctuation, has ClassifyToken
 * decide how much of a piece forms the token, and resumes at the first character left over.
 */
#include "script/script_lexer.h"

#include <algorithm>

#include "script/keyword_table.h"

namespace {

// Compares characters directly, so the locale has no say and bytes above 127 are never blanks.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsPunctuation(char c) {
    return c == '(' || c == ')' || c == ',' || c == ':' || c == '=';
}
constexpr char kQuote = '"';

void SetError(SSCError& error, std::int32_t line, std::int32_t code, std::string text) {
    error.text = std::move(text);
    error.code = code;
    error.line = line;
}

} // namespace

void AddMacro(std::vector<SSCMacro>& macros, SSCMacro macro) {
    // List order is substitution order. With HP defined first, HPMAX is inserted before it and is
    // replaced whole, before HP could eat its first two letters. Equal lengths are passed over, so
    // of two definitions of one name the earlier takes effect.
    auto it = macros.begin();
    while (it != macros.end() && it->name.size() >= macro.name.size())
        ++it;
    macros.insert(it, std::move(macro));
}

bool ExpandMacros(std::string& line, const std::vector<SSCMacro>& macros) {
    int substitutions = 0;
    for (const SSCMacro& macro : macros) {
        const std::size_t n = macro.name.size();
        std::size_t from = 0;
        for (;;) {
            // This is a plain substring search, also inside words and quotes: a macro A with value
            // 1 turns BAR into B1R. An inserted value is searched again for the macros later in
            // the list, not for earlier ones.
            std::size_t at = line.find(macro.name, from);
            if (at == std::string::npos)
                break;
            // The count runs over all macros of the line, and the size is checked before the text
            // grows. The subtraction cannot wrap, since the name was just found in the line. After
            // a false result the line may be partly expanded.
            if (++substitutions > kMaxLineSubstitutions ||
                line.size() - n + macro.value.size() > kMaxExpandedLine)
                return false;
            // With a name of 3 characters found at 10, the search resumes at 8, where a new
            // occurrence could begin with two old characters and the first of the value.
            line.replace(at, n, macro.value);
            // Nothing before `at` changed, so no occurrence can start earlier
            // than one that overlaps the inserted value.
            from = at + 1 > n ? at + 1 - n : 0;
        }
    }
    return true;
}

bool RunMacroPass(std::string& text, SSCError& error) {
    std::vector<SSCMacro> macros;
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 1);
    std::size_t start = 0;
    std::int32_t lineNumber = 0;
    std::string line;
    while (start < text.size()) {
        ++lineNumber;
        std::size_t stop = text.find('\n', start);
        // A last line without a newline ends at the end of the text; start then lies past the size
        // and the loop stops.
        if (stop == std::string::npos)
            stop = text.size();
        std::string_view raw(text.data() + start, stop - start);
        start = stop + 1;
        if (raw.substr(0, 7) == "#define") {
            std::size_t p = 7;
            while (p < raw.size() && IsSpace(raw[p]))
                ++p;
            std::size_t nameStart = p;
            while (p < raw.size() && !IsSpace(raw[p]))
                ++p;
            SSCMacro macro;
            macro.name.assign(raw.substr(nameStart, p - nameStart));
            while (p < raw.size() && IsSpace(raw[p]))
                ++p;
            macro.value.assign(raw.substr(p));
            // An empty name occurs everywhere and a value holding its name
            // grows without end: neither can ever finish substituting.
            if (macro.name.empty() || macro.value.find(macro.name) != std::string::npos) {
                SetError(error, lineNumber, kErrorLimit, "Bad macro " + macro.name);
                return false;
            }
            AddMacro(macros, std::move(macro));
            out.push_back('\n');
            continue;
        }
        if (macros.empty()) {
            out.append(raw);
        } else {
            line.assign(raw);
            if (!ExpandMacros(line, macros)) {
                SetError(error, lineNumber, kErrorLimit, "Macro expansion too long");
                return false;
            }
            out.append(line);
        }
        out.push_back('\n');
    }
    text.swap(out);
    return true;
}

std::int32_t ClassifyToken(std::string_view raw, std::size_t* rest) {
    std::int32_t id = kTokenIdentifier;
    std::size_t length = raw.size();
    // A number takes digits and at most one point after an optional minus: "-5.2.1" yields "-5.2"
    // and leaves 2 characters.
    if (!raw.empty() && (IsDigit(raw[0]) || raw[0] == '.' || raw[0] == '-')) {
        bool point = raw[0] == '.';
        std::size_t i = 1;
        for (; i < raw.size(); ++i) {
            if (raw[i] == '.') {
                if (point)
                    break;
                point = true;
            } else if (!IsDigit(raw[i])) {
                break;
            }
        }
        id = kTokenNumber;
        length = i;
    } else if (!raw.empty() && raw[0] == kQuote && raw.find(kQuote, 1) != std::string_view::npos) {
        // Needs the closing quote within the piece; a piece with only an opening quote goes to the
        // keyword lookup instead.
        id = kTokenString;
        length = raw.find(kQuote, 1) + 1;
    } else {
        KeywordMatch match = MatchKeywordPrefix(raw);
        if (match.id >= 0) {
            id = match.id;
            length = match.length;
        }
    }
    if (rest)
        *rest = raw.size() - length;
    return id;
}

bool TokenizeText(std::string source, SSCTokenList& list, SSCError& error) {
    list.source = std::move(source);
    list.spans.clear();
    list.position = 0;
    // The view is taken after the text has moved into the list. Spans hold offsets, not views, so
    // they still fit when the list itself is copied or moved.
    const std::string_view text = list.source;
    // About one token per four characters of script.
    list.spans.reserve(text.size() / 4 + 1);
    std::int32_t line = 1;
    std::size_t pos = 0;
    const std::size_t end = text.size();
    for (;;) {
        while (pos < end && IsSpace(text[pos])) {
            if (text[pos] == '\n')
                ++line;
            ++pos;
        }
        if (pos >= end)
            return true;
        const std::size_t start = pos;
        bool quoted = false;
        while (pos < end) {
            char c = text[pos];
            // Only a space is kept inside quotes; a tab or newline ends the piece even there.
            if (c == '\n' || (IsSpace(c) && !(c == ' ' && quoted)))
                break;
            if (pos > start && !quoted && IsPunctuation(c))
                break;
            if (c == kQuote)
                quoted = !quoted;
            ++pos;
        }
        // Of a longer identifier only the first 255 characters are kept: with 300, the last 45 are
        // skipped. The cap also lets the length fit its 16-bit field.
        std::string_view kept = text.substr(start, std::min(pos - start, kMaxKeptToken));
        if (kept.substr(0, 2) == "/*") {
            // The close is searched from just after the opening, so that a
            // comment written as one word ends where it says.
            std::size_t p = start + 2;
            // A closing mark inside quotes does not end the comment.
            bool inQuotes = false;
            for (;;) {
                if (p >= end) {
                    SetError(error, line, 1, "End of file before '*/'");
                    return false;
                }
                char c = text[p];
                if (c == '\n')
                    ++line;
                else if (c == kQuote)
                    inQuotes = !inQuotes;
                else if (c == '*' && p + 1 < end && text[p + 1] == '/' && !inQuotes)
                    break;
                ++p;
            }
            pos = p + 2;
            continue;
        }
        if (kept.substr(0, 2) == "//") {
            // Stops on the newline itself, so that the blank-skipping loop above counts the line.
            while (pos < end && text[pos] != '\n')
                ++pos;
            continue;
        }
        std::size_t rest = 0;
        SSCTokenList::Span span;
        span.id = ClassifyToken(kept, &rest);
        span.offset = start;
        span.line = line;
        span.length = static_cast<std::uint16_t>(kept.size() - rest);
        list.spans.push_back(span);
        // Hands back what the token did not use: "12abc" leaves a rest of 3, and the next piece
        // starts at "abc". A token must use at least one character, or the loop would not advance.
        pos -= rest;
    }
}
