// The item information panel: every description layout line by line on the
// sample items (through a recording text sink), the layout chosen per item
// class, Ctrl over a weapon carrying a spell, the camp help and skill texts,
// records outside their tables, numbers beyond int and the C locale, and the
// item moves of the party screens.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/text_manager.h"
#include "gamedata/gamedata_fixtures.h"
#include "gamedata/item.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/item_text_tables.h"
#include "gamedata/perks_database.h"
#include "gamedata/spell.h"
#include "players/party.h"
#include "players/party_item_support.h"
#include "ui/ingame/items/camp_panel.h"
#include "ui/ingame/items/item_classes.h"
#include "ui/ingame/items/item_descriptions.h"
#include "ui/ingame/items/item_display_state.h"
#include "ui/ingame/items/item_info_panel.h"
#include "ui/ingame/items/party_screen.h"
#include "ui/ingame/items/skill_info_request.h"
#include "ui/interface3d.h"
#include "writers/perks_db_writer.h"
#include "writers/sample_game_data.h"
#include "writers/sample_item_texts.h"
#include "writers/sample_texts.h"

namespace {

using gamedatatest::ItemOwner;

// Title() expects this colour. The other row builders take the default of Want, which is kText.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kText = 0xA7D7E4;

// One recorded draw call, as the panel made it. The sink fills it with a braced list, so the order
// of the fields must stay in step with the two push_back calls in RecordingSink.
struct Op {
    char kind; // 'T' DrawText, 'W' DrawWrappedText
    std::string text;
    platform::PixelRect rect;
    int maxLines;
    int font;
    std::uint32_t colour;
    int format;
    bool shadow;
};

// Stands in for the text surface of the panel. It keeps the rows of the current layout for
// ExpectOps and counts the clears, by which tests tell whether a call redrew anything. It also
// checks that drawing happens between BeginText and EndText and that these calls do not nest.
class RecordingSink : public IInfoTextSink {
public:
    // Emptying ops here means that a test sees the rows drawn since the last clear, so a layout
    // that draws nothing leaves an empty list instead of the rows before it.
    void ClearText() override {
        ++clears;
        ops.clear();
    }
    void BeginText() override {
        EXPECT_FALSE(open) << "a layout began inside another";
        open = true;
        ++begins;
    }
    void EndText() override {
        EXPECT_TRUE(open) << "a layout ended that had not begun";
        open = false;
    }
    // A plain row has no line limit, so 0 is stored in maxLines. ExpectOps compares that field for
    // both kinds of row, and the default in Want is 0 to match.
    void DrawText(const std::string& text, const platform::PixelRect& r, int font, std::uint32_t colour,
                  int format, bool shadow) override {
        EXPECT_TRUE(open) << "drawn outside GetDC/ReleaseDC: " << text;
        ops.push_back({'T', text, r, 0, font, colour, format, shadow});
    }
    void DrawWrappedText(const std::string& text, const platform::PixelRect& r, int maxLines, int font,
                         std::uint32_t colour, int format, bool shadow) override {
        EXPECT_TRUE(open) << "drawn outside GetDC/ReleaseDC: " << text;
        ops.push_back({'W', text, r, maxLines, font, colour, format, shadow});
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const Op& op : ops)
            out.push_back(op.text);
        return out;
    }
    // Compares the whole text of a row, not a part of it, so a wrong unit or a trailing space
    // counts as missing.
    bool Has(const std::string& text) const {
        for (const Op& op : ops)
            if (op.text == text)
                return true;
        return false;
    }

    std::vector<Op> ops;
    // Tests copy this before an action and compare it afterwards. An unchanged value means the
    // panel kept its description.
    int clears = 0;
    int begins = 0;
    bool open = false;
};

// What a layout should draw, row by row.
struct Want {
    // The defaults describe a plain label row: no line limit, format 0, label colour, from x 15 to
    // 185. The builders below name just what differs. The bottom edge is not stored, because
    // ExpectOps derives it from top.
    char kind;
    std::string text;
    int top;
    int maxLines = 0;
    int format = 0;
    std::uint32_t colour = kText;
    int left = 15;
    int right = 185;
};
// Every layout that draws something starts with this row at top 10, even when the text is empty,
// as for plain loot or an unknown perk.
Want Title(const std::string& text) {
    return {'W', text, 10, 2, 0x11, kWhite};
}
Want L(const std::string& text, int top) {
    return {'T', text, top};
}
// A value in the right-hand column, with format 2 and a rectangle from 5 to 175. It has the same
// top as the label it belongs to, so a pair such as L("...", 55), R("11", 55) makes one visible
// line out of two draw calls.
Want R(const std::string& text, int top) {
    return {'T', text, top, 0, 2, kText, 5, 175};
}
// A wrapped block of text. In the item layouts it starts 30 below the last value row, which leaves
// one row of 15 empty: the sword ends at 175 and its description starts at 205.
Want B(const std::string& text, int top, int lines, int format = 0x11) {
    return {'W', text, top, lines, format};
}

// Compares rows in the order in which they were drawn, so two rows swapped by the layout fail even
// when their positions are right. The what string names the table case in the failure message.
void ExpectOps(const RecordingSink& sink, const std::vector<Want>& want, const std::string& what) {
    // The sizes must agree before the loop, which indexes ops by the positions of want. The
    // assertion leaves this helper on a mismatch and prints the drawn texts.
    ASSERT_EQ(sink.ops.size(), want.size()) << what << ": drawn " << ::testing::PrintToString(sink.Texts());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const Op& op = sink.ops[i];
        const Want& w = want[i];
        SCOPED_TRACE(what + " row " + std::to_string(i) + " \"" + w.text + "\"");
        EXPECT_EQ(op.kind, w.kind);
        EXPECT_EQ(op.text, w.text);
        EXPECT_EQ(op.rect.top, w.top);
        // The rectangle is 15 high for wrapped blocks too. How far such a block may grow is told
        // by maxLines alone.
        EXPECT_EQ(op.rect.bottom, w.top + 15);
        EXPECT_EQ(op.rect.left, w.left);
        EXPECT_EQ(op.rect.right, w.right);
        EXPECT_EQ(op.maxLines, w.maxLines);
        EXPECT_EQ(op.font, 0);
        EXPECT_EQ(op.colour, w.colour);
        EXPECT_EQ(op.format, w.format);
        EXPECT_TRUE(op.shadow);
    }
}

// Expected labels come from the same writer that fills the sample text pack. The tests therefore
// pin which label number a row uses and stay valid when the sample wording changes.
std::string I(int n) {
    return textwriter::SampleItemInfoLabel(n);
}
std::string S(int n) {
    return textwriter::SampleSkillInfoLabel(n);
}
// Descriptions keep the line end of their entry.
std::string D(const std::string& text) {
    return text + "\r\n";
}
// Uses the conversion of the panel itself, so layout tests check which field lands in which row.
// The conversion has its own test with literal results, FloatsBecomeIntsTruncatedAndClamped.
std::string N(double v) {
    return std::to_string(TruncateToInt(v));
}

// The effect line of a spell: its strength where effect runes are allowed.
std::string Effect(const CSpell& spell) {
    // A missing prototype and a refused effect rune both give label 28 in place of the number.
    const SpellPrototype* p = spell.GetPrototype();
    return p && p->runePermissions[3] ? I(8) + " " + N(spell.effect.strength) : I(8) + " " + I(28);
}

// Replaces the reactions of the screen with lists, so a test can see that a click or a move
// reached it and with which panel code. Because MarkMovedItem is overridden, no picture state
// changes here. PlainPartyScreen covers that path.
class TestPartyScreen : public CPartyScreen {
public:
    explicit TestPartyScreen(CInterface3D* owner) : CPartyScreen(owner) {}
    void Init() override {}
    void Release() override {}
    void DropItem(CItem* item, int code) override { drops.emplace_back(item, code); }
    void OnPanelEvent(int event, int code) override { events.emplace_back(event, code); }
    void MarkMovedItem(CItem& item) override { marked.push_back(&item); }

    // The lists hold plain pointers for comparison and do not own the items. A test that clears
    // its parties has to clear marked as well, or stale entries would be counted.
    std::vector<std::pair<CItem*, int>> drops;
    std::vector<std::pair<int, int>> events;
    std::vector<CItem*> marked;
};

// Records the arguments of each picture request instead of rendering. The visualizer is ignored,
// which lets tests pass nullptr to Draw3D.
class RecordingPictures : public IItemPictureDrawer {
public:
    struct Call {
        CItem* item;
        int x, y;
        float depth, size;
        int mode;
    };
    void DrawInfoPicture(CVisualizator*, CItem& item, int x, int y, float depth, float size,
                         int mode) override {
        calls.push_back({&item, x, y, depth, size, mode});
    }
    std::vector<Call> calls;
};

// Hero values chosen so that each line shows which value it took.
class FakeHero : public ISkillInfoValues {
public:
    // Many values carry a fraction that truncation and rounding would treat differently. For
    // example 0.425 must appear as 42% and 61.9 as 61.
    float GetStrengthShare() const override { return 0.425f; }
    float GetStrengthLoadValue() const override { return 61.9f; }
    float GetDexterityShare() const override { return 0.375f; }
    float GetDexteritySpeedValue() const override { return 12.5f; }
    float GetDexterity() const override { return dexterity; }
    float GetIntelligence() const override { return 35.0f; }
    float GetSpellCostFactor() const override { return 0.625f; }
    // The tens digit tells which getter was called and the units digit which index was passed: 12
    // is the level of skill 2, 20 the effective level of skill 0, and 30 and 40 are the two values
    // of science 0.
    int GetSkillLevel(int skill) const override { return 10 + skill; }
    int GetSkillEffectiveLevel(int skill) const override { return 20 + skill; }
    float GetSkillBonusValue() const override { return 0.33f; }
    int GetScienceLevel(int science) const override { return 30 + science; }
    int GetScienceEffectiveLevel(int science) const override { return 40 + science; }
    // Location, layer and kind have different weights, so a skipped layer or swapped arguments
    // change the sum. For location 2 and kind 0, layers 0 to 2 give 2.0 + 2.5 + 3.0 = 7.5, and
    // each further kind adds 3 x 0.25 = 0.75.
    float GetLayerProtection(int location, int layer, int kind) const override {
        return float(location) + 0.5f * float(layer) + 0.25f * float(kind);
    }
    // Record 46 is the second level of perk group 15 in the table that PerkGroupTest builds. Its
    // negative cost has to be shown as 2147483647, while its neighbours 45 and 47 show 4500 and
    // 4700.
    int GetPerkCost(int record) const override { return record == 46 ? -5 : 100 * record; }
    // Gives 5.5, 11, 16.5, 22, 27.5 and 33 for skills 0 to 5. The skill table test expects 5, 11,
    // 16, 22 and 33, so its last row belongs to skill 5 and skill 4 has no row.
    float GetSkillValue(int skill) const override { return 5.5f * float(skill + 1); }
    float GetWeaponClassSkill(int weaponClass) const override { return 7.9f + float(weaponClass); }
    float GetWeaponClassPerkBonus(int weaponClass) const override { return 3.2f + float(weaponClass); }
    float GetWeaponBaseValue(const CItem&, bool defence) const override { return defence ? 4.7f : 9.1f; }

    // A field instead of a constant, so that WeaponAttackAndDefenceRows can push it far below the
    // range of int.
    float dexterity = 41.6f;
};

// Loads the sample databases and texts, then builds a real panel whose text and picture output
// goes into recorders. Tests create items with Make, MakeSpell or MakeLoot, pass them through Show
// and compare sink_ with the expected rows.
class ItemInfoPanelTest : public gamedatatest::GameDataTest {
protected:
    // The databases and texts come first because items are created from those records and the
    // panel reads its labels from the text table. The party item support is installed before the
    // screen, whose moves depend on it.
    void SetUp() override {
        GameDataTest::SetUp();
        Load(GetItemsDatabase(), gamedatawriter::SampleItemsDatabase(false));
        Load(GetSpellsDatabase(), gamedatawriter::SampleSpellsDatabase(false));
        Load(GetPerksDatabase(), gamedatawriter::SamplePerksDatabase(false));
        textwriter::WriteSampleTextPacks(dir_.path().string());
        texts_ = std::make_unique<CTextManager>(nullptr, &GetGameDataTextTables());
        texts_->Init();
        texts_->AddPack(dir_.file("texts.res").c_str());
        owner_ = std::make_unique<ItemOwner>();
        InstallPartyItems();
        screen_ = std::make_unique<TestPartyScreen>(&ui_);
        panel_ = std::make_unique<CItemInfoPanel>(&ui_, screen_.get(), texts_.get());
        // The panel origin is 600, 100. The expected picture position and the hit test point in
        // later tests are measured from it.
        panel_->Init(600, 100);
        panel_->SetTextSink(&sink_);
        panel_->SetPictureDrawer(&pictures_);
    }
    // Takes things down in the reverse order of their use: the panel before the screen and texts
    // it was given, the items before the databases their ids point into. The databases are global,
    // so their records would otherwise leak into the next test.
    void TearDown() override {
        panel_.reset();
        screen_.reset();
        SetPartyItemSupport(nullptr);
        owner_.reset();
        texts_.reset();
        GetItemsDatabase().Clear();
        GetSpellsDatabase().Clear();
        GetPerksDatabase().Clear();
        GameDataTest::TearDown();
    }
    // Reads an image built in memory by the writers, so no data file from a game installation is
    // needed.
    template <class Db> static void Load(Db& db, const std::vector<std::uint8_t>& image) {
        ASSERT_TRUE(db.ReadImage(image.data(), image.size()));
    }
    // The item belongs to owner_ and no test deletes it. EXPECT is used because a function that
    // returns a value cannot contain ASSERT, so the caller still gets the null pointer and may
    // check it.
    CItem* Make(const std::string& text) {
        CItem* item = owner_->items.CreateItem(text);
        EXPECT_NE(item, nullptr) << text;
        return item;
    }
    CSpell* MakeSpell(const std::string& descriptor) {
        CSpell* spell = owner_->spells.CreateSpell(descriptor);
        EXPECT_NE(spell, nullptr) << descriptor;
        return spell;
    }
    // Starts from a real material item and overwrites the three fields that select its layout. The
    // index is not checked here on purpose: tests pass -1 or 70000 to name records outside the
    // tables.
    CItemLoot* MakeLoot(int lootKind, int shape, int index) {
        auto* loot = dynamic_cast<CItemLoot*>(Make("material"));
        EXPECT_NE(loot, nullptr);
        loot->lootKind = lootKind;
        loot->instructionType = shape;
        loot->index = index;
        return loot;
    }
    // Writes the item through the panel and returns what was drawn.
    const RecordingSink& Show(const CItem* item) {
        // SetItem keeps the old description when it is given an equal item. Going through nullptr
        // first forces a fresh layout, also when a test changed the same item in place or only the
        // Ctrl state.
        panel_->SetItem(nullptr);
        panel_->SetItem(item);
        return sink_;
    }

    // The tests set ctrlDown and shiftDown on this object directly, and the panel and the screen
    // read the keys from it.
    CInterface3D ui_;
    std::unique_ptr<CTextManager> texts_;
    std::unique_ptr<ItemOwner> owner_;
    std::unique_ptr<TestPartyScreen> screen_;
    std::unique_ptr<CItemInfoPanel> panel_;
    // Members are destroyed in reverse order, so the recorders would go before panel_. TearDown
    // resets the panel while both still exist.
    RecordingSink sink_;
    RecordingPictures pictures_;
};

// ---- numbers ----

TEST(ItemDescriptionNumbers, FloatsBecomeIntsTruncatedAndClamped) {
    // Truncation goes towards zero, so -3.7 becomes -3. NaN becomes 0 and values out of range stop
    // at the limits of int. A plain cast of such values would be undefined behaviour in C++, which
    // is why the layouts go through TruncateToInt.
    const struct {
        double value;
        int want;
    } cases[] = {
        {2.9, 2},
        {-3.7, -3},
        {0.0, 0},
        {std::nan(""), 0},
        {1e30, INT_MAX},
        {-1e30, INT_MIN},
        {std::numeric_limits<double>::infinity(), INT_MAX},
        {-std::numeric_limits<double>::infinity(), INT_MIN},
        {2147483646.0, 2147483646},
        {-2147483648.0, INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TruncateToInt(c.value), c.want) << c.value;
}

// Switches the C library's numbers to a decimal comma for one scope, when the
// machine can provide such a locale; builds one in the test folder otherwise.
class CommaLocale {
public:
    explicit CommaLocale(const std::string& folder) {
        // The returned string belongs to the C library and a later setlocale call may overwrite
        // it, so it is copied into saved_ before the locale changes.
        const char* old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (!active_) {
            // The machine has no such locale installed, so one is compiled into the test folder.
            // The output is discarded because a failure here leads to a skipped test, not a failed
            // one.
            const std::string cmd =
                "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0) {
                // The C library looks in LOCPATH for compiled locales, so the variable must be set
                // before the second attempt.
                setenv("LOCPATH", folder.c_str(), 1);
                active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
            }
        }
    }
    // The locale is global to the process. Restoring it in the destructor covers the early returns
    // of a skipped or failed test too, so later tests see the numbers they expect.
    ~CommaLocale() {
        std::setlocale(LC_ALL, saved_.c_str());
        unsetenv("LOCPATH");
    }
    bool Active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

// The panel has to print a decimal point whatever the C locale says. FormatOneDecimal is checked
// directly first, then through a whole spell layout.
TEST_F(ItemInfoPanelTest, NumbersKeepTheirPointUnderACommaLocale) {
    CommaLocale locale(dir_.path().string());
    if (!locale.Active())
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char probe[16];
    // Proves that printf really writes a comma at this moment. Without this check the expectations
    // below would also pass when the locale had no effect.
    std::snprintf(probe, sizeof probe, "%.1f", 12.5);
    ASSERT_EQ(std::string(probe), "12,5") << "the locale writes a comma";
    EXPECT_EQ(FormatOneDecimal(12.566370614359172), "12.6");
    EXPECT_EQ(FormatOneDecimal(-0.25), "-0.2");
    // A spell's area through the whole layout.
    CItem* item = Make("scroll");
    ASSERT_NE(item, nullptr);
    CSpell* spell = item->GetSpell();
    ASSERT_NE(spell, nullptr);
    spell->spellFlags = 0;
    // A radius of 2 gives an area of pi x 2 x 2 = 12.566, which is the 12.6 expected below. Flags
    // are cleared so that no sample casting mode decides the area row instead.
    spell->effect.radius = 2.0f;
    // With Ctrl held, the panel describes the spell of the sword, which is how a spell's area row
    // gets drawn for a weapon.
    ui_.ctrlDown = true;
    CItem* sword = Make("short sword.iron");
    sword->AttachSpell(spell);
    Show(sword);
    EXPECT_TRUE(sink_.Has(I(11) + " 12.6" + I(26))) << ::testing::PrintToString(sink_.Texts());
}

TEST(ItemDescriptionNumbers, OneDecimalRoundsTheBinaryValue) {
    // The float product lies slightly above 2 and must print as 2.0. Durations are converted with
    // the same kind of factor: 30 ticks make 2.0.
    EXPECT_EQ(FormatOneDecimal(2.0f * 0.0666667f * 15.0f), "2.0");
    EXPECT_EQ(FormatOneDecimal(0.05), "0.1"); // 0.05000000000000000277
    EXPECT_EQ(FormatOneDecimal(0.25), "0.2"); // an exact tie goes to even
    // Large values are written out in full and not with an exponent, here 31 digits before the
    // point, so the formatting needs room for far more than a usual number.
    EXPECT_EQ(FormatOneDecimal(1e30), "1000000000000000019884624838656.0");
}

// The seventh value is the reference and the six before it are compared with it, in the order
// pierce, slash, crush, burn, shock, corrode. In the first case crush is 1 and burn is 3 against a
// reference of 2, so each lands in its own list. Kinds equal to the reference appear in neither
// list, and the integer form truncates 1.26 to 1.
TEST_F(ItemInfoPanelTest, ProtectionSummaryListsKindsAboveAndBelowTheReference) {
    const struct {
        std::array<float, 7> values;
        bool integerForm;
        std::string reference, above, below;
    } cases[] = {
        {{2, 2, 1, 3, 2, 2, 2}, false, "2.0", "burn", "crush"},
        {{2, 2, 1, 3, 2, 2, 2}, true, "2", "burn", "crush"},
        {{5, 0, 5, 0, 5, 0, 2.5f}, false, "2.5", "pierce, crush, shock", "slash, burn, corrode"},
        {{1, 1, 1, 1, 1, 1, 1}, false, "1.0", "", ""},
        {{0, 0, 0, 0, 0, 9, 1.26f}, true, "1", "corrode", "pierce, slash, crush, burn, shock"},
    };
    for (const auto& c : cases) {
        const ProtectionSummary s = SummarizeProtection(c.values, c.integerForm, texts_.get());
        EXPECT_EQ(s.reference, c.reference);
        EXPECT_EQ(s.above, c.above);
        EXPECT_EQ(s.below, c.below);
    }
}

// ---- the layouts, line by line ----

TEST_F(ItemInfoPanelTest, SwordLayoutLineByLine) {
    // The cast relies on the text naming a weapon. The null check below guards against a failed
    // creation, not against a wrong class.
    auto* sword = static_cast<CItemWeapon*>(Make("short sword.iron"));
    ASSERT_NE(sword, nullptr);
    // A condition below zero must be shown as 0, so the row reads 0/50 and not -3/50.
    sword->condition = -3.0f;
    sword->maxCondition = 50.0f;
    Show(sword);
    ExpectOps(
        sink_,
        {Title("Short Sword of iron"), L(I(37) + " Weapon", 40), L(I(1) + " Fe x 3", 55),
         L(I(0) + " " + N(sword->weight), 70), L(I(2) + " " + N(sword->maxMagicEnergy), 85),
         L(I(14) + " 0/" + std::to_string(sword->magicLevel), 100), L(I(3) + " 0/50", 115),
         L(I(15) + " " + N(sword->minDamage) + "-" + N(sword->minDamage + sword->damageSpread) + " slashing",
           130),
         L(I(20) + " 0", 145), L(I(38) + " " + N(CItemWeapon::GetAttackBonus(sword->itemId)), 160),
         L(I(39) + " " + N(CItemWeapon::GetDefenceBonus(sword->itemId)), 175),
         B(D("A short blade of iron."), 205, 4)},
        "sword");
}

// A bow has as many rows as a sword, but row 10 gives its reach where the sword shows its defence
// bonus. Its damage row names piercing instead of slashing.
TEST_F(ItemInfoPanelTest, BowShowsItsRangeAndArmourItsProtection) {
    auto* bow = static_cast<CItemWeapon*>(Make("hunting bow.oak"));
    ASSERT_NE(bow, nullptr);
    Show(bow);
    ASSERT_EQ(sink_.ops.size(), 12u) << ::testing::PrintToString(sink_.Texts());
    EXPECT_EQ(sink_.ops[7].text,
              I(15) + " " + N(bow->minDamage) + "-" + N(bow->minDamage + bow->damageSpread) + " piercing");
    EXPECT_EQ(sink_.ops[10].text, I(10) + " " + N(bow->reach));

    auto* jacket = static_cast<CItemArmor*>(Make("leather jacket.leather"));
    ASSERT_NE(jacket, nullptr);
    jacket->protection1 = {2, 2, 1, 3, 2, 2, 2};
    // Shown as 12, since condition is truncated and not rounded to 13.
    jacket->condition = 12.75f;
    jacket->maxCondition = 80.0f;
    Show(jacket);
    ExpectOps(sink_,
              {Title("Leather Jacket"), L(I(37) + " Armour", 40), L(I(1) + " Le x 2", 55),
               L(I(0) + " " + N(jacket->weight), 70), L(I(2) + " " + N(jacket->maxMagicEnergy), 85),
               L(I(14) + " 0/" + std::to_string(jacket->magicLevel), 100), L(I(3) + " 12/80", 115),
               L(I(25) + " 2.0", 130), L(I(24) + " crush", 145), B(D("A jacket of thick hide."), 175, 4)},
              "jacket");
}

// A row for a missing property is left out and the following rows move up, instead of leaving a
// gap. The potion has no material or condition, so its weight is at 55 where the sword has its
// material.
TEST_F(ItemInfoPanelTest, QuickQuestAndLootItemsSkipWhatTheyDoNotHave) {
    CItem* potion = Make("potion");
    Show(potion);
    ExpectOps(sink_,
              {Title("Healing Potion"), L(I(37) + " Potion", 40), L(I(0) + " " + N(potion->weight), 55),
               B(D("Restores a little health."), 85, 4)},
              "potion");

    CItem* wand = Make("wand.oak");
    ASSERT_NE(wand, nullptr);
    CSpell* spell = MakeSpell("li");
    // An attached spell changes three places: the title gets the spell name, the level row shows
    // the level the spell needs before that of the wand, and two rows follow the description, with
    // the spell name and with label 6.
    wand->AttachSpell(spell);
    Show(wand);
    ExpectOps(
        sink_,
        {Title("Oak Wand: Lightning"), L(I(37) + " Wand", 40), L(I(1) + " Oa x 0", 55),
         L(I(0) + " " + N(wand->weight), 70), L(I(2) + " " + N(wand->maxMagicEnergy), 85),
         L(I(14) + " " + std::to_string(spell->requiredSkillLevel) + "/" + std::to_string(wand->magicLevel),
           100),
         B(D("A wand that holds a spell."), 130, 4), L(I(5) + " Lightning", 205), L(I(6), 220)},
        "wand");

    CItem* key = Make("old key");
    Show(key);
    ExpectOps(sink_, {Title("Old Key"), L(I(37) + " Quest item", 40), B(D("Opens the old gate."), 70, 4)},
              "key");

    // Plain loot has no name in its title and ends in a fixed sentence with a leading space. D()
    // is not used, because that sentence carries no line end.
    CItemLoot* gem = MakeLoot(CItemLoot::kPlain, 0, 0);
    Show(gem);
    ExpectOps(
        sink_,
        {Title(""), L(I(37) + " Loot", 40), L(I(0) + " " + N(gem->weight), 55), B(" Sells well.", 85, 7)},
        "plain loot");
}

TEST_F(ItemInfoPanelTest, SpellItemLayoutWithRunes) {
    // The braces hold the runes of the spell, here one. Its modifier row starts at 265, which is
    // directly after the four lines of 15 reserved for the description at 205.
    CItem* item = owner_->items.CreateSpellItem("fa{ra}", &owner_->spells);
    ASSERT_NE(item, nullptr);
    const CSpell* spell = item->GetSpell();
    ASSERT_NE(spell, nullptr);
    Show(item);
    ExpectOps(sink_,
              {Title("Fire Arrow"), L(I(37) + " Spell", 40), L(I(7) + " " + N(spell->manaCost), 55),
               L(I(14) + " " + std::to_string(spell->requiredSkillLevel), 70), L(I(18) + " Fire school", 85),
               L(Effect(*spell), 100), L(I(9) + " " + I(21), 115),
               L(I(10) + " " + N(spell->range) + I(26), 130), L(I(11) + " " + I(22), 145),
               L(I(12) + " " + I(21), 160), L(I(13) + " " + std::to_string(spell->targetCount), 175),
               B("The spell of fire arrow.", 205, 4), B(I(19) + " Range modifier.", 265, 3, 0x10)},
              "spell item");
}

// Each case changes the spell values and looks for single rows, because the rest of the layout is
// covered elsewhere. A duration is shown divided by 15, so 30 becomes 2.0, while a duration of 1
// is shown as label 21. A radius of 2 gives the area 12.6.
TEST_F(ItemInfoPanelTest, SpellValuesOfTheExamples) {
    const struct {
        const char* what;
        int flags;
        float radius;
        std::int32_t duration;
        float effect, carried;
        std::vector<std::string> lines;
    } cases[] = {
        {"duration 30", CSpell::kCastAtUnit, 0, 30, 0, 0, {I(12) + " 2.0" + I(27), I(11) + " " + I(22)}},
        {"duration 1", CSpell::kCastAtUnit, 0, 1, 0, 0, {I(12) + " " + I(21)}},
        {"radius 2", CSpell::kCastAtPoint, 2, 0, 0, 0, {I(11) + " 12.6" + I(26)}},
        {"carried 3.9", 0, 0, 0, 0, 3.9f, {I(9) + " 3"}},
        {"NaN and 1e30", 0, std::nanf(""), 0, 0, 1e30f, {I(9) + " 2147483647", I(11) + " nan" + I(26)}},
    };
    for (const auto& c : cases) {
        CItem* item = owner_->items.CreateSpellItem("fa", &owner_->spells);
        ASSERT_NE(item, nullptr);
        CSpell* spell = item->GetSpell();
        spell->spellFlags = c.flags;
        spell->effect.radius = c.radius;
        spell->effect.duration = c.duration;
        // The carried amount is truncated, 3.9 to 3, and 1e30 stops at 2147483647. A NaN area in
        // contrast is printed as nan, since that row formats a decimal and does not convert to
        // int.
        spell->carriedFirst = c.carried;
        Show(item);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(sink_.Has(line))
                << c.what << ": " << line << " in " << ::testing::PrintToString(sink_.Texts());
    }
}

// A scroll shows two rows about its spell and none about its own weight or energy. The duration of
// 45 divided by 15 gives the expected 3.0, and the description may take eight lines.
TEST_F(ItemInfoPanelTest, ScrollShowsItsSpellsEffectAndDuration) {
    CItem* scroll = Make("scroll");
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->GetSpell(), nullptr);
    scroll->GetSpell()->effect.duration = 45;
    Show(scroll);
    ExpectOps(sink_,
              {Title("Scroll"), L(I(37) + " Potion", 40), L(Effect(*scroll->GetSpell()), 55),
               L(I(12) + " 3.0" + I(27), 70), B(D("A spell written down once."), 100, 8)},
              "scroll");
}

TEST_F(ItemInfoPanelTest, MaterialShapeSpellShapeAndRuneLayouts) {
    const ItemMaterial* steel = GetItemsDatabase().FindMaterial("steel");
    ASSERT_NE(steel, nullptr);
    // Index 1 must be the record found above by name, since the expected rows read their numbers
    // from steel. The protection row takes factor 6, the seventh, which is also the reference in
    // the protection summary.
    Show(MakeLoot(CItemLoot::kMaterial, 0, 1));
    ExpectOps(sink_,
              {Title("Steel bar"), L(I(37) + " Material", 40), L(I(17) + " Metal", 55),
               L(I(0) + " " + N(steel->weightFactor), 70), L(I(2) + " " + N(steel->magicEnergyBonus), 85),
               L(I(14) + " " + std::to_string(steel->magicLevelBonus), 100),
               L(I(3) + " " + N(steel->durabilityFactor), 115), L(I(15) + " 1.2", 130),
               L(I(4) + " " + FormatOneDecimal(steel->protectionFactors[6]), 145),
               B(D("Raw steel for the smith."), 175, 4)},
              "material");

    const WeaponPrototype* sword = GetItemsDatabase().Weapons().At(0);
    // A pattern describes a prototype, not a finished item. It has the rows of a sword but single
    // numbers for level and condition, and it names a kind of material, Metal, instead of a
    // concrete one.
    Show(MakeLoot(CItemLoot::kInstruction, CItemLoot::kForWeapon, 0));
    ExpectOps(sink_,
              {Title("Sword Pattern"), L(I(37) + " Weapon pattern", 40), L(I(1) + " Metal x 3", 55),
               L(I(0) + " " + N(sword->weight), 70), L(I(2) + " 0", 85), L(I(14) + " 0", 100),
               L(I(3) + " 100", 115), L(I(15) + " 60-100 slashing", 130), L(I(20) + " 0", 145),
               L(I(38) + " 0", 160), L(I(39) + " 0", 175), B(D("How to forge a short sword."), 205, 4)},
              "weapon shape");

    Show(MakeLoot(CItemLoot::kInstruction, CItemLoot::kForArmor, 0));
    // Armour shape protections: multiplier 1 x {2,2,1,1,0,0,0} x 10.
    ExpectOps(sink_,
              {Title("Jacket Pattern"), L(I(37) + " Armour pattern", 40), L(I(1) + " Hide x 2", 55),
               L(I(0) + " 0", 70), L(I(2) + " 0", 85), L(I(14) + " 0", 100), L(I(3) + " 80", 115),
               L(I(4) + " 0.0", 130), B(D("How to sew a jacket."), 160, 4)},
              "armour shape");

    // Index 1 among the quick items is the wand, whose pattern shows a material, energy and level.
    Show(MakeLoot(CItemLoot::kInstruction, CItemLoot::kForQuickItem, 1));
    ExpectOps(sink_,
              {Title("Wand Pattern"), L(I(37) + " Wand pattern", 40), L(I(1) + " Wood x 0", 55),
               L(I(0) + " 0", 70), L(I(2) + " 50", 85), L(I(14) + " 3", 100),
               B(D("How to carve a wand."), 130, 4)},
              "wand shape");

    // The loot names the spell by index, so the effect row is expected from the prototype's own
    // strength. The choice between the number and label 28 is the same as in Effect().
    const SpellPrototype* heal = GetSpellsDatabase().GetSpellPrototypeByIndex(9);
    ASSERT_NE(heal, nullptr);
    Show(MakeLoot(CItemLoot::kInstruction, CItemLoot::kForSpell, 9));
    ExpectOps(sink_,
              {Title("Heal"), L(I(37) + " Spell pattern", 40), L(I(7) + " " + N(heal->manaCost), 55),
               L(I(14) + " " + std::to_string(heal->baseSkillLevel), 70), L(I(18) + " Air school", 85),
               L(heal->runePermissions[3] ? I(8) + " " + N(heal->effect) : I(8) + " " + I(28), 100),
               L(I(9) + " " + I(21), 115), L(I(10) + " 15" + I(26), 130), L(I(11) + " 3.1" + I(26), 145),
               L(I(12) + " 13.3" + I(27), 160), L(I(13) + " 1", 175), B(D("The spell of heal."), 205, 4)},
              "spell shape");

    // The index is counted from zero here, while the rune bytes inside a spell start at 1. Thrift
    // is index 5 in this loot and byte 6 in a spell.
    Show(MakeLoot(CItemLoot::kInstruction, CItemLoot::kForRune, 5));
    ExpectOps(sink_,
              {Title("Thrift Rune"), L(I(37) + " Modifier", 40), L(I(7) + " 0", 55), L(I(14) + " 2", 70),
               B(D("A rune of thrift."), 100, 8)},
              "rune");
}

// The predicates decide which layout an item gets, so at most one of the four loot predicates may
// hold. Kind 2 is split by its shape: 0 to 2 are item patterns, 3 is a spell, 4 is a rune, and an
// unknown shape such as 9 belongs to none.
TEST_F(ItemInfoPanelTest, ItemClassesOfTheLootKinds) {
    const struct {
        int lootKind, shape;
        bool material, itemShape, spellShape, rune;
    } cases[] = {
        {0, 0, false, false, false, false}, {1, 0, true, false, false, false},
        {2, 0, false, true, false, false},  {2, 1, false, true, false, false},
        {2, 2, false, true, false, false},  {2, 3, false, false, true, false},
        {2, 4, false, false, false, true},  {2, 9, false, false, false, false},
    };
    for (const auto& c : cases) {
        CItemLoot* loot = MakeLoot(c.lootKind, c.shape, 0);
        EXPECT_EQ(IsMaterial(*loot), c.material) << c.lootKind << "/" << c.shape;
        EXPECT_EQ(IsItemShape(*loot), c.itemShape) << c.lootKind << "/" << c.shape;
        EXPECT_EQ(IsSpellShape(*loot), c.spellShape) << c.lootKind << "/" << c.shape;
        EXPECT_EQ(IsRune(*loot), c.rune) << c.lootKind << "/" << c.shape;
        EXPECT_FALSE(IsSpellItem(*loot));
        EXPECT_FALSE(IsMaterialMade(*loot));
    }
    CItem* spellItem = owner_->items.CreateSpellItem("fa", &owner_->spells);
    EXPECT_TRUE(IsSpellItem(*spellItem));
    EXPECT_FALSE(IsMaterialMade(*Make("potion")));
    EXPECT_TRUE(IsMaterialMade(*Make("wand.oak")));
    EXPECT_TRUE(IsMaterialMade(*Make("short sword.iron")));
    EXPECT_TRUE(IsMaterialMade(*Make("leather jacket.leather")));
    EXPECT_FALSE(IsMaterialMade(*Make("old key")));
}

// ---- records outside their tables ----

TEST_F(ItemInfoPanelTest, RecordsOutsideTheirTablesWriteOnlyTitleAndKind) {
    // Replaces the id of a properly created item. Its class stays as it was, so the right layout
    // is chosen and then meets a record that does not exist.
    auto withId = [](CItem* item, std::uint32_t id) {
        item->itemId = id;
        return item;
    };
    // In these ids the upper 16 bits select the prototype and the lower 16 the material.
    // 0x00630000 is prototype 99 with material 0, and 0x00010063 keeps the wand prototype 1 with
    // material 99. Most layouts then stop after title and kind, while a missing material record
    // draws nothing at all.
    const struct {
        const char* what;
        CItem* item;
        std::size_t rows;
    } cases[] = {
        {"weapon material", withId(Make("short sword.iron"), 0x0000FFFFu), 2},
        {"weapon prototype", withId(Make("short sword.iron"), 0x00630000u), 2},
        {"armour material", withId(Make("leather jacket.leather"), 0x00000063u), 2},
        {"wand material", withId(Make("wand.oak"), 0x00010063u), 2},
        {"quest prototype", withId(Make("old key"), 0x00630000u), 2},
        {"material record", MakeLoot(CItemLoot::kMaterial, 0, 4), 0},
        {"negative material record", MakeLoot(CItemLoot::kMaterial, 0, -1), 0},
        {"weapon shape", MakeLoot(CItemLoot::kInstruction, CItemLoot::kForWeapon, 2), 2},
        {"armour shape", MakeLoot(CItemLoot::kInstruction, CItemLoot::kForArmor, -7), 2},
        {"wand shape", MakeLoot(CItemLoot::kInstruction, CItemLoot::kForQuickItem, 70000), 2},
        {"spell shape", MakeLoot(CItemLoot::kInstruction, CItemLoot::kForSpell, 42), 2},
        {"rune", MakeLoot(CItemLoot::kInstruction, CItemLoot::kForRune, 11), 2},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.item, nullptr) << c.what;
        Show(c.item);
        EXPECT_EQ(sink_.ops.size(), c.rows) << c.what << ": " << ::testing::PrintToString(sink_.Texts());
    }

    // A carried spell whose prototype index is outside the table.
    CItem* sword = Make("short sword.iron");
    CSpell* stray = MakeSpell("fa");
    // Prototype 200 sits in the upper half of the identifier, as with item ids. The sword stops
    // after two rows even without Ctrl, because its title and rows depend on the spell too.
    stray->SetIdentifier(std::int32_t(200u << 16));
    sword->AttachSpell(stray);
    Show(sword);
    EXPECT_EQ(sink_.ops.size(), 2u) << ::testing::PrintToString(sink_.Texts());
    ui_.ctrlDown = true;
    Show(sword);
    ExpectOps(sink_, {Title(""), L(I(37) + " Spell", 40)}, "stray spell");
    ui_.ctrlDown = false;

    // Rune bytes naming no rune show "?"; all eight are read and no more.
    CItem* item = owner_->items.CreateSpellItem("fa", &owner_->spells);
    // Byte 1 is the first rune. 12 and 255 name none and become question marks, and they do not
    // end the list: the five bytes after them are still shown.
    item->GetSpell()->runes = {1, 12, 255, 2, 3, 4, 5, 6};
    Show(item);
    ASSERT_FALSE(sink_.ops.empty());
    EXPECT_EQ(
        sink_.ops.back().text,
        I(19) + " Range modifier, ?, ?, Targets modifier, Area modifier, Power modifier, Duration modifier, "
                "Thrift modifier.");
}

// Checks whole rows with values that do not fit an int. The damage row ends in 0 because -1e30
// plus NaN is NaN, which converts to 0.
TEST_F(ItemInfoPanelTest, NaNAndHugeValuesPrintAsInts) {
    auto* sword = static_cast<CItemWeapon*>(Make("short sword.iron"));
    sword->weight = std::nanf("");
    sword->maxMagicEnergy = 1e30f;
    sword->condition = 1e30f;
    // The maximum is printed as it is, down to the lowest int. The floor of 0 seen in the sword
    // layout applies to the current condition.
    sword->maxCondition = -1e30f;
    sword->minDamage = -1e30f;
    sword->damageSpread = std::nanf("");
    Show(sword);
    ASSERT_EQ(sink_.ops.size(), 12u) << ::testing::PrintToString(sink_.Texts());
    EXPECT_EQ(sink_.ops[3].text, I(0) + " 0");
    EXPECT_EQ(sink_.ops[4].text, I(2) + " 2147483647");
    EXPECT_EQ(sink_.ops[6].text, I(3) + " 2147483647/-2147483648");
    EXPECT_EQ(sink_.ops[7].text, I(15) + " -2147483648-0 slashing");
}

// ---- the panel ----

TEST_F(ItemInfoPanelTest, CtrlOverASwordWithASpellSwitchesToTheSpellAndBack) {
    CItem* sword = Make("short sword.iron");
    sword->AttachSpell(MakeSpell("fb"));
    // SetItem is called directly and not through Show, because the key events below must act on
    // the item already shown.
    panel_->SetItem(sword);
    ASSERT_FALSE(sink_.ops.empty());
    EXPECT_EQ(sink_.ops.front().text, "Short Sword of iron");
    EXPECT_EQ(sink_.ops[sink_.ops.size() - 2].text, I(5) + " Fireball");
    EXPECT_EQ(sink_.ops.back().text, I(6));
    EXPECT_EQ(sink_.ops.back().rect.top, 280);

    ui_.ctrlDown = true;
    panel_->OnKeyDown(CItemInfoPanel::kControlKey, 1, 0x1D);
    ASSERT_FALSE(sink_.ops.empty());
    EXPECT_EQ(sink_.ops.front().text, "Fireball");
    EXPECT_EQ(sink_.ops[1].text, I(37) + " Spell");

    const int clears = sink_.clears;
    // Holding a key sends repeated key-down events with this flag set. They must not redraw, or
    // the text would be rebuilt for as long as Ctrl is held.
    panel_->OnKeyDown(CItemInfoPanel::kControlKey, 1, 0x1D | CItemInfoPanel::kRepeatFlag);
    EXPECT_EQ(sink_.clears, clears) << "auto-repeat redraws";
    panel_->OnKeyDown(16, 1, 0);
    EXPECT_EQ(sink_.clears, clears) << "another key redraws";

    ui_.ctrlDown = false;
    panel_->OnKeyUp(CItemInfoPanel::kControlKey, 1, 0);
    EXPECT_EQ(sink_.ops.front().text, "Short Sword of iron");
    EXPECT_EQ(sink_.ops.back().text, I(6));
    // The panel reacts to Ctrl but does not mark the event as handled.
    EXPECT_FALSE(panel_->handled);
}

// The panel compares contents with IsEqual and not addresses, so another sword of iron changes
// nothing. This lets a caller set the item under the mouse repeatedly without a redraw each time.
TEST_F(ItemInfoPanelTest, TheSameOrAnEqualItemKeepsTheDescription) {
    CItem* sword = Make("short sword.iron");
    panel_->SetItem(sword);
    const int clears = sink_.clears;
    CItem* shown = panel_->GetItem();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, sword) << "the panel keeps a copy";
    EXPECT_TRUE(shown->IsEqual(*sword));
    panel_->SetItem(sword);
    panel_->SetItem(Make("short sword.iron"));
    // This pointer is the panel's own copy. It has to be recognised as equal before the copy is
    // replaced, or the panel would give up the object it was asked to show.
    panel_->SetItem(shown);
    EXPECT_EQ(sink_.clears, clears);
    EXPECT_EQ(panel_->GetItem(), shown);

    // A different material makes the items unequal, which causes exactly one clear and one new
    // layout. Passing nullptr afterwards clears the text and draws nothing.
    panel_->SetItem(Make("short sword.steel"));
    EXPECT_EQ(sink_.clears, clears + 1);
    EXPECT_EQ(sink_.ops.front().text, "Short Sword of steel");
    panel_->SetItem(nullptr);
    EXPECT_EQ(panel_->GetItem(), nullptr);
    EXPECT_TRUE(sink_.ops.empty());
}

TEST_F(ItemInfoPanelTest, PictureIsDrawnOnlyWhileAnItemIsShown) {
    CItem* sword = Make("short sword.iron");
    panel_->SetItem(sword);
    EXPECT_EQ(panel_->Draw3D(nullptr), 1);
    ASSERT_EQ(pictures_.calls.size(), 1u);
    const auto& call = pictures_.calls[0];
    // The picture is drawn from the copy the panel keeps, so it does not depend on the life of the
    // sword.
    EXPECT_EQ(call.item, panel_->GetItem());
    // The picture sits 100 to the right of and 200 below the panel origin: 600 + 100 and 100 +
    // 200.
    EXPECT_EQ(call.x, 700);
    EXPECT_EQ(call.y, 300);
    EXPECT_EQ(call.depth, 3.0f);
    EXPECT_EQ(call.size, 120.0f);
    EXPECT_EQ(call.mode, 9);

    // Help and skill texts take the place of the item, so the panel has to drop its copy.
    // Otherwise Draw3D would go on drawing the sword beside an unrelated text. Draw3D still
    // returns 1 without a picture.
    panel_->ShowCampHelp(3);
    EXPECT_EQ(panel_->GetItem(), nullptr);
    EXPECT_EQ(panel_->Draw3D(nullptr), 1);
    EXPECT_EQ(pictures_.calls.size(), 1u);
    ExpectOps(sink_, {Title("Help 3"), B("How camp part 3 is used.", 40, 16)}, "camp help");

    // A part without a help entry still draws both rows, with empty texts, so the old help does
    // not stay on screen.
    panel_->ShowCampHelp(99);
    ExpectOps(sink_, {Title(""), B("", 40, 16)}, "missing camp help");

    // Shows an item again, so that the request below has one to remove.
    panel_->SetItem(sword);
    // The title and the description are looked up under the given key and the key with _desc
    // added. The expected description is that second key itself, which stands in for a text the
    // table does not have.
    panel_->ShowSkillInfo(SkillInfoRequest{7, 0, 0, nullptr, nullptr, "item_spell"});
    EXPECT_EQ(panel_->GetItem(), nullptr);
    EXPECT_EQ(panel_->Draw3D(nullptr), 1);
    EXPECT_EQ(pictures_.calls.size(), 1u);
    ExpectOps(sink_, {Title("Spell"), B("item_spell_desc", 40, 16)}, "type 7");
}

TEST_F(ItemInfoPanelTest, LabelsAreReadOnceFromTheTextTable) {
    const InfoLabels& labels = panel_->GetLabels();
    ASSERT_EQ(labels.item.size(), 45u);
    ASSERT_EQ(labels.skill.size(), 25u);
    for (int n = 0; n < 45; ++n)
        EXPECT_EQ(labels.item[std::size_t(n)], I(n));
    for (int n = 0; n < 25; ++n)
        EXPECT_EQ(labels.skill[std::size_t(n)], S(n));
    // Without a text table the keys stand in.
    CItemInfoPanel bare(&ui_, screen_.get(), nullptr);
    bare.Init(0, 100);
    EXPECT_EQ(bare.GetLabels().item[44], "infoitem_44");
    EXPECT_EQ(bare.GetLabels().skill[0], "infoskill_0");
}

// ---- skills and perks ----

TEST_F(ItemInfoPanelTest, SkillTextsByType) {
    FakeHero hero;
    const struct {
        const char* what;
        SkillInfoRequest request;
        std::vector<Want> want;
    } cases[] = {
        {"strength",
         {0, 0, 0, nullptr, &hero, "Strength"},
         {Title("Strength Row"), L(S(0) + " 42%", 40), L(S(1) + " 61", 55), B("About strength.", 85, 13)}},
        {"dexterity",
         {0, 1, 0, nullptr, &hero, "Dexterity"},
         {Title("Dexterity Row"), L(S(2) + " 37%", 40), L(S(3) + " 12", 55), B("About dexterity.", 85, 13)}},
        {"intelligence",
         {0, 2, 0, nullptr, &hero, "Intelligence"},
         {Title("Intelligence Row"), L(S(4) + " 148%", 40), L(S(24) + " 62%", 55),
          B("About intelligence.", 85, 13)}},
        {"other stat", {0, 3, 0, nullptr, &hero, "Sense"}, {Title("Sense Row"), B("About sense.", 40, 13)}},
        {"melee",
         {1, 0, 0, nullptr, &hero, "Melee"},
         {Title("Melee Row"), L(S(5) + " 10", 40), L(S(6) + " 20", 55), B("About melee.", 85, 13)}},
        {"backstab",
         {1, 2, 0, nullptr, &hero, "Backstab"},
         {Title("Backstab Row"), L(S(5) + " 12", 40), L(S(7) + " 33%", 55), B("About backstab.", 85, 13)}},
        {"astral",
         {1, 5, 0, nullptr, &hero, "Astral"},
         {Title("Astral Row"), L(S(5) + " 15", 40), B("About astral.", 70, 13)}},
        {"science",
         {2, 0, 0, nullptr, &hero, "Science"},
         {Title("Science Row"), L(S(5) + " 30", 40), L(S(9) + " 40", 55), B("About science.", 85, 13)}},
        {"hit location 2",
         {4, 0, 2, nullptr, &hero, "item_spell"},
         {Title("Spell"), L(I(25), 40), L("     piercing:", 55), R("7.5", 55), L("     slashing:", 70),
          R("8.2", 70), L("     crushing:", 85), R("9.0", 85), L("     fire:", 100), R("9.8", 100),
          L("     lightning:", 115), R("10.5", 115), L("     acid:", 130), R("11.2", 130),
          B("item_spell_desc", 160, 8)}},
        {"hit location 6",
         {4, 0, 6, nullptr, &hero, "item_spell"},
         {Title("Spell"), L(I(25), 40), B("item_spell_desc", 70, 8)}},
        {"skill table",
         {6, 0, 0, nullptr, &hero, "item_weapon"},
         {Title("Weapon"), L("     " + I(40), 40), R("5", 40), L("     " + I(41), 55), R("11", 55),
          L("     " + I(42), 70), R("16", 70), L("     " + I(43), 85), R("22", 85), L("     " + I(44), 100),
          R("33", 100), B("item_weapon_desc", 130, 9)}},
        {"nothing", {-1, 0, 0, nullptr, &hero, "Strength"}, {}},
    };
    // The sink is not reset between the cases. Each request must clear what the last one drew, and
    // the final case with type -1 checks that it does so even when it draws nothing itself.
    for (const auto& c : cases) {
        panel_->ShowSkillInfo(c.request);
        ExpectOps(sink_, c.want, c.what);
    }
}

TEST_F(ItemInfoPanelTest, WeaponAttackAndDefenceRows) {
    FakeHero hero;
    CItem* sword = Make("short sword.iron");
    CItem* bow = Make("hunting bow.oak");
    // The total adds the numbers as shown: 16 + 7 + 3 + 9 = 35. Adding the untruncated values
    // would give 36.8 and a total that does not match the rows above it.
    panel_->ShowSkillInfo({5, 0, 0, sword, &hero, "attack"});
    // 41.6 - 25 = 16; class 0 skill 7; perk 3; base 9.
    ExpectOps(sink_,
              {Title("attack"), L("     " + I(29), 40), R("16", 40), L("     " + I(30), 55), R("7", 55),
               L("     " + I(31), 70), R("3", 70), L("     " + I(32), 85), R("9", 85),
               L("     " + I(33), 115), R("35", 115), B("attack_desc", 145, 9)},
              "sword attack");
    // A bow has no defence value, so one wrapped message replaces all number rows.
    panel_->ShowSkillInfo({5, 0, 0, bow, &hero, "defense"});
    ExpectOps(sink_, {Title("defense"), B(I(34), 40, 2), B("defense_desc", 85, 9)}, "bow defence");
    // The dexterity row stops at the lowest int. The bow adds 12, 8 and 9, which are 7.9, 3.2 and
    // 9.1 with weapon class 5 added to the first two and then truncated. Row 2 is the first value
    // and row 10 the total.
    hero.dexterity = -1e30f;
    panel_->ShowSkillInfo({5, 0, 0, bow, &hero, "attack"});
    ASSERT_EQ(sink_.ops.size(), 12u);
    EXPECT_EQ(sink_.ops[2].text, "-2147483648");
    EXPECT_EQ(sink_.ops[10].text, std::to_string(-2147483648LL + 12 + 8 + 9)) << "the total is summed wide";
}

// Replaces the sample perks with a regular table in which position and name follow from group and
// level, so the expected numbers can be worked out by hand.
class PerkGroupTest : public ItemInfoPanelTest {
protected:
    // Perks of groups 0 to 23, amount 5 x level, with group 15 at `amount15`.
    void LoadPerks(std::uint32_t amount15) {
        // Three levels per group, in order, put a perk at record 3 x group + level - 1. Group 15
        // therefore takes records 45 to 47, the ones for which FakeHero gives its special cost.
        std::vector<dbwriter::Record> perks;
        for (int g = 0; g < 24; ++g)
            for (int level = 1; level <= 3; ++level) {
                perkswriter::Perk p;
                p.name = "perk" + std::to_string(g) + "_" + std::to_string(level);
                p.title = p.name;
                // Group 15 has the same amount at every level, and the others have 5, 10 and 15.
                // The amount is stored unsigned, so a negative bonus is passed as its 32-bit
                // pattern.
                p.amount = g == 15 ? amount15 : std::uint32_t(5 * level);
                perks.push_back(perkswriter::PerkEntry(p));
            }
        const std::vector<dbwriter::Record> skills;
        Load(GetPerksDatabase(), perkswriter::PerksImage(&skills, &perks));
    }
};

// Each level takes 75 in height: name, bonus at +15 and cost at +45. The bonus of group 15 is
// expected as half of 100 plus the amount, so 20 gives 60%. The cost rows reach to 200 and not to
// the usual 185.
TEST_F(PerkGroupTest, PerkGroupLevelsWithBonusAndCost) {
    FakeHero hero;
    LoadPerks(20);
    panel_->ShowSkillInfo({3, 1, 0, nullptr, &hero, "perk15_0"});
    const Want levelOne{'T', "Perk 15 rank 1", 40};
    // The request gives level 1 as learnt, so its row gets this mark on the right at the same
    // height. Ranks 2 and 3 get none.
    const Want learnt{'T', S(21), 40, 0, 2};
    ExpectOps(sink_,
              {Title(""),
               levelOne,
               learnt,
               L("     " + S(12) + " 60%", 55),
               {'T', "     " + S(18) + " 4500", 85, 0, 0, kText, 15, 200},
               L("Perk 15 rank 2", 115),
               L("     " + S(12) + " 60%", 130),
               {'T', "     " + S(18) + " 2147483647", 160, 0, 0, kText, 15, 200},
               L("Perk 15 rank 3", 190),
               L("     " + S(12) + " 60%", 205),
               {'T', "     " + S(18) + " 4700", 235, 0, 0, kText, 15, 200},
               B("", 280, 6)},
              "group 15");

    // A bonus stored below -100 is still a negative percentage.
    LoadPerks(std::uint32_t(-300));
    // With level 0 there is no learnt mark, so row 2 is the bonus row directly after the title and
    // the name of the first rank.
    panel_->ShowSkillInfo({3, 0, 0, nullptr, &hero, "perk15_"});
    ASSERT_GE(sink_.ops.size(), 3u);
    EXPECT_EQ(sink_.ops[2].text, "     " + S(12) + " -100%");

    // The label and the number format depend on the group. An amount of 5 appears as 5, as 105% or
    // as 305%. The names also show that the part after the underscore may be one zero, several or,
    // above, nothing.
    const struct {
        const char* name;
        std::string line;
    } groups[] = {
        {"perk3_0", "     " + S(10) + " 5"},     {"perk9_000", "     " + S(11) + " 5"},
        {"perk16_0", "     " + S(14) + " 105%"}, {"perk20_0", "     " + S(3) + " 105%"},
        {"perk21_0", "     " + S(1) + " 105%"},  {"perk22_0", "     " + S(22) + " 305%"},
        {"perk23_0", "     " + S(23) + " 5"},
    };
    for (const auto& g : groups) {
        panel_->ShowSkillInfo({3, 0, 0, nullptr, &hero, g.name});
        ASSERT_GE(sink_.ops.size(), 3u) << g.name;
        EXPECT_EQ(sink_.ops[2].text, g.line) << g.name;
    }
}

// A name that matches no perk must not fall back to some other group. The title and description
// rows are still drawn, both empty.
TEST_F(PerkGroupTest, UnknownPerkNameWritesNoLevels) {
    FakeHero hero;
    LoadPerks(20);
    panel_->ShowSkillInfo({3, 3, 0, nullptr, &hero, "nosuchperk"});
    ExpectOps(sink_, {Title(""), B("", 55, 6)}, "unknown perk");
}

// ---- clicks and item moves ----

class ClickPanel : public CCampPanel {
public:
    using CCampPanel::CCampPanel;
    CItem* HitTest(int x, int, int& event) override {
        event = x < 100 ? 0 : x < 200 ? 7 : 0;
        return x >= 300 ? item : nullptr;
    }
    CItem* item = nullptr;
};

TEST_F(ItemInfoPanelTest, ClicksGoToTheScreenWithThePanelCode) {
    ClickPanel panel(&ui_, screen_.get());
    panel.SetPanelCode(4);
    panel.item = Make("potion");
    // One click on nothing, one on an event zone and one on the item. The first must reach the
    // screen in no way, and the other two must each arrive once, carrying the panel code 4.
    panel.OnLButtonDown(1, 50, 10);
    panel.OnLButtonDown(1, 150, 10);
    panel.OnLButtonDown(1, 350, 10);
    ASSERT_EQ(screen_->events.size(), 1u);
    EXPECT_EQ(screen_->events[0], std::make_pair(7, 4));
    ASSERT_EQ(screen_->drops.size(), 1u);
    EXPECT_EQ(screen_->drops[0], std::make_pair(panel.item, 4));
    EXPECT_FALSE(panel.handled);

    // The information panel has nothing under any point.
    int event = 5;
    EXPECT_EQ(panel_->HitTest(620, 120, event), nullptr);
    EXPECT_EQ(event, 0);
    panel_->OnLButtonDown(1, 620, 120);
    EXPECT_EQ(screen_->events.size(), 1u);
    EXPECT_EQ(screen_->drops.size(), 1u);
}

// Adds two party lists between which the screen moves items. Most checks compare counts of pieces,
// so both a lost and a duplicated piece show up.
class MoveItemTest : public ItemInfoPanelTest {
protected:
    void SetUp() override {
        ItemInfoPanelTest::SetUp();
        source_.Init();
        target_.Init();
    }
    // The lists are emptied first, while the item support and the databases that the base class
    // takes away are still in place.
    void TearDown() override {
        source_.ClearItems();
        target_.ClearItems();
        ItemInfoPanelTest::TearDown();
    }
    // AddItem may join the pieces to an entry already in the list, so tests must go on with the
    // returned pointer and not with the item they created.
    CItem* Put(CParty& party, const std::string& text, int count) {
        CItem* item = Make(text);
        item->count = count;
        return static_cast<CItem*>(party.AddItem(item, true, false));
    }
    // Counts pieces and not entries: a stack of five potions counts as 5 while GetItems().size()
    // is 1.
    static int Count(const CParty& party) {
        int n = 0;
        for (CBaseObject* o : party.GetItems())
            n += static_cast<CItem*>(o)->count;
        return n;
    }
    CParty source_;
    CParty target_;
};

TEST_F(MoveItemTest, OnePieceOrTheWholeStackWithShift) {
    // A whole stack moves when Shift is held and the call also allows it. Either one alone moves a
    // single piece.
    const struct {
        bool shift, wholeStack;
        int moved;
    } cases[] = {{false, false, 1}, {false, true, 1}, {true, false, 1}, {true, true, 5}};
    for (const auto& c : cases) {
        source_.ClearItems();
        target_.ClearItems();
        screen_->marked.clear();
        CItem* potions = Put(source_, "potion", 5);
        ui_.shiftDown = c.shift;
        // The limit 0 means no limit. Taken as a number it would make the empty target full
        // already.
        CItem* added = screen_->MoveItem(potions, target_, source_, 0, c.wholeStack, true);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->count, c.moved);
        EXPECT_EQ(Count(target_), c.moved);
        EXPECT_EQ(Count(source_), 5 - c.moved);
        EXPECT_EQ(Count(source_) + Count(target_), 5) << "pieces were made or lost";
        ASSERT_EQ(screen_->marked.size(), 1u);
        EXPECT_EQ(screen_->marked[0], added);
    }
    ui_.shiftDown = false;
}

// The limit counts entries, not pieces. A full target refuses a new kind of item but still lets a
// piece join a stack it already has.
TEST_F(MoveItemTest, FullTargetTakesOnlyWhatStacks) {
    for (const char* text : {"potion", "short sword.iron", "short sword.steel", "old key"})
        Put(target_, text, 1);
    CItem* sword = Put(source_, "hunting bow.oak", 2);
    CItem* potion = Put(source_, "potion", 3);
    // Tries a list exactly at its limit and one already beyond it. Both must refuse, so the
    // comparison cannot be a plain test for equality. A refusal leaves both lists unchanged.
    for (int limit : {4, 1}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(screen_->MoveItem(sword, target_, source_, limit, true, false), nullptr);
        EXPECT_EQ(target_.GetItems().size(), 4u);
        EXPECT_EQ(Count(source_), 5);
    }
    // Shift is not held, so one of the three potions joins the one in the target, which makes 2.
    // The source keeps 2 potions and 2 bows, hence 4.
    CItem* added = screen_->MoveItem(potion, target_, source_, 4, true, true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added, target_.GetItems()[0]);
    EXPECT_EQ(added->count, 2);
    EXPECT_EQ(target_.GetItems().size(), 4u);
    EXPECT_EQ(Count(source_), 4);
    EXPECT_TRUE(screen_->marked.empty()) << "joining a full list marks nothing";

    // Room left: a new entry.
    CItem* bow = screen_->MoveItem(sword, target_, source_, 5, true, false);
    ASSERT_NE(bow, nullptr);
    EXPECT_EQ(target_.GetItems().size(), 5u);
}

// MoveItem must find the pointer in the source list before it touches either list. Otherwise a
// stale or foreign item would be copied into the target without being taken from anywhere.
TEST_F(MoveItemTest, StaleItemsAndTheSameListMoveNothing) {
    CItem* potions = Put(source_, "potion", 3);
    CItem* loose = Make("potion");
    EXPECT_EQ(screen_->MoveItem(loose, target_, source_, 0, true, false), nullptr);
    EXPECT_TRUE(target_.GetItems().empty()) << "an item not in the source was copied";
    EXPECT_EQ(Count(source_), 3);

    ui_.shiftDown = true;
    // Source and target are the same list. Adding before removing would merge the stack with
    // itself and change its count, so the move is refused.
    EXPECT_EQ(screen_->MoveItem(potions, source_, source_, 0, true, false), nullptr);
    EXPECT_EQ(source_.GetItems().size(), 1u);
    EXPECT_EQ(Count(source_), 3) << "a stack moved into its own list changed";

    // Moved away, the old pointer no longer names a source entry.
    CItem* moved = screen_->MoveItem(potions, target_, source_, 0, true, false);
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(source_.GetItems().empty());
    // The old pointer may no longer refer to a living object here. MoveItem has to compare it with
    // the entries of the source before it reads anything through it.
    EXPECT_EQ(screen_->MoveItem(potions, target_, source_, 0, true, false), nullptr);
    EXPECT_EQ(Count(target_), 3);
    EXPECT_EQ(screen_->MoveItem(nullptr, target_, source_, 0, true, false), nullptr);
    ui_.shiftDown = false;
}

// A party screen as the game has it: the mark lands on the item's picture state.
class PlainPartyScreen : public CPartyScreen {
public:
    using CPartyScreen::CPartyScreen;
    void Init() override {}
    void Release() override {}
};

TEST_F(MoveItemTest, AMarkedMoveMarksTheAddedItemsPictureState) {
    PlainPartyScreen screen(&ui_);
    CItem* potions = Put(source_, "potion", 2);
    CItem* sword = Put(source_, "short sword.iron", 1);
    // One of two potions moves, so the added entry and the one left in the source are different
    // objects. Only the added one may carry the marker.
    CItem* marked = screen.MoveItem(potions, target_, source_, 0, false, true);
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(FindItemDisplayState(*marked), nullptr);
    EXPECT_EQ(FindItemDisplayState(*marked)->marker, 1);
    CItem* plain = screen.MoveItem(sword, target_, source_, 0, false, false);
    ASSERT_NE(plain, nullptr);
    // An item that was not marked may have no display state at all or one with marker 0. Both
    // count as unmarked, and the null check has to come first.
    EXPECT_TRUE(FindItemDisplayState(*plain) == nullptr || FindItemDisplayState(*plain)->marker == 0);
    EXPECT_TRUE(FindItemDisplayState(*potions) == nullptr || FindItemDisplayState(*potions)->marker == 0)
        << "the piece left behind was marked";
}

TEST_F(MoveItemTest, MoveAllItemsMergesWholeStacks) {
    // With an empty source there is no last item to return, so the result is null.
    EXPECT_EQ(screen_->MoveAllItems(target_, source_), nullptr);
    Put(target_, "potion", 2);
    Put(source_, "potion", 3);
    Put(source_, "short sword.iron", 1);
    // Whole stacks move without Shift. The potions merge to 2 + 3 = 5 in the first entry, and the
    // sword becomes a new entry at the end, which is the item returned.
    CItem* last = screen_->MoveAllItems(target_, source_);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last, target_.GetItems().back());
    EXPECT_TRUE(source_.GetItems().empty());
    ASSERT_EQ(target_.GetItems().size(), 2u);
    EXPECT_EQ(static_cast<CItem*>(target_.GetItems()[0])->count, 5);
    // Moving a list into itself must leave it alone. The 5 potions and 1 sword still count 6,
    // where a loop that takes from and adds to the same list could lose entries or never finish.
    EXPECT_EQ(screen_->MoveAllItems(target_, target_), nullptr);
    EXPECT_EQ(Count(target_), 6);
}

} // namespace
