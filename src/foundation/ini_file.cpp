/*
 * Answers each request through a short-lived IniDocument loaded from the resolved host path, so no
 * parsed state passes from one call to the next. The list readers are built on GetString, so its
 * length limit cuts a whole list, not each piece. GetIntList then converts the pieces that GetList
 * returns.
 */
#include "foundation/ini_file.h"

#include "platform/ini_document.h"
#include "platform/raw_file.h"

#include <climits>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trim(const std::string& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// atoi: blanks, a sign, digits; values beyond 32 bits are held at the limit.
std::int32_t LeadingInt(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Holding the value at 2147483648 keeps long digit runs from overflowing. It is one above
        // INT32_MAX so that "-2147483648" still comes out exactly; the positive case is lowered
        // afterwards.
        if (value > std::int64_t(INT32_MAX) + 1)
            value = std::int64_t(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<std::int32_t>(value);
}

} // namespace

int CIniFile::SetFile(const char* name) {
    file_ = name ? name : "";
    return 1;
}

int CIniFile::GetSectionKeys(const char* section, std::vector<std::string>& keys) const {
    keys.clear();
    IniDocument doc;
    doc.Load(ResolveHostPath(file_));
    std::optional<std::vector<std::string>> lines = doc.GetSectionLines(section ? section : "");
    if (!lines || lines->empty())
        return 0;
    std::size_t used = 0;
    for (const std::string& line : *lines) {
        // Each line and its terminator must fit, with room for the final one.
        used += line.size() + 1;
        // Names gathered so far stay in keys, so callers must go by the return value.
        if (used + 1 > kSectionBufferSize)
            return 0;
        std::size_t eq = line.find('=');
        // Only the first '=' counts: "a = b = c" gives "a".
        keys.push_back(eq == std::string::npos ? line : Trim(line.substr(0, eq)));
    }
    return 1;
}

std::string CIniFile::GetString(const char* section, const char* key, const char* defaultValue) const {
    IniDocument doc;
    doc.Load(ResolveHostPath(file_));
    std::optional<std::string> value = doc.GetValue(section ? section : "", key ? key : "");
    std::string result = value ? *value : (defaultValue ? defaultValue : "");
    if (result.size() > kMaxValueLength)
        result.resize(kMaxValueLength);
    return result;
}

int CIniFile::GetList(const char* section, const char* key, std::vector<std::string>& pieces,
                      char separator) const {
    std::string value = GetString(section, key, "");
    if (value.empty())
        return 0;
    // The added separator closes the last piece, so the loop needs no special case: "a,,b" becomes
    // "a,,b," and gives "a", "" and "b".
    value += separator;
    std::size_t start = 0;
    for (std::size_t at = value.find(separator); at != std::string::npos; at = value.find(separator, start)) {
        pieces.push_back(Trim(value.substr(start, at - start)));
        start = at + 1;
    }
    return 1;
}

int CIniFile::GetIntList(const char* section, const char* key, std::vector<std::int32_t>& values) const {
    std::vector<std::string> pieces;
    if (!GetList(section, key, pieces, ','))
        return 0;
    // Earlier contents are replaced here, unlike in GetList, which appends.
    values.resize(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        values[i] = LeadingInt(pieces[i]);
    return 1;
}

int CIniFile::WriteString(const char* section, const char* key, const char* value) const {
    if (!section || !key || file_.empty())
        return 0;
    const std::string host = ResolveHostPath(file_);
    IniDocument doc;
    // The present content is loaded before the change because Save() writes back to the same path.
    doc.Load(host);
    // A null value is stored as empty text; it does not remove the key.
    doc.SetValue(section, key, value ? value : "");
    return doc.Save(host) ? 1 : 0;
}
