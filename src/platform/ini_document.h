// Text ".ini" files with the semantics of the classic profile-string calls:
// "[section]" headers, "key=value" lines, ';' comment lines, section and key
// names matched without letter case, the first match winning. Edits keep every
// other line as it was; saving replaces the file atomically.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniDocument {
public:
    // Reads a host path. A missing or unreadable file gives an empty document
    // and false.
    bool Load(const std::string& hostPath);
    void Parse(std::string_view text);
    std::string Serialize() const;
    bool Save(const std::string& hostPath, std::string* error = nullptr) const;

    // The lines of the first section of that name, trimmed, without blank and
    // comment lines; nothing when there is no such section.
    std::optional<std::vector<std::string>> GetSectionLines(std::string_view section) const;

    // The value of the first such key in the first such section: trimmed, and
    // without one pair of matching quotes around it.
    std::optional<std::string> GetValue(std::string_view section, std::string_view key) const;

    // Replaces the value of an existing key (the first one) or adds the key at
    // the end of the section, adding the section at the end when missing.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Section {
        std::string name;
        bool hasHeader = false;
        std::string header;
        std::vector<std::string> lines;
    };

    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);

    // Lines before the first header live in a section without header.
    std::vector<Section> sections_;
};
