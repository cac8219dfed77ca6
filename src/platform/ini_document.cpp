/*
 * Holds an ini text as a list of sections, each with its header line and the raw lines below it.
 * Parse fills the list, the getters and SetValue reach it through FindSection, and Serialize
 * writes the stored lines back in order. Names and keys are picked out of the raw lines at each
 * lookup, so comments, spacing and unknown lines survive an edit. Changes stay in memory until
 * Save is called.
 */
#include "platform/ini_document.h"

#include "platform/ascii.h"
#include "platform/replace_file.h"

namespace {

// Expects text that is already trimmed; a blank line counts as a comment too.
bool IsComment(std::string_view trimmed) {
    return trimmed.empty() || trimmed.front() == ';';
}

// The section name of a header line, or nothing when the line is no header.
std::optional<std::string_view> HeaderName(std::string_view line) {
    std::string_view t = TrimAsciiSpace(line);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    // Text after the bracket is ignored and a missing bracket is tolerated: "[ Video ] x" and
    // "[Video" both give "Video".
    std::size_t close = t.find(']');
    std::string_view name = close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1);
    return TrimAsciiSpace(name);
}

// Key part of a key line, or nothing for lines without '='.
std::optional<std::string_view> KeyOf(std::string_view line) {
    std::string_view t = TrimAsciiSpace(line);
    if (IsComment(t))
        return std::nullopt;
    // The first '=' ends the key, so "a=b=c" has the key "a" and the value "b=c".
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return TrimAsciiSpace(t.substr(0, eq));
}

} // namespace

bool IniDocument::Load(const std::string& hostPath) {
    std::string text;
    bool ok = ReadWholeFile(hostPath, text);
    // Parsing an empty text after a failed read clears whatever the document held before.
    Parse(ok ? text : std::string());
    return ok;
}

void IniDocument::Parse(std::string_view text) {
    sections_.clear();
    // The headerless section always comes first, so back() below is valid even when the text
    // starts with key lines.
    sections_.push_back(Section{});
    for (std::string& line : SplitTextLines(text)) {
        if (std::optional<std::string_view> name = HeaderName(line)) {
            Section section;
            // The name is a view into line, so it must be copied before line is moved into the
            // header.
            section.name = std::string(*name);
            section.hasHeader = true;
            section.header = std::move(line);
            sections_.push_back(std::move(section));
        } else {
            sections_.back().lines.push_back(std::move(line));
        }
    }
}

std::string IniDocument::Serialize() const {
    std::string out;
    for (const Section& section : sections_) {
        if (section.hasHeader) {
            // The header is written as it was read, not rebuilt from the name, which keeps its
            // spacing and any text after the bracket.
            out += section.header;
            out += '\n';
        }
        for (const std::string& line : section.lines) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

bool IniDocument::Save(const std::string& hostPath, std::string* error) const {
    return ReplaceFileContents(hostPath, Serialize(), error);
}

// Skips the headerless section, so keys above the first header can't be reached by name, not even
// by an empty one.
const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
    for (const Section& section : sections_)
        if (section.hasHeader && AsciiEqualNoCase(section.name, TrimAsciiSpace(name)))
            return &section;
    return nullptr;
}

IniDocument::Section* IniDocument::FindSection(std::string_view name) {
    return const_cast<Section*>(static_cast<const IniDocument*>(this)->FindSection(name));
}

std::optional<std::vector<std::string>> IniDocument::GetSectionLines(std::string_view section) const {
    const Section* found = FindSection(section);
    if (!found)
        return std::nullopt;
    std::vector<std::string> lines;
    for (const std::string& line : found->lines) {
        std::string_view t = TrimAsciiSpace(line);
        if (!IsComment(t))
            lines.emplace_back(t);
    }
    return lines;
}

std::optional<std::string> IniDocument::GetValue(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (!found)
        return std::nullopt;
    for (const std::string& line : found->lines) {
        std::optional<std::string_view> k = KeyOf(line);
        if (!k || !AsciiEqualNoCase(*k, TrimAsciiSpace(key)))
            continue;
        std::string_view t = TrimAsciiSpace(line);
        std::string_view value = TrimAsciiSpace(t.substr(t.find('=') + 1));
        // Quotes are removed after trimming, so spaces inside them are kept. The size test leaves
        // a value of one lone quote character as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

void IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    // Covers a document that was never parsed, keeping the headerless section in front.
    if (sections_.empty())
        sections_.push_back(Section{});
    std::string newLine = std::string(TrimAsciiSpace(key)) + "=" + std::string(value);
    Section* found = FindSection(section);
    if (!found) {
        Section added;
        added.name = std::string(TrimAsciiSpace(section));
        added.hasHeader = true;
        added.header = "[" + added.name + "]";
        sections_.push_back(std::move(added));
        sections_.back().lines.push_back(newLine);
        return;
    }
    for (std::string& line : found->lines) {
        std::optional<std::string_view> k = KeyOf(line);
        if (k && AsciiEqualNoCase(*k, TrimAsciiSpace(key))) {
            // The whole line is replaced, so the key takes the caller's spelling and the old
            // spacing around '=' is lost.
            line = newLine;
            return;
        }
    }
    // Keep blank lines that separate this section from the next one at its end.
    std::size_t at = found->lines.size();
    // With the lines "a=1", "", "" the index goes from 3 to 1 and the new key lands right below
    // "a=1". In a section of blank lines only it reaches 0, directly under the header.
    while (at > 0 && TrimAsciiSpace(found->lines[at - 1]).empty())
        --at;
    found->lines.insert(found->lines.begin() + static_cast<std::ptrdiff_t>(at), newLine);
}
