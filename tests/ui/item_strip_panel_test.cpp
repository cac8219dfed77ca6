// The camp's item strips: smooth scrolling with arrows, wheel and Shift
// jumps, category pages per inventory kind, what a click under the mouse
// hands to the screen (also when that click releases the item), where an
// item shown after a move lands, and the counts and prices under the cells.
// A recording screen and sound and a fake frame time stand in for the camp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/item.h"
#include "ui/ingame/camp/camp_prices.h"
#include "ui/ingame/camp/camp_rules.h"
#include "ui/ingame/camp/hero_strip_panel.h"
#include "ui/ingame/camp/inventory_panel.h"
#include "ui/ingame/camp/item_strip_panel.h"
#include "ui/ingame/items/party_screen.h"
#include "ui/interface3d.h"

namespace {

// ---- scrolling ----

// Runs frames of dt until the strip rests, at most `frames` of them.
void Settle(StripScroll& s, int shown, float dt = 0.02f, int frames = 500) {
    // The strip counts as resting when nothing is pending and no arrow is held, so with an arrow
    // still held the loop uses up its frames. Advance is not told how many entries there are; the
    // Clamp after it keeps the strip inside the list.
    for (int i = 0; i < frames && (s.GetPending() != 0.0f || s.GetArrow() != StripScroll::kNoArrow); ++i) {
        s.Advance(dt);
        s.Clamp(shown);
    }
}

// Seven cells fit in a strip, so the furthest position is the entry count less 7, and 0 for lists
// of up to seven.
TEST(StripScroll, ShortListsNeverScroll) {
    for (int shown : {0, 1, 7}) {
        SCOPED_TRACE(shown);
        StripScroll s;
        // -360 masked to 16 bits is 0xFE98, which the strip reads as three cells to the left.
        // Together with the opposite notches and the held arrow this pushes against the clamp from
        // both sides.
        s.Wheel(static_cast<unsigned int>(-360) & 0xFFFFu);
        s.Wheel(360);
        s.HoldArrow(StripScroll::kRightArrow);
        for (int i = 0; i < 20; ++i) {
            s.Advance(0.05f);
            s.Clamp(shown);
            EXPECT_EQ(s.GetPosition(), 0.0f);
        }
        // JumpToLast does not know the entry count either, so Clamp has to pull the strip back. It
        // must also clear the pending distance and the speed, or the next Advance would set off
        // again.
        s.JumpToLast();
        s.Clamp(shown);
        EXPECT_EQ(s.GetPosition(), 0.0f);
        EXPECT_EQ(s.GetPending(), 0.0f);
        EXPECT_EQ(s.GetVelocity(), 0.0f);
    }
    // Eight entries may scroll by one: the last stands in the seventh cell.
    StripScroll s;
    s.JumpToLast();
    s.Clamp(8);
    EXPECT_EQ(s.GetPosition(), 1.0f);
}

TEST(StripScroll, HeldArrowStepsAtOnceThenEveryTenthOfASecond) {
    // Both arrows start from 50, far from the first cell, and no Clamp is called here, so each
    // step shows in full.
    for (int arrow : {int(StripScroll::kRightArrow), int(StripScroll::kLeftArrow)}) {
        SCOPED_TRACE(arrow);
        const float sign = arrow == StripScroll::kRightArrow ? 1.0f : -1.0f;
        StripScroll s;
        s.SetPosition(50.0f);
        s.HoldArrow(arrow);
        s.Advance(0.05f);
        // Where the strip is heading: the position plus what is still pending.
        EXPECT_NEAR(s.GetPosition() + s.GetPending(), 50.0f + sign, 1e-4f);
        // The timer starts at 0.001 s: steps at 0.101, 0.201, ... seconds.
        const int more[] = {0, 1, 1, 2, 2, 3};
        // The first Advance takes its step and leaves the timer at 0.001 without counting its own
        // 0.05 s. The next frames bring it to 0.051 (no step), then 0.101 (one step, 0.001 kept),
        // then 0.051 again, which gives 0, 1, 1, 2, 2, 3 further steps.
        for (int n = 0; n < 6; ++n) {
            s.Advance(0.05f);
            EXPECT_NEAR(s.GetPosition() + s.GetPending(), 50.0f + sign * float(1 + more[n]), 1e-4f) << n;
        }
    }
    // A long frame takes all its steps at once and keeps the remainder.
    StripScroll s;
    s.SetPosition(0.0f);
    s.HoldArrow(StripScroll::kRightArrow);
    // A frame of no length still takes the first step and starts the timer at 0.001. The 0.35 s
    // after it make 0.351: three more steps with 0.051 left over, four cells in all.
    s.Advance(0.0f);
    s.Advance(0.35f);
    EXPECT_NEAR(s.GetPosition() + s.GetPending(), 4.0f, 1e-4f);
    EXPECT_NEAR(s.GetArrowTimer(), 0.051f, 1e-4f);
}

TEST(StripScroll, ReleasedArrowGlidesToAWholeCellAtLeastHalfACellOn) {
    // At 0.03 s a frame, these counts release the arrow at different fractions of a cell, both
    // before and after the timer has added further steps.
    for (int frames : {1, 2, 3, 5, 8}) {
        SCOPED_TRACE(frames);
        StripScroll s;
        s.SetPosition(10.0f);
        s.HoldArrow(StripScroll::kRightArrow);
        for (int i = 0; i < frames; ++i)
            s.Advance(0.03f);
        const float atRelease = s.GetPosition();
        s.ReleaseArrow();
        EXPECT_EQ(s.GetArrow(), StripScroll::kNoArrow);
        // The half cell rules out a tiny last hop: released at 10.6, cell 11 would be only 0.4
        // away, so the glide has to go on to 12.
        EXPECT_GE(std::fabs(s.GetPending()), 0.5f);
        float last = s.GetPosition();
        for (int i = 0; i < 500 && s.GetPending() != 0.0f; ++i) {
            s.Advance(0.03f);
            s.Clamp(100);
            EXPECT_GE(s.GetPosition(), last) << "never runs back";
            last = s.GetPosition();
        }
        EXPECT_EQ(s.GetPending(), 0.0f);
        EXPECT_EQ(s.GetVelocity(), 0.0f);
        EXPECT_EQ(s.GetPosition(), std::trunc(s.GetPosition()));
        EXPECT_GE(s.GetPosition() - atRelease, 0.5f);
    }
    // Leftwards the same, to the cell below.
    StripScroll s;
    s.SetPosition(10.0f);
    s.HoldArrow(StripScroll::kLeftArrow);
    // One frame takes the strip a little below 10, so 9 is the nearest whole cell at least half a
    // cell further left.
    s.Advance(0.03f);
    s.ReleaseArrow();
    Settle(s, 100);
    EXPECT_EQ(s.GetPosition(), 9.0f);
}

TEST(StripScroll, GlidesOntoTheTargetWithoutOvershootAtAnyFrameTime) {
    struct Case {
        float distance;
        float dt;
    };
    // The cases cover both directions, a distance of less than a cell and a frame so long that the
    // top speed of 7 cells a second would cover 3.5 cells in it.
    const Case cases[] = {{3.0f, 0.016f}, {3.0f, 0.1f}, {-4.0f, 0.033f}, {0.25f, 0.016f}, {20.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " cells at " << c.dt);
        StripScroll s;
        s.SetPosition(30.0f);
        // 120 units make one cell and the delta travels as 16 bits: -4 cells are -480, sent as
        // 0xFE20, and a quarter cell is 30.
        s.Wheel(static_cast<unsigned int>(int(c.distance * 120.0f)) & 0xFFFFu);
        const float target = 30.0f + c.distance;
        int frames = 0;
        while (s.GetPending() != 0.0f && frames++ < 1000) {
            s.Advance(c.dt);
            s.Clamp(100);
            // Checked on every frame, so a strip that ran past its target and came back would fail
            // here even if it ended in the right place.
            EXPECT_LE(std::fabs(s.GetPosition() - 30.0f), std::fabs(c.distance) + 1e-4f);
            EXPECT_LE(std::fabs(s.GetVelocity()), 7.0f + 1e-4f);
        }
        // Unlike a released arrow, the wheel does not round its target to a whole cell: 30 units
        // from position 30 end at 30.25, which is compared with a tolerance.
        if (target == std::trunc(target))
            EXPECT_EQ(s.GetPosition(), target);
        else
            EXPECT_NEAR(s.GetPosition(), target, 1e-4f);
        EXPECT_EQ(s.GetVelocity(), 0.0f);
    }
}

TEST(StripScroll, WheelDeltaIsASigned16BitCount) {
    const struct {
        unsigned int delta;
        float cells;
    } cases[] = {{120u, 1.0f}, {0xFF88u, -1.0f}, {0x12340078u, 1.0f}, {0xFFFFFF88u, -1.0f}, {0xFC40u, -8.0f}};
    // Just the low 16 bits count, read as signed: 0xFF88 is 65416 - 65536 = -120, one cell left,
    // and 0xFC40 is -960, eight cells left. In 0x12340078 the upper half is dropped and 0x0078 =
    // 120 remains.
    for (const auto& c : cases) {
        StripScroll s;
        s.Wheel(c.delta);
        EXPECT_EQ(s.GetPending(), c.cells) << std::hex << c.delta;
    }
}

TEST(StripScroll, PagesKeepWholeCellsAndStartAtRest) {
    StripScroll s;
    s.SetPage(2);
    s.SetPosition(4.6f);
    s.Wheel(120 * 2);
    // Leaving a page finishes its glide at once and cuts off the fraction: 4.6 plus the 2 pending
    // cells is 6.6, kept as 6. Rounding 4.6 before adding would give 7.
    s.SetPage(3);
    EXPECT_EQ(s.GetPositionOf(2), 6.0f);
    EXPECT_EQ(s.GetPending(), 0.0f);
    EXPECT_EQ(s.GetPosition(), 0.0f);
    // An arrow held on one page must not go on scrolling the page that replaces it, so the change
    // of page drops the hold.
    s.HoldArrow(StripScroll::kLeftArrow);
    s.SetPage(2);
    EXPECT_EQ(s.GetArrow(), StripScroll::kNoArrow);
    EXPECT_EQ(s.GetPosition(), 6.0f);
    // Pages outside 0..5 change nothing.
    s.SetPage(6);
    s.SetPage(-1);
    EXPECT_EQ(s.GetPage(), 2);
}

TEST(StripScroll, BadFrameTimesMoveNothingAndMakeNoNaN) {
    for (float dt : {std::nanf(""), -1.0f, INFINITY}) {
        StripScroll s;
        s.SetPosition(5.0f);
        s.Wheel(240);
        // The bad frame is skipped as a whole: the position stays at 5 and the two wheel cells
        // stay pending, so the good frames in Settle still carry the strip to 7.
        s.Advance(dt);
        s.Clamp(100);
        EXPECT_TRUE(std::isfinite(s.GetPosition()));
        EXPECT_EQ(s.GetPosition(), 5.0f);
        Settle(s, 100);
        EXPECT_EQ(s.GetPosition(), 7.0f);
    }
}

// ---- the inventory panel ----

class TableFake : public IInventoryCategoryTables {
public:
    // Each table answers a known index with the index itself and any other with nullopt. That lets
    // a test pick an entry that fits a page, such as spell 1, or one that names nothing, such as
    // rune 40.
    std::optional<int> SpellPrototypeGroup(int index) const override {
        return index >= 0 && index < 3 ? std::optional<int>(index) : std::nullopt;
    }
    std::optional<int> RuneType(int index) const override {
        return index >= 0 && index < 10 ? std::optional<int>(index) : std::nullopt;
    }
    std::optional<int> ArmorPrototypeBodySlot(int index) const override {
        return index >= 0 && index < 6 ? std::optional<int>(index) : std::nullopt;
    }
};

class RecordingScreen : public CPartyScreen {
public:
    explicit RecordingScreen(CInterface3D* owner) : CPartyScreen(owner) {}
    void Init() override {}
    void Release() override {}
    void DropItem(CItem* item, int code) override {
        // The count is copied before onDrop runs, because the callback may delete the item. After
        // that the stored pointer is good only for comparing addresses and must not be followed.
        drops.push_back({item, code, item->count});
        // Most tests set no callback, and calling an empty std::function throws.
        if (onDrop)
            onDrop(item);
    }
    void OnPanelEvent(int event, int code) override { events.emplace_back(event, code); }
    // Refusing count 3 gives the price test one item in the middle of the strip that must go
    // without a price.
    bool CanAcceptItem(const CItem* item, int) override { return item->count != 3; }
    // The price carries both arguments, so a label shows which item and which operation were asked
    // for: count 2 with operation 4 gives 2004.
    int GetItemPrice(const CItem* item, int operation) override { return item->count * 1000 + operation; }

    struct Drop {
        CItem* item;
        int code;
        int count;
    };
    std::vector<Drop> drops;
    std::vector<std::pair<int, int>> events;
    std::function<void(CItem*)> onDrop;
};

// Makes PlaceStripSprites callable from the tests and collects sound names instead of playing
// them. Comparing the whole list also catches a sound played twice.
class ListeningInventory : public CInventoryPanel {
public:
    using CInventoryPanel::CInventoryPanel;
    using CInventoryPanel::PlaceStripSprites;
    std::vector<std::string> sounds;

protected:
    void PlayStripSound(const char* name) override { sounds.emplace_back(name); }
};

std::unique_ptr<CItem> Loot(int kind, int shape = 0, int index = 0) {
    auto item = std::make_unique<CItemLoot>();
    item->lootKind = kind;
    item->instructionType = shape;
    item->index = index;
    return item;
}

class InventoryPanelTest : public ::testing::Test {
protected:
    // The panel is given the address of list_, not its items, so a test may add items afterwards;
    // they show up once Update has run.
    void SetUp() override {
        screen_ = std::make_unique<RecordingScreen>(&ui_);
        panel_ = std::make_unique<ListeningInventory>(&ui_, screen_.get());
        panel_->Init(&list_, false);
        panel_->SetCategoryTables(&tables_);
        panel_->SetPanelCode(int(CampPanelCode::PartyInventory));
    }
    // The panel goes before the screen and the list it was given. The fixture owns whatever is
    // still in list_, so a test that deletes an item must take it out of the list first, or it
    // would be deleted twice.
    void TearDown() override {
        panel_.reset();
        screen_.reset();
        for (CBaseObject* object : list_)
            delete object;
    }
    CItem* Add(std::unique_ptr<CItem> item, int count = 1) {
        item->count = count;
        // The id is the item's place in the list, so ids differ until a test makes two of them
        // equal on purpose.
        item->itemId = int(list_.size());
        CItem* raw = item.release();
        list_.push_back(raw);
        return raw;
    }
    // n weapons with counts 1..n, so that each is told apart.
    void AddWeapons(int n) {
        for (int i = 1; i <= n; ++i)
            Add(std::make_unique<CItemWeapon>(), i);
    }
    // The frame time has to be set before Update, which reads it to scroll. Update also rebuilds
    // the shown items and clamps the position, so tests that want an odd position set it after the
    // last Frame.
    void Frame(float dt = 0.02f) {
        ui_.SetFrameSeconds(dt);
        panel_->Update();
    }
    // A point in the middle of the lower strip's cell k (0..6).
    static int CellX(int k) { return 100 + 100 * k; }
    static constexpr int kCellY = 550;

    CInterface3D ui_;
    TableFake tables_;
    std::vector<CBaseObject*> list_;
    std::unique_ptr<RecordingScreen> screen_;
    std::unique_ptr<ListeningInventory> panel_;
};

TEST_F(InventoryPanelTest, PagesByKindAndEverythingOnThePartysLastPage) {
    CItem* weapon = Add(std::make_unique<CItemWeapon>());
    CItem* material = Add(Loot(CItemLoot::kMaterial));
    CItem* quest = Add(std::make_unique<CItemQuest>());
    CItem* wand = Add(Loot(CItemLoot::kInstruction, CItemLoot::kForQuickItem));
    CItem* spellShape = Add(Loot(CItemLoot::kInstruction, CItemLoot::kForSpell, 1));
    CItem* badRune = Add(Loot(CItemLoot::kInstruction, CItemLoot::kForRune, 40));
    CItem* loot = Add(Loot(CItemLoot::kPlain));

    struct Case {
        int kind, page;
        std::vector<CItem*> shown;
    };
    // Shown items keep the order of the list. The same item moves between pages with the kind: the
    // wand stands on page 0 for kind 0, on page 5 for kind 1 and on page 3 for kind 2.
    const Case cases[] = {
        {0, 5, {weapon, material, quest, wand, spellShape, badRune, loot}},
        {0, 0, {material, wand}},
        {0, 1, {spellShape, badRune}},
        {0, 2, {weapon}},
        {0, 3, {loot}},
        {0, 4, {quest}},
        // A shop's last page holds only what fits no other page; a rune
        // whose index names nothing lands there too.
        {1, 1, {spellShape}},
        {1, 5, {weapon, material, quest, wand, badRune, loot}},
        {2, 3, {wand}},
        {2, 4, {material}},
        {2, 5, {weapon, quest, spellShape, badRune, loot}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " page " << c.page);
        panel_->SetKind(c.kind);
        panel_->SetCategory(c.page);
        Frame();
        EXPECT_EQ(panel_->GetShownItems(), c.shown);
        EXPECT_EQ(panel_->GetShownCount(), int(c.shown.size()));
    }
}

TEST_F(InventoryPanelTest, KindsChoosePageButtonRowsAndResetScrolling) {
    AddWeapons(20);
    panel_->SetCategory(2);
    panel_->GetScroll().SetPosition(9.0f);
    // The offset moves the six buttons by rows of 0.328125: two rows for kind 0, one for kind 1
    // and none for kind 2. The unknown kind 7 is treated as 0.
    const struct {
        int kind;
        float offset;
    } cases[] = {{0, 0.65625f}, {1, 0.328125f}, {2, 0.0f}, {7, 0.65625f}};
    ASSERT_EQ(panel_->GetHotAreaCount(), 9u);
    for (const auto& c : cases) {
        panel_->SetKind(c.kind);
        EXPECT_EQ(panel_->GetKind(), c.kind == 7 ? 0 : c.kind);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(panel_->GetSpriteOffset(CItemStripPanel::kFirstPageSprite + i), c.offset) << c.kind;
        EXPECT_EQ(panel_->GetScroll().GetPosition(), 0.0f);
    }
}

TEST_F(InventoryPanelTest, ArrowsScrollWithSoundsCaptureAndShiftJumps) {
    AddWeapons(12);
    panel_->SetCategory(2);
    Frame();
    panel_->OnLButtonDown(0, 770 - 10, 550);
    EXPECT_TRUE(panel_->handled);
    EXPECT_EQ(panel_->sounds, std::vector<std::string>{"buttons\\camp\\scroll.wav"});
    // The capture lets the panel hear the mouse move off the arrow or the button come up
    // elsewhere. Each way of ending the hold has to give it back.
    EXPECT_EQ(ui_.GetCaptureHandler(), panel_.get());
    Frame(0.05f);
    Frame(0.05f);
    // The mouse leaves the arrow: the strip glides on and lets go.
    panel_->OnMouseMove(0, 400, 300);
    EXPECT_EQ(ui_.GetCaptureHandler(), nullptr);
    EXPECT_EQ(panel_->GetScroll().GetArrow(), StripScroll::kNoArrow);
    for (int i = 0; i < 200; ++i)
        Frame();
    // The first of the two frames steps at once and the second brings the timer only to 0.051, so
    // one cell was asked for. The exact rest depends on the glide, hence the lower bound and the
    // check for a whole cell.
    const float rested = panel_->GetScroll().GetPosition();
    EXPECT_GE(rested, 1.0f);
    EXPECT_EQ(rested, std::trunc(rested));

    // Shift jumps to the end (clamped at the next frame) and back.
    ui_.shiftDown = true;
    panel_->sounds.clear();
    // Twelve weapons less seven cells make 5 the furthest position. A Shift jump holds nothing, so
    // it takes no capture and plays no scroll sound.
    panel_->OnLButtonDown(0, 760, 550);
    Frame();
    EXPECT_EQ(panel_->GetScroll().GetPosition(), 5.0f);
    panel_->OnLButtonDown(0, 40, 550);
    Frame();
    EXPECT_EQ(panel_->GetScroll().GetPosition(), 0.0f);
    EXPECT_TRUE(panel_->sounds.empty());
    EXPECT_EQ(ui_.GetCaptureHandler(), nullptr);
    ui_.shiftDown = false;

    // Button up while the left arrow is held releases it too.
    panel_->GetScroll().SetPosition(3.0f);
    // One short frame takes the strip just below 3, and the release carries it on to the next
    // whole cell, 2.
    panel_->OnLButtonDown(0, 40, 550);
    Frame();
    panel_->OnLButtonUp(0, 40, 550);
    EXPECT_EQ(ui_.GetCaptureHandler(), nullptr);
    for (int i = 0; i < 200; ++i)
        Frame();
    EXPECT_EQ(panel_->GetScroll().GetPosition(), 2.0f);
}

TEST_F(InventoryPanelTest, PageButtonsAndTheWheel) {
    AddWeapons(10);
    const struct {
        int x, y, page;
    } buttons[] = {{15, 520, 0}, {15, 550, 1}, {15, 580, 2}, {785, 520, 3}, {785, 550, 4}, {785, 580, 5}};
    for (const auto& b : buttons) {
        panel_->sounds.clear();
        panel_->OnLButtonDown(0, b.x, b.y);
        EXPECT_EQ(panel_->GetCurrentPage(), b.page);
        EXPECT_EQ(panel_->sounds, std::vector<std::string>{"buttons\\camp\\mode.wav"});
    }
    panel_->EnablePageButtons(false);
    panel_->sounds.clear();
    // A disabled button still swallows the click: handled is set, but there is no page change, no
    // sound and nothing goes to the screen.
    panel_->OnLButtonDown(0, 15, 520);
    EXPECT_TRUE(panel_->handled);
    EXPECT_EQ(panel_->GetCurrentPage(), 5);
    EXPECT_TRUE(panel_->sounds.empty());
    EXPECT_TRUE(screen_->drops.empty());
    EXPECT_TRUE(screen_->events.empty());

    // No frame runs after this, so the notch is still wholly pending when it is read: -120 is one
    // cell to the left.
    panel_->GetScroll().SetPosition(2.0f);
    EXPECT_EQ(panel_->OnMouseWheel(0, -120, 400, 550), 1);
    EXPECT_EQ(panel_->GetScroll().GetPending(), -1.0f);
    EXPECT_EQ(panel_->sounds, std::vector<std::string>{"buttons\\camp\\scroll.wav"});
    // Not over the cells: nothing.
    EXPECT_EQ(panel_->OnMouseWheel(0, -120, 400, 300), 0);
    EXPECT_EQ(panel_->GetScroll().GetPending(), -1.0f);
}

TEST_F(InventoryPanelTest, HitTestNamesTheCellsItemAndThePanelsHelpNumber) {
    AddWeapons(12);
    panel_->SetCategory(2);
    Frame();
    // Set after Frame and read without another one, so the half cell stays as it is. The last cell
    // then shows index 9: 6.5 cells from the strip's edge plus 2.5.
    panel_->GetScroll().SetPosition(2.5f);
    const struct { int code, event; } codes[] = {{1, 22}, {2, 24}, {3, 23}, {0, 0}};
    for (const auto& c : codes) {
        panel_->SetPanelCode(c.code);
        int event = -1;
        // x 100 + 0.5 cells -> index 3.
        EXPECT_EQ(panel_->HitTest(CellX(0), kCellY, event), panel_->GetShownItems()[3]);
        EXPECT_EQ(event, c.event);
    }
    int event = -1;
    EXPECT_EQ(panel_->HitTest(CellX(6), kCellY, event), panel_->GetShownItems()[9]);
    EXPECT_EQ(panel_->HitTest(CellX(3), 300, event), nullptr);
    EXPECT_EQ(event, 0);
    // Past the list's end, and while hidden: nothing.
    panel_->GetScroll().SetPosition(9.0f);
    // At position 9 the last cell would be index 15 of twelve entries. A Frame here would clamp
    // the position to 5 and put an item back under the mouse.
    EXPECT_EQ(panel_->HitTest(CellX(6), kCellY, event), nullptr);
    panel_->SetVisible(0, false);
    EXPECT_EQ(panel_->HitTest(CellX(0), kCellY, event), nullptr);
    EXPECT_EQ(event, 0);
}

TEST_F(InventoryPanelTest, ClicksHandItemsToTheScreenAndNeverSendHelpNumbers) {
    AddWeapons(3);
    panel_->SetCategory(2);
    Frame();
    panel_->OnLButtonDown(0, CellX(1), kCellY);
    ASSERT_EQ(screen_->drops.size(), 1u);
    EXPECT_EQ(screen_->drops[0].item, list_[1]);
    EXPECT_EQ(screen_->drops[0].code, int(CampPanelCode::PartyInventory));
    // An empty cell: a help number only, never an event.
    panel_->OnLButtonDown(0, CellX(5), kCellY);
    EXPECT_EQ(screen_->drops.size(), 1u);
    EXPECT_TRUE(screen_->events.empty());
}

TEST_F(InventoryPanelTest, DoubleClickOnALastPieceNeverReachesTheReleasedItem) {
    AddWeapons(4);
    panel_->SetCategory(5);
    Frame();
    // The move takes the item's last piece away: the party releases it.
    screen_->onDrop = [this](CItem* item) {
        // Erasing before deleting keeps TearDown from deleting the item a second time.
        list_.erase(std::find(list_.begin(), list_.end(), item));
        delete item;
    };
    CItem* second = static_cast<CItem*>(list_[1]);
    CItem* third = static_cast<CItem*>(list_[2]);
    // No Frame runs between the two clicks, so the panel has to refresh its shown items itself, or
    // cell 1 would still hold the deleted pointer. Counts 1, 2, 3, 4 become 1, 3, 4 after the
    // first click, and the second click takes 3.
    panel_->OnLButtonDown(0, CellX(1), kCellY);
    panel_->OnLButtonDblClk(0, CellX(1), kCellY);
    ASSERT_EQ(screen_->drops.size(), 2u);
    EXPECT_EQ(screen_->drops[0].count, 2);
    // The second click finds what now stands in that cell.
    EXPECT_EQ(screen_->drops[1].item, third);
    EXPECT_EQ(screen_->drops[1].count, 3);
    EXPECT_NE(screen_->drops[1].item, second);
    EXPECT_EQ(panel_->GetShownCount(), 2);
}

TEST_F(InventoryPanelTest, ShownItemsBringTheirPageAndCellIntoView) {
    for (int i = 0; i < 15; ++i)
        Add(Loot(CItemLoot::kMaterial), 1 + i);
    CItem* wand = Add(Loot(CItemLoot::kInstruction, CItemLoot::kForQuickItem));
    CItem* farMaterial = static_cast<CItem*>(list_[12]);
    panel_->SetKind(int(InventoryKind::ItemShop));
    panel_->SetPanelCode(int(CampPanelCode::ItemAssortment));

    panel_->SetCategory(0);
    // The strip moves just as far as needed. Going right, the item lands in the seventh cell: 12 -
    // 6 = 6. Going back, it lands in the first cell: position 2, which then shows entries 2 to 8.
    panel_->ShowItem(farMaterial);
    EXPECT_EQ(panel_->GetCurrentPage(), 4);
    EXPECT_EQ(panel_->GetScroll().GetPosition(), 6.0f);
    panel_->ShowItem(static_cast<CItem*>(list_[2]));
    EXPECT_EQ(panel_->GetScroll().GetPosition(), 2.0f);
    // Already in view: stays.
    panel_->ShowItem(static_cast<CItem*>(list_[5]));
    EXPECT_EQ(panel_->GetScroll().GetPosition(), 2.0f);
    panel_->ShowItem(nullptr);
    EXPECT_EQ(panel_->GetCurrentPage(), 4);
    // Of equal entries the last one is shown.
    static_cast<CItem*>(list_[14])->itemId = 1;
    // Entries match by id, not by pointer or count: these two have counts 2 and 15. The later one,
    // index 14, goes to the seventh cell, so the position is 14 - 6 = 8.
    panel_->ShowItem(static_cast<CItem*>(list_[1]));
    EXPECT_EQ(panel_->GetScroll().GetPosition(), 8.0f);

    // Without automatic pages the page stays and the item is not found on it.
    panel_->SetAutoPages(false);
    panel_->ShowItem(wand);
    EXPECT_EQ(panel_->GetCurrentPage(), 4);
    panel_->SetAutoPages(true);
    panel_->ShowItem(wand);
    EXPECT_EQ(panel_->GetCurrentPage(), 3);

    // The party inventory showing everything keeps its page.
    panel_->SetKind(int(InventoryKind::Party));
    // Page 5 shows all sixteen items with the wand at index 15, so the strip moves to 15 - 6 = 9.
    // Page 2 does not hold the wand, so from there the panel changes to page 0.
    panel_->SetCategory(5);
    panel_->ShowItem(wand);
    EXPECT_EQ(panel_->GetCurrentPage(), 5);
    EXPECT_EQ(panel_->GetScroll().GetPosition(), 9.0f);
    panel_->SetCategory(2);
    panel_->ShowItem(wand);
    EXPECT_EQ(panel_->GetCurrentPage(), 0);
}

TEST_F(InventoryPanelTest, PageRangesCycleOnlyWithTheOption) {
    const struct {
        int from, first, count, to;
    } cases[] = {{0, 0, 3, 1}, {1, 0, 3, 2}, {2, 0, 3, 0}, {4, 0, 3, 0},
                 {3, 3, 2, 4}, {4, 3, 2, 3}, {5, 5, 1, 5}};
    // Inside the range the next page is chosen, going from the last back to the first; from
    // outside, as page 4 with range 0 to 2, the range's first page is taken. A range of one page
    // stays where it is.
    for (const auto& c : cases) {
        panel_->SetCategory(c.from);
        panel_->SelectCategoryInRange(c.first, c.count);
        EXPECT_EQ(panel_->GetCurrentPage(), c.to) << c.from << " in " << c.first << "+" << c.count;
    }
    panel_->SetAutoPages(false);
    // SetCategory still works with the option off; the two Select calls are the ones that do
    // nothing.
    panel_->SetCategory(1);
    panel_->SelectCategoryInRange(3, 2);
    panel_->SelectCategory(4);
    EXPECT_EQ(panel_->GetCurrentPage(), 1);
    panel_->SetAutoPages(true);
    panel_->SelectCategory(4);
    EXPECT_EQ(panel_->GetCurrentPage(), 4);
}

TEST_F(InventoryPanelTest, CountsAndPricesUnderTheCellsAndLitArrows) {
    AddWeapons(9);
    panel_->SetCategory(2);
    Frame();
    panel_->WriteCellLabels();
    // Weapon 1 has count 1: no number.
    ASSERT_EQ(panel_->GetCountLabels().size(), 7u);
    EXPECT_EQ(panel_->GetCountLabels()[0].text, "2");
    EXPECT_EQ(panel_->GetCountLabels()[0].left, 115);
    EXPECT_EQ(panel_->GetCountLabels()[0].right, 185);
    EXPECT_TRUE(panel_->GetPriceLabels().empty());

    panel_->SetPriceOperation(ItemBuy);
    panel_->GetScroll().SetPosition(1.5f);
    panel_->WriteCellLabels();
    // Cells show weapons 2..9 from x -50; the screen refuses count 3.
    std::vector<std::string> prices;
    for (const auto& label : panel_->GetPriceLabels())
        prices.push_back(label.text);
    // Eight weapons, 2 to 9, are in reach and one is refused, which leaves seven prices. The first
    // label starts at 100 * (1 - 1.5) + 15 = -35, partly off the left edge.
    EXPECT_EQ(prices, (std::vector<std::string>{"2004", "4004", "5004", "6004", "7004", "8004", "9004"}));
    EXPECT_EQ(panel_->GetPriceLabels()[0].left, -35);

    // Nine weapons can scroll to 2 at most. At 1.5 there is more on both sides and both arrows are
    // lit; at 2 the right one goes dark, at 0 the left one.
    panel_->PlaceStripSprites();
    EXPECT_EQ(panel_->GetSpriteOffset(CItemStripPanel::kLeftEndSprite), CItemStripPanel::kLitArrowOffset);
    EXPECT_EQ(panel_->GetSpriteOffset(CItemStripPanel::kRightEndSprite), CItemStripPanel::kLitArrowOffset);
    panel_->GetScroll().SetPosition(2.0f);
    panel_->PlaceStripSprites();
    EXPECT_EQ(panel_->GetSpriteOffset(CItemStripPanel::kRightEndSprite), 0.0f);
    panel_->GetScroll().SetPosition(0.0f);
    panel_->PlaceStripSprites();
    EXPECT_EQ(panel_->GetSpriteOffset(CItemStripPanel::kLeftEndSprite), 0.0f);
}

} // namespace

namespace {

// Chosen names are stored as copies, so they can still be compared after the test has resized or
// replaced the list they came from.
class ChoosingScreen : public CPartyScreen {
public:
    explicit ChoosingScreen(CInterface3D* owner) : CPartyScreen(owner) {}
    void Init() override {}
    void Release() override {}
    void SelectHeroPrototype(const std::string& name) override { chosen.push_back(name); }
    void OnPanelEvent(int event, int code) override { events.emplace_back(event, code); }
    std::vector<std::string> chosen;
    std::vector<std::pair<int, int>> events;
};

class ListeningHeroStrip : public CHeroStripPanel {
public:
    using CHeroStripPanel::CHeroStripPanel;
    std::vector<std::string> sounds;

protected:
    void PlayStripSound(const char* name) override { sounds.emplace_back(name); }
};

TEST(HeroStripPanel, ChoosesHeroesByCellWithoutPagesAndMarksTheSelected) {
    CInterface3D ui;
    ChoosingScreen screen(&ui);
    // The strip is handed the address of names, so later changes to that vector reach it, and
    // Update has to run after each change before clicks and marks are tested.
    ListeningHeroStrip strip(&ui, &screen);
    std::vector<std::string> names = {"Ann", "Bert", "Cora", "Dan", "Eve", "Finn", "Gus", "Hal", "Ida", "Jo"};
    strip.Init(&names, true, false);
    EXPECT_FALSE(strip.ArePageButtonsEnabled());
    ui.SetFrameSeconds(0.02f);
    strip.Update();
    EXPECT_EQ(strip.GetShownCount(), 10);

    // Upper strip: cells at y 0..100. Cell 2 with the strip at 1: "Dan".
    strip.GetScroll().SetPosition(1.0f);
    strip.OnLButtonDown(0, 300, 50);
    EXPECT_EQ(screen.chosen, std::vector<std::string>{"Dan"});
    EXPECT_EQ(strip.sounds, std::vector<std::string>{"buttons\\battle\\on_off.wav"});
    // Page buttons do nothing; an empty cell chooses nothing.
    strip.sounds.clear();
    strip.OnLButtonDown(0, 15, 20);
    EXPECT_EQ(strip.GetCurrentPage(), 5);
    EXPECT_TRUE(strip.sounds.empty());
    // Two names fit without scrolling, so Update clamps the position from 1 back to 0. The click
    // at x 400 then meets cell 3, past the last name.
    names.resize(2);
    strip.Update();
    EXPECT_EQ(strip.GetScroll().GetPosition(), 0.0f);
    strip.OnLButtonDown(0, 400, 50);
    EXPECT_EQ(screen.chosen.size(), 1u);
    EXPECT_TRUE(screen.events.empty());

    // The mark stands on the selected hero while it is among the cells.
    names = {"Ann", "Bert", "Cora", "Dan", "Eve", "Finn", "Gus", "Hal", "Ida", "Jo", "Kai", "Lu"};
    strip.Update();
    strip.GetScroll().SetPosition(2.5f);
    const struct {
        int selected;
        bool shown;
        float x;
    } cases[] = {{-1, false, 0},    {1, false, 0},  {2, true, 50.0f},
                 {9, true, 750.0f}, {10, false, 0}, {12, false, 0}};
    // The mark stands at 100 + 100 * (index - 2.5): hero 2 at 50 and hero 9 at 750 are the
    // outermost ones shown. Hero 1 would be at -50 and hero 10 at 850, so they get no mark, nor do
    // -1 and 12, which name no hero.
    for (const auto& c : cases) {
        strip.SetSelected(c.selected);
        float x = 0, y = 0;
        EXPECT_EQ(strip.PlaceSelectionMark(x, y), c.shown) << c.selected;
        if (c.shown) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, 50.0f);
        }
    }
    // A name still stands under this point at position 2.5, so the -1 comes from the strip being
    // hidden and not from an empty cell.
    strip.SetVisible(0, false);
    EXPECT_EQ(strip.NameIndexAt(300, 50), -1);
}

} // namespace
