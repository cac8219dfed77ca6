// Reads (and writes) text ".ini" files by section and key. Keeps nothing but
// the file name; every call reads the file as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CIniFile {
public:
    // Longest value returned by GetString.
    static constexpr std::size_t kMaxValueLength = 1022;
    // The section buffer the key listing works in.
    static constexpr std::size_t kSectionBufferSize = 20480;

    // The name may use backslashes and any letter case; a relative name is
    // taken from the current folder. Returns 1.
    int SetFile(const char* name);
    const std::string& GetFile() const { return file_; }

    // The key names of a section (the part before '=' trimmed; a line without
    // '=' whole). 0 when the section is empty or missing, or overflows the
    // section buffer.
    int GetSectionKeys(const char* section, std::vector<std::string>& keys) const;
    // The value, at most 1,022 characters; the default when absent.
    std::string GetString(const char* section, const char* key, const char* defaultValue) const;
    // The value cut at every separator, each piece trimmed, empty pieces kept,
    // appended to `pieces` (not emptied first). 0 when the value is empty.
    int GetList(const char* section, const char* key, std::vector<std::string>& pieces, char separator) const;
    // The value cut at ',' and converted (leading integer, 0 when none); 0 and
    // the array unchanged when the value is empty.
    int GetIntList(const char* section, const char* key, std::vector<std::int32_t>& values) const;

    // Sets the value, replacing the file atomically. 1 when written.
    int WriteString(const char* section, const char* key, const char* value) const;

private:
    std::string file_;
};
