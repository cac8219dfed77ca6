// The quest screen over a screen that records the results it gets, with a
// host that records the journeys it is asked for: entries and their
// preselection, one journey per screen, the quest list and its window, the
// quest chosen last, zone-list mode, and the zones it cannot show.
#include "ui/screens/quest_screen.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/text_manager.h"
#include "gamedata/quests_database.h"
#include "panel_fixture.h"
#include "services/settings.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/hot_area.h"
#include "world/world_map_list.h"
#include "writers/map_list_writer.h"
#include "writers/text_pack_writer.h"

namespace {

// Codes passed as the key argument of Key. They are numbers of keys, not characters, so the arrows
// and Page Down have values here too.
constexpr int kEnter = 13;
constexpr int kEscape = 27;
constexpr int kPageDown = 34;
constexpr int kUp = 38;
constexpr int kDown = 40;
// Passed as the flags of a key event whose key code is 0, as in Key(0, kObjectivesKey).
// QuestShell::GetKeyAction answers 4 for this value.
constexpr int kObjectivesKey = 0x20;

using writers::MapListWriter;

// Binds action 4 to kObjectivesKey and answers -1 for other codes, so Enter, Escape and the arrows
// have no configured action in these tests.
class QuestShell : public paneltest::QuietShell {
public:
    int GetKeyAction(int keyCode) override { return keyCode == kObjectivesKey ? 4 : -1; }
};

// Hands out pointers to its own members, so it must outlive the screens built on it. Tests fill
// variables and currentQuest before pushing a screen and read calls afterwards. Travel requests
// are noted but not carried out, so a screen stays open after one until the test closes it.
class RecordingHost : public IQuestScreenHost {
public:
    const CWorldMapList* GetMaps() override { return &maps; }
    void GetPartyVariables(PartyVariables& out) override { out = variables; }
    CTextManager* GetTexts() override { return &texts; }
    const QuestsDatabase* GetQuests() override { return &quests; }
    bool IsNetworkGame() override { return false; }
    std::string GetCurrentQuestId() override { return currentQuest; }
    // std::to_string prints six decimals, so 2.5 hours is recorded as "time 2.500000"; the
    // expected strings in OneJourneyPerScreen depend on that form.
    void AdvanceGameTime(float hours) override { calls.push_back("time " + std::to_string(hours)); }
    void RequestZoneChange(const std::string& zone, std::int32_t entry) override {
        calls.push_back("travel " + zone + " " + std::to_string(entry));
    }

    CWorldMapList maps;
    CTextManager texts;
    QuestsDatabase quests;
    PartyVariables variables;
    std::string currentQuest;
    std::vector<std::string> calls;
};

// Stays at the bottom of the stack and collects the result code of each screen closed above it,
// which lets a test check both how many screens closed and with what answer.
class Below : public CInterfaceScreen {
public:
    explicit Below(CInterface3D* owner) : CInterfaceScreen(owner) {}
    void Init() override {}
    void Release() override {}
    void OnCommand(int code) override { answers.push_back(code); }
    std::vector<int> answers;
};

// The island "Isle": "Target" (8 x 4 cells) has four exits, the first of
// which leads nowhere; "Flat" has no size; "Other" lies on another island.
std::string TestMapList() {
    // Entry numbers count the exits of a zone from 0 and include the one to "none", so North, East
    // and South are entries 1, 2 and 3 of "Target". An entry's point is the middle of its Deploy
    // rectangle: 100..120 by 10..30 gives (110, 20). "East" spells its island "isle" so that the
    // zone list has to ignore letter case.
    return MapListWriter()
        .Zone("Target", "Isle", "game")
        .Maps(8, 4, "tmap", "tmap2")
        .Exit("none", 1)
        .Deploy(0, 0, 10, 10)
        .Exit("North", 1)
        .Deploy(100, 10, 120, 30)
        .Exit("East", 1)
        .Deploy(240, 60, 256, 70)
        .Exit("South", 1)
        .Deploy(100, 110, 120, 128)
        .Zone("North", "Isle", "game")
        .Maps(4, 4, "nmap", "nmap2")
        .Zone("East", "isle", "game")
        .Maps(4, 4, "emap", "emap2")
        .Zone("South", "Isle", "game")
        .Zone("Flat", "Isle", "game")
        .Exit("North", 1)
        .Deploy(0, 0, 10, 10)
        .Zone("Other", "Far", "game")
        .Maps(4, 4, "omap", "omap2")
        .Text();
}

class QuestScreenTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        // Static, so that the pointer given to Open stays valid after SetUp returns.
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        // The interface is created again on shell_, so that key actions come from QuestShell. The
        // back buffer and the fonts are set after Create because they belong to the new interface.
        ui_.Destroy();
        ui_.Create(shell_, 800, 600, dir_.path().string());
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(800));
        InstallSoundManager(&sounds_);
        // The settings are shared by the whole process; TearDown puts the old path back so that
        // later tests do not look into this test's directory.
        previousResources_ = GetSettings().resourcesPath;
        GetSettings().resourcesPath = dir_.path().string() + "/";
        // The raw pointer is taken before the move hands the screen to ui_; it stays usable until
        // CloseAllScreens in TearDown.
        auto below = std::make_unique<Below>(&ui_);
        below_ = below.get();
        ui_.SetScreen(std::move(below));

        textwriter::TextPackWriter pack;
        // In the quest block the line "0 0" supplies no points. "128 64 0 0" is two x/y pairs: the
        // centre of the 256 x 128 map, drawn at (580, 190), and its origin, drawn at (430, 265).
        pack.AddEntry("map.txt",
                      TestMapList() +
                          MapListWriter().Line("#quest bell").Line("0 0").Line("128 64 0 0").Text());
        pack.AddEntry("zone Target", "The Target Vale\r\nA quiet valley.\r\n");
        pack.AddEntry("quest bell", "Find the bell\r\nIt rang last winter.\r\n");
        pack.AddEntry("quest key", "Forge the key\r\nHot iron.\r\n");
        pack.AddEntry("quest note", "Read the note\r\nSmall hand.\r\n");
        const std::string path = dir_.file("texts.res");
        pack.WriteFile(path);
        ASSERT_EQ(host_.texts.AddPack(path.c_str()), 1);
        ASSERT_TRUE(host_.maps.ParseFile(host_.texts, "map.txt"));
        // The order values differ from the alphabetical order, so a list sorted by id alone would
        // fail: key, bell, note against bell, key, note.
        const std::pair<const char*, std::uint32_t> orders[] = {{"key", 1}, {"bell", 2}, {"note", 3}};
        for (const auto& [name, order] : orders) {
            QuestRecord record;
            record.name = name;
            record.order = order;
            ASSERT_TRUE(host_.quests.AddQuest(record));
        }
    }
    // Screens are closed first, while host_ and sounds_ still exist. The global sound manager is
    // then cleared, since it would otherwise point at sounds_ after this fixture is gone; the base
    // fixture is torn down last.
    void TearDown() override {
        ui_.CloseAllScreens();
        InstallSoundManager(nullptr);
        GetSettings().resourcesPath = previousResources_;
        paneltest::PanelTest::TearDown();
    }

    // Ownership passes to ui_, and the returned pointer must not be used once the screen has
    // closed. Update runs before returning, so a screen that has nothing to show is already gone
    // and IsOpen tells the result at once. A null routes means no route map.
    CQuestScreen* Push(const std::string& zone, const ZoneRouteMap* routes, bool travel, bool zoneList) {
        auto screen = std::make_unique<CQuestScreen>(&ui_, host_);
        screen->SetTarget(zone, routes, travel, zoneList);
        CQuestScreen* raw = screen.get();
        ui_.PushScreen(std::move(screen), true, true);
        ui_.Update();
        return raw;
    }
    // Below accounts for one screen, so a count above 1 means that a quest screen lies on top of
    // it.
    bool IsOpen() const { return ui_.GetScreenCount() > 1; }
    void Click(int x, int y) {
        ui_.OnLButtonDown(1, x, y);
        ui_.OnLButtonUp(0, x, y);
        ui_.Update();
    }
    // Reads the bounds at the moment of the click and hits their middle, so tests name hot areas
    // by the CQuestScreen constants and do not depend on pixel positions.
    void ClickHot(CQuestScreen* screen, int index) {
        const platform::PixelRect r = screen->GetHotArea(static_cast<std::size_t>(index))->GetBound();
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void Key(int key, int flags = 0) {
        ui_.OnKeyDown(key, 1, flags);
        ui_.OnKeyUp(key, 1, flags);
        ui_.Update();
    }
    // Keeps play requests and drops the other kinds. The log is not emptied between steps of a
    // test, so tests look at the last name or compare counts before and after a step.
    std::vector<std::string> Sounds() {
        std::vector<std::string> names;
        for (const auto& r : sounds_.GetRequests())
            if (r.kind == CStandInSoundManager::RequestKind::kPlay)
                names.push_back(r.name);
        return names;
    }
    std::string LastSound() {
        const std::vector<std::string> all = Sounds();
        return all.empty() ? std::string() : all.back();
    }

    QuestShell shell_;
    RecordingHost host_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    Below* below_ = nullptr;
    std::string previousResources_;
};

TEST_F(QuestScreenTest, EntriesFollowTheRouteMapAndTheCheapestIsPreselected) {
    // No exit of "Target" has number 7, so its cost of 1.0 must not win although it is the lowest;
    // entry 2 with 2.5 does. Entry 3 has no route and is therefore unreachable with cost 0.
    const ZoneRouteMap routes = {{1, 4.0f}, {2, 2.5f}, {7, 1.0f}};
    CQuestScreen* screen = Push("Target", &routes, true, false);
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(screen->GetShownZone(), "Target");
    const std::vector<QuestZoneEntry>& entries = screen->GetEntries();
    ASSERT_EQ(entries.size(), 3u); // the exit to "none" is no entry
    // Worked out for entry 1: x = 580 - 18 * 300 / 256 = 558.906, y = 190 + 44 * 300 / 256 =
    // 241.5625. The y term is subtracted because map y grows upward and screen y downward.
    const struct {
        std::int32_t number;
        bool reachable;
        float cost;
        float x;
        float y;
    } expected[] = {
        // Map 256 x 128 units around (580, 190), 300 / 256 screen units each.
        {1, true, 4.0f, 580.0f + (110.0f - 128.0f) * 300.0f / 256.0f,
         190.0f - (20.0f - 64.0f) * 300.0f / 256.0f},
        {2, true, 2.5f, 580.0f + (248.0f - 128.0f) * 300.0f / 256.0f,
         190.0f - (65.0f - 64.0f) * 300.0f / 256.0f},
        {3, false, 0.0f, 580.0f + (110.0f - 128.0f) * 300.0f / 256.0f,
         190.0f - (119.0f - 64.0f) * 300.0f / 256.0f},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].entryNumber, expected[i].number);
        EXPECT_EQ(entries[i].reachable, expected[i].reachable);
        EXPECT_FLOAT_EQ(entries[i].cost, expected[i].cost);
        EXPECT_NEAR(entries[i].screenX, expected[i].x, 1e-3);
        EXPECT_NEAR(entries[i].screenY, expected[i].y, 1e-3);
    }
    // This is an index into entries, not an entry number: index 1 holds entry number 2.
    EXPECT_EQ(screen->GetSelectedEntry(), 1);
    EXPECT_TRUE(screen->IsOkShown());
    EXPECT_STREQ(screen->GetTutorialTopic(), "quest_global_map");

    // Arrow hot areas move 10 units away from the map's centre: entry 0 lies
    // below the centre on the screen (map y grows upward) and moves down, the
    // right one to the right, entry 2 (above) up.
    const platform::PixelRect low = screen->GetHotArea(CQuestScreen::kHotFirstEntry)->GetBound();
    // The cast drops the fraction as pixel bounds do: 241.5625 + 10 becomes 251.
    EXPECT_EQ((low.top + low.bottom) / 2, static_cast<int>(expected[0].y + 10.0f));
    const platform::PixelRect right = screen->GetHotArea(CQuestScreen::kHotFirstEntry + 1)->GetBound();
    EXPECT_EQ((right.left + right.right) / 2, static_cast<int>(expected[1].x + 10.0f));
    const platform::PixelRect top = screen->GetHotArea(CQuestScreen::kHotFirstEntry + 2)->GetBound();
    EXPECT_EQ((top.top + top.bottom) / 2, static_cast<int>(expected[2].y - 10.0f));

    // The unreachable entry refuses; the reachable one is chosen.
    ClickHot(screen, CQuestScreen::kHotFirstEntry + 2);
    EXPECT_EQ(LastSound(), "buttons\\messbox\\cancel.wav");
    EXPECT_EQ(screen->GetSelectedEntry(), 1);
    ClickHot(screen, CQuestScreen::kHotFirstEntry);
    EXPECT_EQ(LastSound(), "buttons\\objectives\\enter.wav");
    EXPECT_EQ(screen->GetSelectedEntry(), 0);
    // Choosing an entry moves the selection and nothing else; time and travel requests wait for OK
    // or Enter.
    EXPECT_TRUE(host_.calls.empty());
}

TEST_F(QuestScreenTest, OneJourneyPerScreen) {
    // How the journey is confirmed, the route map, and what the host is asked.
    const struct {
        const char* name;
        ZoneRouteMap routes;
        bool byClick;
        // An empty list also stands for "no journey possible": the OK button must then be hidden
        // and TravelRequested must stay false.
        std::vector<std::string> calls;
    } cases[] = {
        {"enter, two exits deep", {{1, 4.0f}, {2, 2.5f}}, false, {"time 2.500000", "travel Target 2"}},
        {"ok button", {{3, 6.0f}}, true, {"time 6.000000", "travel Target 3"}},
        {"direct neighbour takes no time", {{1, -1.0f}, {2, 3.0f}}, false, {"travel Target 1"}},
        {"no reachable entry", {{7, 1.0f}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.calls.clear();
        CQuestScreen* screen = Push("Target", &c.routes, true, false);
        ASSERT_TRUE(IsOpen());
        EXPECT_EQ(screen->IsOkShown(), !c.calls.empty());
        // The first round makes the request and the next two must add nothing. The entry click
        // between them would select entry 0 and could send a second, different journey if the
        // screen still took input.
        for (int i = 0; i < 3; ++i) {
            if (c.byClick)
                ClickHot(screen, CQuestScreen::kHotOk);
            else
                Key(kEnter);
            // Entry clicks after the request change nothing either.
            ClickHot(screen, CQuestScreen::kHotFirstEntry);
        }
        // Comparing the whole list checks the order as well: the time is advanced before the zone
        // change is asked for, and a cost of -1 gives no time call at all.
        EXPECT_EQ(host_.calls, c.calls);
        EXPECT_EQ(screen->TravelRequested(), !c.calls.empty());
        // The screen waits for the server to replace the stack.
        EXPECT_TRUE(IsOpen());
        if (c.calls.empty()) {
            EXPECT_EQ(LastSound(), "buttons\\messbox\\cancel.wav");
        }
        // Escape still closes the screen after a request; the next case needs the stack back at
        // Below alone.
        Key(kEscape);
        EXPECT_FALSE(IsOpen());
    }
    EXPECT_EQ(below_->answers, (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(QuestScreenTest, QuestListOrderMarksWindowAndDetails) {
    // Names read "q.", zone, quest id. "q.Target.bell.x" has a fourth part and belongs to a
    // sub-objective, so it adds no row of its own.
    host_.variables = {{"q.Target.note", 1.0f},  {"q.Target.bell", 2.0f}, {"q.Target.key", 3.0f},
                       {"q.Target.gone", 0.0f},  {"q.Target1.far", 1.0f}, {"q.Target.zeta", 1.0f},
                       {"q.Target.alpha", 1.0f}, {"q.Target.beta", 1.0f}, {"q.Target.bell.x", 2.0f}};
    CQuestScreen* screen = Push("Target", nullptr, false, false);
    ASSERT_TRUE(IsOpen());
    EXPECT_STREQ(screen->GetTutorialTopic(), "quest_mission");
    EXPECT_EQ(screen->GetZoneTitle(), "The Target Vale");
    // Listed quests: by the table's order, then unlisted by id; 0 is not
    // listed and "Target1" is another zone.
    EXPECT_EQ(screen->GetQuestIds(),
              (std::vector<std::string>{"key", "bell", "note", "alpha", "beta", "zeta"}));
    EXPECT_EQ(screen->GetSelectedQuest(), 0);
    // Six quests are listed but the window shows five rows, so the last one is reached by
    // scrolling.
    ASSERT_EQ(screen->GetRows().size(), 5u);
    EXPECT_EQ(screen->GetRows()[0].text, "Forge the key");
    // The mark follows the variable's value: 3 and 2 are shown as they are, while an open quest
    // with value 1 gets 0.
    EXPECT_EQ(screen->GetRows()[0].mark, 3);
    EXPECT_EQ(screen->GetRows()[1].mark, 2);
    EXPECT_EQ(screen->GetRows()[2].mark, 0);
    EXPECT_EQ(screen->GetRows()[3].text, "alpha"); // no text entry: the id
    EXPECT_NE(screen->GetDescription().find("Hot iron."), std::string::npos);
    EXPECT_EQ(ui_.lastSelectedQuestId, "key");

    // Page Down past the end stops at the last quest, the rows follow.
    Key(kPageDown);
    Key(kPageDown);
    EXPECT_EQ(screen->GetSelectedQuest(), 5);
    // With five rows, selecting index 5 moves the window to 5 - 4 = 1, so "bell", the second
    // quest, becomes the top row.
    EXPECT_EQ(screen->GetFirstVisibleRow(), 1);
    EXPECT_EQ(screen->GetRows().front().text, "Find the bell");
    EXPECT_EQ(LastSound(), "buttons\\objectives\\select.wav");
    // The last quest, "zeta", has no text entry, hence no description.
    EXPECT_TRUE(screen->GetDescription().empty());
    Key(kUp);
    Key(kUp);
    Key(kUp);
    Key(kUp);
    Key(kUp);
    EXPECT_EQ(screen->GetSelectedQuest(), 0);
    EXPECT_EQ(screen->GetFirstVisibleRow(), 0);
    Key(kDown);
    EXPECT_EQ(screen->GetSelectedQuest(), 1);

    // Choosing "bell" by its row places its two points on the map.
    ClickHot(screen, CQuestScreen::kHotFirstRow + 1);
    EXPECT_EQ(screen->GetSelectedQuest(), 1);
    EXPECT_NE(screen->GetDescription().find("It rang last winter."), std::string::npos);
    ASSERT_EQ(screen->GetQuestPoints().size(), 2u);
    EXPECT_NEAR(screen->GetQuestPoints()[0].first, 580.0f, 1e-3);
    EXPECT_NEAR(screen->GetQuestPoints()[0].second, 190.0f, 1e-3);
    EXPECT_NEAR(screen->GetQuestPoints()[1].first, 580.0f - 128.0f * 300.0f / 256.0f, 1e-3);
    EXPECT_EQ(ui_.lastSelectedQuestId, "bell");
    // Without the travel offer OK closes; the next screen opens on "bell".
    ClickHot(screen, CQuestScreen::kHotOk);
    EXPECT_FALSE(IsOpen());
    host_.variables = {{"q.Target.bell", 1.0f}, {"q.Target.key", 1.0f}, {"q.Target.BELL", 1.0f}};
    screen = Push("Target", nullptr, false, false);
    // Both "bell" and "BELL" match the remembered id because letter case is ignored, and the last
    // match in the list wins.
    EXPECT_EQ(screen->GetQuestIds()[static_cast<std::size_t>(screen->GetSelectedQuest())], "BELL");
    // A row past the three quests does nothing.
    const std::size_t soundsBefore = Sounds().size();
    ClickHot(screen, CQuestScreen::kHotFirstRow + 4);
    EXPECT_EQ(Sounds().size(), soundsBefore);
    EXPECT_EQ(screen->GetQuestIds()[static_cast<std::size_t>(screen->GetSelectedQuest())], "BELL");
    // The objectives key closes a screen without the travel offer.
    Key(0, kObjectivesKey);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(LastSound(), "buttons\\messbox\\ok.wav");

    // A new interface starts without a quest chosen last.
    ui_.lastSelectedQuestId.clear();
    screen = Push("Target", nullptr, false, false);
    EXPECT_EQ(screen->GetSelectedQuest(), 0);
    // Without quests nothing is selected, and moving does not select one.
    host_.variables = {};
    Key(kEscape);
    screen = Push("Target", nullptr, false, false);
    EXPECT_EQ(screen->GetSelectedQuest(), -1);
    Key(kPageDown);
    EXPECT_EQ(screen->GetSelectedQuest(), -1);
    // The screen before this one had quest 0 selected; opening on an empty list must not leave an
    // old id behind.
    EXPECT_TRUE(ui_.lastSelectedQuestId.empty());
}

TEST_F(QuestScreenTest, EntriesWithoutRouteMapFollowZoneStates) {
    // Zone states are named "z." and the zone. Value 1 closes the exit to North, value 2 leaves
    // East open, and South without a variable counts as open.
    host_.variables = {{"z.North", 1.0f}, {"z.East", 2.0f}};
    CQuestScreen* screen = Push("Target", nullptr, false, false);
    const std::vector<QuestZoneEntry>& entries = screen->GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].reachable); // closed
    EXPECT_TRUE(entries[1].reachable);
    EXPECT_TRUE(entries[2].reachable); // no variable
    // Two entries are reachable, yet without a route map and the travel offer none is preselected.
    EXPECT_EQ(screen->GetSelectedEntry(), -1);
    // Without the offer an entry click only refuses.
    ClickHot(screen, CQuestScreen::kHotFirstEntry + 1);
    EXPECT_EQ(LastSound(), "buttons\\messbox\\cancel.wav");
    EXPECT_EQ(screen->GetSelectedEntry(), -1);
    EXPECT_TRUE(host_.calls.empty());
}

TEST_F(QuestScreenTest, ZoneWithoutSizeOrRecord) {
    // No size: its entries sit at the map's centre instead of dividing by 0.
    CQuestScreen* screen = Push("Flat", nullptr, false, false);
    ASSERT_TRUE(IsOpen());
    ASSERT_EQ(screen->GetEntries().size(), 1u);
    EXPECT_FLOAT_EQ(screen->GetEntries()[0].screenX, 580.0f);
    EXPECT_FLOAT_EQ(screen->GetEntries()[0].screenY, 190.0f);
    Key(kEscape);
    EXPECT_EQ(LastSound(), "buttons\\tutorial\\ok.wav");
    // No record closes the screen at once with 0.
    Push("Nowhere", nullptr, true, false);
    EXPECT_FALSE(IsOpen());
    Push("Nowhere", nullptr, false, true);
    EXPECT_FALSE(IsOpen());
    // One answer comes from Escape on "Flat" and two from the screens that closed themselves, so
    // Below hears the same 0 either way.
    EXPECT_EQ(below_->answers, (std::vector<int>{0, 0, 0}));
}

TEST_F(QuestScreenTest, ZoneListStepsThroughTheIslandsOpenQuests) {
    // "Other" is on another island and South's quest has value 2, which is not open, so North and
    // East remain. The current quest "B" matches "b" without regard to case and makes East the
    // first zone shown.
    host_.variables = {{"q.North.a", 1.0f}, {"q.Other.far", 1.0f}, {"q.East.b", 1.0f}, {"q.South.c", 2.0f}};
    host_.currentQuest = "B";
    CQuestScreen* screen = Push("Target", nullptr, false, true);
    ASSERT_TRUE(IsOpen());
    EXPECT_EQ(screen->GetZoneList(), (std::vector<std::string>{"North", "East"}));
    EXPECT_EQ(screen->GetShownZone(), "East");
    EXPECT_EQ(screen->GetQuestIds(), (std::vector<std::string>{"b"}));
    // East is the last of the two zones, so the step forward wraps around to North.
    ClickHot(screen, CQuestScreen::kHotNextZone);
    EXPECT_EQ(screen->GetShownZone(), "North");
    ClickHot(screen, CQuestScreen::kHotNextZone);
    EXPECT_EQ(screen->GetShownZone(), "East");
    ClickHot(screen, CQuestScreen::kHotPreviousZone);
    EXPECT_EQ(screen->GetShownZone(), "North");
    Key(kEscape);

    // One zone: the arrows do nothing. None: the screen closes at once.
    host_.variables = {{"q.North.a", 1.0f}};
    screen = Push("Target", nullptr, false, true);
    ASSERT_TRUE(IsOpen());
    ClickHot(screen, CQuestScreen::kHotNextZone);
    EXPECT_EQ(screen->GetShownZone(), "North");
    Key(kEscape);
    // The only open quest is on another island, and the current quest "B" no longer has a variable
    // that could supply a zone, so the list is empty.
    host_.variables = {{"q.Other.far", 1.0f}};
    Push("Target", nullptr, false, true);
    EXPECT_FALSE(IsOpen());
}

} // namespace
