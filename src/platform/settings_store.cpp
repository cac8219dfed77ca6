/*
 * Keeps named, typed values in a text file of [section] headers and value lines. Get reads and
 * parses the file on each call, so it sees what was last written. Set passes one entry to SetMany,
 * which checks the names, splits the file into lines, applies the entries in order and hands the
 * whole text to ReplaceFileContents. Lines that do not parse are carried along as text, so
 * comments survive a rewrite. Section and value names are compared without letter case.
 */
#include "platform/settings_store.h"

#include "platform/ascii.h"
#include "platform/replace_file.h"

#include <cstdlib>
#include <filesystem>

namespace {

bool IsBlank(char c) {
    // A carriage return counts as blank, so one left at the end of a line does not make the value
    // unreadable.
    return c == ' ' || c == '\t' || c == '\r';
}

void SkipBlanks(std::string_view& s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
}

const char kHex[] = "0123456789abcdef";

// The result has to stay on one line, so line breaks and control characters are escaped: byte 1
// becomes \x01. Bytes from 0x80 up pass unchanged, which leaves UTF-8 text readable. Unquote
// reverses this, and the two must change together.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted text from the front of `s`.
bool Unquote(std::string_view& s, std::string& out) {
    // On failure `s` may already be advanced and `out` may hold part of the text, so callers must
    // check the result before using either.
    out.clear();
    if (s.empty() || s.front() != '"')
        return false;
    s.remove_prefix(1);
    while (!s.empty()) {
        char c = s.front();
        s.remove_prefix(1);
        if (c == '"')
            return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (s.empty())
            return false;
        char e = s.front();
        s.remove_prefix(1);
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            if (s.size() < 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0)
                return false;
            out += static_cast<char>(HexDigit(s[0]) * 16 + HexDigit(s[1]));
            s.remove_prefix(2);
            break;
        }
        default:
            out += e;
        }
    }
    return false;
}

// On a mismatch `s` is left untouched, so the caller can try one word after another.
bool TakeWord(std::string_view& s, std::string_view word) {
    if (s.substr(0, word.size()) != word)
        return false;
    s.remove_prefix(word.size());
    return true;
}

// A value line: "name" = type payload.
bool ParseValueLine(std::string_view line, std::string& name, SettingValue* value) {
    SkipBlanks(line);
    if (!Unquote(line, name))
        return false;
    SkipBlanks(line);
    if (!TakeWord(line, "="))
        return false;
    SkipBlanks(line);
    // Without a value to fill, the name and '=' are enough. ApplyEntry relies on this to replace a
    // line whose payload cannot be read.
    if (!value)
        return true;
    if (TakeWord(line, "string")) {
        SkipBlanks(line);
        std::string text;
        if (!Unquote(line, text))
            return false;
        *value = SettingValue::String(text);
    } else if (TakeWord(line, "dword")) {
        SkipBlanks(line);
        std::uint64_t n = 0;
        std::size_t digits = 0;
        // The largest value, 4294967295, has ten digits. Stopping at eleven keeps `n` far from
        // 64-bit overflow while still letting the range check see a number that is too large;
        // further digits stay in the line and fail the final empty check.
        while (!line.empty() && line.front() >= '0' && line.front() <= '9' && digits < 11) {
            n = n * 10 + std::uint64_t(line.front() - '0');
            line.remove_prefix(1);
            ++digits;
        }
        if (digits == 0 || n > 0xFFFFFFFFu)
            return false;
        *value = SettingValue::DWord(static_cast<std::uint32_t>(n));
    } else if (TakeWord(line, "binary")) {
        std::vector<std::uint8_t> bytes;
        // Blanks between pairs are optional, so "0a ff" and "0aff" both give the bytes 10 and 255.
        // No pairs at all give an empty value, but a lone digit is refused.
        for (;;) {
            SkipBlanks(line);
            if (line.empty())
                break;
            if (line.size() < 2 || HexDigit(line[0]) < 0 || HexDigit(line[1]) < 0)
                return false;
            bytes.push_back(static_cast<std::uint8_t>(HexDigit(line[0]) * 16 + HexDigit(line[1])));
            line.remove_prefix(2);
        }
        *value = SettingValue::Binary(std::move(bytes));
    } else {
        return false;
    }
    SkipBlanks(line);
    // Anything left after the payload makes the whole line invalid.
    return line.empty();
}

// Writes the form ParseValueLine reads, so the type words must match there; the bytes 10 and 255
// become "binary 0a ff".
std::string FormatValueLine(std::string_view name, const SettingValue& value) {
    std::string line = Quote(name) + " = ";
    switch (value.type) {
    case SettingValue::Type::String:
        line += "string " + Quote(value.text);
        break;
    case SettingValue::Type::DWord:
        line += "dword " + std::to_string(value.dword);
        break;
    case SettingValue::Type::Binary:
        line += "binary";
        for (std::uint8_t b : value.bytes) {
            line += ' ';
            line += kHex[b >> 4];
            line += kHex[b & 15];
        }
        break;
    }
    return line;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The file as lines; `header` marks section headers and gives their names.
struct Line {
    // The line as it stood in the file; SetMany writes this back, not the parsed fields.
    std::string text;
    bool header = false;
    std::string section;
};

std::vector<Line> SplitLines(const std::string& contents) {
    std::vector<Line> lines;
    for (std::string& text : SplitTextLines(contents)) {
        Line line;
        line.text = std::move(text);
        // This view points into line.text, so it must not be used after the line is moved into the
        // vector; the section name is copied out for that reason.
        std::string_view t = line.text;
        SkipBlanks(t);
        if (!t.empty() && t.front() == '[') {
            // The last ']' closes the header and text after it is ignored, so "[video] ; note"
            // names the section "video". A '[' line without any ']' stays an ordinary line.
            std::size_t close = t.rfind(']');
            if (close != std::string_view::npos) {
                line.header = true;
                line.section = std::string(t.substr(1, close - 1));
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

SettingValue SettingValue::String(std::string_view text) {
    SettingValue v;
    v.type = Type::String;
    v.text = std::string(text);
    return v;
}

SettingValue SettingValue::DWord(std::uint32_t value) {
    SettingValue v;
    v.type = Type::DWord;
    v.dword = value;
    return v;
}

SettingValue SettingValue::Binary(std::vector<std::uint8_t> bytes) {
    SettingValue v;
    v.type = Type::Binary;
    v.bytes = std::move(bytes);
    return v;
}

// The first variable that is set and not empty decides. MORVAITH_CONFIG_HOME names the folder that
// holds the file itself, while the other choices get a "morvaith" folder added.
std::string SettingsStore::DefaultPath() {
    if (const char* home = std::getenv("MORVAITH_CONFIG_HOME"); home && *home)
        return std::string(home) + "/settings.cfg";
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".config";
    return base + "/morvaith/settings.cfg";
}

std::optional<SettingValue> SettingsStore::Get(std::string_view section, std::string_view name) const {
    std::string contents;
    if (!ReadWholeFile(path_, contents))
        return std::nullopt;
    bool inSection = false;
    for (const Line& line : SplitLines(contents)) {
        if (line.header) {
            // Set anew at each header, so a section that appears twice is searched in both places
            // and the first readable match wins.
            inSection = AsciiEqualNoCase(line.section, section);
            continue;
        }
        if (!inSection)
            continue;
        std::string lineName;
        SettingValue value;
        if (ParseValueLine(line.text, lineName, &value) && AsciiEqualNoCase(lineName, name))
            return value;
    }
    return std::nullopt;
}

bool SettingsStore::Set(std::string_view section, std::string_view name, const SettingValue& value,
                        std::string* error) const {
    Entry entry{std::string(section), std::string(name), value};
    return SetMany(std::span<const Entry>(&entry, 1), error);
}

// A section name is written unescaped between brackets, so a line break or ']' in it would change
// how the header reads back.
bool SettingsStore::IsValidName(std::string_view section, std::string_view name, std::string* error) {
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos) {
        if (error)
            *error = "section name holds a line break or ']'";
        return false;
    }
    if (HasLineBreak(name)) {
        if (error)
            *error = "value name holds a line break";
        return false;
    }
    return true;
}

namespace {

// Replaces the value where it stands, else adds it after the section's last
// value line, else adds the section at the end.
void ApplyEntry(std::vector<Line>& lines, std::string_view section, std::string_view name,
                const SettingValue& value) {
    std::string newLine = FormatValueLine(name, value);
    bool inSection = false;
    bool sectionFound = false;
    std::size_t insertAt = lines.size();
    bool replaced = false;
    for (std::size_t i = 0; i < lines.size() && !replaced; ++i) {
        if (lines[i].header) {
            // Only the first block of a repeated section is changed. Get searches from the top, so
            // a value added here is found before one in a later block.
            if (inSection)
                break;
            inSection = AsciiEqualNoCase(lines[i].section, section);
            if (inSection) {
                sectionFound = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        std::string lineName;
        if (ParseValueLine(lines[i].text, lineName, nullptr)) {
            insertAt = i + 1;
            if (AsciiEqualNoCase(lineName, name)) {
                lines[i].text = newLine;
                replaced = true;
            }
        } else if (!lines[i].text.empty()) {
            // Comments and other unparsed lines move the insertion point, but empty lines do not.
            // With a header at 0, a value at 1 and an empty line at 2, the new value goes in at 2,
            // ahead of the gap before the next section.
            insertAt = i + 1;
        }
    }
    if (replaced)
        return;
    Line added;
    added.text = newLine;
    if (sectionFound) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), added);
        return;
    }
    Line header;
    // The parsed fields are filled in as well as the text, because later entries of the same
    // SetMany call find the section through them.
    header.header = true;
    header.section = std::string(section);
    header.text.reserve(section.size() + 2);
    header.text += '[';
    header.text += section;
    header.text += ']';
    lines.push_back(header);
    lines.push_back(added);
}

} // namespace

bool SettingsStore::SetMany(std::span<const Entry> entries, std::string* error) const {
    // All names are checked before the file is read, so one bad entry means that none are stored.
    for (const Entry& entry : entries)
        if (!IsValidName(entry.section, entry.name, error))
            return false;
    std::string contents;
    if (!ReadWholeFile(path_, contents)) {
        std::error_code ec;
        // A file that exists but cannot be read must not be taken for a new one, or its settings
        // would be overwritten with only these entries.
        if (std::filesystem::exists(path_, ec)) {
            if (error)
                *error = "cannot read \"" + path_ + "\"";
            return false;
        }
        contents = "; Morvaith settings: \"name\" = string \"text\" | dword number | binary hex bytes\n";
        std::filesystem::path folder = std::filesystem::path(path_).parent_path();
        // A failure here is not reported at once; without the folder, ReplaceFileContents cannot
        // create its temporary file and returns the error.
        if (!folder.empty())
            std::filesystem::create_directories(folder, ec);
    }
    std::vector<Line> lines = SplitLines(contents);
    for (const Entry& entry : entries)
        ApplyEntry(lines, entry.section, entry.name, entry.value);
    std::string out;
    for (const Line& line : lines) {
        out += line.text;
        out += '\n';
    }
    return ReplaceFileContents(path_, out, error);
}
