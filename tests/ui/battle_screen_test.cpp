/*
 * Drives the battle screen through the interface object with a fake world and a recording shell
 * behind it, and checks what comes out: the fake world's text log, the orders in it, cursor
 * shapes, sounds, panel states and saved bytes. The fixture builds the interface, places units at
 * known display points and starts a screen with a fixed random seed. Most input goes through the
 * interface, so panels and covering boxes get their say, while some tests call the screen directly
 * to skip them. The interface owns the screen, so the fixture's pointer to it is good until the
 * screens are closed. The record, log tail and slide tests need no fixture.
 */
#include "ui/ingame/battle_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle_world_fake.h"
#include "foundation/named_variables.h"
#include "foundation/stream.h"
#include "panel_fixture.h"
#include "render/camera.h"
#include "services/settings.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/console_window.h"
#include "ui/ingame/client_battle_world.h"
#include "ui/ingame/clock_panel.h"
#include "ui/ingame/message_log_panel.h"
#include "ui/ingame/minimap_panel.h"
#include "ui/ingame/quick_item_panel.h"
#include "ui/ingame/skill_panel.h"
#include "ui/ingame/spell_panel.h"
#include "ui/ingame/weapon_panel.h"
#include "ui/ingame/unit_panel.h"
#include "ui/screens/message_box_screen.h"
#include "ui/scroll_text.h"
#include "world/world_client.h"

namespace {

using battletest::FakeBattleWorld;
using battletest::FakeMapObject;
using battletest::FakeUnit;

// Records what the screen asks of the shell, so that a test can compare it afterwards. Pause is
// kept as real state: the screen reads back what it set, and a test can set it before a key is
// sent.
class BattleShell : public paneltest::QuietShell {
public:
    void SetCursorShape(int shape) override { shapes.push_back(shape); }
    void LogLine(const std::string& text) override { lines.push_back(text); }
    // Codes without an entry give -1. A test binds a key by adding to the map: with SetUp's
    // entries code 0x10 gives action 17, while code 5 gives -1.
    int GetKeyAction(int code) override {
        auto it = actions.find(code);
        return it == actions.end() ? -1 : it->second;
    }
    bool IsPaused() override { return paused; }
    void SetPaused(bool p) override { paused = p; }
    // Session calls share the list with the log lines, so lines.back() is whichever of them came
    // last.
    void CloseSessions() override { lines.push_back("close sessions"); }
    void QuitNetworkGame() override { lines.push_back("quit network game"); }
    // Shapes pile up in call order. Tests clear the list before moving the mouse and then read
    // back(), so a shape left from an earlier move cannot pass for the new one.
    std::vector<int> shapes;
    std::vector<std::string> lines;
    // Scan code to action number. SetUp assigns the whole map, so further bindings have to be
    // added after it has run.
    std::map<int, int> actions;
    bool paused = false;
};

// Key codes (scan codes) the tests bind.
constexpr int kKeySelect1 = 2, kKeySelect2 = 3, kKeyHead = 0x10, kKeyLeftHand = 0x11, kKeyPause = 0x19,
              kKeySelectAll = 0x1E;

// Fixture with two heroes, an enemy, a friend and a dead unit in one row of the display. Its
// members outlive TearDown, which closes the screens while the shell, world and sound manager they
// use still exist.
class BattleScreenTest : public paneltest::PanelTest {
protected:
    void SetUp() override {
        // Static, so that the pointer handed to Open stays valid after SetUp returns.
        static const platform::SurfacePixelFormat format = platform::FormatX888();
        Open(800, 600, &format);
        // The interface is taken down and made again over shell_, so that key actions, texts and
        // pause come from the recording shell. The back buffer and the fonts have to be set again
        // after Create, before a screen starts.
        ui_.Destroy();
        ui_.Create(shell_, 800, 600, dir_.path().string());
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(800));
        // The tests see these actions at work: 55 and 56 select the first and second hero, 58
        // selects the whole party, 17 and 22 aim at a body part, and 1 toggles the pause.
        shell_.actions = {{kKeySelect1, 55},  {kKeySelect2, 56}, {kKeyHead, 17},
                          {kKeyLeftHand, 22}, {kKeyPause, 1},    {kKeySelectAll, 58}};
        shell_.texts = {{"combat_get_quest", "New quest:"},       {"combat_complete_quest", "Quest done:"},
                        {"combat_failed_quest", "Quest failed:"}, {"combat_get_subobj", "New task:"},
                        {"combat_complete_subobj", "Task done:"}, {"combat_failed_subobj", "Task failed:"}};
        // What is installed is a pointer to a member of this fixture, so TearDown takes it out
        // again before the member is destroyed.
        InstallSoundManager(&sounds_);
        // Heroes 11 and 12 at the left, an enemy 20 and a friend 21 in the
        // middle, a dead unit 22 at the right.
        world_.units[11] = Unit({1, 1, 0}, 100, 100, "Arwen");
        world_.units[12] = Unit({2, 2, 0}, 200, 100, "Borin");
        // The units stand 100 pixels apart and reach 20 pixels each way, so a point such as
        // 300,100 hits this one alone, whose box runs from 280 to 320. Tests pick their target by
        // x and keep y at 100.
        world_.units[20] = Unit({5, 5, 0}, 300, 100, "Orc");
        world_.units[20].enemy = true;
        world_.units[21] = Unit({6, 6, 0}, 400, 100, "Friend");
        world_.units[22] = Unit({7, 7, 0}, 500, 100, "Corpse");
        world_.units[22].dead = true;
        // The order of the records is the order of the hero list, and the first of them is the
        // hero a fresh start selects. The bool is the selected byte, which the screen writes back
        // to the world when the selection changes.
        world_.records = {{11, false}, {12, false}};
        // The unit panel in the top left corner takes the mouse over it: the
        // screens start with it slid away, so that the world under it (where
        // the first hero stands) takes the clicks.
        ui_.hudPanelOpen[0] = true;
    }
    // The screens go first: leaving a battle screen still calls the world, for instance to stop
    // sounds and reset the tick length. Only then is the sound manager taken away and the base
    // fixture torn down.
    void TearDown() override {
        ui_.CloseAllScreens();
        InstallSoundManager(nullptr);
        paneltest::PanelTest::TearDown();
    }
    // Takes a world position and the display point of the centre separately. The heroes, for one,
    // do not stand where their positions times ten would put them, so a logged point tells whether
    // an order used the click or the unit's position.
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
    // The interface over another shell, made as SetUp makes it.
    void Rebind(IInterfaceShell& shell) {
        ui_.CloseAllScreens();
        ui_.Destroy();
        ui_.Create(shell, 800, 600, dir_.path().string());
        ui_.SetBackBuffer(back_.get());
        ASSERT_TRUE(ui_.fonts.Create(800));
    }
    // Makes a screen, fresh without a state or loaded from one, and hands it to the interface. The
    // raw pointer is kept because ownership moves away with SetScreen; it dangles once the screens
    // are closed, until the next Start.
    CBattleScreen* Start(CStream* state = nullptr) {
        auto screen = std::make_unique<CBattleScreen>(&ui_, world_, state);
        screen_ = screen.get();
        // A fixed seed makes the nod delays the same on every run, so a test may demand that two
        // of them differ. The table starts 1, 7920, 15839. It is set before SetScreen, so nothing
        // the screen does once shown draws from another seed.
        std::uint32_t seed[CRandom::kSize] = {};
        for (int i = 0; i < CRandom::kSize; ++i)
            seed[i] = static_cast<std::uint32_t>(i * 7919 + 1);
        screen_->GetRandom().SeedWith(seed);
        ui_.SetScreen(std::move(screen));
        return screen_;
    }
    // Tells the interface of both heroes after the screen is up. A fresh start then selects hero
    // 11, the first record, so tests that call this begin with hero 11 selected unless the key
    // presses that follow change it.
    void StartWithHeroes() {
        Start();
        ui_.NotifyHeroAdded(11);
        ui_.NotifyHeroAdded(12);
    }
    // Press and release at one point, so no frame is dragged. The click goes through the
    // interface, and a HUD panel lying over the point takes it before the world does.
    void Click(int x, int y) {
        ui_.OnLButtonDown(1, x, y);
        ui_.OnLButtonUp(0, x, y);
    }
    // A full press and release. Tests that need a key held down send OnKeyDown alone, and Shift,
    // Ctrl and Alt are set as flags on the interface instead.
    void Key(int code) {
        ui_.OnKeyDown(0, 1, code);
        ui_.OnKeyUp(0, 1, code);
    }

    BattleShell shell_;
    FakeBattleWorld world_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    // Not owned; it points into the interface's screens and is valid between Start and
    // CloseAllScreens.
    CBattleScreen* screen_ = nullptr;
};

// ---- the saved record ----

std::vector<std::uint8_t> Bytes(CMemoryStream& s) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.GetSize()));
    // Writing leaves the position at the end, so the stream is wound back to copy it from its
    // first byte.
    s.Seek(0);
    if (!out.empty())
        s.Read(out.data(), static_cast<int>(out.size()));
    return out;
}

// Version 98 is used because it carries the exit fields besides the rest. Fields without an
// assertion of their own, such as the zoom, are covered by the byte comparison as far as they are
// written: a value lost in reading would change the second stream.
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

// Spells out the layout by hand: a count, that many int32 keys, the float zoom and the paused
// byte. Version 70 ends there, version 97 goes on with an int32 and the log text, and version 98
// with the exit's byte and area as well.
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
            // Not the length of the text, which has 5 characters: the text is delimited by its
            // closing zero, and this number just comes before it.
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
        // A field the version lacks keeps the default of a new record, which for the exit area is
        // -1 and not 0, as 0 is a real exit.
        EXPECT_EQ(r.exitArea, c.exit ? 4 : -1);
        // Ending exactly at the last byte shows that the reader took neither too few fields for
        // the version nor too many.
        EXPECT_EQ(s.GetPosition(), s.GetSize());
    }
}

// A refusal has to leave the caller's record as it was, even when several fields were read before
// the bad one. Counts and lengths come from the data, so they must be checked against the bytes
// present before memory is taken for them.
TEST(BattleRecordTest, ARecordTheBytesCannotBackIsRefusedWhole) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // A count of 10^9 keys would need 4,000,000,000 bytes, while 16 follow it. The bytes go in
    // lowest first.
    std::vector<std::uint8_t> hugeCount(20, 0);
    hugeCount[0] = 0x00; // 10^9 = 0x3B9ACA00
    hugeCount[1] = 0xCA;
    hugeCount[2] = 0x9A;
    hugeCount[3] = 0x3B;
    // The bytes are count 0, zoom 1.0 (00 00 80 3F), paused 0 and the int32 5 that precedes the
    // text.
    std::vector<std::uint8_t> bigLog = {0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 5, 0, 0, 0};
    // 1,048,576 characters. The closing zero and the exit fields added below make the record
    // complete, so the length of the text is the one ground left for refusing it.
    bigLog.insert(bigLog.end(), 1 << 20, 'x');
    bigLog.push_back(0);
    bigLog.insert(bigLog.end(), {0, 1, 0, 0, 0});
    // The same beginning, but the stream ends after two characters, so a reader looking for the
    // closing zero must stop at the end of the data.
    std::vector<std::uint8_t> noZero = {0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 5, 0, 0, 0, 'a', 'b'};
    // The negative count is -1. The cut record has one key, 11, and then two of the zoom's four
    // bytes, so it fails after the selection has been read, which is the case where a half-filled
    // record could leak out.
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
        // An empty vector may give a null data pointer, so nothing is written and the stream just
        // stays empty.
        if (!c.bytes.empty())
            s.Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
        s.Seek(0);
        BattleRecord r;
        // A marker that is in none of the records: it must still be there after the refusal.
        r.selected = {99};
        std::string error;
        EXPECT_FALSE(ReadBattleRecord(s, 98, r, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(r.selected, std::vector<std::int32_t>{99}) << c.what;
    }
}

// The tail must fit the cap, begin at a line start and be the very end of the text. Cutting
// mid-line would show a broken first line in the log panel.
TEST(BattleRecordTest, TheLogKeepsItsLast32KiBCutAtALineStart) {
    EXPECT_EQ(KeepLogTail("a\nb\n"), "a\nb\n");
    std::string text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "line " + std::to_string(i) + " of the log\n";
    const std::string kept = KeepLogTail(text);
    EXPECT_LE(kept.size(), CBattleScreen::kMaxLogText);
    EXPECT_GT(kept.size(), CBattleScreen::kMaxLogText - 40);
    // Searching backwards from position 0 can match nowhere but at 0, which makes this a test for
    // the beginning of the string.
    EXPECT_EQ(kept.rfind("line ", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - kept.size()), kept);
    // One line longer than the cap leaves nothing rather than half a line.
    EXPECT_EQ(KeepLogTail(std::string(40000, 'x')), "");
}

// The count claims 10^9 keys and one follows. The screen must come up without a selection, say in
// the log that the record was refused, and empty the stream all the same.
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
    // A start with a state is not a fresh one, even when the state was refused, so the first
    // hero's selection and the autosave of a new zone do not wait.
    EXPECT_FALSE(screen_->IsStartPending());
}

// The saved selection has to wait: the units are not known when the screen is built, so the
// record's key 12 is held until that hero is added. Pause and log text apply at once.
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
    EXPECT_EQ(screen_->GetLogPanel()->GetMessageText(), r.logText);
    ui_.NotifyHeroAdded(11);
    ui_.NotifyHeroAdded(12);
    // Hero 11 comes first in the records, yet it is not selected: the saved selection replaces the
    // fresh start's choice.
    EXPECT_EQ(screen_->GetSelectedHeroes(), std::vector<std::int32_t>{12});
    EXPECT_FALSE(screen_->IsStartPending());
    CMemoryStream saved;
    screen_->StoreState(saved);
    CMemoryStream expected;
    // Comparing with the record that was loaded also covers the zoom of 1.5, which has no
    // assertion of its own: it must come back out of the screen unchanged.
    WriteBattleRecord(expected, r);
    EXPECT_EQ(Bytes(saved), Bytes(expected));
}

// The start stays pending until heroes have appeared and Autosave has run. Hero 12 arrives first
// here, but the selection and the camera still end on hero 11, because the records and not the
// arrivals decide the order.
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

TEST_F(BattleScreenTest, TheNetworkHeroListFollowsTheSessionsPlayers) {
    // A network game: the list holds the heroes of the players in the zone
    // whose units the client world has, ascending, the local player's first
    // and selected; it is built again only when what it was built from
    // changes, and the camera follows a new local hero.
    world_.network = true;
    world_.units[30] = Unit({8, 8, 0}, 600, 100, "Cara");
    // The first number is the player's status, 0 in the zone and 2 in camp, and the second the
    // hero's key, -1 for none. Hero 11 has a unit in the world, so its status alone keeps it out
    // of the list.
    const std::vector<BattleSessionPlayer> players = {
        {0, 21, 5, "", ""}, // present
        {0, 12, 6, "", ""}, // present, the local player's
        {2, 11, 7, "", ""}, // in camp: absent
        {0, 40, 8, "", ""}, // no unit here yet: absent
        {0, -1, 9, "", ""}, // no hero yet: absent
        {0, 12, 6, "", ""}, // the same hero twice
    };
    world_.session.players = players;
    world_.session.localHeroKey = 12;
    Start();
    // Counts over the whole log, which is not cleared between the steps, so the expected numbers
    // below are running totals.
    const auto count = [&](const std::string& line) {
        return std::count(world_.log.begin(), world_.log.end(), line);
    };
    // A step changes one thing, then one frame runs. The count of "select 12" goes up by one
    // whenever the list is built again with a local hero, and so tells a rebuild from a frame that
    // found nothing new.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::int32_t> heroes;
        std::vector<bool> selected;
        std::ptrdiff_t selects12, follows12;
    };
    // The selects run 1, 1, 1, 2, 3, 4, 4: the second frame and a mere reordering build nothing,
    // and in the last step there is no local hero to select. The follows stay at 1 because the
    // local hero remains 12. Index 3 is the camp player, as the reordering step has reversed the
    // six players and moved index 2 there.
    const Step steps[] = {
        {"first frame", [] {}, {12, 21}, {true, false}, 1, 1},
        {"nothing changed", [] {}, {12, 21}, {true, false}, 1, 1},
        {"the players listed in another order",
         [&] { world_.session.players.assign(players.rbegin(), players.rend()); },
         {12, 21},
         {true, false},
         1,
         1},
        {"hero 40 comes into the client world",
         [&] {
             world_.units[40] = Unit({9, 9, 0}, 700, 100, "Dain");
         },
         {12, 21, 40},
         {true, false, false},
         2,
         1},
        {"the camp player comes back to the zone",
         [&] { world_.session.players[3].status = 0; },
         {12, 11, 21, 40},
         {true, false, false, false},
         3,
         1},
        {"hero 21 is deleted by the client world",
         [&] { world_.units.erase(21); },
         {12, 11, 40},
         {true, false, false},
         4,
         1},
        {"the local player is no longer known",
         [&] { world_.session.localHeroKey = -1; },
         {11, 12, 40},
         {false, false, false},
         4,
         1},
    };
    for (const Step& step : steps) {
        step.change();
        ui_.Update();
        EXPECT_EQ(screen_->GetHeroes(), step.heroes) << step.what;
        EXPECT_EQ(screen_->GetSelectedFlags(), step.selected) << step.what;
        EXPECT_EQ(count("select 12"), step.selects12) << step.what;
        EXPECT_EQ(count("follow 12"), step.follows12) << step.what;
    }
    // Without a local hero the camera stops following.
    EXPECT_EQ(count("follow -1"), 1);
    // The heroes a single-player screen adds from the party do not come in.
    EXPECT_EQ(count("select 11"), 0);
}

// The session is filled with a hero that would change the list, so a screen that looked at it
// would fail twice: in the read count and in the heroes.
TEST_F(BattleScreenTest, TheSinglePlayerHeroListNeverReadsTheSession) {
    world_.session.players = {{0, 21, 5, "", ""}};
    world_.session.localHeroKey = 21;
    StartWithHeroes();
    ui_.Update();
    ui_.Update();
    EXPECT_EQ(world_.sessionReads, 0);
    EXPECT_EQ(screen_->GetHeroes(), (std::vector<std::int32_t>{11, 12}));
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
    EXPECT_EQ(std::count(world_.log.begin(), world_.log.end(), "hold camera"), 1);

    // Over the program's client world the hold is the camera's own flag.
    CWorldClient client;
    CClientBattleWorld battle(client, CClientBattleWorld::Sources{});
    CCamera& camera = GetCamera();
    // The camera is shared by the whole program, so its flags are kept here and put back at the
    // end; a held flag left behind would reach later tests.
    const std::int32_t flags = camera.GetFlags();
    // Clearing is tried before and after setting. Masking out the held bit on both sides checks
    // that the other flags pass through untouched.
    for (const bool held : {false, true, false}) {
        battle.HoldCamera(held);
        EXPECT_EQ((camera.GetFlags() & CCamera::kFlagHeld) != 0, held);
        EXPECT_EQ(camera.GetFlags() & ~CCamera::kFlagHeld, flags & ~CCamera::kFlagHeld);
    }
    camera.SetFlags(flags);
}

// ---- quest news ----

TEST_F(BattleScreenTest, QuestVariablesWriteTheirLinesAndAskForTheirSounds) {
    // The quest's title is the first line of its entry, so "more words" must not show. A task's
    // text is found under quest and task joined by a slash, and the quest's own variable is set to
    // 1 so that the task belongs to a quest already given.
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
    // Three name parts make a quest, four a task; two parts or another prefix write nothing.
    // Values 1, 2 and 3 mean given, done and failed, and 0 is silent. Odd numbers must not break
    // the choice: NaN and -5 fall back to the "New quest" headline without a sound, and 1e30 gets
    // that headline with sound 3. A quest without an entry still gets its headline, with an empty
    // title.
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
        // A copy, because the getter gives the live text. What the variable added is then whatever
        // follows the old length.
        const std::string before = screen_->GetLogPanel()->GetMessageText();
        screen_->OnScriptVariable(c.name, c.value);
        const std::string added = screen_->GetLogPanel()->GetMessageText().substr(before.size());
        EXPECT_EQ(screen_->GetQuestSoundRequest(), c.sound);
        if (*c.line == 0) {
            EXPECT_EQ(added, "");
            continue;
        }
        // The colour code, a blank, the headline and title, the body colour.
        ASSERT_GE(added.size(), 5u);
        EXPECT_EQ(added.substr(0, 2), bell + "C");
        EXPECT_NE(added.find(c.line), std::string::npos) << added;
        // Six bytes close the line: the bell, the letter C, three colour bytes and the line break.
        // Text written afterwards therefore starts in the body colour again.
        EXPECT_EQ(added.substr(added.size() - 6), bell + "C\xE4\xD7\xA7\n");
        EXPECT_TRUE(screen_->IsQuestNews());
    }
    // The island's quest list opens on the quest given last: neither a task
    // nor a finished quest takes its place.
    EXPECT_EQ(ui_.lastActivatedQuestId, "nothing");
    screen_->OnScriptVariable("q.zone.gate", 2);
    screen_->OnScriptVariable("q.zone.gate.key", 1);
    EXPECT_EQ(ui_.lastActivatedQuestId, "nothing");
}

// Two requests fall into one frame, 3 for the finished quest and then 2 for the task. The later
// and lower one must not overwrite the first, and playing the sound in Update sets the request
// back to 0.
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
    // The unit's voice names the line and the entry "say " plus that name holds the words. The
    // carriage return is dropped on the way to the log.
    world_.voices[11] = "arwen_hello";
    world_.entries["say arwen_hello"] = "Well met.\r\n";
    ui_.OnCombatMessage(11, 5);
    EXPECT_NE(screen_->GetLogPanel()->GetMessageText().find("Arwen:\nWell met.\n"), std::string::npos);
    // A unit the client does not know, and a line without its entry, write nothing.
    const std::string before = screen_->GetLogPanel()->GetMessageText();
    // Unit 99 is not in the world. Unit 12 is, but its voice has no entry. Either way not even the
    // speaker's name may be written.
    screen_->OnMessage(99, 5, nullptr);
    world_.voices[12] = "no_entry";
    screen_->OnMessage(12, 5, nullptr);
    EXPECT_EQ(screen_->GetLogPanel()->GetMessageText(), before);
    // A unit without an object name takes its prototype's "unit" entry.
    world_.units[12].name.clear();
    // The blank in the prototype becomes an underscore in the entry's key, and only the first line
    // of the entry is the name.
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
    // The write holds the records in their own order, so index 0 is hero 11 and index 1 hero 12.
    // Both bytes travel even though just one hero is selected.
    EXPECT_FALSE(world_.selectionWrites.back()[0].selected);
    EXPECT_TRUE(world_.selectionWrites.back()[1].selected);
    // A point without a unit under it and clear of the panels, so the order carries the clicked
    // display point itself.
    Click(600, 400);
    EXPECT_EQ(world_.Orders(), std::vector<std::string>{"move 12 to 600,400 mode 0"});
    // Shift adds a hero; both go.
    ui_.shiftDown = true;
    Key(kKeySelect1);
    ui_.shiftDown = false;
    Click(650, 450);
    EXPECT_EQ(world_.Orders().back(), "move 11 12 to 650,450 mode 0");
    // One nod per hero that got the order.
    EXPECT_EQ(screen_->GetLastNods().size(), 2u);
}

// Both heroes are selected first, and a row then changes the modifier or the target. Orders to
// walk to a unit go to where it stands, not to where it was clicked: the friend at 6,6 gives 60,60
// although the click was at 400,100. The 6 in the attacks is what is sent when no called shot is
// held.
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
        {"a plain click on the dead acts on the body", false, false, 500, "body 11 12 on 22 flag 0"},
        // Off the HUD: the minimap covers the top right corner.
        {"Ctrl on the ground attack-moves", true, false, 600, "attack-move 11 12 to 600,100 mode 0"},
    };
    for (const Case& c : cases) {
        // The log is emptied for each row, so an order left over from the row before cannot
        // satisfy the check.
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
    // The delays lie between -0.3 and 0, so the heroes do not nod in step.
    for (float d : screen_->GetLastNods()) {
        EXPECT_LE(d, 0.0f);
        EXPECT_GE(d, -0.3f);
    }
}

// The keys count while held. With both down the head, 0, is aimed at; once it is released the left
// hand, 2, still held, counts again. An aimed click attacks even a friend without Ctrl.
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
    // The called-shot cursors lie in a row from the base shape, one for each hit location, so the
    // left hand's is the base plus 2.
    EXPECT_EQ(shell_.shapes.back(), CBattleScreen::kShapeCalledShot + 2);
    Click(400, 100);
    EXPECT_EQ(world_.Orders().back(), "attack 11 target 21 at 2 flag 0");
    // The left hand key has had no release yet. A covered screen would not see one, so Deactivate
    // has to drop the aim itself.
    screen_->Deactivate();
    EXPECT_EQ(screen_->GetHitLocation(), CBattleScreen::kHitLocationNone);
}

// The panel has two units, the selected one and the hovered one, and moving the mouse must change
// the second without touching the first. -1 stands for none in both.
TEST_F(BattleScreenTest, TheUnitPanelFollowsTheSelectionAndTheUnitUnderTheMouse) {
    StartWithHeroes();
    CUnitInfoPanel* panel = screen_->GetUnitPanel();
    ASSERT_NE(panel, nullptr);
    // The game starts with the first hero selected.
    ASSERT_EQ(screen_->GetSelectedHeroes(), (std::vector<std::int32_t>{11}));
    EXPECT_EQ(panel->GetSelectedUnit(), 11);
    Key(kKeySelect2);
    EXPECT_EQ(panel->GetSelectedUnit(), 12);
    Key(kKeySelect1);
    EXPECT_EQ(panel->GetSelectedUnit(), 11);
    struct Case {
        const char* what;
        int x;
        std::int32_t hovered;
    };
    const Case cases[] = {
        {"an enemy", 300, 20}, {"a friend", 400, 21},   {"the dead", 500, -1},
        {"a hero", 200, 12},   {"the ground", 600, -1}, // off the minimap
    };
    for (const Case& c : cases) {
        ui_.OnMouseMove(0, c.x, 100);
        EXPECT_EQ(panel->GetHoveredUnit(), c.hovered) << c.what;
        EXPECT_EQ(panel->GetSelectedUnit(), 11) << c.what;
    }
    // A dragged frame forgets the hovered unit.
    ui_.OnMouseMove(0, 300, 100);
    ASSERT_EQ(panel->GetHoveredUnit(), 20);
    // The press is on the enemy that was just hovered. The move of 80 pixels each way turns it
    // into a frame, and the frame, which has no hero inside, leaves the selection as it was on
    // release.
    ui_.OnLButtonDown(1, 300, 100);
    ui_.OnMouseMove(1, 380, 180);
    ASSERT_TRUE(screen_->IsFrameSelection());
    EXPECT_EQ(panel->GetHoveredUnit(), -1);
    ui_.OnLButtonUp(0, 380, 180);
    // With no hero selected the panel's selected unit is none again.
    ASSERT_EQ(screen_->GetSelectedHeroes(), (std::vector<std::int32_t>{11}));
    ui_.shiftDown = true;
    // With Shift a hero's key toggles it, so the hero already selected goes out and no one is
    // left.
    Key(kKeySelect1);
    ui_.shiftDown = false;
    ASSERT_TRUE(screen_->GetSelectedHeroes().empty());
    EXPECT_EQ(panel->GetSelectedUnit(), -1);
}

// The shapes must agree with the orders the clicks give: attack for an enemy, or with Ctrl, use
// for a body, and the normal shape wherever the click walks.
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
        {"Ctrl on the ground", true, 600, CBattleScreen::kShapeAttack},
        {"ground", false, 600, CBattleScreen::kShapeNormal},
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
    // Without party records the fresh start has no first hero to select, so the list gets its hero
    // while the selection stays empty.
    world_.records = {};
    Start();
    ui_.NotifyHeroAdded(11);
    // The flag is set by hand and the screen called directly, as two quick clicks through the
    // interface would depend on timing.
    ui_.leftDoubleClick = true;
    screen_->ClickUnit(11, 100, 100);
    ui_.leftDoubleClick = false;
    EXPECT_EQ(world_.log.back(), "follow 11");
    EXPECT_TRUE(screen_->GetSelectedHeroes().empty());
    // With nothing selected a click on the ground orders nothing.
    Click(700, 500);
    EXPECT_TRUE(world_.Orders().empty());
}

// The enemy's level is 6 in the first round and 7 in the second. A gap of exactly 5 stays silent
// and 6 speaks, which pins the limit as more than five.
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

// ---- targeting modes ----

// Map objects under the display and zone exits on the ground (display / 10).
void AddTargets(FakeBattleWorld& world) {
    // This lever is the pattern for the two after it: they copy its height on the display and its
    // flags, and change their x range. Its three numbers are matched against the screen's science
    // parameter, which the tests set to 5, 6, 7.
    FakeMapObject lever;
    lever.x1 = 600, lever.y1 = 300, lever.x2 = 640, lever.y2 = 340;
    lever.science = true;
    lever.takes = {5, 6, 7};
    world.mapObjects[30] = lever;
    FakeMapObject hidden = lever;
    hidden.x1 = 700, hidden.x2 = 740;
    hidden.hidesCursor = true;
    world.mapObjects[31] = hidden;
    FakeMapObject other = lever;
    other.x1 = 200, other.x2 = 240;
    // Differs from the science parameter, so a quest item does not fit here although the object is
    // a lever like the others.
    other.takes = {1, 0, 0};
    world.mapObjects[33] = other;
    FakeMapObject crate;
    crate.x1 = 300, crate.y1 = 300, crate.x2 = 340, crate.y2 = 340;
    world.mapObjects[34] = crate;
    // Ground units are a tenth of the display's, so the first exit covers 500 to 600 by 450 to 480
    // and a click at 550,460 lies in it. An exit's place in this list is its area number. The
    // variable set below marks "gate" as already open.
    world.exits = {{"north", 50, 45, 60, 48}, {"none", 60, 45, 70, 48}, {"gate", 70, 45, 80, 48}};
    world.vars["z.gate"] = 1;
}

// A wrong target must leave the mode on, so that the player can try again, while an order that
// went out ends it. Ctrl's attack passes the mode by and leaves it on as well.
TEST_F(BattleScreenTest, EachTargetingModeSendsItsOrderOnAClickAndEndsOnlyWhenItDoes) {
    AddTargets(world_);
    // Slot 2 of hero 11 is a scroll, which works on its user alone; slot 1 is an ordinary item.
    world_.scrolls.insert({11, 2});
    StartWithHeroes();
    struct Case {
        const char* what;
        int mode, slot, parameter;
        int x, y;
        bool both, dbl, ctrl;
        std::vector<std::string> orders; // empty: none, and the mode stays
    };
    using V = std::vector<std::string>;
    // A spell at a point takes a unit's position: the friend at 6,6 gives 60,60, and the caster at
    // 1,1 gives 10,11, a tenth of a unit behind it. The point 0,0 counts as no ground. Science
    // sends action 1 on units and 0 on map objects, and the last flag is 1 for a double click. The
    // quest item sends its own parameter, 77, whereas science sends -1.
    const Case cases[] = {
        {"spell on an enemy", 1, 3, -1, 300, 100, false, false, false, V{"spell 3 by 11 on 20 flag 0"}},
        {"spell on the ground", 1, 3, -1, 700, 500, false, false, false, V{}},
        {"spell on the dead", 1, 3, -1, 500, 100, false, false, false, V{}},
        {"spell on an enemy by both", 1, 3, -1, 300, 100, true, false, false,
         V{"spell 3 by 11 on 20 flag 0", "spell 3 by 12 on 20 flag 0"}},
        {"Ctrl attacks whatever the mode", 1, 3, -1, 400, 100, false, false, true,
         V{"attack 11 target 21 at 6 flag 0"}},
        {"point spell on the ground", 2, 4, -1, 700, 500, false, false, false, V{"spell 4 by 11 at 700,500"}},
        {"point spell on a unit lands at its feet", 2, 4, -1, 400, 100, false, false, false,
         V{"spell 4 by 11 at 60,60"}},
        {"point spell at the origin", 2, 4, -1, 0, 0, false, false, false, V{}},
        {"point spell on the caster lands behind it", 2, 4, -1, 100, 100, false, false, false,
         V{"spell 4 by 11 at 10,11"}},
        {"quick item on an enemy", 3, 1, -1, 300, 100, false, false, false, V{"item 1 by 11 on 20 flag 0"}},
        {"scroll on an enemy", 3, 2, -1, 300, 100, false, false, false, V{}},
        {"scroll on its user", 3, 2, -1, 100, 100, false, false, false, V{"item 2 by 11 on 11 flag 0"}},
        {"point item on the ground", 4, 0, -1, 700, 500, false, false, false, V{"item 0 by 11 at 700,500"}},
        {"quest item on the lever it fits", 6, 5, 77, 620, 320, false, false, false,
         V{"act 11 on 30 action 0 parameter 77 flag 0"}},
        {"quest item on a lever it does not fit", 6, 5, 77, 220, 320, false, false, false, V{}},
        {"quest item on a crate", 6, 5, 77, 320, 320, false, false, false, V{}},
        {"follow an enemy", 7, 0, -1, 300, 100, true, false, false,
         V{"follow-order 11 after 20", "follow-order 12 after 20"}},
        {"follow the ground", 7, 0, -1, 700, 500, false, false, false, V{}},
        {"follow the dead", 7, 0, -1, 500, 100, false, false, false, V{}},
        {"science on a unit", 8, 1, 0, 400, 100, false, false, false,
         V{"act 11 on 21 action 1 parameter -1 flag 0"}},
        {"science on the dead", 8, 1, 0, 500, 100, false, true, false,
         V{"act 11 on 22 action 1 parameter -1 flag 1"}},
        {"science on an own hero", 8, 1, 0, 100, 100, false, false, false, V{}},
        {"science on a lever", 8, 1, 0, 620, 320, false, true, false,
         V{"act 11 on 30 action 0 parameter -1 flag 1"}},
        {"science on a lever that hides its cursor", 8, 1, 0, 720, 320, false, false, false,
         V{"act 11 on 31 action 0 parameter -1 flag 0"}},
        {"science on a crate", 8, 1, 0, 320, 320, false, false, false, V{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pressed without Shift the key replaces the selection, so a second hero added for the row
        // before is gone again.
        Key(kKeySelect1);
        if (c.both) {
            ui_.shiftDown = true;
            Key(kKeySelect2);
            ui_.shiftDown = false;
        }
        screen_->SetScienceParameter({5, 6, 7});
        // Set anew for each row, since the row before may have ended its mode or left it standing.
        screen_->SetTargeting(c.mode, c.slot, c.parameter);
        world_.log.clear();
        ui_.ctrlDown = c.ctrl;
        ui_.leftDoubleClick = c.dbl;
        // Calls the screen with the unit the fake finds under the point, so no panel or edge of
        // the display can take the click.
        screen_->ClickUnit(world_.PickUnit(c.x, c.y), c.x, c.y);
        ui_.ctrlDown = ui_.leftDoubleClick = false;
        EXPECT_EQ(world_.Orders(), c.orders);
        // The mode ends with the order it led to; a click that orders nothing
        // (and Ctrl's attack) keeps it.
        const bool ends = !c.orders.empty() && !c.ctrl;
        // An ended mode reads 0, and its slot and parameter -1, so stale values cannot reach the
        // next order.
        EXPECT_EQ(screen_->GetTargetingMode(), ends ? 0 : c.mode);
        EXPECT_EQ(screen_->GetTargetingSlot(), ends ? -1 : c.slot);
        EXPECT_EQ(screen_->GetTargetingParameter(), ends ? -1 : c.parameter);
    }
}

// Sending and nodding are separate decisions: the world gets the order for both heroes, and the
// nod shows which of them could act on it.
TEST_F(BattleScreenTest, OrdersOfTheModesNodOnlyTheHeroesThatCanActAndFollowersSpeak) {
    StartWithHeroes();
    Key(kKeySelectAll);
    // Hero 12 lacks the mana: both are sent, only 11 nods.
    world_.canUse["12 3 spell"] = 1;
    screen_->SetTargeting(1, 3, -1);
    Click(300, 100);
    EXPECT_EQ(world_.Orders().size(), 2u);
    EXPECT_EQ(screen_->GetLastNods().size(), 1u);
    world_.log.clear();
    screen_->SetTargeting(7, 0, -1);
    Click(400, 100);
    std::vector<std::string> voices;
    for (const std::string& l : world_.log)
        if (l.rfind("voice", 0) == 0)
            voices.push_back(l);
    EXPECT_EQ(voices, (std::vector<std::string>{"voice 11 kind 7", "voice 12 kind 7"}));
    EXPECT_EQ(screen_->GetLastNods().size(), 2u);
}

// The row moves the mouse to the point before it clicks there, so the cursor and the order are
// checked against each other: the use shape may show only where the click acts on the object. With
// two heroes, or where the object hides its cursor, both must fall back to walking.
TEST_F(BattleScreenTest, APlainClickUsesAScienceTargetForOneHeroAndOtherwiseWalks) {
    AddTargets(world_);
    StartWithHeroes();
    struct Case {
        const char* what;
        int x, y;
        bool both;
        const char* order;
        int shape;
    };
    const Case cases[] = {
        {"one hero on a lever", 620, 320, false, "act 11 on 30 action 0 parameter -1 flag 0",
         CBattleScreen::kShapeUse},
        {"a lever that hides its cursor", 720, 320, false, "move 11 to 720,320 mode 0",
         CBattleScreen::kShapeNormal},
        {"two heroes on a lever", 620, 320, true, "move 11 12 to 620,320 mode 0",
         CBattleScreen::kShapeNormal},
        {"a crate", 320, 320, false, "move 11 to 320,320 mode 0", CBattleScreen::kShapeNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Key(kKeySelect1);
        if (c.both) {
            ui_.shiftDown = true;
            Key(kKeySelect2);
            ui_.shiftDown = false;
        }
        shell_.shapes.clear();
        ui_.OnMouseMove(0, c.x, c.y);
        ASSERT_FALSE(shell_.shapes.empty());
        EXPECT_EQ(shell_.shapes.back(), c.shape);
        world_.log.clear();
        Click(c.x, c.y);
        EXPECT_EQ(world_.Orders(), std::vector<std::string>{c.order});
    }
}

// Spells and quick items, modes 1 to 4, answer a bad target with the not usable shape, and modes 6
// to 8 with the not possible one. The early rows set mode 0 to look at exits, where an exit named
// "none" or already open shows nothing special.
TEST_F(BattleScreenTest, TheCursorShapeOfEachTargetingMode) {
    AddTargets(world_);
    world_.scrolls.insert({11, 2});
    StartWithHeroes();
    Key(kKeySelect1);
    struct Case {
        const char* what;
        int mode, slot;
        int x, y;
        bool alt;
        int shape;
    };
    using B = CBattleScreen;
    const Case cases[] = {
        {"no mode: an exit", 0, -1, 550, 460, false, B::kShapeExit},
        {"no mode: an exit named none", 0, -1, 650, 460, false, B::kShapeNormal},
        {"no mode: an exit already open", 0, -1, 750, 460, false, B::kShapeNormal},
        {"Alt over an exit", 0, -1, 550, 460, true, B::kShapeExit},
        {"Alt over an enemy", 0, -1, 300, 100, true, B::kShapeNormal},
        {"spell: an enemy", 1, 3, 300, 100, false, B::kShapeUsable},
        {"spell: the ground", 1, 3, 700, 500, false, B::kShapeNotUsable},
        {"spell: without the mana", 1, 4, 300, 100, false, B::kShapeNotUsable},
        {"point spell: the ground", 2, 3, 700, 500, false, B::kShapeUsable},
        {"point spell: the origin", 2, 3, 0, 0, false, B::kShapeNotUsable},
        {"point spell: without the mana", 2, 4, 700, 500, false, B::kShapeNotUsable},
        {"quick item: an enemy", 3, 1, 300, 100, false, B::kShapeUsable},
        {"scroll: an enemy", 3, 2, 300, 100, false, B::kShapeNotUsable},
        {"scroll: its user", 3, 2, 100, 100, false, B::kShapeUsable},
        {"scroll: the dead", 3, 2, 500, 100, false, B::kShapeNotUsable},
        {"point item: the ground", 4, 1, 700, 500, false, B::kShapeUsable},
        {"point item: empty slot", 4, 3, 700, 500, false, B::kShapeNotUsable},
        {"quest item: a lever it fits", 6, 0, 620, 320, false, B::kShapeUse},
        {"quest item: a lever it does not fit", 6, 0, 220, 320, false, B::kShapeNotPossible},
        {"quest item: the ground", 6, 0, 700, 500, false, B::kShapeNotPossible},
        {"follow: an enemy", 7, 0, 300, 100, false, B::kShapeExit},
        {"follow: the dead", 7, 0, 500, 100, false, B::kShapeNotPossible},
        {"science: the ground", 8, 1, 700, 500, false, B::kShapeNotPossible},
        {"science: a lever", 8, 1, 620, 320, false, B::kShapeUse},
        {"science: a crate", 8, 1, 320, 320, false, B::kShapeNotPossible},
        {"science: an own hero", 8, 1, 100, 100, false, B::kShapeNotPossible},
        {"science: a friend", 8, 1, 400, 100, false, B::kShapeScience},
        {"science: the dead", 8, 1, 500, 100, false, B::kShapeScience},
    };
    // Slot 4 lacks the mana and item slot 3 is empty. Both give the not usable shape even over
    // ground that would otherwise do.
    world_.canUse["11 4 spell"] = 1;
    world_.canUse["11 3 item"] = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen_->SetScienceParameter({5, 6, 7});
        screen_->SetTargeting(c.mode, c.slot, -1);
        shell_.shapes.clear();
        ui_.altDown = c.alt;
        // The display's corner belongs to the camera's edge scrolling: ask the screen itself.
        if (c.x == 0 && c.y == 0)
            screen_->HoverUnit(-1, 0, 0);
        else
            ui_.OnMouseMove(0, c.x, c.y);
        ui_.altDown = false;
        ASSERT_FALSE(shell_.shapes.empty());
        EXPECT_EQ(shell_.shapes.back(), c.shape);
    }
}

// ---- zone exits ----

TEST_F(BattleScreenTest, AMoveIntoAnExitAsksToLeaveOnceTheWholePartyStandsThere) {
    // A move into an exit is only remembered. The question comes up once the world says that the
    // whole party stands there, so one hero running ahead does not end the zone.
    AddTargets(world_);
    StartWithHeroes();
    Key(kKeySelect1);
    // Exits named "none" and exits already open ask nothing.
    for (const int x : {650, 750}) {
        Click(x, 460);
        EXPECT_FALSE(screen_->IsExitPending()) << x;
    }
    Click(550, 460);
    EXPECT_TRUE(screen_->IsExitPending());
    EXPECT_EQ(screen_->GetExitArea(), 0);
    // Asked every frame until the party is all there.
    world_.log.clear();
    ui_.Update();
    ui_.Update();
    EXPECT_EQ(std::count(world_.log.begin(), world_.log.end(), "party in exit 0?"), 2);
    EXPECT_EQ(ui_.GetScreenCount(), 1u);
    world_.partyInExit = true;
    ui_.Update();
    ASSERT_EQ(ui_.GetScreenCount(), 2u);
    auto* box = dynamic_cast<CMessageBoxScreen*>(ui_.GetTopScreen());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetTitle(), "leave_zone");
    EXPECT_EQ(box->GetCommandId(), CBattleScreen::kLeaveZoneBox);
    // Asking clears the pending exit. Otherwise the next frame, with the party still in the exit,
    // would ask again.
    EXPECT_FALSE(screen_->IsExitPending());
    // Cancel keeps the party in the zone; the question comes again only after another move.
    world_.log.clear();
    // The button is added to the box's id in the low bits: 2 is the refusal and 1 the consent. The
    // box is still on top from here on, so the test calls the screen itself rather than the
    // interface.
    screen_->OnCommand(static_cast<int>(CBattleScreen::kLeaveZoneBox | 2));
    screen_->Update();
    EXPECT_TRUE(world_.log.empty());
    screen_->ClickUnit(-1, 550, 460);
    EXPECT_TRUE(screen_->IsExitPending());
    // Moving elsewhere before arriving forgets the exit.
    screen_->ClickUnit(-1, 100, 300);
    EXPECT_FALSE(screen_->IsExitPending());
    screen_->ClickUnit(-1, 550, 460);
    world_.log.clear();
    screen_->OnCommand(static_cast<int>(CBattleScreen::kLeaveZoneBox | 1));
    EXPECT_EQ(world_.log, std::vector<std::string>{"use exit 0"});
    // The pending exit travels in the saved record.
    CMemoryStream saved;
    screen_->StoreState(saved);
    saved.Seek(0);
    BattleRecord r;
    ASSERT_TRUE(ReadBattleRecord(saved, 98, r, nullptr));
    // Consent does not clear the exit, so it is still in the record saved right after.
    EXPECT_EQ(r.exitPending, 1);
    EXPECT_EQ(r.exitArea, 0);
}

// ---- frame selection ----

TEST_F(BattleScreenTest, ADraggedFrameSelectsTheHeroesInsideIt) {
    // Hero 13 is here to be left out: its box runs from 280 to 320 down the display, below the
    // frames dragged here.
    world_.units[13] = Unit({3, 3, 0}, 150, 300, "Cara");
    world_.records.push_back({13, false});
    StartWithHeroes();
    ui_.NotifyHeroAdded(13);
    Key(kKeySelect2);
    ui_.OnLButtonDown(1, 60, 60);
    // Ten pixels each way could be an unsteady click, so no frame starts yet.
    ui_.OnMouseMove(1, 70, 70);
    EXPECT_FALSE(screen_->IsFrameSelection()) << "within the threshold";
    ui_.OnMouseMove(1, 160, 140);
    ASSERT_TRUE(screen_->IsFrameSelection());
    EXPECT_EQ(screen_->GetSelectionFrame(), (std::array<int, 4>{60, 60, 160, 140}));
    // Dragging back past the press point turns the frame round it.
    ui_.OnMouseMove(1, 20, 160);
    // The corners are kept sorted, left and top first: from the press at 60,60 to 20,160 the frame
    // is 20 to 60 across and 60 to 160 down.
    EXPECT_EQ(screen_->GetSelectionFrame(), (std::array<int, 4>{20, 60, 60, 160}));
    ui_.OnMouseMove(1, 250, 150);
    // Heroes inside and unselected light up while the frame is dragged.
    ui_.Update();
    // The frame now covers 60 to 250 by 60 to 150 and so holds heroes 11 and 12. Hero 12 is
    // already selected and does not light up.
    EXPECT_EQ(world_.highlighted, (std::set<std::int32_t>{11}));
    world_.log.clear();
    // The release ends a drag and not a click, so it selects without sending the heroes anywhere.
    // The old selection is cleared first, which the first log entry shows.
    ui_.OnLButtonUp(0, 250, 150);
    EXPECT_FALSE(screen_->IsFrameSelection());
    EXPECT_EQ(screen_->GetSelectedHeroes(), (std::vector<std::int32_t>{11, 12}));
    EXPECT_TRUE(world_.Orders().empty());
    EXPECT_EQ(world_.log.front(), "deselect all");
    EXPECT_NE(std::find(world_.log.begin(), world_.log.end(), "voice 11 kind 0"), world_.log.end());
    // A frame round no hero keeps the selection.
    ui_.OnLButtonDown(1, 600, 500);
    ui_.OnMouseMove(1, 700, 580);
    ui_.OnLButtonUp(0, 700, 580);
    EXPECT_EQ(screen_->GetSelectedHeroes(), (std::vector<std::int32_t>{11, 12}));
    EXPECT_TRUE(world_.Orders().empty());
}

// A threshold of 0 or less turns the frame off altogether; it does not make it start at once. The
// last case first gets a frame and then loses it when the screen is covered.
TEST_F(BattleScreenTest, NoFrameInNetworkGamesWithoutAThresholdOrOnceTheScreenIsCovered) {
    struct Case {
        const char* what;
        bool network;
        int threshold;
        bool covered;
    };
    const Case cases[] = {
        {"network game", true, 20, false},
        {"threshold 0", false, 0, false},
        {"negative threshold", false, -5, false},
        {"covered", false, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSettings settings;
        settings.cameraFrameSelectionSensitiveArea = c.threshold;
        // The screen starts as a single-player one, so that its heroes come from the notices and
        // not from the session; the network flag is set afterwards, before the press.
        world_.network = false;
        StartWithHeroes();
        screen_->SetSettings(&settings);
        world_.network = c.network;
        ui_.OnLButtonDown(1, 60, 60);
        if (c.covered) {
            ui_.OnMouseMove(1, 250, 150);
            EXPECT_TRUE(screen_->IsFrameSelection());
            screen_->Deactivate();
        } else {
            ui_.OnMouseMove(1, 250, 150);
        }
        EXPECT_FALSE(screen_->IsFrameSelection());
        // The screen was given a pointer to this round's settings, so it has to go before they do.
        ui_.CloseAllScreens();
    }
    world_.network = false;
}

// ---- posture keys ----

TEST_F(BattleScreenTest, PostureKeysSetThePostureOfEverySelectedHero) {
    // Action 23 gives posture 0 and action 26 posture 3. A key gives one order per hero, in list
    // order.
    shell_.actions[0x2E] = 23;
    shell_.actions[0x2F] = 26;
    StartWithHeroes();
    Key(kKeySelectAll);
    world_.log.clear();
    Key(0x2E);
    Key(0x2F);
    EXPECT_EQ(world_.Orders(),
              (std::vector<std::string>{"posture 11 0", "posture 12 0", "posture 11 3", "posture 12 3"}));
}

// ---- speed, camera and panel keys ----

// Scan codes bound to the speed, camera and panel actions.
constexpr int kKeyDecel = 0x60, kKeyAccel = 0x61, kKeyTrack = 0x62, kKeyNorth = 0x63, kKeyInfo1 = 0x64,
              kKeyText1 = 0x68, kKeyMinimap = 0x6A;

class BattleScreenKeyTest : public BattleScreenTest {
protected:
    void SetUp() override {
        // Must run first, because it assigns the whole action map and would wipe out the entries
        // added here.
        BattleScreenTest::SetUp();
        shell_.actions[kKeyDecel] = 2;
        shell_.actions[kKeyAccel] = 3;
        shell_.actions[kKeyTrack] = 11;
        shell_.actions[kKeyNorth] = 12;
        for (int i = 0; i < 4; ++i)
            shell_.actions[kKeyInfo1 + i] = 46 + i;
        shell_.actions[kKeyText1] = 50;
        shell_.actions[kKeyText1 + 1] = 51;
        shell_.actions[kKeyMinimap] = 52;
    }
    // Gives an empty string when nothing was asked for, as back() on an empty list is undefined.
    std::string LastSound() const {
        return sounds_.GetRequests().empty() ? std::string() : sounds_.GetRequests().back().name;
    }
    std::vector<std::string> Ticks() const {
        std::vector<std::string> ticks;
        for (const std::string& line : world_.log)
            if (line.rfind("tick ", 0) == 0)
                ticks.push_back(line);
        return ticks;
    }
};

// The rows build on each other: the speed stays as the last working key left it. A key pressed
// while paused or in a network game must change neither the tick length nor the clock panel, and
// must not click.
TEST_F(BattleScreenKeyTest, SpeedKeysSetTheTickLengthOnlyInAnUnpausedSinglePlayerGame) {
    StartWithHeroes();
    // A fresh interface starts the game at the normal speed.
    EXPECT_EQ(Ticks(), std::vector<std::string>{"tick 55"});
    EXPECT_FALSE(screen_->GetClockPanel()->IsFast());
    struct Case {
        bool network, paused;
        int key;
        const char* tick; // none: the key does nothing
        bool fast;
    };
    for (const Case& c :
         {Case{false, false, kKeyAccel, "tick 27", true}, Case{true, false, kKeyDecel, nullptr, true},
          Case{false, true, kKeyDecel, nullptr, true}, Case{false, false, kKeyDecel, "tick 55", false},
          Case{true, false, kKeyAccel, nullptr, false}, Case{false, true, kKeyAccel, nullptr, false},
          Case{false, false, kKeyAccel, "tick 27", true}}) {
        world_.network = c.network;
        shell_.paused = c.paused;
        world_.log.clear();
        // Compared as a difference, since the requests pile up over the whole test.
        const std::size_t sounds = sounds_.GetRequests().size();
        Key(c.key);
        EXPECT_EQ(Ticks(), c.tick ? std::vector<std::string>{c.tick} : std::vector<std::string>{})
            << c.network << c.paused << c.key;
        EXPECT_EQ(sounds_.GetRequests().size(), sounds + (c.tick ? 1u : 0u));
        if (c.tick) {
            EXPECT_EQ(LastSound(), "buttons\\battle\\clock.wav");
        }
        EXPECT_EQ(screen_->GetClockPanel()->IsFast(), c.fast);
        EXPECT_EQ(ui_.hudPanelValue[2], c.fast ? 1 : 0);
    }
    world_.network = false;
    shell_.paused = false;
    // Leaving the screen runs the game at the normal speed again; the next
    // battle screen takes the kept fast speed up.
    world_.log.clear();
    ui_.CloseAllScreens();
    EXPECT_EQ(Ticks(), std::vector<std::string>{"tick 55"});
    Start();
    // The log was cleared before the screens were closed, so 55 comes from leaving and 27 from the
    // new screen, which found the fast speed kept by the interface.
    EXPECT_EQ(Ticks(), (std::vector<std::string>{"tick 55", "tick 27"}));
    EXPECT_TRUE(screen_->GetClockPanel()->IsFast());
}

TEST_F(BattleScreenKeyTest, CameraKeysFollowTheFirstSelectedHeroAndTurnNorth) {
    StartWithHeroes();
    ASSERT_EQ(screen_->GetSelectedHeroes(), std::vector<std::int32_t>{11});
    struct Case {
        int selectKey;
        bool shift;
        const char* follow;
    };
    // Shift and the first hero's key take it out of the selection: none is left.
    for (const Case& c : {Case{kKeySelect1, true, "follow -1"}, Case{kKeySelect2, false, "follow 12"},
                          Case{kKeySelectAll, false, "follow 11"}}) {
        ui_.shiftDown = c.shift;
        Key(c.selectKey);
        ui_.shiftDown = false;
        // Cleared after the selection key, whose own entries would otherwise stand beside the
        // follow.
        world_.log.clear();
        Key(kKeyTrack);
        EXPECT_EQ(world_.log, std::vector<std::string>{c.follow}) << c.follow;
    }
    // North: the camera turns, the minimap's north button lights for half
    // a second of frames.
    world_.log.clear();
    Key(kKeyNorth);
    EXPECT_EQ(world_.log, std::vector<std::string>{"camera north"});
    EXPECT_EQ(LastSound(), "buttons\\battle\\click.wav");
    EXPECT_FLOAT_EQ(screen_->GetMinimapPanel()->GetNorthHighlight(), 0.5f);
    // The highlight runs down by the frame time: 0.5, 0.3, 0.1, and then 0 exactly, as the last
    // step stops at zero instead of going to -0.1.
    ui_.SetFrameSeconds(0.2f);
    screen_->Update();
    EXPECT_NEAR(screen_->GetMinimapPanel()->GetNorthHighlight(), 0.3f, 1e-6f);
    screen_->Update();
    screen_->Update();
    EXPECT_EQ(screen_->GetMinimapPanel()->GetNorthHighlight(), 0.0f);
}

TEST_F(BattleScreenKeyTest, PanelKeysSlidePanelsAndSwitchTheirPages) {
    // Despite its name the flag is true when the panel is slid away, so false starts the unit
    // panel in view, against the fixture's default.
    ui_.hudPanelOpen[0] = false;
    Start();
    screen_->OnScriptVariable("q.zone.gate", 1); // a line for the message page
    ASSERT_FALSE(screen_->GetLogPanel()->GetMessageText().empty());
    ASSERT_NE(screen_->GetUnitPanel(), nullptr);
    const CUnitInfoPanel& unit = *screen_->GetUnitPanel();
    const CMessageLogPanel& log = *screen_->GetLogPanel();
    ASSERT_NE(screen_->GetMinimapPanel(), nullptr);
    const CMinimapPanel& minimap = *screen_->GetMinimapPanel();
    ASSERT_FALSE(unit.GetSlide().IsHidden());
    ASSERT_FALSE(log.GetSlide().IsHidden());
    ASSERT_FALSE(minimap.GetSlide().IsHidden());
    enum Panel { kUnit, kLog, kMap };
    struct Case {
        int key;
        Panel panel;
        int page;    // the unit panel's mode or the log's page after the key
        bool hidden; // after the key
        bool sling;  // the panel slides
    };
    // The rows follow one another, each starting from the state the last one left. A key for
    // another page of a shown panel switches the page in place; a key for the page in view slides
    // the panel out; and a key for a hidden panel brings it in on that key's page. The rows end
    // with the minimap hidden, which the next screen has to take up.
    const Case cases[] = {
        {kKeyInfo1 + 1, kUnit, 1, false, false}, // shown in another mode: switches
        {kKeyInfo1 + 1, kUnit, 1, true, true},   // shown in that mode: out
        {kKeyInfo1 + 3, kUnit, 3, false, true},  // hidden: in, in the key's mode
        {kKeyInfo1 + 3, kUnit, 3, true, true},   {kKeyInfo1 + 3, kUnit, 3, false, true},
        {kKeyText1 + 1, kLog, 1, false, false},  {kKeyText1, kLog, 0, false, false},
        {kKeyText1, kLog, 0, true, true},        {kKeyText1 + 1, kLog, 1, false, true},
        {kKeyMinimap, kMap, 0, true, true},      {kKeyMinimap, kMap, 0, false, true},
        {kKeyMinimap, kMap, 0, true, true},
    };
    for (const Case& c : cases) {
        const std::size_t sounds = sounds_.GetRequests().size();
        Key(c.key);
        const HudSlide& slide = c.panel == kUnit  ? unit.GetSlide()
                                : c.panel == kLog ? log.GetSlide()
                                                  : minimap.GetSlide();
        EXPECT_EQ(slide.IsHidden(), c.hidden) << c.key;
        EXPECT_EQ(sounds_.GetRequests().size(), sounds + (c.sling ? 1u : 0u)) << c.key;
        if (c.sling) {
            EXPECT_EQ(LastSound(), "buttons\\battle\\sling.wav");
        }
        if (c.panel == kUnit) {
            EXPECT_EQ(unit.GetMode(), c.page) << c.key;
            // The mode buttons show the mode: lit, the others dimmed.
            for (int m = 0; m < CUnitInfoPanel::kModes; ++m)
                EXPECT_EQ(unit.GetModeTint(m), m == c.page ? 1.0f : 0.5f) << c.key;
            // These values are numbered apart from the hidden flags: value 0 is the unit panel's
            // mode, 1 the log's page and 2 the speed, whereas flag 1 is the minimap and flag 2 the
            // log.
            EXPECT_EQ(ui_.hudPanelValue[0], c.page);
        }
        if (c.panel == kLog) {
            EXPECT_EQ(log.GetPage(), c.page) << c.key;
            EXPECT_EQ(ui_.hudPanelValue[1], c.page);
            // The message page shows the message text, the party page not.
            EXPECT_EQ(screen_->GetLogControl()->GetTokens().empty(), c.page == 1) << c.key;
        }
        // The interface keeps the panels' hidden flags for the next screen.
        EXPECT_EQ(ui_.hudPanelOpen[c.panel == kUnit ? 0 : c.panel == kMap ? 1 : 2], c.hidden) << c.key;
    }
    // The next battle screen takes the panels up as they were left: the unit
    // panel shown in mode 3, the log shown on page 1, the minimap hidden.
    ui_.CloseAllScreens();
    Start();
    EXPECT_EQ(screen_->GetUnitPanel()->GetMode(), 3);
    EXPECT_EQ(screen_->GetUnitPanel()->GetModeTint(3), 1.0f);
    EXPECT_FALSE(screen_->GetUnitPanel()->GetSlide().IsHidden());
    EXPECT_EQ(screen_->GetLogPanel()->GetPage(), 1);
    EXPECT_FALSE(screen_->GetLogPanel()->GetSlide().IsHidden());
    EXPECT_TRUE(screen_->GetMinimapPanel()->IsHidden());
}

TEST(HudSlideTest, ASlideEasesOverThreeTenthsOfASecondAndIgnoresBadFrameTimes) {
    HudSlide slide;
    slide.Init(false, 180);
    EXPECT_EQ(slide.offset, 0);
    slide.Reverse();
    // Over a distance of 180 a step of 0.075 seconds is a quarter of the way in time: 2 * 0.25^2 *
    // 180 is 22.5, half the time gives 90, and three quarters give 157.5. NaN, negative and
    // infinite times change nothing, neither ending the slide nor turning it back. Past the end
    // the offset stays at 180.
    struct Case {
        float seconds;
        int offset;
        bool sliding;
    };
    // Eased: 2p^2 for the first half, 1 - 2(1 - p)^2 for the second.
    for (const Case& c : {Case{0.075f, 22, true}, Case{std::numeric_limits<float>::quiet_NaN(), 22, true},
                          Case{-1.0f, 22, true}, Case{0.075f, 90, true}, Case{0.075f, 157, true},
                          Case{std::numeric_limits<float>::infinity(), 157, true}, Case{1.0f, 180, false},
                          Case{1.0f, 180, false}}) {
        slide.Update(c.seconds);
        EXPECT_NEAR(slide.offset, c.offset, 1) << c.seconds;
        EXPECT_EQ(slide.sliding, c.sliding) << c.seconds;
    }
    EXPECT_TRUE(slide.IsHidden());
    // Back in from hidden.
    slide.Reverse();
    // Half of the time puts the panel halfway, and the next step goes past 0.3 seconds in total,
    // so it must stop at exactly 0.
    slide.Update(0.15f);
    EXPECT_NEAR(slide.offset, 90, 1);
    slide.Update(0.2f);
    EXPECT_EQ(slide.offset, 0);
    EXPECT_FALSE(slide.sliding);
    EXPECT_FALSE(slide.IsHidden());
    // A hidden panel starts out of its place.
    slide.Init(true, 95);
    EXPECT_EQ(slide.offset, 95);
    EXPECT_TRUE(slide.IsHidden());
}

// ---- faults ----

TEST_F(BattleScreenTest, ASelectedShownHeroDeletedFromTheClientWorldIsDropped) {
    StartWithHeroes();
    Key(kKeySelect2);
    // The unit vanishes without a removal notice, so the screen has to find out for itself in the
    // next frame. The selection is left empty and does not pass to hero 11.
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

// Nods and voices need random numbers, and these must come from the screen's own generator.
// Drawing from the shared table would change what later users of it get.
TEST_F(BattleScreenTest, ClicksNeverDrawFromTheSharedRandomTable) {
    StartWithHeroes();
    // A copy of the whole table, whereas the one taken afterwards is a reference; comparing the
    // count as well as the contents catches a draw that leaves the numbers alone.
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
    // Escape is tried with a mode on: the first press just ends the mode and the second one
    // reaches the menu.
    screen_->SetTargeting(2, 1, -1);
    ui_.OnKeyDown(27, 1, 1);
    EXPECT_EQ(screen_->GetTargetingMode(), 0);
    EXPECT_EQ(ui_.GetScreenCount(), 1u);
    ui_.OnKeyDown(27, 1, 1);
    EXPECT_EQ(shell_.lines.back(), "escape menu: not there yet.");
    EXPECT_EQ(ui_.GetScreenCount(), 1u);

    // With true the screen puts up a box whose command quits, unlike the interface's own end of
    // game below, which leads to the game over box.
    screen_->OnEndOfGame(true);
    ASSERT_EQ(ui_.GetScreenCount(), 2u);
    auto* box = dynamic_cast<CMessageBoxScreen*>(ui_.GetTopScreen());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCommandId(), CMessageBoxScreen::QuitCommandId);
    EXPECT_EQ(box->GetFlags(), 3u);
    ui_.CloseAllScreens();

    // Closing the screens destroyed the old one, so the second half needs a new screen.
    Start();
    ui_.OnEndOfGame();
    box = dynamic_cast<CMessageBoxScreen*>(ui_.GetTopScreen());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCommandId(), CBattleScreen::kGameOverBox);
    EXPECT_EQ(box->GetTitle(), "game_over");
    ui_.OnKeyDown(27, 1, 1);
    ui_.Update();
    // Escape on the box may close the screens at once or leave a request to do so; either will do
    // here.
    EXPECT_TRUE(ui_.closeAllRequested || ui_.GetScreenCount() == 0);
}

// ---- pick-ups, the autosave, script tutorials, chat keys, the wheel, sounds ----

class ReceivedItem : public CBaseObject {
public:
    // An item with nothing but its key, as the screen gets the name from the world by that key.
    explicit ReceivedItem(std::int32_t key) { key_ = key; }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "ReceivedItem"; }
    int GetClassCode() const override { return 0; }
};

TEST_F(BattleScreenTest, ReceivedItemsAndMoneyWriteTheirLinesAndTheTargetingEnds) {
    shell_.texts["combat_picked_up"] = "Picked up:";
    shell_.texts["combat_crippled"] = "Broken:";
    shell_.texts["format_money"] = "%d gold";
    world_.itemNames = {{501, "Sword"}, {502, "Bread"}};
    StartWithHeroes();
    screen_->SetTargeting(CBattleScreen::kTargetSpellAtPoint, 2, -1);
    // 503 has no name in the world, so it must add no line, not even one with an empty name.
    ReceivedItem sword(501), bread(502), stranger(503);
    // The party's item list grows with the message: the party page shows it.
    world_.partyItems = {{"Sword", 1}, {"Bread", 2}};
    world_.money = 40;
    ui_.NotifyPlayerList({&sword, &stranger, &bread}, 40, 0);
    // A reference to the live text: the checks in the loop below see the lines added after this
    // point.
    const std::string& text = screen_->GetLogPanel()->GetMessageText();
    // The items keep the order of the list and the money comes last, put through the shell's money
    // format.
    EXPECT_EQ(text, "Picked up: Sword\nPicked up: Bread\nPicked up: 40 gold\n");
    EXPECT_EQ(screen_->GetLogPanel()->GetPartyText(), "40 gold\nSword x1\nBread x2\n");
    EXPECT_EQ(screen_->GetTargetingMode(), 0);
    // Flagged items are damaged ones; money lost (or none) adds no line.
    for (int money : {0, -15}) {
        ui_.NotifyPlayerList({&bread}, money, 1);
        EXPECT_EQ(text.substr(text.rfind("Broken:")), "Broken: Bread\n") << money;
    }
    // Three lines from the first message and one from each round of the loop. A line for 0 or for
    // -15 would raise the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

// The save goes to the slot "savea" and needs both the setting and a fresh zone. A loaded zone
// reports its autosave as done without writing, as it would otherwise overwrite the slot with a
// game that was just loaded.
TEST_F(BattleScreenTest, AFreshZoneAutosavesToItsSlotOnlyWithTheSettingOnAndOnce) {
    struct Case {
        int setting;
        bool loaded;
        std::vector<std::string> saves;
    };
    const Case cases[] = {{1, false, {"savea"}}, {0, false, {}}, {1, true, {}}};
    for (const Case& c : cases) {
        CSettings settings;
        settings.autosave = c.setting;
        CMemoryStream state;
        if (c.loaded) {
            BattleRecord record;
            WriteBattleRecord(state, record);
        }
        Start(c.loaded ? &state : nullptr);
        screen_->SetSettings(&settings);
        std::vector<std::string> saves;
        // The callback holds a reference to this round's list, so the screens are closed before
        // the round ends.
        screen_->SetQuickSave([&](const std::string& slot) { saves.push_back(slot); },
                              [](const std::string&) {});
        ui_.NotifyHeroAdded(11);
        EXPECT_TRUE(screen_->Autosave());
        // The second call still says true but must not save again.
        EXPECT_TRUE(screen_->Autosave());
        EXPECT_EQ(saves, c.saves) << c.setting << " " << c.loaded;
        ui_.CloseAllScreens();
    }
}

class TutorialShell : public BattleShell {
public:
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D& owner,
                                                         const CTutorialRequest& request) override {
        // The name is noted as the page is made, so an empty list proves that the screen did not
        // ask for a page at all, rather than that it made one and hid it.
        shown.push_back(request.name);
        return std::make_unique<CMessageBoxScreen>(&owner, "tutorial", "tutorial_text", 0x50000, 1, 1);
    }
    bool IsShowTutorialOn() override { return tutorials; }
    std::vector<std::string> shown;
    bool tutorials = true;
};

TEST_F(BattleScreenTest, AScriptsTutorialPageShowsAtTheNextFrameWhenTutorialsAreOn) {
    TutorialShell shell;
    Rebind(shell);
    // Off comes first, because the list of shown pages carries over into the second round and must
    // still be empty when that starts.
    for (bool on : {false, true}) {
        shell.tutorials = on;
        Start();
        // The text only leaves a request: the word after "tutorial" names the page, and the screen
        // opens it in its next update. Until then the count stays 1.
        ui_.OnServerText("tutorial moving");
        EXPECT_EQ(ui_.GetScreenCount(), 1u);
        ui_.Update();
        EXPECT_EQ(ui_.GetScreenCount(), on ? 2u : 1u) << on;
        EXPECT_EQ(shell.shown, on ? std::vector<std::string>{"moving"} : std::vector<std::string>{}) << on;
        ui_.CloseAllScreens();
    }
    // The other shell is a local and dies with this function, while TearDown still closes screens
    // through the interface, so the interface has to be given back the fixture's shell.
    Rebind(shell_);
}

TEST_F(BattleScreenTest, ReturnOpensTheChatLineAndBackspaceClearsItsLinesOnlyInNetworkGames) {
    CChatPanel& chat = ui_.GetChatPanel();
    for (bool network : {false, true}) {
        world_.network = network;
        Start();
        chat.AddMessage("^1hello", 0);
        ui_.OnKeyDown(8, 1, 0x0E);
        EXPECT_EQ(chat.GetLines().empty(), network) << network;
        ui_.OnKeyDown(13, 1, 0x1C);
        EXPECT_EQ(chat.IsInputOpen(), network) << network;
        // The chat panel belongs to the interface and outlives the screen, so the input line and
        // the messages are reset by hand between the rounds.
        chat.OnChar(27, false);
        chat.Clear();
        ui_.CloseAllScreens();
    }
}

TEST_F(BattleScreenTest, TheWheelZoomsTheMinimapOverItAndTheCameraEverywhereElse) {
    StartWithHeroes();
    CCamera& camera = GetCamera();
    ASSERT_NE(screen_->GetMinimapPanel(), nullptr);
    const float zoom = screen_->GetMinimapPanel()->GetZoom();
    const float distance = camera.GetDistance();
    // Over the minimap's slide button: only the minimap zooms.
    ui_.OnMouseWheel(0, 1200, 790, 15);
    EXPECT_GT(screen_->GetMinimapPanel()->GetZoom(), zoom);
    EXPECT_EQ(camera.GetDistance(), distance);
    // Over the world: the camera, and the panels stay shown.
    const float minimapZoom = screen_->GetMinimapPanel()->GetZoom();
    ui_.OnMouseWheel(0, -120, 400, 300);
    // Only a change is asked for, as the distance depends on the shared camera's state.
    EXPECT_NE(camera.GetDistance(), distance);
    EXPECT_EQ(screen_->GetMinimapPanel()->GetZoom(), minimapZoom);
    EXPECT_TRUE(screen_->GetMinimapPanel()->IsVisible());
    EXPECT_TRUE(screen_->GetLogPanel()->IsVisible());
    EXPECT_TRUE(screen_->GetLogControl()->IsVisible());
}

TEST_F(BattleScreenTest, TheZoneStartsDryAndLeavingItOrItsEndStopsEverySound) {
    // The fake logs what the screen tells the world, so the start is found by searching among the
    // other entries.
    Start();
    EXPECT_NE(std::find(world_.log.begin(), world_.log.end(), "rain 0 0"), world_.log.end());
    // The ambient loops are let play as the zone shows.
    EXPECT_NE(std::find(world_.log.begin(), world_.log.end(), "mute ambient"), world_.log.end());
    world_.log.clear();
    screen_->OnEndOfGame(false);
    ASSERT_GE(world_.log.size(), 2u);
    // Here the order counts: the sounds are stopped before the ambient ones are reset. They must
    // also be the first two entries, ahead of whatever the end box brings.
    EXPECT_EQ(std::vector<std::string>(world_.log.begin(), world_.log.begin() + 2),
              (std::vector<std::string>{"stop sounds and streams", "reset ambient"}));
    ui_.CloseAllScreens();
    world_.log.clear();
    Start();
    world_.log.clear();
    ui_.CloseAllScreens();
    // Leaving logs other things too, such as the tick length and the camera hold, so these are
    // looked for anywhere in the log.
    EXPECT_NE(std::find(world_.log.begin(), world_.log.end(), "stop sounds and streams"), world_.log.end());
    EXPECT_NE(std::find(world_.log.begin(), world_.log.end(), "reset ambient"), world_.log.end());
}

TEST_F(BattleScreenTest, TheOneSelectedHeroDyingEmptiesTheActionPanelsButNotTheUnitPanel) {
    StartWithHeroes();
    Key(kKeySelect1);
    ASSERT_EQ(screen_->GetSelectedHeroes(), std::vector<std::int32_t>{11});
    ASSERT_EQ(screen_->GetWeaponPanel()->GetHero(), 11);
    // The unit is dead but still in the world, so unlike a deleted one it stays in the list and
    // selected. Only what a dead hero cannot use is emptied.
    world_.units[11].dead = true;
    ui_.Update();
    EXPECT_EQ(screen_->GetWeaponPanel()->GetHero(), -1);
    EXPECT_EQ(screen_->GetQuickItemPanel()->GetHero(), -1);
    EXPECT_EQ(screen_->GetSpellPanel()->GetHero(), -1);
    EXPECT_EQ(screen_->GetSkillPanel()->GetCount(), 0);
    EXPECT_EQ(screen_->GetUnitPanel()->GetSelectedUnit(), 11);
    EXPECT_EQ(screen_->GetSelectedHeroes(), std::vector<std::int32_t>{11});
}

TEST_F(BattleScreenTest, ANamedPersonSpeaksUnderItsTextNameAndANamelessOneUnderNone) {
    // Units the scripts name by a person's name have ids made from it; the
    // text entry "pers " + name gives their display name. A unit's own name
    // comes first; a named id without an entry has no name, never its kind's.
    const std::int32_t mira = NameToObjectId("mira"), tom = NameToObjectId("tom");
    // Replaces the whole table. Tom has no "pers" entry on purpose, while the entry for the kind,
    // which would fit him too, is there as bait.
    world_.entries = {{"pers mira", "Mira the Wise\nthe village's elder"},
                      {"unit Old_Woman", "Old woman"},
                      {"say hello", "Good day."}};
    for (std::int32_t key : {mira, tom, 30}) {
        world_.units[key] = Unit({3, 3, 0}, 600, 400, "");
        world_.units[key].prototype = "Old Woman";
        world_.voices[key] = "hello";
    }
    world_.units[31] = world_.units[30];
    // A copy of the nameless unit 30 with the same prototype, so the own name must win over "Old
    // woman".
    world_.units[31].name = "Gerda";
    world_.voices[31] = "hello";
    Start();
    struct Case {
        std::int32_t key;
        std::string name;
    };
    // The four rows are the ways to a name: the text entry, none, the kind's entry and the unit's
    // own name. A speaker without a name still gets its line, under a heading that is just the
    // colon.
    const Case cases[] = {{mira, "Mira the Wise"}, {tom, ""}, {30, "Old woman"}, {31, "Gerda"}};
    for (const Case& c : cases) {
        EXPECT_EQ(screen_->GetUnitName(c.key), c.name) << c.key;
        const std::string before = screen_->GetLogPanel()->GetMessageText();
        ui_.OnCombatMessage(c.key, 3);
        EXPECT_EQ(screen_->GetLogPanel()->GetMessageText(), before + c.name + ":\nGood day.\n") << c.key;
    }
}

} // namespace
