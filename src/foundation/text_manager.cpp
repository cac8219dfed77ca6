/*
 * Finds named entries of plain text in a list of open resource packs and reads them through one
 * shared cursor that points straight into pack memory. Opening an entry sets the cursor, the
 * readers scan from it in whole characters measured by the current code page, and closing clears
 * it. String lookup and the item texts use that same cursor, so calling them drops an entry the
 * caller had open. For items, numeric facts become an entry name and a label key through the
 * game-data tables. The resulting texts are then joined by a format that is itself a pack entry
 * and is checked before printf uses it.
 */
#include "foundation/text_manager.h"

#include "foundation/error_report.h"
#include "foundation/string_helpers.h"
#include "platform/ascii.h"

#include <cstdio>

namespace {

constexpr int kTab = 9;
constexpr int kLineFeed = 10;
constexpr int kReturn = 13;
constexpr int kSpace = 32;
constexpr int kHash = 35;

// One '#' is not enough, because that marks a record header; "##note" counts as a comment just as
// "##" does.
bool IsComment(const std::string& word) {
    return word.size() >= 2 && word[0] == '#' && word[1] == '#';
}

// Spaces to '_', then lower case: how item names become entry names.
std::string EntryWord(const CodePage& page, const char* s) {
    // A null name becomes an empty word; "Long Sword" becomes "long_sword".
    std::string out = s ? s : "";
    ReplaceChar(out, ' ', '_');
    return page.ToLower(out);
}

} // namespace

CTextManager::~CTextManager() {
    DropPacks();
}

// Without settings the language falls back to "english". The code page decides where characters
// begin and end, so it has to be set before double-byte texts are read, and the call also changes
// the program-wide active page.
int CTextManager::SetLocale() {
    const std::string language = settings_ ? settings_->GetFontCharSet() : std::string("english");
    codePage_ = CodePage::ForLanguage(language);
    SetActiveCodePage(codePage_);
    return 1;
}

int CTextManager::AddPack(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    for (const Pack& p : packs_)
        if (p.name == name)
            return 1;
    // The pack joins the list before it is opened, so the result of OpenResource does not decide
    // whether it stays listed.
    packs_.push_back(Pack{name, std::make_unique<CMappedResource>()});
    return packs_.back().pack->OpenResource(name.c_str(), 0);
}

int CTextManager::TryAddPack(const char* fileName, std::string* error) {
    const std::string name = fileName ? fileName : "";
    for (const Pack& p : packs_)
        if (p.name == name)
            return 1;
    // Opened outside the list first, so a failed pack is destroyed on return and the lookups never
    // meet it.
    auto pack = std::make_unique<CMappedResource>();
    if (!pack->TryOpenResource(name.c_str(), 0)) {
        if (error)
            *error = pack->GetLastError();
        return 0;
    }
    packs_.push_back(Pack{name, std::move(pack)});
    return 1;
}

// Names are unique in the list because both adding methods refuse duplicates, so the search can
// stop at the first match. An unknown name changes nothing, and the open entry then stays open.
void CTextManager::RemovePack(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    for (auto it = packs_.begin(); it != packs_.end(); ++it) {
        if (it->name == name) {
            // The open entry may lie in this pack's memory.
            CloseEntry();
            it->pack->Close();
            packs_.erase(it);
            return;
        }
    }
}

void CTextManager::DropPacks() {
    // The cursor points into pack memory, so it is cleared before the packs close.
    CloseEntry();
    for (Pack& p : packs_)
        p.pack->Close();
    packs_.clear();
}

void CTextManager::ListEntries(std::vector<std::string>& names, const char* pattern) const {
    names.clear();
    std::vector<std::string> found;
    for (const Pack& p : packs_) {
        // ListNames fills a scratch list that is appended per pack, so a name held by two packs
        // appears twice, although lookups reach just the first.
        p.pack->ListNames(found, pattern);
        names.insert(names.end(), found.begin(), found.end());
    }
}

// Packs are asked in the order they were added and the first hit wins, so an entry in an earlier
// pack hides one of the same name in a later pack.
const void* CTextManager::LookUp(const char* name, int* size) const {
    for (const Pack& p : packs_)
        if (const void* data = p.pack->OpenFile(name, size))
            return data;
    return nullptr;
}

int CTextManager::OpenEntry(const char* name) {
    // The previous entry is given up even when the new name is not found.
    CloseEntry();
    int size = 0;
    const void* data = LookUp(name, &size);
    if (!data)
        return 0;
    entryStart_ = static_cast<const char*>(data);
    cursor_ = entryStart_;
    entrySize_ = size;
    // An empty entry reports 0 like a missing one; the cursor readers then also return 0, since
    // its start is already its end.
    return size > 0 ? 1 : 0;
}

// Leaves the cursor alone, so it can be called while another entry is being read. Unlike
// OpenEntry, it accepts an empty entry and returns true with no bytes.
bool CTextManager::GetEntryBytes(const char* name, std::string& bytes) const {
    bytes.clear();
    int size = 0;
    const void* data = LookUp(name, &size);
    if (!data || size < 0)
        return false;
    bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
    return true;
}

int CTextManager::CloseEntry() {
    cursor_ = nullptr;
    entryStart_ = nullptr;
    entrySize_ = 0;
    return 1;
}

int CTextManager::CharAt(const char* p, std::size_t& length) const {
    length = codePage_.CharLength(p, End());
    // Keeps double-byte codes apart from single-byte ones: lead 0x81 with trail 0x23 gives -127 *
    // 256 + 35 = -32477, so the trail byte is not taken for '#' (35).
    if (length == 2)
        return static_cast<signed char>(p[0]) * 256 + static_cast<signed char>(p[1]);
    return static_cast<signed char>(p[0]);
}

// Returns 1 only when a line feed was passed. A last line without one moves the cursor to the end
// and gives 0, so 0 does not mean that nothing was skipped.
int CTextManager::SkipLine() {
    if (AtEnd(cursor_))
        return 0;
    const char* p = cursor_;
    while (!AtEnd(p)) {
        std::size_t length;
        int c = CharAt(p, length);
        p += length;
        if (c == kLineFeed) {
            cursor_ = p;
            return 1;
        }
    }
    cursor_ = End();
    return 0;
}

// Leaves the cursor where it is. Leading blanks and line feeds are passed over, so the word may
// come from a line below the cursor. A tab or CR stops the scan even before a word has begun,
// which gives an empty word and still returns 1.
int CTextManager::PeekWord(std::string& word) const {
    word.clear();
    if (AtEnd(cursor_))
        return 0;
    bool started = false;
    for (const char* p = cursor_; !AtEnd(p);) {
        std::size_t length;
        int c = CharAt(p, length);
        if (c == kTab || c == kReturn)
            break;
        if (c == kSpace || c == kLineFeed) {
            if (started)
                break;
        } else {
            started = true;
            word.append(p, length);
        }
        p += length;
    }
    return 1;
}

void CTextManager::SkipCommentLines() {
    std::string word;
    // When the comment was seen past an empty line, the first SkipLine passes just that empty line
    // and the next round removes the comment.
    while (PeekWord(word) && IsComment(word))
        SkipLine();
}

// Steps off the current line and then over comment lines; 0 means the text ran out.
int CTextManager::NextLine() {
    if (!AtEnd(cursor_))
        SkipLine();
    std::string word;
    for (;;) {
        if (!PeekWord(word))
            return 0;
        if (!IsComment(word))
            return 1;
        SkipLine();
    }
}

// Searches from the cursor's own line onward, so a caller that wants the next record must first
// move off the one it stands on. On success the cursor is not moved past the match; on failure it
// ends at the end of the entry.
int CTextManager::FindRecord(const char* words) {
    std::string word;
    if (!words) {
        for (;;) {
            if (!PeekWord(word))
                return 0;
            if (!word.empty() && word[0] == '#' && !IsComment(word))
                return 1;
            SkipLine();
        }
    }
    std::vector<std::string> fields;
    SplitFields(words, fields, ' ');
    if (fields.size() <= 1) {
        for (;;) {
            if (!PeekWord(word))
                return 0;
            // A single search word is compared exactly, including case, with the first word that
            // PeekWord sees.
            if (word == words)
                return 1;
            SkipLine();
            SkipCommentLines();
        }
    }
    std::vector<std::string> lineWords;
    for (;;) {
        if (!ReadLineWords(lineWords, false))
            return 0;
        // The search words must match the start of the line and extra words are ignored: "#item
        // sword" matches "#Item Sword 3". The length test also keeps the loop inside lineWords.
        bool match = lineWords.size() >= fields.size();
        for (std::size_t i = 0; match && i < fields.size(); ++i)
            match = codePage_.ToLower(lineWords[i]) == fields[i];
        // Only the line's words are lowered, so a search of several words has to be passed in
        // lower case.
        if (match)
            return 1;
        SkipLine();
        SkipCommentLines();
    }
}

// An empty line gives 1 with an empty text; 0 means there was nothing left to read. Advancing also
// passes the comment lines that follow, so the next read starts on content.
int CTextManager::ReadLine(std::string& line, bool advance) {
    line.clear();
    if (AtEnd(cursor_))
        return 0;
    for (const char* p = cursor_; !AtEnd(p);) {
        std::size_t length;
        int c = CharAt(p, length);
        if (c == kLineFeed || c == kReturn)
            break;
        line.append(p, length);
        p += length;
    }
    if (advance) {
        SkipLine();
        SkipCommentLines();
    }
    return 1;
}

int CTextManager::ReadRecordText(std::string& text, bool advance) {
    text.clear();
    if (AtEnd(cursor_))
        return 0;
    const char* p = cursor_;
    while (!AtEnd(p)) {
        std::size_t length;
        // Any '#' ends the text, even in the middle of a line. The cursor is left on it, so a
        // header that follows can still be found by FindRecord.
        if (CharAt(p, length) == kHash)
            break;
        text.append(p, length);
        p += length;
    }
    if (advance)
        cursor_ = AtEnd(p) ? End() : p;
    return 1;
}

int CTextManager::ReadLineWords(std::vector<std::string>& words, bool advance) {
    words.clear();
    if (AtEnd(cursor_))
        return 0;
    std::string word;
    for (const char* p = cursor_; !AtEnd(p);) {
        std::size_t length;
        int c = CharAt(p, length);
        if (c == kLineFeed || c == kReturn)
            break;
        if (c == kSpace || c == kTab) {
            // Runs of blanks and tabs produce no empty words.
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word.append(p, length);
        }
        p += length;
    }
    // The line end leaves the loop without storing the last word, so it is added here.
    if (!word.empty())
        words.push_back(word);
    if (advance) {
        SkipLine();
        SkipCommentLines();
    }
    return 1;
}

int CTextManager::GetString(const char* key, std::string& text) {
    // Copied first, so the key may point into the string that receives the text.
    const std::string keyText = key ? key : "";
    if (OpenEntry(("string " + keyText).c_str())) {
        ReadRecordText(text, true);
        // The text runs up to the next '#', so it includes the line breaks before that header:
        // "Hello\r\n" becomes "Hello". Breaks inside the text stay.
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        CloseEntry();
        return 1;
    }
    text = keyText;
    CloseEntry();
    return 0;
}

// Works in two stages: the kind of item selects an entry name and a label key, then the packs
// supply the texts. Without tables, or with an index outside them, the affected outputs stay empty
// and the result is still 1.
int CTextManager::FormatItemDescription(const CItemTextFacts& item, std::string& name,
                                        std::string& description, std::string& label) {
    name.clear();
    description.clear();
    label.clear();
    // An id of 0x00020005 means prototype 2 and material 5.
    const int prototype = static_cast<int>(item.id >> 16);
    const int material = static_cast<int>(item.id & 0xFFFF);
    std::string entry;
    const char* labelKey = nullptr;
    const IItemTextTables* t = tables_;
    // An index outside its table gives neither entry nor label.
    auto spellName = [&]() -> const char* {
        // The spell index sits in the high half of spellId, as the prototype does in id.
        return t && item.hasSpell ? t->GetSpellName(static_cast<int>(item.spellId >> 16)) : nullptr;
    };
    bool wand = false;
    auto T = [this](const char* text) { return EntryWord(codePage_, text); };

    if (t) {
        switch (item.kindCode) {
        case CItemTextFacts::kWeapon:
            if (t->GetWeaponName(prototype) && t->GetMaterialName(material)) {
                entry = "weapon " + T(t->GetWeaponName(prototype)) + " " + T(t->GetMaterialName(material));
                labelKey = "item_weapon";
            }
            break;
        case CItemTextFacts::kArmour:
            if (t->GetArmourName(prototype) && t->GetMaterialName(material)) {
                entry = "armor " + T(t->GetArmourName(prototype)) + " " + T(t->GetMaterialName(material));
                const int slot = t->GetArmourSlot(prototype);
                // Slots outside 0 to 2, including the -1 of an unknown index, take the lower-body
                // label.
                labelKey = slot >= 0 && slot <= 2 ? "item_armor_upper" : "item_armor_lower";
            }
            break;
        case CItemTextFacts::kQuickItem: {
            const char* quick = t->GetQuickItemName(prototype);
            const char* materialText = t->GetQuickItemMaterialText(prototype);
            if (!quick)
                break;
            // Set before the material is looked at, so a wand gets its spell suffix below even
            // when no entry name can be built.
            wand = t->GetQuickItemSubtype(prototype) == 5;
            std::string materialLower = AsciiToLower(materialText ? materialText : "");
            // "none" in any letter case means the entry name has no material word.
            if (materialLower == "none") {
                entry = "qitem " + T(quick);
                labelKey = "item_potion";
            } else if (t->GetMaterialName(material)) {
                entry = "qitem " + T(quick) + " " + T(t->GetMaterialName(material));
                labelKey = t->GetQuickItemSubtype(prototype) == 5 ? "item_wand" : nullptr;
            }
            break;
        }
        case CItemTextFacts::kLoot: {
            // Materials and instructions index their tables with this; plain loot uses the
            // prototype from the id instead.
            const int i = item.tableIndex;
            if (item.lootSubtype == 0) {
                if (t->GetLootName(prototype)) {
                    entry = "litem " + T(t->GetLootName(prototype));
                    labelKey = "item_loot";
                }
            } else if (item.lootSubtype == 1) {
                if (t->GetMaterialName(i)) {
                    entry = "material " + T(t->GetMaterialName(i));
                    labelKey = "item_material";
                }
            } else if (item.lootSubtype == 2) {
                switch (item.instructionShape) {
                case 0:
                    if (t->GetWeaponName(i)) {
                        entry = "instr " + T(t->GetWeaponName(i));
                        labelKey = "item_weapon_shape";
                    }
                    break;
                case 1:
                    if (t->GetArmourName(i)) {
                        entry = "instr " + T(t->GetArmourName(i));
                        const int slot = t->GetArmourSlot(i);
                        labelKey =
                            slot >= 0 && slot <= 2 ? "item_armor_shape_upper" : "item_armor_shape_lower";
                    }
                    break;
                case 2:
                    if (t->GetQuickItemName(i)) {
                        entry = "instr " + T(t->GetQuickItemName(i));
                        labelKey = "item_wand_shape";
                    }
                    break;
                case 3:
                    if (t->GetSpellName(i)) {
                        // Spell and modifier names go into the entry name unchanged, without the
                        // underscores and lower case that T applies to the others.
                        entry = std::string("spell ") + t->GetSpellName(i);
                        labelKey = "item_prototype";
                    }
                    break;
                case 4:
                    if (t->GetModifierName(i)) {
                        entry = std::string("modifier ") + t->GetModifierName(i);
                        labelKey = "item_modifier";
                    }
                    break;
                default:
                    break;
                }
            }
            break;
        }
        case CItemTextFacts::kSpellItem:
            if (const char* spell = spellName()) {
                entry = std::string("spell ") + spell;
                labelKey = "item_spell";
            }
            break;
        case CItemTextFacts::kQuestItem:
            if (t->GetQuestItemName(prototype)) {
                entry = "questitem " + T(t->GetQuestItemName(prototype));
                labelKey = "item_quest";
            }
            break;
        default:
            break;
        }
    }

    if (!entry.empty() && OpenEntry(entry.c_str())) {
        // The entry's first line is the name, and what follows up to the first '#' is the
        // description. Advancing here is what keeps the name out of the description.
        ReadLine(name, true);
        ReadRecordText(description, true);
    }
    CloseEntry();

    if (wand && item.hasSpell) {
        // Stays in place when the spell has no table name or no entry, so a wand carrying a spell
        // always gets a suffix, such as ": Unknown".
        std::string spellText = "Unknown";
        const char* spell = spellName();
        if (spell && OpenEntry((std::string("spell ") + spell).c_str()))
            ReadLine(spellText, false);
        CloseEntry();
        name += ": " + spellText;
    }

    // When no pack has the label entry, the label becomes the key itself, such as "item_weapon".
    if (labelKey)
        GetString(labelKey, label);
    CloseEntry();
    return 1;
}

// Guards the printf calls, whose arguments are fixed: each conversion must agree with the next
// expected letter. For "ssd", "%s %s (%d)" passes and "%d %s" fails. Using fewer conversions is
// allowed, since printf ignores surplus arguments.
bool CTextManager::IsSafeFormat(const std::string& format, const char* conversions) {
    const std::string allowed = conversions ? conversions : "";
    std::size_t used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        // "%%" prints a percent sign and takes no argument, so it uses up no expected letter.
        if (i < format.size() && format[i] == '%')
            continue;
        // Flags other than '-' have no defined meaning for %s, so they are remembered and refused
        // there.
        bool numericFlags = false;
        for (; i < format.size() && std::string_view("-+ 0").find(format[i]) != std::string_view::npos; ++i)
            numericFlags = numericFlags || format[i] != '-';
        // Widths and precisions stay small: a text table cannot ask for huge output.
        std::size_t digits = 0;
        // Stops on a fourth digit, which is then taken for the conversion letter and refused:
        // "%999d" passes, "%1234d" does not.
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && ++digits <= 3)
            ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            digits = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9' && ++digits <= 3)
                ++i;
        }
        // Refuses a '%' cut off by the end of the string and a conversion for which no argument is
        // left.
        if (i >= format.size() || used >= allowed.size())
            return false;
        // Length modifiers and '*' also arrive here as the letter and fail, so nothing can change
        // the argument's type or take an extra one.
        const char c = format[i];
        const char want = allowed[used++];
        if (want == 's' && (c != 's' || numericFlags))
            return false;
        if (want == 'd' && c != 'd' && c != 'i')
            return false;
    }
    return true;
}

int CTextManager::FormatItemName(const CItemTextFacts& item, std::string& text) {
    std::string name, description, label;
    FormatItemDescription(item, name, description, label);
    const bool single = item.count <= 1;
    std::string format;
    GetString(single ? "format_item1" : "format_item2", format);
    // Must list the arguments of the matching snprintf calls below in type and order.
    const char* allowed = single ? "ss" : "ssd";
    if (IsSafeFormat(format, allowed)) {
        // The first pass only measures. The result excludes the terminating zero, hence the extra
        // byte in the buffer and the assignment by length.
        int length = single
                         ? std::snprintf(nullptr, 0, format.c_str(), label.c_str(), name.c_str())
                         : std::snprintf(nullptr, 0, format.c_str(), label.c_str(), name.c_str(), item.count);
        if (length >= 0) {
            std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
            if (single)
                std::snprintf(buffer.data(), buffer.size(), format.c_str(), label.c_str(), name.c_str());
            else
                std::snprintf(buffer.data(), buffer.size(), format.c_str(), label.c_str(), name.c_str(),
                              item.count);
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            return 1;
        }
    }
    // Reached for a refused format and also when snprintf reports an error.
    DebugTrace("CTextManager::FormatItemName().\nUnusable format \"%s\".\n", format.c_str());
    text.clear();
    // Empty parts are left out so that no double blanks appear: label "Weapon", no name and count
    // 3 give "Weapon 3".
    for (const std::string& part : {label, name, single ? std::string() : std::to_string(item.count)}) {
        if (part.empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += part;
    }
    return 1;
}
