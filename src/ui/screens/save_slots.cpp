/*
 * Reads, writes, names and deletes the save slots, and prepares the texts and picture bytes shown
 * for them. EncodeSaveInfo and DecodeSaveInfo mirror each other, so a change to the field order or
 * the limits must be made in both. BuildSlotList passes each matching folder to ReadSlot, which
 * turns a damaged info file into a marked row instead of dropping the slot. Files are reached
 * through ISaveFileOps and texts through ISlotTexts, and the free functions keep no state between
 * calls.
 */
#include "ui/screens/save_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/little_endian.h"
#include "foundation/text_manager.h"
#include "script/script.h"
#include "world/saved_games.h"

namespace saveslots {

namespace {

// Only the first argument is folded, so b has to be lower case. Just A to Z are converted, which
// keeps the result independent of the locale.
bool EqualNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

// Low byte first on any machine: 0x01020304 is written as 04 03 02 01, the order Reader::I32
// expects.
void PutI32(std::string& out, std::int32_t v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Writes at most kMaxInfoString bytes and a zero. Reader::String searches exactly that far, so a
// longer string would be unreadable.
void PutString(std::string& out, const std::string& s) {
    const std::string cut = s.substr(0, std::min(s.size(), kMaxInfoString));
    // A zero inside would end the string early for every reader: stop there.
    out.append(cut.c_str());
    out.push_back('\0');
}

// Walks the bytes from front to back with bounds checks. at_ never passes the end, so the unsigned
// subtractions cannot wrap. A failed read leaves both the position and the caller's value
// unchanged. It holds a reference, so the bytes must outlive it.
class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool I32(std::int32_t& v) {
        if (bytes_.size() - at_ < 4)
            return false;
        v = static_cast<std::int32_t>(GetU32LE(reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at_));
        at_ += 4;
        return true;
    }
    bool F32(float& v) {
        std::int32_t bits = 0;
        if (!I32(bits))
            return false;
        // Copies the bit pattern instead of converting the number, matching the memcpy in
        // EncodeSaveInfo.
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }
    // At most kMaxInfoString bytes and the zero.
    bool String(std::string& s) {
        const std::size_t left = bytes_.size() - at_;
        // One byte more than the longest string, to leave room for its zero. No zero inside the
        // window means a damaged record.
        const std::size_t window = std::min(left, kMaxInfoString + 1);
        const void* zero = std::memchr(bytes_.data() + at_, 0, window);
        if (zero == nullptr)
            return false;
        const std::size_t n =
            static_cast<std::size_t>(static_cast<const char*>(zero) - (bytes_.data() + at_));
        s.assign(bytes_, at_, n);
        at_ += n + 1;
        return true;
    }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

std::string Join(const std::string& folder, const std::string& name) {
    return folder + "\\" + name;
}

} // namespace

bool CTextManagerSlotTexts::GetString(const std::string& key, std::string& text) {
    if (texts_ != nullptr && texts_->GetString(key.c_str(), text) != 0)
        return true;
    text.clear();
    return false;
}

// True means that the entry exists, though its line may still be empty, so callers test both.
// CloseEntry is called whether or not the entry opened.
bool CTextManagerSlotTexts::GetFirstLine(const std::string& entry, std::string& line) {
    line.clear();
    if (texts_ == nullptr)
        return false;
    const bool found = texts_->OpenEntry(entry.c_str()) != 0;
    if (found) {
        texts_->ReadLine(line, false);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
    }
    texts_->CloseEntry();
    return found;
}

// Writes every field under kInfoVersion and ignores record.version, so old slots are brought up to
// date when saved again.
std::string EncodeSaveInfo(const SaveInfoRecord& record) {
    std::string out;
    PutI32(out, kInfoMagic);
    PutI32(out, kInfoVersion);
    std::int32_t bits = 0;
    std::memcpy(&bits, &record.gameTime, sizeof bits);
    PutI32(out, bits);
    PutString(out, record.thalmName);
    PutString(out, record.zoneName);
    PutI32(out, record.saveTime);
    PutString(out, record.displayName);
    return out;
}

// Version 1 ends after the zone name, later ones add the save time, and those above 2 the display
// name. Fewer than eight bytes is Broken, while a wrong magic or version is WrongSignature. out is
// assigned only when everything was read.
InfoStatus DecodeSaveInfo(const std::string& bytes, SaveInfoRecord& out) {
    Reader reader(bytes);
    std::int32_t magic = 0;
    SaveInfoRecord r;
    if (!reader.I32(magic) || !reader.I32(r.version))
        return InfoStatus::Broken;
    if (magic != kInfoMagic || r.version < 1 || r.version > kInfoVersion)
        return InfoStatus::WrongSignature;
    if (!reader.F32(r.gameTime) || !reader.String(r.thalmName) || !reader.String(r.zoneName))
        return InfoStatus::Broken;
    if (r.version > 1 && !reader.I32(r.saveTime))
        return InfoStatus::Broken;
    if (r.version > 2 && !reader.String(r.displayName))
        return InfoStatus::Broken;
    out = std::move(r);
    return InfoStatus::Read;
}

// Tries the zone's own title, then the general camp text, then the bare key, so the result is
// never empty.
std::string SaveSlotInfo::GetZoneTitle(ISlotTexts& texts) const {
    std::string line;
    if (texts.GetFirstLine("zone " + zoneName, line) && !line.empty())
        return line;
    std::string camp;
    texts.GetString("save_camp", camp);
    return camp.empty() ? std::string("save_camp") : camp;
}

std::string SaveSlotInfo::GetThalmTitle(ISlotTexts& texts) const {
    std::string line;
    if (texts.GetFirstLine("thalm " + thalmName, line) && !line.empty())
        return line;
    return "Unknown";
}

// The three fixed folders get a text of their own, or its key if the text is absent. Any other
// folder takes its zone title, so zoneName should be set before this call.
void SaveSlotInfo::SetDefaultName(ISlotTexts& texts) {
    const char* key = nullptr;
    if (EqualNoCase(folder, "saveq"))
        key = "save_quick";
    else if (EqualNoCase(folder, "savea"))
        key = "save_auto_enter";
    else if (EqualNoCase(folder, "saveb"))
        key = "save_auto_exit";
    if (key == nullptr) {
        displayName = GetZoneTitle(texts);
        return;
    }
    if (!texts.GetString(key, displayName) || displayName.empty())
        displayName = key;
}

bool IsQuickSlotName(const std::string& folder) {
    return EqualNoCase(folder, "saveq") || EqualNoCase(folder, "savea") || EqualNoCase(folder, "saveb");
}

bool IsSlotFolderName(const std::string& folder) {
    return folder.size() >= 4 && EqualNoCase(folder.substr(0, 4), "save");
}

// Reads digits from the fifth character up to the first other one: "save12b" gives 12 and "saveq"
// gives 0. Stopping at kMaxSlotNumber keeps a long run of digits from overflowing.
std::int32_t SlotNumberOf(const std::string& folder) {
    std::int64_t n = 0;
    for (std::size_t i = 4; i < folder.size() && folder[i] >= '0' && folder[i] <= '9'; ++i) {
        n = n * 10 + (folder[i] - '0');
        if (n >= kMaxSlotNumber)
            return kMaxSlotNumber;
    }
    return static_cast<std::int32_t>(n);
}

std::string NextSlotFolder(std::int32_t highestNumber) {
    const std::int32_t next = highestNumber >= kMaxSlotNumber ? kMaxSlotNumber + 1 : highestNumber + 1;
    return "save" + std::to_string(next);
}

// An unreadable or damaged info file gives a broken slot. A foreign signature gives a default name
// without setting broken, so the screen still lets it be loaded.
SaveSlotInfo ReadSlot(ISaveFileOps& files, const std::string& savesFolder, const std::string& folder,
                      ISlotTexts& texts) {
    SaveSlotInfo slot;
    slot.folder = folder;
    std::string bytes;
    if (!files.ReadFile(Join(savesFolder + folder, kInfoFile), bytes)) {
        slot.broken = true;
        slot.displayName = "Error Save";
        return slot;
    }
    SaveInfoRecord record;
    switch (DecodeSaveInfo(bytes, record)) {
    case InfoStatus::Broken:
        slot.broken = true;
        slot.displayName = "Error Save";
        return slot;
    case InfoStatus::WrongSignature:
        slot.SetDefaultName(texts);
        return slot;
    case InfoStatus::Read:
        break;
    }
    slot.gameTime = record.gameTime;
    slot.thalmName = record.thalmName;
    slot.zoneName = record.zoneName;
    slot.detailed = record.version > 1;
    // The first version stored no time; 0 places such slots after the dated ones in the list.
    slot.saveTime = slot.detailed ? record.saveTime : 0;
    slot.displayName = record.displayName;
    if (slot.displayName.empty())
        slot.SetDefaultName(texts);
    return slot;
}

SlotList BuildSlotList(ISaveFileOps& files, const std::string& savesFolder, ISlotTexts& texts) {
    SlotList list;
    std::vector<std::string> folders;
    if (!files.ListFolders(savesFolder, folders))
        return list;
    for (const std::string& folder : folders) {
        if (!IsSlotFolderName(folder))
            continue;
        list.slots.push_back(ReadSlot(files, savesFolder, folder, texts));
        // Broken slots count too, so a new save does not take the number of a damaged folder.
        if (folder.size() > 4)
            list.highestNumber = std::max(list.highestNumber, SlotNumberOf(folder));
    }
    // Newest first. Equal times fall back to the folder name, so the order does not depend on how
    // the folders were listed.
    std::sort(list.slots.begin(), list.slots.end(), [](const SaveSlotInfo& a, const SaveSlotInfo& b) {
        if (a.saveTime != b.saveTime)
            return a.saveTime > b.saveTime;
        return a.folder < b.folder;
    });
    return list;
}

bool DeleteSlot(ISaveFileOps& files, const std::string& savesFolder, const std::string& folder,
                std::string& error) {
    const std::string path = savesFolder + folder;
    // The name is checked before any file is touched, so a folder that is not a save slot cannot
    // be emptied by this call.
    if (!CGameFlow::IsSaveName(folder)) {
        error = "\"" + folder + "\" is not a slot folder";
        return false;
    }
    std::vector<std::string> names;
    std::vector<std::string> links;
    if (!files.ListFiles(path, names) || !files.ListLinks(path, links)) {
        error = "Can't read " + path;
        return false;
    }
    // A link to a file is listed both ways; it goes once.
    names.insert(names.end(), links.begin(), links.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    bool ok = true;
    // Carries on after a failure to remove as much as possible; error keeps the last file that
    // could not be deleted.
    for (const std::string& name : names)
        if (!files.DeleteFile(Join(path, name))) {
            ok = false;
            error = "Can't delete " + Join(path, name);
        }
    // Subfolders are not emptied, so a slot holding one fails here. The message is set only if no
    // file failed earlier, to keep the more exact reason.
    if (!files.RemoveFolder(path) || files.FolderExists(path)) {
        if (ok)
            error = "Can't remove " + path + " (it holds more than files)";
        return false;
    }
    return ok;
}

// 0 stands for an unknown amount, so it lets the save go ahead rather than blocking it.
bool HasSaveSpace(std::int64_t freeBytes, std::int64_t needed) {
    return freeBytes == 0 || freeBytes >= needed;
}

std::int32_t GameMinutes(float gameTime) {
    return ScriptTrunc(gameTime * 60.0f);
}

// gameTime is in hours: 25.5 gives 1530 minutes, which is day 1530 / 1440 + 1 = 2 and 90 minutes
// into it, shown as "2,  1:30". Cutting dayText to 100 bytes keeps the numbers inside the buffer.
std::string FormatGameTime(const std::string& dayText, float gameTime) {
    const std::int32_t m = GameMinutes(gameTime);
    // Negative times (a damaged file) count from day 1 all the same.
    const std::int64_t minutes = m < 0 ? 0 : m;
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s  %lld,  %lld:%02lld", dayText.substr(0, 100).c_str(),
                  static_cast<long long>(minutes / 1440 + 1), static_cast<long long>((minutes % 1440) / 60),
                  static_cast<long long>(minutes % 60));
    return buffer;
}

// Uses the local time zone and leaves out the year. A time that cannot be converted gives an empty
// string.
std::string FormatSaveDate(std::int32_t saveTime) {
    const std::time_t t = static_cast<std::time_t>(saveTime);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return std::string();
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%d/%m, %H:%M", &local);
    return std::string(buffer, n);
}

std::string CutName(const std::string& name) {
    return name.substr(0, std::min(name.size(), kMaxNameBytes));
}

// Copies row by row because the texture's pitch may exceed the picture's row size. A partial last
// row is copied and counted: one and a half rows return 2, and the rest of the texture keeps its
// old contents.
int CopyShotRows(const std::string& shot, std::uint8_t* texture, std::size_t pitch, int textureRows) {
    const std::size_t rowBytes = static_cast<std::size_t>(kShotWidth) * 2;
    if (texture == nullptr || pitch < rowBytes)
        return 0;
    const std::size_t usable = std::min(shot.size(), kShotBytes);
    int rows = 0;
    for (std::size_t at = 0; at < usable && rows < std::min(textureRows, kShotHeight); at += rowBytes, ++rows)
        std::memcpy(texture + static_cast<std::size_t>(rows) * pitch, shot.data() + at,
                    std::min(rowBytes, usable - at));
    return rows;
}

// The result has kShotBytes bytes in every case, all zero if the picture's size does not match.
// Pixels go low byte first, so 0x1234 becomes 34 12.
std::string EncodeShot(const std::vector<std::uint16_t>& picture) {
    std::string out(kShotBytes, '\0');
    if (picture.size() * 2 != kShotBytes)
        return out;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        out[2 * i] = static_cast<char>(picture[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(picture[i] >> 8);
    }
    return out;
}

} // namespace saveslots
