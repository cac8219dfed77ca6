#include "players/party_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "foundation/save_chunk.h"
#include "foundation/stream.h"
#include "platform/ascii.h"
#include "platform/data_files.h"
#include "platform/folder_listing.h"
#include "platform/raw_file.h"
#include "platform/replace_file.h"
#include "services/log_channels.h"

namespace {

// A name from a folder listing or the list: no separators, no "..".
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

bool IsPartyFileName(const std::string& name) {
    constexpr std::string_view kExtension = ".mp";
    if (name.size() <= kExtension.size() || !IsPlainFileName(name))
        return false;
    const std::string_view tail(name.data() + name.size() - kExtension.size(), kExtension.size());
    // Older programs left their backup under this name; it is never a hero.
    return AsciiEqualNoCase(tail, kExtension) && !AsciiEqualNoCase(name, "temp.mp");
}

// The decimal number a name starts with; -1 when there is none or it does not
// fit 32 bits.
std::int64_t LeadingNumber(const std::string& name) {
    std::int64_t value = 0;
    std::size_t i = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > INT32_MAX)
            return -1;
    }
    return i == 0 ? -1 : value;
}

std::vector<std::string> ListPartyFiles(const std::string& folder) {
    std::vector<std::string> names;
    ListDataFolderFiles(folder, names);
    names.erase(
        std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !IsPartyFileName(n); }),
        names.end());
    // By file number; names without one after them, then by name.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::int64_t na = LeadingNumber(a), nb = LeadingNumber(b);
        const std::int64_t ka = na < 0 ? INT64_MAX : na, kb = nb < 0 ? INT64_MAX : nb;
        return ka != kb ? ka < kb : a < b;
    });
    return names;
}

} // namespace

bool CPartyFile::Save(const std::string& folder) const {
    if (!IsPlainFileName(fileName)) {
        ConsoleLog << "Can't save party: bad file name \"" << fileName << "\"." << std::endl;
        return false;
    }
    CMemoryStream form;
    form.SetVersion(kNewestStreamVersion);
    party.Write(form, true);
    CMemoryStream chunk;
    // A form or chunk that could not be written whole (one too large for any
    // reader, say) is never put in place of the hero's file.
    if (!form.IsGood() || !WriteSaveChunk(chunk, kPartyFileTag, kPartyFileVersion, form) || !chunk.IsGood()) {
        ConsoleLog << "Can't save party file \"" << fileName << "\"." << std::endl;
        return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(chunk.GetBuffer()),
                                 static_cast<std::size_t>(chunk.GetSize()));
    std::string error;
    if (!ReplaceFileContents(ResolveHostPath(folder + fileName), bytes, &error)) {
        ConsoleLog << "Can't save party file \"" << fileName << "\": " << error << std::endl;
        return false;
    }
    return true;
}

bool CPartyFile::Load(const std::string& folder) {
    if (!IsPlainFileName(fileName))
        return false;
    std::string contents;
    if (!ReadWholeFile(ResolveHostPath(folder + fileName), contents) || contents.size() > INT32_MAX)
        return false;
    CMemoryStream source;
    source.Write(contents.data(), static_cast<int>(contents.size()));
    source.Seek(0);
    CMemoryStream payload;
    if (!ReadSaveChunk(payload, kPartyFileTag, kPartyFileVersion, kOldestPartyFileVersion, source))
        return false;
    return party.Read(payload, true) && payload.IsGood();
}

void CPartyFile::Assign(const CPartyFile& other) {
    party.CopyFrom(other.party);
    fileName = other.fileName;
}

CPartyFileList& GetPartyFileList() {
    static CPartyFileList list;
    return list;
}

void LoadPartyFileList() {
    CPartyFileList& list = GetPartyFileList();
    list.entries.clear();
    list.listedNames.clear();
    for (const std::string& name : ListPartyFiles(list.folder)) {
        auto file = std::make_unique<CPartyFile>();
        file->fileName = name;
        if (!file->Load(list.folder))
            continue;
        file->party.GetVariables().Clear();
        if (file->party.GetHeroes().size() != 1)
            continue;
        list.listedNames.insert(name);
        list.entries.push_back(std::move(file));
    }
}

bool SavePartyFileList() {
    CPartyFileList& list = GetPartyFileList();
    if (list.folder.empty())
        return true;
    MakeDataFolder(list.folder);
    bool ok = true;
    std::set<std::string> kept;
    for (const auto& entry : list.entries) {
        if (!entry->Save(list.folder))
            ok = false;
        kept.insert(entry->fileName);
    }
    // Only files this list took in and no longer holds go; a file that
    // failed to load, or was never listed, is someone's hero all the same.
    for (const std::string& name : list.listedNames)
        if (!kept.count(name))
            DeleteDataFile(list.folder + name);
    list.listedNames = kept;
    return ok;
}

std::string NextPartyFileName(const std::string& folder) {
    std::int64_t largest = 0;
    std::set<std::int64_t> used;
    for (const std::string& name : ListPartyFiles(folder)) {
        largest = std::max(largest, LeadingNumber(name));
        used.insert(LeadingNumber(name));
    }
    if (largest < INT32_MAX)
        return std::to_string(largest + 1) + ".mp";
    // No number above the largest is left: the smallest free one, never a
    // name that would overwrite a hero.
    std::int64_t next = 1;
    while (used.count(next))
        ++next;
    return std::to_string(next) + ".mp";
}
