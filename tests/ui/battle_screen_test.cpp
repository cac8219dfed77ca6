#include "ui/ingame/battle_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle_world_fake.h"
#include "foundation/stream.h"
#include "panel_fixture.h"
#include "render/camera.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/ingame/client_battle_world.h"
#include "ui/screens/message_box_screen.h"
#include "ui/scroll_text.h"
#include "world/world_client.h"

namespace {

using battletest::FakeBattleWorld;
using battletest::FakeUnit;

class BattleShell : public paneltest::QuietShell {
public:
    void SetCursorShape(int shape) override { shapes.push_back(shape); }
    void LogLine(const std::string& text) override { lines.push_back(text); }
    int GetKeyAction(int code) override {
        auto it = actions.find(code);
        return it == actions.end() ? -1 : it->second;
    }
    bool IsPaused() override { return paused; }
    void SetPaused(bool p) override { paused = p; }
    void CloseSessions() override { lines.push_back("close sessions"); }
    void QuitNetworkGame() override { lines.push_back("quit network game"); }
    std::vector<int> shapes;
    std::vector<std::string> lines;
    std::map<int, int> actions;
    bool paused = false;
};

// Key codes (scan codes) the tests bind.
constexpr int kKeySelect1 = 2, kKeySelect2 = 3, kKeyHead = 0x10, kKeyLeftHand = 0x11, kKeyPause = 0x19,
              kKeySelectAll = 0x1E;

class BattleScreenTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        ui_.Destroy();
        ui_.Create(shell_, 800, 600, dir_.path().string());
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(800));
        shell_.actions = {{kKeySelect1, 55},  {kKeySelect2, 56}, {kKeyHead, 17},
                          {kKeyLeftHand, 22}, {kKeyPause, 1},    {kKeySelectAll, 58}};
        shell_.texts = {{"combat_get_quest", "New quest:"},       {"combat_complete_quest", "Quest done:"},
                        {"combat_failed_quest", "Quest failed:"}, {"combat_get_subobj", "New task:"},
                        {"combat_complete_subobj", "Task done:"}, {"combat_failed_subobj", "Task failed:"}};
        InstallSoundManager(&sounds_);
        // Heroes 11 and 12 at the left, an enemy 20 and a friend 21 in the
        // middle, a dead unit 22 at the right.
        world_.units[11] = Unit({1, 1, 0}, 100, 100, "Arwen");
        world_.units[12] = Unit({2, 2, 0}, 200, 100, "Borin");
        world_.units[20] = Unit({5, 5, 0}, 300, 100, "Orc");
        world_.units[20].enemy = true;
        world_.units[21] = Unit({6, 6, 0}, 400, 100, "Friend");
        world_.units[22] = Unit({7, 7, 0}, 500, 100, "Corpse");
        world_.units[22].dead = true;
        world_.records = {{11, false}, {12, false}};
    }
    void TearDown() override {
        ui_.CloseAllScreens();
        InstallSoundManager(nullptr);
        paneltest::PanelTest::TearDown();
    }
    static FakeUnit Unit(Vector3 p, int x, int y, const std::string& name) {
        FakeUnit u;
        u.position = p;
        u.name = name;
        u.x1 = x - 20;
        u.x2 = x + 20;
        u.y1 = y - 20;
        u.y2 = y + 20;
        return u;
    }
    CBattleScreen* Start(CStream* state = nullptr) {
        auto screen = std::make_unique<CBattleScreen>(&ui_, world_, state);
        screen_ = screen.get();
        std::uint32_t seed[CRandom::kSize] = {};
        for (int i = 0; i < CRandom::kSize; ++i)
            seed[i] = static_cast<std::uint32_t>(i * 7919 + 1);
        screen_->GetRandom().SeedWith(seed);
        ui_.SetScreen(std::move(screen));
        return screen_;
    }
    void StartWithHeroes() {
        Start();
        ui_.NotifyHeroAdded(11);
        ui_.NotifyHeroAdded(12);
    }
    void Click(int x, int y) {
        ui_.OnLButtonDown(1, x, y);
        ui_.OnLButtonUp(0, x, y);
    }
    void Key(int code) {
        ui_.OnKeyDown(0, 1, code);
        ui_.OnKeyUp(0, 1, code);
    }

    BattleShell shell_;
    FakeBattleWorld world_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    CBattleScreen* screen_ = nullptr;
};

// ---- the saved record ----

std::vector<std::uint8_t> Bytes(CMemoryStream& s) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.GetSize()));
    s.Seek(0);
    if (!out.empty())
        s.Read(out.data(), static_cast<int>(out.size()));
    return out;
}

TEST(BattleRecordTest, ARecordWrittenReadAndWrittenAgainGivesTheSameBytes) {
    BattleRecord r;
    r.selected = {11, 14};
    r.zoom = 1.75f;
    r.paused = 1;
    r.money = 250;
    r.logText = "Arwen:\nHello\n";
    r.exitPending = 1;
    r.exitArea = 3;
    CMemoryStream first;
    WriteBattleRecord(first, r);
    first.Seek(0);
    BattleRecord back;
    std::string error;
    ASSERT_TRUE(ReadBattleRecord(first, 98, back, &error)) << error;
    EXPECT_EQ(back.selected, r.selected);
    EXPECT_EQ(back.logText, r.logText);
    EXPECT_EQ(back.exitArea, 3);
    CMemoryStream second;
    WriteBattleRecord(second, back);
    EXPECT_EQ(Bytes(first), Bytes(second));
}

TEST(BattleRecordTest, TheVersionDecidesWhichFieldsAreRead) {
    struct Case {
        std::int32_t version;
        bool log, exit;
    };
    for (const Case c : {Case{70, false, false}, Case{97, true, false}, Case{98, true, true}}) {
        CMemoryStream s;
        s.WriteInt32(1);
        s.WriteInt32(12);
        s.WriteFloat(2.0f);
        s.WriteUInt8(1);
        if (c.log) {
            s.WriteInt32(9);
            s.WriteCString("line\n");
        }
        if (c.exit) {
            s.WriteUInt8(1);
            s.WriteInt32(4);
        }
        s.Seek(0);
        BattleRecord r;
        ASSERT_TRUE(ReadBattleRecord(s, c.version, r, nullptr)) << c.version;
        EXPECT_EQ(r.selected, std::vector<std::int32_t>{12});
        EXPECT_EQ(r.zoom, 2.0f);
        EXPECT_EQ(r.paused, 1);
        EXPECT_EQ(r.logText, c.log ? "line\n" : "");
        EXPECT_EQ(r.exitArea, c.exit ? 4 : -1);
        EXPECT_EQ(s.GetPosition(), s.GetSize());
    }
}

TEST(BattleRecordTest, ARecordTheBytesCannotBackIsRefusedWhole) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> hugeCount(20, 0);
    hugeCount[0] = 0x00; // 10^9 = 0x3B9ACA00
    hugeCount[1] = 0xCA;
    hugeCount[2] = 0x9A;
    hugeCount[3] = 0x3B;
    std::vector<std::uint8_t> bigLog = {0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 5, 0, 0, 0};
    bigLog.insert(bigLog.end(), 1 << 20, 'x');
    bigLog.push_back(0);
    bigLog.insert(bigLog.end(), {0, 1, 0, 0, 0});
    std::vector<std::uint8_t> noZero = {0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 5, 0, 0, 0, 'a', 'b'};
    const Case cases[] = {
        {"count 10^9 in 20 bytes", hugeCount},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}},
        {"1 MiB log text", bigLog},
        {"log text without its zero", noZero},
        {"cut in the zoom", {1, 0, 0, 0, 11, 0, 0, 0, 0, 0}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        CMemoryStream s;
        if (!c.bytes.empty())
            s.Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
        s.Seek(0);
        BattleRecord r;
        r.selected = {99};
        std::string error;
        EXPECT_FALSE(ReadBattleRecord(s, 98, r, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(r.selected, std::vector<std::int32_t>{99}) << c.what;
    }
}

TEST(BattleRecordTest, TheLogKeepsItsLast32KiBCutAtALineStart) {
    EXPECT_EQ(KeepLogTail("a\nb\n"), "a\nb\n");
    std::string text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "line " + std::to_string(i) + " of the log\n";
    const std::string kept = KeepLogTail(text);
    EXPECT_LE(kept.size(), CBattleScreen::kMaxLogText);
    EXPECT_GT(kept.size(), CBattleScreen::kMaxLogText - 40);
    EXPECT_EQ(kept.rfind("line ", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - kept.size()), kept);
    // One line longer than the cap leaves nothing rather than half a line.
    EXPECT_EQ(KeepLogTail(std::string(40000, 'x')), "");
}

TEST_F(BattleScreenTest, ARefusedRecordRestoresNothingAndTheStreamIsEmptied) {
    CMemoryStream state;
    state.SetVersion(98);
    state.WriteInt32(1000000000);
    state.WriteInt32(11);
    shell_.paused = false;
    Start(&state);
    EXPECT_TRUE(screen_->GetPendingSelection().empty());
    EXPECT_EQ(state.GetSize(), 0);
    ASSERT_FALSE(shell_.lines.empty());
    EXPECT_NE(shell_.lines.back().find("refused"), std::string::npos);
    EXPECT_FALSE(screen_->IsStartPending());
}

TEST_F(BattleScreenTest, ALoadedRecordRestoresSelectionPauseAndLogAndIsSavedAgainTheSame) {
    BattleRecord r;
    r.selected = {12};
    r.zoom = 1.5f;
    r.paused = 1;
    r.logText = "Borin:\nOnwards\n";
    CMemoryStream state;
    WriteBattleRecord(state, r);
    state.SetVersion(98);
    Start(&state);
    EXPECT_TRUE(shell_.paused);
    EXPECT_EQ(state.GetSize(), 0);
    EXPECT_EQ(screen_->GetLogPanel().text, r.logText);
    ui_.NotifyHeroAdded(11);
    ui_.NotifyHeroAdded(12);
    EXPECT_EQ(screen_->GetSelectedHeroes(), std::vector<std::int32_t>{12});
    EXPECT_FALSE(screen_->IsStartPending());
    CMemoryStream saved;
    screen_->StoreState(saved);
    CMemoryStream expected;
    WriteBattleRecord(expected, r);
    EXPECT_EQ(Bytes(saved), Bytes(expected));
}

TEST_F(BattleScreenTest, AFreshZoneStartSelectsTheFirstHeroWhenItAppears) {
    Start();
    EXPECT_TRUE(screen_->IsStartPending());
    ui_.NotifyHeroAdded(12);
    ui_.NotifyHeroAdded(11);
    // Record order, whatever order the units came in.
    EXPECT_EQ(screen_->GetHeroes(), (std::vector<std::int32_t>{11, 12}));
    EXPECT_EQ(screen_->GetSelectedHeroes(), std::vector<std::int32_t>{11});
    EXPECT_TRUE(screen_->Autosave());
    EXPECT_FALSE(screen_->IsStartPending());
    EXPECT_EQ(world_.log.back(), "follow 11");
    // A unit not in the list changes nothing when removed.
    ui_.NotifyHeroRemoved(77);
    EXPECT_EQ(screen_->GetHeroes().size(), 2u);
}

// ---- the camera ----

TEST_F(BattleScreenTest, TheScreenFreesTheCameraWhileItShowsTheWorldAndHoldsItWhenLeft) {
    Start();
    EXPECT_EQ(std::count(world_.log.begin(), world_.log.end(), "free camera"), 1);
    EXPECT_EQ(std::count(world_.log.begin(), world_.log.end(), "hold camera"), 0);
    // A box over the screen leaves the camera to the player.
    screen_->OnEndOfGame(true);
    ASSERT_EQ(ui_.GetScreenCount(), 2u);
    EXPECT_EQ(std::count(world_.log.begin(), world_.log.end(), "hold camera"), 0);
    ui_.CloseAllScreens();
    EXPECT_EQ(world_.log.back(), "hold camera");
    EXPECT_EQ(std::count(world_.log.begin(), world_.log.end(), "hold camera"), 1);

    // Over the program's client world the hold is the camera's own flag.
    CWorldClient client;
    CClientBattleWorld battle(client, CClientBattleWorld::Sources{});
    CCamera& camera = GetCamera();
    const std::int32_t flags = camera.GetFlags();
    for (const bool held : {false, true, false}) {
        battle.HoldCamera(held);
        EXPECT_EQ((camera.GetFlags() & CCamera::kFlagHeld) != 0, held);
        EXPECT_EQ(camera.GetFlags() & ~CCamera::kFlagHeld, flags & ~CCamera::kFlagHeld);
    }
    camera.SetFlags(flags);
}

// ---- quest news ----

TEST_F(BattleScreenTest, QuestVariablesWriteTheirLinesAndAskForTheirSounds) {
    world_.entries["quest gate"] = "The Gate\nmore words";
    world_.subObjectives["gate/key"] = "Find the key";
    world_.vars["q.zone.gate"] = 1;
    const std::string bell = "\a";
    struct Case {
        const char* name;
        float value;
        const char* line; // empty: nothing at all
        int sound;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"q.zone.gate", 1, "New quest: The Gate", 1},
        {"q.zone.gate", 2, "Quest done: The Gate", 3},
        {"q.zone.gate", 3, "Quest failed: The Gate", 1},
        {"q.zone.gate", nan, "New quest: The Gate", 0},
        {"q.zone.gate", 1e30f, "New quest: The Gate", 3},
        {"q.zone.gate", -5, "New quest: The Gate", 0},
        {"q.zone.gate", 0, "", 0},
        {"q.zone.nothing", 1, "New quest: ", 1},
        {"q.zone.gate.key", 2, "Task done: Find the key", 2},
        {"q.zone.gate.key", 3, "Task failed: Find the key", 1},
        {"q.zone.other.key", 1, "", 0},
        {"z.gz1g", 1, "", 0},
        {"q.x", 1, "", 0},
        {"q.zone", 2, "", 0},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        ui_.Update(); // plays and clears the last request
        const std::string before = screen_->GetLogPanel().text;
        screen_->OnScriptVariable(c.name, c.value);
        const std::string added = screen_->GetLogPanel().text.substr(before.size());
        EXPECT_EQ(screen_->GetQuestSoundRequest(), c.sound);
        if (*c.line == 0) {
            EXPECT_EQ(added, "");
            continue;
        }
        // The colour code, a blank, the headline and title, the body colour.
        ASSERT_GE(added.size(), 5u);
        EXPECT_EQ(added.substr(0, 2), bell + "C");
        EXPECT_NE(added.find(c.line), std::string::npos) << added;
        EXPECT_EQ(added.substr(added.size() - 6), bell + "C\xE4\xD7\xA7\n");
        EXPECT_TRUE(screen_->IsQuestNews());
    }
}

TEST_F(BattleScreenTest, ACompletedQuestPlaysCompleteEvenWithASubObjectiveInTheSameFrame) {
    world_.vars["q.zone.gate"] = 1;
    Start();
    screen_->OnScriptVariable("q.zone.gate", 2);
    screen_->OnScriptVariable("q.zone.gate.key", 2);
    ui_.Update();
    ASSERT_FALSE(sounds_.GetRequests().empty());
    EXPECT_EQ(sounds_.GetRequests().back().name, "buttons\\complete.wav");
    EXPECT_EQ(screen_->GetQuestSoundRequest(), 0);
}

// ---- voices ----

TEST_F(BattleScreenTest, ASpokenLineGoesToTheLogUnderTheSpeakersName) {
    StartWithHeroes();
    world_.voices[11] = "arwen_hello";
    world_.entries["say arwen_hello"] = "Well met.\r\n";
    ui_.OnCombatMessage(11, 5);
    EXPECT_NE(screen_->GetLogPanel().text.find("Arwen:\nWell met.\n"), std::string::npos);
    // A unit the client does not know, and a line without its entry, write nothing.
    const std::string before = screen_->GetLogPanel().text;
    screen_->OnMessage(99, 5, nullptr);
    world_.voices[12] = "no_entry";
    screen_->OnMessage(12, 5, nullptr);
    EXPECT_EQ(screen_->GetLogPanel().text, before);
    // A unit without an object name takes its prototype's "unit" entry.
    world_.units[12].name.clear();
    world_.units[12].prototype = "Dwarf Warrior";
    world_.entries["unit Dwarf_Warrior"] = "Dwarf\nwho fights";
    EXPECT_EQ(screen_->GetUnitName(12), "Dwarf");
    ASSERT_NE(screen_->GetLogControl(), nullptr);
}

// ---- selection and orders ----

TEST_F(BattleScreenTest, HeroKeysSelectAndAClickOnTheGroundSendsTheMove) {
    StartWithHeroes();
    Key(kKeySelect2);
    EXPECT_EQ(screen_->GetSelectedHeroes(), std::vector<std::int32_t>{12});
    // The records' selected bytes go to the server world as one operation.
    ASSERT_FALSE(world_.selectionWrites.empty());
    EXPECT_FALSE(world_.selectionWrites.back()[0].selected);
    EXPECT_TRUE(world_.selectionWrites.back()[1].selected);
    Click(600, 400);
    EXPECT_EQ(world_.Orders(), std::vector<std::string>{"move 12 to 600,400 mode 0"});
    // Shift adds a hero; both go.
    ui_.shiftDown = true;
    Key(kKeySelect1);
    ui_.shiftDown = false;
    Click(650, 450);
    EXPECT_EQ(world_.Orders().back(), "move 11 12 to 650,450 mode 0");
    EXPECT_EQ(screen_->GetLastNods().size(), 2u);
}

TEST_F(BattleScreenTest, ClicksOnUnitsGiveTheOrdersOfTheirKind) {
    StartWithHeroes();
    Key(kKeySelect1);
    ui_.shiftDown = true;
    Key(kKeySelect2);
    ui_.shiftDown = false;
    struct Case {
        const char* what;
        bool ctrl, alt;
        int x;
        const char* order; // empty: no order
    };
    const Case cases[] = {
        {"an enemy is attacked by both", false, false, 300, "attack 11 12 target 20 at 6 flag 0"},
        {"a friend is walked to", false, false, 400, "move 11 12 to 60,60 mode 0"},
        {"Ctrl attacks a friend", true, false, 400, "attack 11 12 target 21 at 6 flag 0"},
        {"Alt walks to the dead", false, true, 500, "move 11 12 to 70,70 mode 0"},
        {"a plain click on the dead orders no move", false, false, 500, ""},
        {"Ctrl on the ground attack-moves", true, false, 700, "attack-move 11 12 to 700,100 mode 0"},
    };
    for (const Case& c : cases) {
        world_.log.clear();
        ui_.ctrlDown = c.ctrl;
        ui_.altDown = c.alt;
        Click(c.x, 100);
        ui_.ctrlDown = ui_.altDown = false;
        const std::vector<std::string> orders = world_.Orders();
        if (*c.order == 0)
            EXPECT_TRUE(orders.empty()) << c.what;
        else
            EXPECT_EQ(orders, std::vector<std::string>{c.order}) << c.what;
    }
    // Each ordered hero nods with its own delay, from the interface's generator.
    world_.log.clear();
    Click(300, 100);
    ASSERT_EQ(screen_->GetLastNods().size(), 2u);
    EXPECT_NE(screen_->GetLastNods()[0], screen_->GetLastNods()[1]);
    for (float d : screen_->GetLastNods()) {
        EXPECT_LE(d, 0.0f);
        EXPECT_GE(d, -0.3f);
    }
}

TEST_F(BattleScreenTest, CalledShotKeysAimTheAttackAndGoOffWhenTheScreenIsCovered) {
    StartWithHeroes();
    Key(kKeySelect1);
    ui_.OnKeyDown(0, 1, kKeyLeftHand);
    ui_.OnKeyDown(0, 1, kKeyHead);
    EXPECT_EQ(screen_->GetHitLocation(), 0);
    ui_.OnKeyUp(0, 1, kKeyHead);
    EXPECT_EQ(screen_->GetHitLocation(), 2);
    shell_.shapes.clear();
    ui_.OnMouseMove(0, 400, 100);
    EXPECT_EQ(shell_.shapes.back(), CBattleScreen::kShapeCalledShot + 2);
    Click(400, 100);
    EXPECT_EQ(world_.Orders().back(), "attack 11 target 21 at 2 flag 0");
    screen_->Deactivate();
    EXPECT_EQ(screen_->GetHitLocation(), CBattleScreen::kHitLocationNone);
}

TEST_F(BattleScreenTest, TheCursorTellsWhatAClickWillDo) {
    StartWithHeroes();
    struct Case {
        const char* what;
        bool ctrl;
        int x;
        int shape;
    };
    Key(kKeySelect1);
    const Case cases[] = {
        {"enemy", false, 300, CBattleScreen::kShapeAttack},
        {"friend", false, 400, CBattleScreen::kShapeNormal},
        {"dead", false, 500, CBattleScreen::kShapeUse},
        {"Ctrl on the ground", true, 700, CBattleScreen::kShapeAttack},
        {"ground", false, 700, CBattleScreen::kShapeNormal},
    };
    for (const Case& c : cases) {
        shell_.shapes.clear();
        ui_.ctrlDown = c.ctrl;
        ui_.OnMouseMove(0, c.x, 100);
        ui_.ctrlDown = false;
        ASSERT_FALSE(shell_.shapes.empty()) << c.what;
        EXPECT_EQ(shell_.shapes.back(), c.shape) << c.what;
    }
}

TEST_F(BattleScreenTest, ADoubleClickOnAHeroWithNothingSelectedFollowsItWithoutSelecting) {
    world_.records = {};
    Start();
    ui_.NotifyHeroAdded(11);
    ui_.leftDoubleClick = true;
    screen_->ClickUnit(11, 100, 100);
    ui_.leftDoubleClick = false;
    EXPECT_EQ(world_.log.back(), "follow 11");
    EXPECT_TRUE(screen_->GetSelectedHeroes().empty());
    // With nothing selected a click on the ground orders nothing.
    Click(700, 500);
    EXPECT_TRUE(world_.Orders().empty());
}

TEST_F(BattleScreenTest, AHeroOutmatchedByMoreThanFiveLevelsSpeaksWhenSentToAttack) {
    StartWithHeroes();
    Key(kKeySelect1);
    for (const int gap : {5, 6}) {
        world_.units[20].level = 1 + gap;
        world_.log.clear();
        Click(300, 100);
        bool spoke = false;
        for (const std::string& l : world_.log)
            spoke = spoke || l == "voice 11 kind 10";
        EXPECT_EQ(spoke, gap == 6) << gap;
    }
}

// ---- faults ----

TEST_F(BattleScreenTest, ASelectedShownHeroDeletedFromTheClientWorldIsDropped) {
    StartWithHeroes();
    Key(kKeySelect2);
    world_.units.erase(12);
    ui_.Update();
    EXPECT_EQ(screen_->GetHeroes(), std::vector<std::int32_t>{11});
    EXPECT_TRUE(screen_->GetSelectedHeroes().empty());
    world_.log.clear();
    Click(600, 400);
    EXPECT_TRUE(world_.Orders().empty());
    // Its key clicked afterwards is no unit at all.
    screen_->ClickUnit(12, 600, 400);
    EXPECT_TRUE(world_.Orders().empty());
}

TEST_F(BattleScreenTest, ClicksNeverDrawFromTheSharedRandomTable) {
    StartWithHeroes();
    const CRandom before = SharedRandom();
    Key(kKeySelectAll);
    for (int i = 0; i < 5; ++i)
        Click(300, 100);
    screen_->OnMessage(11, 12, nullptr);
    const CRandom& after = SharedRandom();
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(std::memcmp(after.results, before.results, sizeof before.results), 0);
    EXPECT_EQ(screen_->GetSelectedHeroes().size(), 2u);
}

// ---- keys and boxes ----

TEST_F(BattleScreenTest, PauseEscapeAndTheBoxesOfTheEnd) {
    StartWithHeroes();
    Key(kKeyPause);
    EXPECT_TRUE(shell_.paused);
    screen_->SetTargeting(2, 1, -1);
    ui_.OnKeyDown(27, 1, 1);
    EXPECT_EQ(screen_->GetTargetingMode(), 0);
    EXPECT_EQ(ui_.GetScreenCount(), 1u);
    ui_.OnKeyDown(27, 1, 1);
    EXPECT_EQ(shell_.lines.back(), "escape menu: not there yet.");
    EXPECT_EQ(ui_.GetScreenCount(), 1u);

    screen_->OnEndOfGame(true);
    ASSERT_EQ(ui_.GetScreenCount(), 2u);
    auto* box = dynamic_cast<CMessageBoxScreen*>(ui_.GetTopScreen());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCommandId(), CMessageBoxScreen::QuitCommandId);
    EXPECT_EQ(box->GetFlags(), 3u);
    ui_.CloseAllScreens();

    Start();
    ui_.OnEndOfGame();
    box = dynamic_cast<CMessageBoxScreen*>(ui_.GetTopScreen());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCommandId(), CBattleScreen::kGameOverBox);
    EXPECT_EQ(box->GetTitle(), "game_over");
    ui_.OnKeyDown(27, 1, 1);
    ui_.Update();
    EXPECT_TRUE(ui_.closeAllRequested || ui_.GetScreenCount() == 0);
}

} // namespace
