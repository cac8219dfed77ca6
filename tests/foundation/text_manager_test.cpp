/*
 * Writes small text packs to a temporary directory with TextPackWriter, opens them through
 * CTextManager and checks what comes back: keyed strings, records read line by line, item names
 * and labels, and the check on format strings. The item tests send a CItemTextFacts through the
 * fake tables, whose names are joined into an entry name that is then looked up in the packs. The
 * fatal handler and the active code page are shared by the whole process, so the fixture sets the
 * first before each test and puts both back afterwards. A test that depends on a charset has to
 * call Init before it reads any text.
 */
#include "foundation/error_report.h"
#include "foundation/text_manager.h"
#include "test_support.h"
#include "writers/sample_texts.h"
#include "writers/text_pack_writer.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using textwriter::TextPackWriter;

// Serves a fixed charset name and counts how often it is asked for, which lets a test prove that
// Init reads the setting once.
class FakeSettings : public ITextSettings {
public:
    explicit FakeSettings(std::string charset) : charset_(std::move(charset)) {}
    std::string GetFontCharSet() const override {
        ++reads;
        return charset_;
    }
    // Mutable because GetFontCharSet is const but still has to count.
    mutable int reads = 0;

private:
    std::string charset_;
};

// Tables of two rows each; index 1 of armour is a lower-body slot.
class FakeTables : public IItemTextTables {
public:
    // The vector is a temporary at each call, but it holds pointers to string literals, so the
    // returned pointer stays valid after the vector is gone. A negative or too large index gives
    // null, which is how a test reaches the "outside its table" case.
    static const char* At(const std::vector<const char*>& v, int i) {
        return i >= 0 && i < int(v.size()) ? v[std::size_t(i)] : nullptr;
    }
    const char* GetWeaponName(int i) const override { return At({"Long Sword", "Axe"}, i); }
    const char* GetArmourName(int i) const override { return At({"Chain Mail", "Iron Boots"}, i); }
    // Slot 1 leads to the upper-body label and slot 4 to the lower-body one; -1 answers for an
    // index outside the table.
    int GetArmourSlot(int i) const override { return i == 0 ? 1 : i == 1 ? 4 : -1; }
    const char* GetQuickItemName(int i) const override { return At({"Healing Potion", "Fire Wand"}, i); }
    // "NONE" leaves the material out of the entry name: the potion is looked up as "qitem
    // healing_potion". With "wood" the material is added, yet the word itself comes from
    // GetMaterialName, so the wand with material 1 becomes "qitem fire_wand oak".
    const char* GetQuickItemMaterialText(int i) const override { return At({"NONE", "wood"}, i); }
    // Subtype 5 selects the wand label, and the potion's 2 selects the potion label.
    int GetQuickItemSubtype(int i) const override { return i == 1 ? 5 : i == 0 ? 2 : -1; }
    const char* GetLootName(int i) const override { return At({"Gold Ring", "Skull"}, i); }
    const char* GetQuestItemName(int i) const override { return At({"Old Key", "Map"}, i); }
    const char* GetMaterialName(int i) const override { return At({"Red Steel", "Oak"}, i); }
    const char* GetModifierName(int i) const override { return At({"Sharp Edge", "Fire"}, i); }
    const char* GetSpellName(int i) const override { return At({"Fire Ball", "Heal"}, i); }
};

class TextManagerTest : public ::testing::Test {
protected:
    // With this handler a fatal report arrives as a FatalReport exception, which a test can expect
    // with EXPECT_THROW.
    void SetUp() override { previous_ = SetFatalHandler(ThrowingFatalHandler); }
    // Init can change the active code page for the whole process. Without the reset, a test
    // running after the Japanese one would start with code page 932 still active.
    void TearDown() override {
        SetFatalHandler(previous_);
        SetActiveCodePage(CodePage());
    }

    // Writes the pack and returns its full path by value. Callers use c_str() on that temporary
    // inside the AddPack call, where it is still alive; the pointer must not be kept beyond that
    // statement.
    std::string Pack(const TextPackWriter& writer, const std::string& name) {
        writer.WriteFile(dir_.file(name));
        return dir_.file(name);
    }

    testsupport::TempDir dir_;
    FatalHandler previous_ = nullptr;
};

// Holds a "##" comment, a "#" record line and a last line without a line end, so the readers meet
// all three in one entry.
const char kRecordEntry[] = "## comment line\r\n#zone 1 2\r\na b";

// A keyed text is stored under "string " plus its key and ends at the next '#'. The line break
// just before that mark is dropped, while breaks inside the text stay.
TEST_F(TextManagerTest, KeyedTextsStopAtTheRecordEndAndMissingOnesShowTheKey) {
    TextPackWriter w;
    w.AddEntry("string hello", "Hello\r\n##\r\n");
    w.AddEntry("string multi", "Line one\r\nLine two\r\n#next");
    CTextManager texts;
    texts.Init();
    ASSERT_EQ(texts.AddPack(Pack(w, "texts.res").c_str()), 1);
    std::string out;
    EXPECT_EQ(texts.GetString("hello", out), 1);
    EXPECT_EQ(out, "Hello");
    // Keys match without regard to case.
    EXPECT_EQ(texts.GetString("HELLO", out), 1);
    EXPECT_EQ(texts.GetString("multi", out), 1);
    EXPECT_EQ(out, "Line one\r\nLine two");
    // A missing key returns 0 but still fills the output with the key, so the caller has something
    // to display.
    EXPECT_EQ(texts.GetString("menu_missing", out), 0);
    EXPECT_EQ(out, "menu_missing");
}

TEST_F(TextManagerTest, FirstAddedPackWinsAndRemovingItUncoversTheNext) {
    TextPackWriter first, second;
    first.AddString("title", "from texts");
    second.AddString("title", "from textsLmp");
    second.AddString("only", "second only");
    CTextManager texts;
    ASSERT_EQ(texts.AddPack(Pack(first, "texts.res").c_str()), 1);
    ASSERT_EQ(texts.AddPack(Pack(second, "textsLmp.res").c_str()), 1);
    // Adding a path that is already open succeeds without opening it twice, so the count below
    // stays at 2 and the search order does not change.
    ASSERT_EQ(texts.AddPack(dir_.file("texts.res").c_str()), 1);
    EXPECT_EQ(texts.GetPackCount(), 2u);
    EXPECT_EQ(texts.GetString("title"), "from texts");
    EXPECT_EQ(texts.GetString("only"), "second only");

    std::vector<std::string> names;
    texts.ListEntries(names, "string t*");
    // The listing goes through every pack without merging, so "string title" appears once for each
    // pack that holds it. "string only" does not match the pattern.
    EXPECT_EQ(names, (std::vector<std::string>{"string title", "string title"}));

    // Raw bytes come from the first pack that has the entry, "##" lines and all.
    std::string bytes;
    EXPECT_TRUE(texts.GetEntryBytes("string title", bytes));
    // rfind with position 0 can match only at the start, which makes this a prefix test: the
    // stored text is followed by its line end and the "##" mark that GetString cuts off.
    EXPECT_EQ(bytes.rfind("from texts\r\n##", 0), 0u) << bytes;
    EXPECT_FALSE(texts.GetEntryBytes("string absent", bytes));
    // A failed lookup empties the buffer, so bytes from the previous call cannot be mistaken for a
    // result.
    EXPECT_TRUE(bytes.empty());

    texts.RemovePack(dir_.file("texts.res").c_str());
    EXPECT_EQ(texts.GetString("title"), "from textsLmp");
    texts.Done();
    EXPECT_EQ(texts.GetPackCount(), 0u);
    // With no packs left the lookup still works and falls back to the key.
    EXPECT_EQ(texts.GetString("title"), "title");
}

// AddPack reports a missing file through the fatal handler, while TryAddPack returns 0 and puts
// the reason in the error string.
TEST_F(TextManagerTest, MissingGamePackIsFatalMapPackIsRefusedQuietly) {
    CTextManager texts;
    EXPECT_THROW(texts.AddPack(dir_.file("texts.res").c_str()), FatalReport);
    // The file exists but its 16 bytes are no pack, which separates the wrong-format error from
    // the cannot-open error checked further down.
    testsupport::WriteBytes(dir_.file("map.res"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    std::string error;
    EXPECT_EQ(texts.TryAddPack(dir_.file("map.res").c_str(), &error), 0);
    EXPECT_NE(error.find("Wrong format resource file"), std::string::npos);
    EXPECT_EQ(texts.TryAddPack(dir_.file("nomap.res").c_str(), &error), 0);
    EXPECT_NE(error.find("Unable to open file"), std::string::npos);
}

TEST_F(TextManagerTest, RecordsCommentsAndLineReaders) {
    TextPackWriter w;
    w.AddEntry("zones", kRecordEntry);
    w.AddEntry("empty", "");
    CTextManager texts;
    ASSERT_EQ(texts.AddPack(Pack(w, "t.res").c_str()), 1);
    // An entry that exists but is empty cannot be opened, so callers get the same 0 as for a
    // missing one.
    EXPECT_EQ(texts.OpenEntry("empty"), 0);
    EXPECT_EQ(texts.OpenEntry("nothing"), 0);

    ASSERT_EQ(texts.OpenEntry("zones"), 1);
    // Null words accept any record: the search passes the "##" line and stops at "#zone 1 2".
    ASSERT_EQ(texts.FindRecord(nullptr), 1);
    std::string line;
    // Passing false leaves the position where it is, so the ReadLineWords call below reads the
    // same line again. Passing true moves on to the next line.
    EXPECT_EQ(texts.ReadLine(line, false), 1);
    EXPECT_EQ(line, "#zone 1 2");
    std::vector<std::string> words;
    ASSERT_EQ(texts.ReadLineWords(words, true), 1);
    EXPECT_EQ(words, (std::vector<std::string>{"#zone", "1", "2"}));
    ASSERT_EQ(texts.ReadLineWords(words, true), 1);
    EXPECT_EQ(words, (std::vector<std::string>{"a", "b"}));
    // At the end of the entry the reader returns 0 and clears the vector, so the words of the last
    // line do not linger.
    EXPECT_EQ(texts.ReadLineWords(words, true), 0);
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(texts.ReadLine(line, true), 0);
    std::string word;
    EXPECT_EQ(texts.PeekWord(word), 0);

    // Opening the entry again goes back to its top. The first NextLine then steps from the comment
    // to "#zone", the second to "a b", and the third finds no further line.
    ASSERT_EQ(texts.OpenEntry("zones"), 1);
    ASSERT_EQ(texts.NextLine(), 1);
    EXPECT_EQ(texts.PeekWord(word), 1);
    EXPECT_EQ(word, "#zone");
    EXPECT_EQ(texts.NextLine(), 1);
    EXPECT_EQ(texts.PeekWord(word), 1);
    EXPECT_EQ(word, "a");
    EXPECT_EQ(texts.NextLine(), 0);

    // After closing, the readers return 0 instead of carrying on in the old text.
    texts.CloseEntry();
    EXPECT_EQ(texts.ReadLine(line, true), 0);
    EXPECT_EQ(texts.SkipLine(), 0);
}

// The given words are compared with the start of a line, word by word. "#zone" and "#zone 1" fit
// "#zone 1 2"; "#zone 2" fails on its second word, and "#zone 1 2 3" asks for more words than the
// line has. Only the line's side is lower-cased, so "#Zone 1" finds nothing: callers must pass
// lower-case words. Lines without '#' can match too, as "a b" does.
TEST_F(TextManagerTest, FindRecordByWords) {
    TextPackWriter w;
    w.AddEntry("zones", kRecordEntry);
    CTextManager texts;
    ASSERT_EQ(texts.AddPack(Pack(w, "t.res").c_str()), 1);
    struct Case {
        const char* words;
        int found;
    } cases[] = {{"#zone 1", 1}, {"#Zone 1", 0}, {"#zone", 1},
                 {"#zone 2", 0}, {"a b", 1},     {"#zone 1 2 3", 0}};
    for (const Case& c : cases) {
        // A search moves the reading position, so each case opens the entry afresh to start from
        // the top.
        ASSERT_EQ(texts.OpenEntry("zones"), 1);
        EXPECT_EQ(texts.FindRecord(c.words), c.found) << c.words;
    }
    // The upper-case line word still matches the lower-case given word.
    TextPackWriter upper;
    upper.AddEntry("zones", "#ZONE 1\n");
    CTextManager other;
    ASSERT_EQ(other.AddPack(Pack(upper, "u.res").c_str()), 1);
    ASSERT_EQ(other.OpenEntry("zones"), 1);
    EXPECT_EQ(other.FindRecord("#zone 1"), 1);
}

// A tab and a run of two spaces each separate words without producing an empty one, and "z" counts
// although the text stops right after it.
TEST_F(TextManagerTest, WordReaderTakesTheLastWordWithoutLineEnd) {
    TextPackWriter w;
    w.AddEntry("e", "x\ty  z");
    CTextManager texts;
    ASSERT_EQ(texts.AddPack(Pack(w, "t.res").c_str()), 1);
    ASSERT_EQ(texts.OpenEntry("e"), 1);
    std::vector<std::string> words;
    ASSERT_EQ(texts.ReadLineWords(words, false), 1);
    EXPECT_EQ(words, (std::vector<std::string>{"x", "y", "z"}));
}

// A tab ends a word at once, so a line that begins with one gives an empty word and still returns
// 1. After SkipLine, the peek passes the blank line and the leading spaces, then stops at the
// space after "second".
TEST_F(TextManagerTest, PeekWordStopsAtTabsAndPassesLeadingBlanks) {
    TextPackWriter w;
    w.AddEntry("e", "\tfirst\n   \n  second word");
    CTextManager texts;
    ASSERT_EQ(texts.AddPack(Pack(w, "t.res").c_str()), 1);
    ASSERT_EQ(texts.OpenEntry("e"), 1);
    std::string word;
    EXPECT_EQ(texts.PeekWord(word), 1);
    EXPECT_EQ(word, "");
    texts.SkipLine();
    EXPECT_EQ(texts.PeekWord(word), 1);
    EXPECT_EQ(word, "second");
}

// The charset name picks the code page, and that page decides which bytes belong together when a
// text is scanned for '#'.
TEST_F(TextManagerTest, LocaleComesFromTheSettingAndDoubleByteTextEndsSafely) {
    FakeSettings settings("japanese");
    TextPackWriter w;
    // A double-byte character whose trail byte is '#' in single-byte terms
    // belongs to the text; a lead byte at the very end stands alone.
    w.AddEntry("string jp", "\x81#\x82\xA0\r\n##");
    w.AddEntry("cut", "ab \x82");
    CTextManager texts(&settings);
    EXPECT_EQ(texts.Init(), 1);
    EXPECT_EQ(settings.reads, 1);
    EXPECT_EQ(texts.GetCodePage().GetNumber(), 932u);
    EXPECT_EQ(GetActiveCodePage().GetNumber(), 932u);
    ASSERT_EQ(texts.AddPack(Pack(w, "t.res").c_str()), 1);
    EXPECT_EQ(texts.GetString("jp"), "\x81#\x82\xA0");
    ASSERT_EQ(texts.OpenEntry("cut"), 1);
    std::vector<std::string> words;
    ASSERT_EQ(texts.ReadLineWords(words, true), 1);
    EXPECT_EQ(words, (std::vector<std::string>{"ab", "\x82"}));

    // This manager has no settings, so it takes the same bytes one at a time. The '#' now counts
    // as the end of the record, even in the middle of a line, and only the byte before it is left.
    CTextManager western;
    western.Init();
    ASSERT_EQ(western.AddPack(dir_.file("t.res").c_str()), 1);
    EXPECT_EQ(western.GetString("jp"), "\x81");
}

// One row of the item table. The entry serves twice: it is the name written into the pack, and
// after an "N:" prefix it is also the item name expected back.
struct ItemCase {
    const char* what;
    CItemTextFacts item;
    const char* entry; // null: no entry looked up
    const char* label; // null: no label
};

// Packs the prototype into the upper 16 bits of the id and the material into the lower 16:
// prototype 1 with material 1 gives 0x00010001. The table index is a separate field, used by the
// loot kinds that do not take their row from the id.
CItemTextFacts Item(int kind, int prototype, int material, int subtype = 0, int shape = 0, int index = 0) {
    CItemTextFacts f;
    f.kindCode = kind;
    f.id = (std::uint32_t(prototype) << 16) | std::uint32_t(material);
    f.lootSubtype = subtype;
    f.instructionShape = shape;
    f.tableIndex = index;
    return f;
}

// The spell number sits in the upper 16 bits, so spell 1 is stored as 0x10000.
CItemTextFacts SpellItem(bool has, int spell) {
    CItemTextFacts f = Item(CItemTextFacts::kSpellItem, 0, 0);
    f.hasSpell = has;
    f.spellId = std::uint32_t(spell) << 16;
    return f;
}

class ItemTextTest : public TextManagerTest, public ::testing::WithParamInterface<ItemCase> {};

// Kind 0x3007 branches on the loot subtype, and subtype 2 branches again on the instruction shape,
// 0 to 4. Most table names are lower-cased with underscores for spaces, but spell and modifier
// names keep their form, as in "spell Fire Ball". For the lower armour, prototype 1 gives "Iron
// Boots", material 0 gives "Red Steel" and slot 4 picks the lower label, so the entry is "armor
// iron_boots red_steel". A kind, subtype, shape or index that is not covered yields neither entry
// nor label.
const ItemCase kItemCases[] = {
    {"weapon", Item(0x3004, 0, 0), "weapon long_sword red_steel", "item_weapon"},
    {"weapon outside its table", Item(0x3004, 7, 0), nullptr, nullptr},
    {"upper armour", Item(0x3005, 0, 1), "armor chain_mail oak", "item_armor_upper"},
    {"lower armour", Item(0x3005, 1, 0), "armor iron_boots red_steel", "item_armor_lower"},
    {"potion", Item(0x3006, 0, 1), "qitem healing_potion", "item_potion"},
    {"wand", Item(0x3006, 1, 1), "qitem fire_wand oak", "item_wand"},
    {"loot", Item(0x3007, 0, 0, 0), "litem gold_ring", "item_loot"},
    {"material", Item(0x3007, 0, 0, 1, 0, 1), "material oak", "item_material"},
    {"weapon shape", Item(0x3007, 0, 0, 2, 0, 1), "instr axe", "item_weapon_shape"},
    {"upper armour shape", Item(0x3007, 0, 0, 2, 1, 0), "instr chain_mail", "item_armor_shape_upper"},
    {"lower armour shape", Item(0x3007, 0, 0, 2, 1, 1), "instr iron_boots", "item_armor_shape_lower"},
    {"wand shape", Item(0x3007, 0, 0, 2, 2, 1), "instr fire_wand", "item_wand_shape"},
    {"spell prototype", Item(0x3007, 0, 0, 2, 3, 0), "spell Fire Ball", "item_prototype"},
    {"modifier", Item(0x3007, 0, 0, 2, 4, 0), "modifier Sharp Edge", "item_modifier"},
    {"other shape", Item(0x3007, 0, 0, 2, 5, 0), nullptr, nullptr},
    {"other loot subtype", Item(0x3007, 0, 0, 3), nullptr, nullptr},
    {"spell item", SpellItem(true, 1), "spell Heal", "item_spell"},
    {"spell item without spell", SpellItem(false, 1), nullptr, nullptr},
    {"quest item", Item(0x3009, 0, 0), "questitem old_key", "item_quest"},
    {"unknown kind", Item(0x3010, 0, 0), nullptr, nullptr},
};

TEST_P(ItemTextTest, LooksUpTheEntryAndLabelOfItsKind) {
    const ItemCase& c = GetParam();
    TextPackWriter w;
    std::vector<std::string> labels = {"item_weapon",
                                       "item_armor_upper",
                                       "item_armor_lower",
                                       "item_potion",
                                       "item_wand",
                                       "item_loot",
                                       "item_material",
                                       "item_weapon_shape",
                                       "item_armor_shape_upper",
                                       "item_armor_shape_lower",
                                       "item_wand_shape",
                                       "item_prototype",
                                       "item_modifier",
                                       "item_spell",
                                       "item_quest"};
    // Every label is written for every case, so a wrong choice shows up as another label's text
    // and not as a missing key.
    for (const std::string& l : labels)
        w.AddString(l, "L:" + l);
    // The first line becomes the name, the "##" line is skipped, and the description runs up to
    // "#end" with its line ends kept. Only the expected entry is in the pack, so a lookup under a
    // different name leaves the name empty.
    if (c.entry)
        w.AddEntry(c.entry, std::string("N:") + c.entry + "\r\n## note\r\nDescribed.\r\nTwo lines.\r\n#end");
    FakeTables tables;
    CTextManager texts(nullptr, &tables);
    ASSERT_EQ(texts.AddPack(Pack(w, "t.res").c_str()), 1);
    // The outputs start as "x" to show that a case with no entry or label clears them and does not
    // leave old text behind.
    std::string name = "x", description = "x", label = "x";
    // The call returns 1 for unknown kinds as well; empty strings are the only sign that nothing
    // was found.
    EXPECT_EQ(texts.FormatItemDescription(c.item, name, description, label), 1);
    EXPECT_EQ(name, c.entry ? std::string("N:") + c.entry : "") << c.what;
    EXPECT_EQ(description, c.entry ? "Described.\r\nTwo lines.\r\n" : "") << c.what;
    EXPECT_EQ(label, c.label ? std::string("L:") + c.label : "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ItemTextTest, ::testing::ValuesIn(kItemCases));

// Gives the weapon a name with capitals above the ASCII range, which plain ASCII lower-casing
// would leave unchanged.
class CyrillicTables : public FakeTables {
public:
    const char* GetWeaponName(int) const override { return "\xC4\xEB\xE8\xED\xED\xFB\xE9 \xCC\xE5\xF7"; }
};

TEST_F(TextManagerTest, EntryNamesAreLowerCasedInTheTextCodePage) {
    FakeSettings russian("russian");
    CyrillicTables tables;
    TextPackWriter w;
    // In this code page lower-casing adds 0x20 to such a capital: \xC4 from the table becomes \xE4
    // here, and \xCC becomes \xEC. The entry is found only if the name is folded that way.
    w.AddEntry("weapon \xE4\xEB\xE8\xED\xED\xFB\xE9_\xEC\xE5\xF7 red_steel", "Sword\r\n#");
    // The record line is stored in capitals and searched for in small letters, so FindRecord has
    // to fold it by the same code page.
    w.AddEntry("zones", "#\xC7\xCE\xCD\xC0 1\n");
    CTextManager texts(&russian, &tables);
    texts.Init();
    ASSERT_EQ(texts.AddPack(Pack(w, "t.res").c_str()), 1);
    std::string name, description, label;
    texts.FormatItemDescription(Item(0x3004, 0, 0), name, description, label);
    EXPECT_EQ(name, "Sword");
    ASSERT_EQ(texts.OpenEntry("zones"), 1);
    EXPECT_EQ(texts.FindRecord("#\xE7\xEE\xED\xE0 1"), 1);
}

// The label goes through the keyed lookup and falls back to its key, while a missing item entry
// simply leaves name and description empty.
TEST_F(TextManagerTest, MissingItemTextsLeaveNameEmptyAndLabelShowsItsKey) {
    FakeTables tables;
    CTextManager texts(nullptr, &tables);
    ASSERT_EQ(texts.AddPack(Pack(TextPackWriter(), "t.res").c_str()), 1);
    std::string name, description, label;
    texts.FormatItemDescription(Item(0x3004, 0, 0), name, description, label);
    EXPECT_EQ(name, "");
    EXPECT_EQ(description, "");
    EXPECT_EQ(label, "item_weapon");
}

// A wand's name is followed by the first line of its spell's entry. Spell 1 is "Heal" in the
// table, so "spell Heal" supplies "Healing". Spell 0 is "Fire Ball", which has no entry in this
// pack, and the name ends in "Unknown". Without hasSpell the spell id is ignored.
TEST_F(TextManagerTest, WandsCarryingASpellNameIt) {
    FakeTables tables;
    TextPackWriter w;
    w.AddEntry("qitem fire_wand oak", "Fire Wand\r\n#");
    w.AddEntry("spell Heal", "Healing\r\nheals\r\n#");
    CTextManager texts(nullptr, &tables);
    ASSERT_EQ(texts.AddPack(Pack(w, "t.res").c_str()), 1);
    CItemTextFacts wand = Item(0x3006, 1, 1);
    wand.hasSpell = true;
    wand.spellId = 1u << 16;
    std::string name, description, label;
    texts.FormatItemDescription(wand, name, description, label);
    EXPECT_EQ(name, "Fire Wand: Healing");
    wand.spellId = 0;
    texts.FormatItemDescription(wand, name, description, label);
    EXPECT_EQ(name, "Fire Wand: Unknown");
    wand.hasSpell = false;
    texts.FormatItemDescription(wand, name, description, label);
    EXPECT_EQ(name, "Fire Wand");
}

// The formats receive label, name and count in that order. Counts 0 and 1 use format_item1, and a
// larger one uses format_item2, which also prints the number.
TEST_F(TextManagerTest, ItemNamesUseTheFormatOfTheirCount) {
    FakeTables tables;
    TextPackWriter w;
    w.AddEntry("weapon long_sword red_steel", "Red Sword\r\n#");
    w.AddString("item_weapon", "Weapon");
    w.AddString("format_item1", "%s: %s");
    w.AddString("format_item2", "%s: %s (%d)");
    CTextManager texts(nullptr, &tables);
    ASSERT_EQ(texts.AddPack(Pack(w, "t.res").c_str()), 1);
    CItemTextFacts sword = Item(0x3004, 0, 0);
    std::string text;
    sword.count = 1;
    EXPECT_EQ(texts.FormatItemName(sword, text), 1);
    EXPECT_EQ(text, "Weapon: Red Sword");
    sword.count = 3;
    texts.FormatItemName(sword, text);
    EXPECT_EQ(text, "Weapon: Red Sword (3)");
    sword.count = 0;
    texts.FormatItemName(sword, text);
    EXPECT_EQ(text, "Weapon: Red Sword");
}

// The first format wants a third string that is never passed, and the second reads the label as a
// number, so neither may reach printf-style formatting. The parts are joined with spaces instead,
// with the count last when it is above one. The percent signs in the item name survive because the
// name is handled as data, not as a format.
TEST_F(TextManagerTest, UnsafeFormatsFallBackToAPlainJoinAndNamesStayLiteral) {
    FakeTables tables;
    TextPackWriter w;
    w.AddEntry("weapon long_sword red_steel", "100%s %n Sword\r\n#");
    w.AddString("item_weapon", "Weapon");
    w.AddString("format_item1", "%s %s %s");
    w.AddString("format_item2", "%d %s %s");
    CTextManager texts(nullptr, &tables);
    ASSERT_EQ(texts.AddPack(Pack(w, "t.res").c_str()), 1);
    CItemTextFacts sword = Item(0x3004, 0, 0);
    std::string text;
    texts.FormatItemName(sword, text);
    EXPECT_EQ(text, "Weapon 100%s %n Sword");
    sword.count = 2;
    texts.FormatItemName(sword, text);
    EXPECT_EQ(text, "Weapon 100%s %n Sword 2");
}

// The allowed string lists the argument types in order. A format may use fewer of them but not
// more, nor in another order, and %i counts as d. "%%" takes no argument. A '*' would consume an
// extra argument, a length modifier would change the type read, and very large widths or
// precisions are refused while 20 and 5 pass.
TEST(TextFormats, OnlyTheAllowedConversionsPass) {
    struct Case {
        const char* format;
        const char* allowed;
        bool safe;
    } cases[] = {
        {"%s %s", "ss", true},        {"%s", "ss", true},         {"plain", "ss", true},
        {"100%% %s", "ss", true},     {"%-20s|%s", "ss", true},   {"%s %s (%d)", "ssd", true},
        {"%s %s %i", "ssd", true},    {"%s %s %5d", "ssd", true}, {"%s %s %s", "ss", false},
        {"%d %s", "ssd", false},      {"%n", "ss", false},        {"%*s", "ss", false},
        {"%1$s", "ss", false},        {"%ls", "ss", false},       {"%s %s %x", "ssd", false},
        {"%99999s", "ss", false},     {"%.5000s", "ss", false},   {"trailing %", "ss", false},
        {"%s %s %lld", "ssd", false}, {"%0s", "ss", false},       {"%s %s (%d) %s", "ssd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTextManager::IsSafeFormat(c.format, c.allowed), c.safe) << c.format;
}

// If a sample format failed this check, FormatItemName would fall back to the plain join and the
// pack's own layout would never appear.
TEST_F(TextManagerTest, SampleDataPacksOpenInGameOrderAndTheirFormatsAreUsable) {
    textwriter::WriteSampleTextPacks(dir_.file("res"));
    CTextManager texts;
    texts.Init();
    ASSERT_EQ(texts.AddPack(dir_.file("res/texts.res").c_str()), 1);
    ASSERT_EQ(texts.AddPack(dir_.file("res/textsLmp.res").c_str()), 1);
    EXPECT_TRUE(CTextManager::IsSafeFormat(texts.GetString("format_item1"), "ss"));
    EXPECT_TRUE(CTextManager::IsSafeFormat(texts.GetString("format_item2"), "ssd"));
    EXPECT_EQ(texts.GetString("item_weapon"), "Weapon");
    // The lost-connection box's title and text.
    EXPECT_EQ(texts.GetString("disconnect"), "Connection lost");
    EXPECT_EQ(texts.GetString("disconnect_msg"), "The connection to the server was lost.");
}

TEST(TextManagerObject, ClassNameAndCode) {
    CTextManager texts;
    EXPECT_STREQ(texts.GetClassName(), "CTextManager");
    EXPECT_EQ(texts.GetClassCode(), 42);
}

} // namespace
