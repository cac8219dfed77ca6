// Saved-game slots: one folder under the work path's "saves\" per slot. The
// game flow writes the game into it; beside the game lie "info.sav" (the
// slot's name, place, game time and save time) and "shot.sav" (a 256 x 192
// RGB 5-6-5 picture), so that the slot list never opens a save.
//
// Slots travel between machines, so "info.sav" is outside input: a file that
// is short, or holds a string over 255 bytes or without its zero, makes the
// slot broken with nothing half read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTextManager;
class ISaveFileOps;

namespace saveslots {

constexpr std::int32_t kInfoMagic = 273;
constexpr std::int32_t kInfoVersion = 3;
constexpr std::size_t kMaxInfoString = 255;
// Typed names are cut to this many bytes.
constexpr std::size_t kMaxNameBytes = 60;
constexpr int kShotWidth = 256;
constexpr int kShotHeight = 192;
constexpr std::size_t kShotBytes = static_cast<std::size_t>(kShotWidth) * kShotHeight * 2;
// Slot numbers saturate here, so that the next number still fits.
constexpr std::int32_t kMaxSlotNumber = 2147483646;

constexpr const char* kInfoFile = "info.sav";
constexpr const char* kShotFile = "shot.sav";

// The contents of "info.sav".
struct SaveInfoRecord {
    std::int32_t version = kInfoVersion;
    float gameTime = 0.0f;
    std::string thalmName;
    std::string zoneName;
    std::int32_t saveTime = 0;
    std::string displayName;
};

// Version 3, strings cut to kMaxInfoString bytes.
std::string EncodeSaveInfo(const SaveInfoRecord& record);

enum class InfoStatus {
    Read,
    // Wrong magic or a version outside 1 ... 3: nothing was read.
    WrongSignature,
    // Short, or a string too long or unterminated: nothing was read.
    Broken,
};
// `out` changes only when the answer is Read.
InfoStatus DecodeSaveInfo(const std::string& bytes, SaveInfoRecord& out);

// The texts slot names and titles come from; the program's text table in the
// game (CTextManagerSlotTexts), a map in tests.
class ISlotTexts {
public:
    virtual ~ISlotTexts() = default;
    // The entry "string <key>"; false (and `text` empty) when missing.
    virtual bool GetString(const std::string& key, std::string& text) = 0;
    // The first line of the entry named `entry`; false when missing.
    virtual bool GetFirstLine(const std::string& entry, std::string& line) = 0;
};

// ISlotTexts over the program's text table (null: every text missing).
class CTextManagerSlotTexts : public ISlotTexts {
public:
    explicit CTextManagerSlotTexts(CTextManager* texts) : texts_(texts) {}
    bool GetString(const std::string& key, std::string& text) override;
    bool GetFirstLine(const std::string& entry, std::string& line) override;

private:
    CTextManager* texts_;
};

struct SaveSlotInfo {
    std::string displayName;
    std::string folder;
    std::int32_t saveTime = 0;
    float gameTime = 0.0f;
    std::string thalmName;
    std::string zoneName;
    bool broken = false;
    // Whether the slot's save time and details are known: false for a broken
    // slot, a wrong signature and version 1.
    bool detailed = false;

    void SetDefaultName(ISlotTexts& texts);
    std::string GetZoneTitle(ISlotTexts& texts) const;
    std::string GetThalmTitle(ISlotTexts& texts) const;
};

bool IsQuickSlotName(const std::string& folder);
// A listed slot folder: its name begins with "save" in any letter case.
bool IsSlotFolderName(const std::string& folder);
// The leading decimal digits after the fourth character, saturating at
// kMaxSlotNumber; 0 when there are none.
std::int32_t SlotNumberOf(const std::string& folder);

// One slot folder read into its record.
SaveSlotInfo ReadSlot(ISaveFileOps& files, const std::string& savesFolder, const std::string& folder,
                      ISlotTexts& texts);

struct SlotList {
    std::vector<SaveSlotInfo> slots;
    std::int32_t highestNumber = 0;
};
// Every slot folder of `savesFolder` (a data path ending in a backslash),
// newest first, equal times by folder name in byte order.
SlotList BuildSlotList(ISaveFileOps& files, const std::string& savesFolder, ISlotTexts& texts);
// "save" followed by the highest number + 1 (saturating).
std::string NextSlotFolder(std::int32_t highestNumber);

// Removes the slot's regular files and links (a link as a link, never what
// it points at) and then the folder. False, with the reason in `error`, when
// something stayed; the folder then stays listed.
bool DeleteSlot(ISaveFileOps& files, const std::string& savesFolder, const std::string& folder,
                std::string& error);

// A save may start when the free space is unknown (0) or at least `needed`.
bool HasSaveSpace(std::int64_t freeBytes, std::int64_t needed);

// "gtime" hours as whole game minutes (NaN 0, clamped to int32).
std::int32_t GameMinutes(float gameTime);
// The details line "<day text>  D,  H:MM" of a game time.
std::string FormatGameTime(const std::string& dayText, float gameTime);
// The save time as local "%d/%m, %H:%M"; empty when it cannot be converted.
std::string FormatSaveDate(std::int32_t saveTime);

// Cuts a typed name to kMaxNameBytes bytes.
std::string CutName(const std::string& name);

// Copies a "shot.sav" image (at most kShotBytes; a shorter one fills only as
// far as it goes) into the top rows of a 16-bit texture of `pitch` bytes per
// row, row by row. Returns the rows touched.
int CopyShotRows(const std::string& shot, std::uint8_t* texture, std::size_t pitch, int textureRows);
// The 256 x 192 picture as "shot.sav" bytes; a picture of another size
// gives kShotBytes bytes of black.
std::string EncodeShot(const std::vector<std::uint16_t>& picture);

} // namespace saveslots
