// Texts the player sees, read from text packs: resource packs whose entries
// are plain text in the code page named by the "Font CharSet" setting.
//
// Entry layout: lines end with LF (a CR also ends a line's text); a line whose
// first word begins with "##" is a comment; one whose first word begins with a
// single '#' is a record header; a whole text ends at the first '#'.
#pragma once

#include "foundation/base_object.h"
#include "foundation/resource_pack.h"
#include "platform/code_page.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the text manager reads of the settings (implemented by the settings).
class ITextSettings {
public:
    virtual ~ITextSettings() = default;
    // The "Font CharSet" setting, a language name such as "english".
    virtual std::string GetFontCharSet() const = 0;
};

// The game-data tables that item texts read by index (implemented by the item
// subsystem). Names are null and numbers -1 for an index outside its table.
class IItemTextTables {
public:
    virtual ~IItemTextTables() = default;
    virtual const char* GetWeaponName(int index) const = 0;
    virtual const char* GetArmourName(int index) const = 0;
    // 0, 1 and 2 are upper-body slots.
    virtual int GetArmourSlot(int index) const = 0;
    virtual const char* GetQuickItemName(int index) const = 0;
    // The quick item's material text ("none" for potions).
    virtual const char* GetQuickItemMaterialText(int index) const = 0;
    // The quick item prototype's subtype; 5 is a wand.
    virtual int GetQuickItemSubtype(int index) const = 0;
    virtual const char* GetLootName(int index) const = 0;
    virtual const char* GetQuestItemName(int index) const = 0;
    virtual const char* GetMaterialName(int index) const = 0;
    virtual const char* GetModifierName(int index) const = 0;
    virtual const char* GetSpellName(int index) const = 0;
};

// The fields of an item that its texts read.
struct CItemTextFacts {
    static constexpr int kWeapon = 0x3004;
    static constexpr int kArmour = 0x3005;
    static constexpr int kQuickItem = 0x3006;
    static constexpr int kLoot = 0x3007;
    static constexpr int kSpellItem = 0x3008;
    static constexpr int kQuestItem = 0x3009;

    int kindCode = 0;
    // Prototype index in the high 16 bits, material index in the low 16 bits.
    std::uint32_t id = 0;
    int count = 1;
    // The spell carried by spell items and quick items.
    bool hasSpell = false;
    std::uint32_t spellId = 0;
    // Loot items: subtype (0 loot, 1 material, 2 instruction), instruction
    // shape (0 weapon, 1 armour, 2 quick item, 3 spell, 4 modifier) and the
    // index into the table the shape names.
    int lootSubtype = 0;
    int instructionShape = 0;
    int tableIndex = 0;
};

class CTextManager : public CBaseObject {
public:
    static constexpr int kClassCode = 42;

    explicit CTextManager(const ITextSettings* settings = nullptr, const IItemTextTables* tables = nullptr)
        : settings_(settings), tables_(tables) {}
    ~CTextManager() override;

    // Init: the code page of the "Font CharSet" setting becomes the one the
    // texts are read in (and the program's active one). Returns 1.
    int Init() override { return SetLocale(); }
    // Done: closes every pack.
    void Done() override { DropPacks(); }
    const char* GetClassName() const override { return "CTextManager"; }
    int GetClassCode() const override { return kClassCode; }

    int SetLocale();
    void SetSettings(const ITextSettings* settings) { settings_ = settings; }
    void SetItemTables(const IItemTextTables* tables) { tables_ = tables; }
    const CodePage& GetCodePage() const { return codePage_; }

    // Adds a pack at the end of the list and opens it; a pack of exactly that
    // name already listed gives 1 at once. A missing or bad pack is fatal.
    int AddPack(const char* fileName);
    // The same for a pack from outside (a map's own texts): a missing or bad
    // pack is not added and gives 0 with the reason in `error`.
    int TryAddPack(const char* fileName, std::string* error);
    void RemovePack(const char* fileName);
    void DropPacks();
    std::size_t GetPackCount() const { return packs_.size(); }

    // The entry names matching the pattern, pack by pack.
    void ListEntries(std::vector<std::string>& names, const char* pattern) const;

    // 1 when a non-empty entry is found; the cursor stands at its start.
    int OpenEntry(const char* name);
    int CloseEntry();
    // The entry's bytes as the pack holds them; false when no pack has it.
    bool GetEntryBytes(const char* name, std::string& bytes) const;

    // Cursor readers: 0 when no entry is open or the cursor is at the end.
    int PeekWord(std::string& word) const;
    int SkipLine();
    int NextLine();
    int FindRecord(const char* words);
    int ReadLine(std::string& line, bool advance);
    int ReadRecordText(std::string& text, bool advance);
    int ReadLineWords(std::vector<std::string>& words, bool advance);

    // The text of entry "string <key>" up to its record end; the key itself
    // (and 0) when no pack has it.
    int GetString(const char* key, std::string& text);
    std::string GetString(const char* key) {
        std::string text;
        GetString(key, text);
        return text;
    }

    int FormatItemDescription(const CItemTextFacts& item, std::string& name, std::string& description,
                              std::string& label);
    // "format_item1" (label, name) for a count of 1 or less, else
    // "format_item2" (label, name, count). A format holding other conversions
    // than those is not used: the parts are then joined with blanks.
    int FormatItemName(const CItemTextFacts& item, std::string& text);

    // For tests and tools: whether `format` holds only the conversions given
    // (in order; 's' for a text, 'd' for a number), at most as many.
    static bool IsSafeFormat(const std::string& format, const char* conversions);

private:
    struct Pack {
        std::string name;
        std::unique_ptr<CMappedResource> pack;
    };

    const char* End() const { return entryStart_ + entrySize_; }
    bool AtEnd(const char* p) const { return !entryStart_ || p >= End(); }
    // Code of the character at p: its signed byte, or a double-byte value
    // that never equals a single-byte one; `length` is 1 or 2.
    int CharAt(const char* p, std::size_t& length) const;
    void SkipCommentLines();
    const void* LookUp(const char* name, int* size) const;

    const ITextSettings* settings_ = nullptr;
    const IItemTextTables* tables_ = nullptr;
    CodePage codePage_;
    std::vector<Pack> packs_;
    const char* cursor_ = nullptr;
    const char* entryStart_ = nullptr;
    int entrySize_ = 0;
};
