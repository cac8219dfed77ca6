/*
 * Exercises CInterface3D, which manages a stack of screens, against fakes that write what it calls
 * on them into one shared log. The tests put fake screens on the stack, feed the manager input,
 * pop requests, server texts or draw calls, and compare the log, so the order of calls across
 * screens and shell is checked along with the calls themselves. Conditions such as pause, network
 * game and cursor position are plain fields of the fake shell that a test writes first. Placing a
 * screen logs lines too, so most tests clear the log between their set-up and the step they check.
 */
#include "net/lobby_event_text.h"
#include "ui/interface3d.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/base_object.h"
#include "foundation/error_report.h"
#include "foundation/named_variables.h"
#include "foundation/stream.h"
#include "players/party.h"
#include "test_support.h"
#include "ui/console_window.h"

namespace {

using Log = std::vector<std::string>;

// An object a party message names, known by its key.
class KeyedObject : public CBaseObject {
public:
    // Writes the base class's key directly; the screen's OnPlayerList reads it back through
    // GetKey.
    explicit KeyedObject(std::int32_t key) { key_ = key; }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "KeyedObject"; }
    int GetClassCode() const override { return 0; }
};

// A screen that records what the manager calls on it, and whose handler can
// run an action of the test from inside an input event.
class FakeScreen : public CInterfaceScreen {
public:
    // Lives inside the screen it refers to, so the two are destroyed together, and turns events
    // into log lines that carry the screen's name.
    class Handler : public CInputHandler {
    public:
        explicit Handler(FakeScreen& screen) : screen_(screen) {}
        void Deactivate() override { screen_.Note("deactivate"); }
        // Logs before and after the test's action. Whatever stands between the two lines in the
        // log happened while this handler was still on the call stack, which is how the tests tell
        // an immediate release from a later deletion.
        void OnLButtonDown(int, int x, int y) override {
            screen_.Note("ldown " + std::to_string(x) + "," + std::to_string(y));
            if (screen_.onLeftDown)
                screen_.onLeftDown();
            // Touches the screen after the action ran: under ASan this fails
            // when the action deleted the screen.
            screen_.Note("ldown done");
        }
        // Reads the manager's flag during the event, so "dbl=1" proves the flag is cleared only
        // after the handler has seen it.
        void OnLButtonUp(int, int, int) override {
            screen_.Note(std::string("lup dbl=") + (owner->leftDoubleClick ? "1" : "0"));
        }
        void OnMouseMove(int, int, int) override { screen_.Note("move"); }
        void OnRButtonDown(int, int, int) override { screen_.Note("rdown"); }
        void OnKeyDown(int key, int, int) override {
            screen_.Note("keydown " + std::to_string(key));
            // Assigned on each key press, so a true left by an earlier key can't make a later one
            // look consumed. The help key test relies on switching this both ways.
            handled = screen_.consumeKeys;
        }
        void OnChar(int c, int, int) override { screen_.Note("char " + std::to_string(c)); }
        void OnKeyUp(int key, int, int) override { screen_.Note("keyup " + std::to_string(key)); }
        int OnMouseWheel(int, int delta, int, int) override {
            screen_.Note("wheel " + std::to_string(delta));
            // Differs from the 0 that an unhandled wheel returns, so a test can tell that the
            // manager passes the handler's result back.
            return 7;
        }

    private:
        FakeScreen& screen_;
    };

    // Members are built in declaration order, so handler_ exists before log_ and name_. Its
    // constructor may store the reference but must not call Note.
    FakeScreen(CInterface3D& owner, Log& log, std::string name)
        : CInterfaceScreen(&owner), handler_(*this), log_(log), name_(std::move(name)) {
        handler_.owner = &owner;
        SetHandler(&handler_);
    }
    // Makes deletion visible apart from release. The log has to outlive the screen for this, which
    // the order of the fixture's members ensures.
    ~FakeScreen() override { log_.push_back(name_ + " deleted"); }

    void Note(const std::string& what) { log_.push_back(name_ + " " + what); }
    void Init() override { Note("init"); }
    void Release() override { Note("release"); }
    // The base class runs first so that its own handling of visibility still takes place; the log
    // line comes on top of it.
    void Show(bool visible) override {
        CInterfaceScreen::Show(visible);
        Note(visible ? "show" : "hide");
    }
    void Update() override { Note("update"); }
    int Draw3D(CVisualizator*) override {
        Note("draw3d");
        return 1;
    }
    void Draw2D() override { Note("draw2d"); }
    void DrawTooltips() override { Note("tooltips"); }
    void OnCommand(int code) override {
        Note("command " + std::to_string(code));
        if (onCommand)
            onCommand(code);
    }
    bool Autosave() override {
        Note("autosave");
        return autosaveDone;
    }
    void StoreState(CStream& stream) override {
        const char bytes[] = "state";
        // The array holds six bytes with its terminator, but only the five letters are written.
        // The save test expects a screen state of exactly 5 bytes.
        stream.Write(bytes, 5);
    }
    // Each key is followed by a comma, so keys 41 and 42 with -50 and 1 give "players 41,42, -50
    // 1", and an empty list leaves two spaces in "players  0 0".
    void OnPlayerList(const std::vector<CBaseObject*>& objects, int b, int c) override {
        std::string keys;
        for (CBaseObject* object : objects)
            keys += std::to_string(object->GetKey()) + ",";
        Note("players " + keys + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void OnHeroAdded(int k) override { Note("hero+ " + std::to_string(k)); }
    void OnHeroRemoved(int k) override { Note("hero- " + std::to_string(k)); }
    void OnEndOfGame(bool scripted) override { Note(std::string("end ") + (scripted ? "1" : "0")); }
    // The text may be null, as it is for combat messages. It is replaced by "(null)" because
    // appending a null pointer to a std::string is undefined.
    void OnMessage(int number, int kind, const char* text) override {
        Note("message " + std::to_string(number) + " " + std::to_string(kind) + " " +
             (text ? text : "(null)"));
    }
    void OnScriptVariable(const std::string& name, float value) override {
        // std::to_string prints six decimals, so 2.0f appears as "2.000000" in the expected lines.
        Note("var " + name + " " + std::to_string(value));
    }
    void OnBriefing(const std::string& name) override { Note("briefing " + name); }
    void OnLobbyEvent(int e) override { Note("lobby " + std::to_string(e)); }
    // The amounts of money serve as labels for the parties: giving each party a different sum
    // shows whether the three references arrive in the right order.
    void OnExchangeDone(CParty& partner, CParty& offered, CParty& caller) override {
        Note("exchange " + std::to_string(partner.GetMoney()) + " " + std::to_string(offered.GetMoney()) + " " +
             std::to_string(caller.GetMoney()));
    }
    // An empty topic, the default, is reported as null, so a test must set one before the help key
    // can show anything.
    const char* GetTutorialTopic() override { return topic.empty() ? nullptr : topic.c_str(); }

    // Runs in the middle of the handler's left-button event and may close or replace this very
    // screen.
    std::function<void()> onLeftDown;
    std::function<void(int)> onCommand;
    bool consumeKeys = false;
    // The answer Autosave gives; while it is false the manager has to keep its request pending.
    bool autosaveDone = false;
    std::string topic;

private:
    Handler handler_;
    Log& log_;
    std::string name_;
};

// Answers the manager's questions from public fields that a test writes directly. Actions whose
// order matters go to the same log as the screens' calls, while others are merely counted or
// stored.
class RecordingShell : public IInterfaceShell {
public:
    explicit RecordingShell(Log& log) : log_(log) {}
    void SetCursorShape(int shape) override { cursor = shape; }
    void GetCursorPosition(int& x, int& y) override {
        x = cursorX;
        y = cursorY;
    }
    void SetInterfaceReady(bool r) override { ready = r; }
    bool IsPaused() override { return paused; }
    // Only calls made by the manager leave a log line. A test that assigns the field itself, to
    // set the state before a push, adds nothing to the log.
    void SetPaused(bool p) override {
        paused = p;
        log_.push_back(std::string("pause ") + (p ? "1" : "0"));
    }
    bool IsNetworkGame() override { return network; }
    int GetClientSessionState() override { return sessionState; }
    void CloseSessions() override { log_.push_back("close sessions"); }
    void QuitNetworkGame() override { log_.push_back("quit network game"); }
    // Maps the key code, not the virtual key: the help test passes 112 as the key and 0x3B as the
    // code, and the latter selects the help action. Other codes have no action and give -1.
    int GetKeyAction(int code) override { return code == 0x3B ? CInterface3D::kHelpAction : -1; }
    void TakeScreenshot() override { ++shots; }
    bool IsConsoleVisible() override { return console; }
    void ShowConsole(bool v) override { console = v; }
    void ConsoleKeyDown(int key, int, int) override {
        log_.push_back("console keydown " + std::to_string(key));
    }
    void ConsoleChar(int c, int, int) override { log_.push_back("console char " + std::to_string(c)); }
    void ConsoleKeyUp(int key, int, int) override { log_.push_back("console keyup " + std::to_string(key)); }
    // Null means that no chat line is open; the network condition is the manager's to check.
    CInputHandler* GetOpenChatInput() override { return chatOpen ? &chat : nullptr; }
    void UpdateChat() override { ++chatUpdates; }
    bool IsShowTutorialOn() override { return showTutorial; }
    void LogLine(const std::string& text) override { log_.push_back("log " + text); }
    void DrawOverlays() override { log_.push_back("overlays"); }
    void DrawChat() override { log_.push_back("chat drawn"); }
    // Looks the key up with find so that a missing text gives an empty string and leaves the map
    // as it was.
    std::string GetText(const std::string& key) override {
        auto it = texts.find(key);
        return it == texts.end() ? std::string() : it->second;
    }
    void AddChatMessage(const std::string& line) override { log_.push_back("chat " + line); }
    std::map<std::string, std::string> texts;
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D& owner) override {
        return std::make_unique<FakeScreen>(owner, log_, "lostbox");
    }
    // The requested topic becomes part of the screen's name, so a line such as "tutorial:battle
    // init" proves both that a tutorial opened and which one.
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D& owner,
                                                         const CTutorialRequest& request) override {
        return std::make_unique<FakeScreen>(owner, log_, "tutorial:" + request.name);
    }

    void PlaceDebugPanel(const ScreenRect& rect) override { debugPanel.push_back(rect); }
    // Kept in call order in a list of its own, so that tests comparing the whole log need not
    // spell out the render states each new screen brings.
    void SetRenderState(int state, std::uint32_t value) override { states.emplace_back(state, value); }

    struct Chat : CInputHandler {
        int keys = 0;
        void OnKeyDown(int, int, int) override { ++keys; }
    } chat;
    std::vector<ScreenRect> debugPanel;
    std::vector<std::pair<int, std::uint32_t>> states;
    int cursor = -1, cursorX = 0, cursorY = 0, sessionState = 0, shots = 0, chatUpdates = 0;
    bool ready = false, paused = false, network = false, console = false, chatOpen = false;
    bool showTutorial = false;

private:
    Log& log_;
};

class Interface3DTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Destroy writes the tutorial topics to config/tutorial.ini under the working directory,
        // so the folder is made before the manager is created.
        std::filesystem::create_directories(dir.path() / "config");
        ui.Create(shell, 800, 600, work);
    }

    // Takes the raw pointer before the move, since the unique_ptr is empty afterwards. The manager
    // owns the screen from then on, and the pointer is good only until the manager deletes it.
    FakeScreen* Push(const std::string& name) {
        auto screen = std::make_unique<FakeScreen>(ui, log, name);
        FakeScreen* raw = screen.get();
        ui.PushScreen(std::move(screen), true, false);
        return raw;
    }
    // SetScreen replaces whatever was on the stack, so a test that loops over rows can start each
    // one from a single screen without popping the last row's.
    FakeScreen* Set(const std::string& name) {
        auto screen = std::make_unique<FakeScreen>(ui, log, name);
        FakeScreen* raw = screen.get();
        ui.SetScreen(std::move(screen));
        return raw;
    }

    // The order of these members matters. work is built from dir, shell refers to log, and ui
    // comes last so that it is destroyed first: screens still on its stack write "deleted" into
    // log from their destructors, and the shell must still exist as well.
    testsupport::TempDir dir;
    std::string work = dir.path().string() + "/";
    Log log;
    RecordingShell shell{log};
    CInterface3D ui;
};

// Overrides just the two button-down methods and checks that a double click arrives there with its
// arguments unchanged. A handler that doesn't care about double clicks thus still gets the second
// press. The wheel's default result is 0, meaning unhandled.
TEST(InputHandlerTest, DefaultsForwardDoubleClicksAndLeaveWheelUnhandled) {
    struct OnlySingle : CInputHandler {
        Log calls;
        void OnLButtonDown(int b, int x, int y) override {
            calls.push_back("L " + std::to_string(b) + " " + std::to_string(x) + " " + std::to_string(y));
        }
        void OnRButtonDown(int b, int x, int y) override {
            calls.push_back("R " + std::to_string(b) + " " + std::to_string(x) + " " + std::to_string(y));
        }
    } handler;
    handler.OnLButtonDblClk(1, 10, 20);
    handler.OnRButtonDblClk(2, 30, 40);
    EXPECT_EQ(handler.calls, (Log{"L 1 10 20", "R 2 30 40"}));

    CNullInputHandler null;
    EXPECT_EQ(null.OnMouseWheel(0, 120, 1, 1), 0);
    EXPECT_FALSE(null.handled);
}

TEST_F(Interface3DTest, PushAndPopPassCodesDownAndKeepScreensUntilTheyLeave) {
    Set("bottom");
    FakeScreen* menu = Push("menu");
    Push("box");
    EXPECT_EQ(ui.GetTopScreen(), ui.GetTopScreen());
    EXPECT_EQ(ui.GetScreenCount(), 3u);
    // The box's OnCommand chain: the box closes with 5, the menu answers by
    // closing itself with 9 in the same Update.
    menu->onCommand = [this](int code) {
        if (code == 5)
            ui.RequestPop(9);
    };
    log.clear();
    ui.RequestPop(1);
    ui.RequestPop(5); // overwrites the first code
    // One Update carries the whole chain. Code 5 closes the box and goes to the menu, whose reply
    // requests a pop with 9; that closes the menu as well and hands 9 to the bottom screen before
    // it is updated.
    ui.Update();
    EXPECT_EQ(ui.GetScreenCount(), 1u);
    // The pause ends after the last modal screen is released and before the bottom screen is
    // shown. Both deletions wait until the end of Update, in closing order, so the menu still
    // exists when its OnCommand returns from asking for its own removal.
    EXPECT_EQ(log, (Log{"box deactivate", "box release", "menu show", "menu command 5", "menu deactivate",
                        "menu release", "pause 0", "bottom show", "bottom command 9", "bottom update",
                        "box deleted", "menu deleted"}));
    EXPECT_EQ(shell.cursor, CInterface3D::kCursorDefault);
}

TEST_F(Interface3DTest, PauseSavedByTheFirstModalScreenIsRestoredByTheLast) {
    struct Row {
        bool network;
        bool pausedBefore;
        bool pausedDuring;
        bool pausedAfter;
    };
    // In single player a push pauses the game and the last pop puts the earlier value back: false
    // becomes true and then false again, while true stays true. In a network game the value stays
    // as it was before, during and after.
    for (const Row& row : {Row{false, false, true, false}, Row{false, true, true, true},
                           Row{true, false, false, false}, Row{true, true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "network " << row.network << " paused " << row.pausedBefore);
        Set("bottom");
        // These fields must be set before the first push, because that is when the earlier pause
        // is saved. Saving again at the second push would record the pause the first one made, and
        // the game would stay paused.
        shell.network = row.network;
        shell.paused = row.pausedBefore;
        Push("one");
        Push("two");
        EXPECT_EQ(shell.paused, row.pausedDuring);
        ui.RequestPop(0);
        ui.Update();
        // One modal screen is left here, so the pause has to hold until the next pop.
        EXPECT_EQ(shell.paused, row.pausedDuring);
        ui.RequestPop(0);
        ui.Update();
        EXPECT_EQ(shell.paused, row.pausedAfter);
        shell.network = false;
    }
}

TEST_F(Interface3DTest, PopToBottomOverThreeScreensRestoresThePauseWithoutCommands) {
    Set("bottom");
    shell.paused = false;
    Push("a");
    Push("b");
    Push("c");
    // Without a pause at this point the later check that it was lifted would prove nothing.
    ASSERT_TRUE(shell.paused);
    log.clear();
    ui.PopToBottom();
    EXPECT_EQ(ui.GetScreenCount(), 1u);
    EXPECT_FALSE(shell.paused);
    // Unlike RequestPop, this way of closing has no code to report, so no uncovered screen may
    // receive OnCommand.
    for (const std::string& line : log)
        EXPECT_EQ(line.find("command"), std::string::npos) << line;
    // Screens are deleted from the top down: c, then b, then a.
    EXPECT_EQ(log.back(), "a deleted");
    EXPECT_EQ(log[log.size() - 2], "b deleted");

    // The request form waits for the next Update.
    Push("d");
    ui.RequestPopToBottom();
    EXPECT_EQ(ui.GetScreenCount(), 2u);
    ui.Update();
    EXPECT_EQ(ui.GetScreenCount(), 1u);
}

TEST_F(Interface3DTest, ScreenClosedFromItsOwnInputIsDeletedOnlyWhenTheEventReturns) {
    Set("bottom");
    FakeScreen* top = Push("top");
    // Closes the whole stack while the top screen's handler is still running, the case in which an
    // immediate delete would leave that handler working on freed memory.
    top->onLeftDown = [this] { ui.CloseAllScreens(); };
    log.clear();
    ui.OnLButtonDown(0, 3, 4);
    EXPECT_EQ(ui.GetScreenCount(), 0u);
    // With no screen left the manager tells the shell that the interface isn't ready.
    EXPECT_FALSE(shell.ready);
    // Released at once, deleted after its handler finished.
    EXPECT_EQ(log, (Log{"top ldown 3,4", "top deactivate", "top release", "bottom deactivate",
                        "bottom release", "top ldown done", "top deleted", "bottom deleted"}));

    FakeScreen* only = Set("again");
    // Replacing the screen from its own event follows the same rule: the old screen is deleted
    // last, when the new one already stands on the stack. After the event the pointer only is
    // dangling and must not be used.
    only->onLeftDown = [this] { ui.SetScreen(std::make_unique<FakeScreen>(ui, log, "next")); };
    log.clear();
    ui.OnLButtonDown(0, 1, 1);
    EXPECT_EQ(log.back(), "again deleted");
    ASSERT_EQ(ui.GetScreenCount(), 1u);
}

TEST_F(Interface3DTest, LostConnectionBoxOnceAndItsOkEndsTheNetworkGame) {
    Set("battle");
    shell.network = true;
    ui.disconnected = true;
    // The flag alone isn't enough: while the session state is 2 Update leaves the stack alone and
    // keeps the flag. The box opens on the first Update that finds the state at 0.
    shell.sessionState = 2; // still connected as far as the session knows
    ui.Update();
    EXPECT_EQ(ui.GetScreenCount(), 1u);
    shell.sessionState = 0;
    log.clear();
    ui.Update();
    EXPECT_EQ(ui.GetScreenCount(), 2u);
    // Opening the box clears the flag, which is why the next Update doesn't put a second box on
    // top. The battle screen also misses its update in the pass that opens the box.
    EXPECT_FALSE(ui.disconnected);
    EXPECT_EQ(std::count(log.begin(), log.end(), "battle update"), 0);
    ui.Update();
    EXPECT_EQ(ui.GetScreenCount(), 2u);
    // This code is handled by the manager itself: it empties the stack instead of merely closing
    // the box, then closes the sessions and quits the network game.
    ui.RequestPop(CInterface3D::kLostConnectionOk);
    ui.Update();
    EXPECT_EQ(ui.GetScreenCount(), 0u);
    EXPECT_NE(std::find(log.begin(), log.end(), "close sessions"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "quit network game"), log.end());

    // A pop on an empty stack still ends the game on that code.
    log.clear();
    ui.RequestPop(CInterface3D::kLostConnectionOk);
    ui.Update();
    EXPECT_EQ(log, (Log{"close sessions", "quit network game"}));
}

TEST_F(Interface3DTest, AutosaveRequestStaysUntilAScreenPerformsIt) {
    FakeScreen* screen = Set("battle");
    ui.autosaveRequested = true;
    ui.Update();
    // The screen answered false, so the request stays and is offered again in the next Update; it
    // is cleared when Autosave returns true.
    EXPECT_TRUE(ui.autosaveRequested);
    screen->autosaveDone = true;
    ui.Update();
    EXPECT_FALSE(ui.autosaveRequested);
    shell.cursorX = 12;
    shell.cursorY = 34;
    ui.Update();
    EXPECT_EQ(ui.GetMouseX(), 12);
    EXPECT_EQ(ui.GetMouseY(), 34);
    // One chat update for each of the three Update calls, whether or not an autosave was pending.
    EXPECT_EQ(shell.chatUpdates, 3);
}

TEST_F(Interface3DTest, ScreenIdsBuildFromTheTableAndOthersChangeNothing) {
    int built = 0;
    for (int id = 1; id < CInterface3D::kScreenIdCount; ++id) {
        // id is captured by value because the loop variable changes. built is a local captured by
        // reference, so these factories must not run after the test body ends, although ui still
        // holds them.
        ui.SetScreenFactory(id, [this, id, &built](CInterface3D& owner) {
            ++built;
            return std::make_unique<FakeScreen>(owner, log, "screen" + std::to_string(id));
        });
    }
    Set("bottom");
    Push("modal");
    struct Row {
        int id;
        bool logs;
    };
    // Id 0 is ignored silently, and the others log one line each. None of them builds a screen or
    // touches the two on the stack, not even 6, for which the loop above supplied a factory.
    for (const Row& row :
         {Row{0, false}, Row{6, true}, Row{-1, true}, Row{10, true}, Row{0x7fffffff, true}}) {
        SCOPED_TRACE(row.id);
        log.clear();
        ui.SetScreenById(row.id);
        EXPECT_EQ(ui.GetScreenCount(), 2u);
        EXPECT_EQ(log.size(), row.logs ? 1u : 0u);
        if (row.logs) {
            // Searching backwards from position 0 can match only at the start, so this tests for
            // the prefix.
            EXPECT_EQ(log[0].rfind("log ", 0), 0u);
        }
    }
    EXPECT_EQ(built, 0);
    // Asking for the same id twice builds a new screen each time. Each replaces the full stack, so
    // two builds leave one screen, and the first has been released.
    ui.SetScreenById(7);
    ui.SetScreenById(7);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(ui.GetScreenCount(), 1u);
    EXPECT_NE(std::find(log.begin(), log.end(), "screen7 release"), log.end());

    // A table without the screen yet logs rather than failing.
    CInterface3D empty;
    empty.Create(shell, 0, 0, work);
    log.clear();
    empty.SetScreenById(3);
    EXPECT_EQ(empty.GetScreenCount(), 0u);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Interface3DTest, NullScreenIsFatal) {
    // The handler is swapped for one that throws, so the fatal error can be caught within the
    // test. The previous one is put back because the setting is shared with the tests that run
    // later in the process.
    FatalHandler previous = SetFatalHandler(ThrowingFatalHandler);
    EXPECT_THROW(ui.SetScreen(nullptr), FatalReport);
    SetFatalHandler(previous);
}

TEST_F(Interface3DTest, ModifiersSetFromKeyCodesAndClearedFromVirtualKeys) {
    FakeScreen* screen = Set("s");
    struct Row {
        int code;
        bool CInterface3D::*flag;
        int virtualKey;
    };
    // Each modifier has two key codes that must set the same flag, for example 0x1D and 0x11D for
    // ctrlDown, while both share one virtual key, here 17.
    for (const Row& row : {Row{0x1D, &CInterface3D::ctrlDown, 17}, Row{0x11D, &CInterface3D::ctrlDown, 17},
                           Row{0x2A, &CInterface3D::shiftDown, 16}, Row{0x36, &CInterface3D::shiftDown, 16},
                           Row{0x38, &CInterface3D::altDown, 18}, Row{0x138, &CInterface3D::altDown, 18}}) {
        SCOPED_TRACE(row.code);
        log.clear();
        ui.OnKeyDown(row.virtualKey, 1, row.code);
        EXPECT_TRUE(ui.*row.flag);
        ui.OnKeyDown(row.virtualKey, 1, row.code | 0x4000); // repeat reaches nobody
        ui.OnKeyUp(row.virtualKey, 1, row.code);
        EXPECT_FALSE(ui.*row.flag);
        // Three calls leave two lines: the repeat, sent as code | 0x4000, is swallowed for
        // modifiers, while the first press and the release get through.
        EXPECT_EQ(log, (Log{"s keydown " + std::to_string(row.virtualKey),
                            "s keyup " + std::to_string(row.virtualKey)}));
    }
    // Any other key sends every repeat.
    log.clear();
    // For an ordinary key the same 0x4000 bit changes nothing, so the press and its repeat make
    // two lines.
    ui.OnKeyDown(65, 1, 0x1E);
    ui.OnKeyDown(65, 1, 0x1E | 0x4000);
    EXPECT_EQ(log.size(), 2u);
    (void)screen;
}

TEST_F(Interface3DTest, ConsoleAndScreenshotKeysReachNoScreen) {
    Set("s");
    log.clear();
    ui.OnKeyDown(192, 1, CInterface3D::kConsoleKey);
    EXPECT_TRUE(shell.console);
    ui.OnChar('`', 1, CInterface3D::kConsoleKey); // the console key types nothing
    ui.OnKeyDown(145, 1, CInterface3D::kScreenshotKey);
    ui.OnKeyDown(145, 1, CInterface3D::kScreenshotKey);
    ui.OnKeyDown(145, 1, CInterface3D::kScreenshotKey);
    EXPECT_EQ(shell.shots, 3);
    // With the console visible keys go to it, the mouse to the screen.
    ui.OnKeyDown(65, 1, 0x1E);
    ui.OnChar('a', 1, 0x1E);
    ui.OnKeyUp(65, 1, 0x1E);
    ui.OnMouseMove(0, 5, 5);
    // The log was last cleared before the first console key, so this full comparison also proves
    // that neither that key nor the three screenshots reached the screen or the console.
    EXPECT_EQ(log, (Log{"console keydown 65", "console char 97", "console keyup 65", "s move"}));
    // The toggle has to work while the console is taking the keys, or the key that opened it could
    // not close it.
    ui.OnKeyDown(192, 1, CInterface3D::kConsoleKey);
    EXPECT_FALSE(shell.console);
}

TEST_F(Interface3DTest, ChatLineTakesKeysOnlyInNetworkGames) {
    Set("s");
    shell.chatOpen = true;
    log.clear();
    ui.OnKeyDown(65, 1, 0x1E);
    // An open line isn't enough outside a network game; the key goes to the screen as usual. Both
    // conditions have to hold before the chat handler gets it.
    EXPECT_EQ(shell.chat.keys, 0);
    EXPECT_EQ(log, (Log{"s keydown 65"}));
    shell.network = true;
    ui.OnKeyDown(65, 1, 0x1E);
    EXPECT_EQ(shell.chat.keys, 1);
    // Key-ups never go to the chat line.
    ui.OnKeyUp(65, 1, 0x1E);
    EXPECT_EQ(log.back(), "s keyup 65");
}

// The in-game screens' chat keys: the input line opens emptied unless it is
// open, and the lines are cleared only while it is closed.
TEST_F(Interface3DTest, ChatKeysOpenTheLineAndClearTheLinesOnlyWhileItIsClosed) {
    // This is the manager's own panel, a different object from the chat handler in the fake shell
    // that the previous test uses.
    CChatPanel& chat = ui.GetChatPanel();
    chat.AddMessage("^1first", 0);
    chat.AddMessage("^2second", 0);
    ui.ClearChatMessages();
    EXPECT_TRUE(chat.GetLines().empty());

    chat.AddMessage("^1kept", 0);
    ui.OpenChatInput();
    ASSERT_TRUE(chat.IsInputOpen());
    chat.OnChar('h', false);
    chat.OnChar('i', false);
    ui.OpenChatInput(); // open already: the typed text stays
    EXPECT_EQ(chat.GetInput(), "hi");
    ui.ClearChatMessages(); // the line is open: the lines stay
    EXPECT_EQ(chat.GetLines().size(), 1u);

    // Before Create neither does anything.
    CInterface3D fresh;
    fresh.GetChatPanel().AddMessage("^1kept", 0);
    fresh.OpenChatInput();
    fresh.ClearChatMessages();
    EXPECT_FALSE(fresh.GetChatPanel().IsInputOpen());
    EXPECT_EQ(fresh.GetChatPanel().GetLines().size(), 1u);
}

TEST_F(Interface3DTest, HelpKeyShowsTheTopicOnlyWhenTheScreenLeavesItUnhandled) {
    ui.OnKeyDown(112, 1, 0x3B); // empty stack: nothing
    EXPECT_EQ(ui.GetScreenCount(), 0u);
    FakeScreen* screen = Set("battle");
    screen->topic = "battle";
    // A screen that marks the key as handled keeps it for itself, and no tutorial opens even
    // though it has a topic.
    screen->consumeKeys = true;
    ui.OnKeyDown(112, 1, 0x3B);
    EXPECT_EQ(ui.GetScreenCount(), 1u);
    screen->consumeKeys = false;
    ui.OnKeyDown(112, 1, 0x3B);
    ASSERT_EQ(ui.GetScreenCount(), 2u);
    EXPECT_NE(std::find(log.begin(), log.end(), "tutorial:battle init"), log.end());
    // Showing a topic also records it among the known ones. The shell's showTutorial is false
    // throughout, so the help key doesn't depend on that setting.
    EXPECT_EQ(ui.tutorialHints.GetTopics().count("battle"), 1u);
}

TEST_F(Interface3DTest, MouseFlagsAndCaptureHandler) {
    Set("s");
    log.clear();
    // Reaches the screen as an ordinary button press through the handler's default; the manager's
    // flag is what tells the two apart, and it lasts until the button-up has been delivered.
    ui.OnLButtonDblClk(0, 1, 2);
    EXPECT_TRUE(ui.leftDoubleClick);
    ui.OnLButtonUp(0, 1, 2);
    EXPECT_FALSE(ui.leftDoubleClick);
    EXPECT_EQ(log, (Log{"s ldown 1,2", "s ldown done", "s lup dbl=1"}));
    ui.OnRButtonDown(0, 0, 0);
    EXPECT_TRUE(ui.rightButtonDown);
    ui.OnRButtonUp(0, 0, 0);
    EXPECT_FALSE(ui.rightButtonDown);
    EXPECT_EQ(ui.OnMouseWheel(0, -120, 0, 0), 7);

    struct Capture : CInputHandler {
        int moves = 0;
        void OnMouseMove(int, int, int) override { ++moves; }
    } capture;
    // While a capture handler is set, the mouse goes to it instead of the top screen. The manager
    // keeps a bare pointer to this local object, so the capture has to be cleared before the
    // object goes; the push below does that.
    ui.SetCaptureHandler(&capture);
    log.clear();
    ui.OnMouseMove(0, 0, 0);
    EXPECT_EQ(capture.moves, 1);
    EXPECT_TRUE(log.empty());
    Push("modal"); // a push clears the capture
    EXPECT_EQ(ui.GetCaptureHandler(), nullptr);

    CInterface3D empty;
    EXPECT_EQ(empty.OnMouseWheel(0, 120, 0, 0), 0);
}

TEST_F(Interface3DTest, ScalingBetweenVirtualAndDisplay) {
    CInterface3D big;
    big.Create(shell, 1024, 768, work);
    struct Row {
        int x, y, vx, vy;
    };
    // The last pixel must stay inside the virtual 800 by 600: 1023 * 800 / 1024 is about 799.2 and
    // becomes 799, and 767 * 600 / 768 becomes 599. The centre, 512 by 384, maps to exactly 400 by
    // 300.
    for (const Row& row : {Row{1023, 767, 799, 599}, Row{0, 0, 0, 0}, Row{512, 384, 400, 300}}) {
        int x = row.x, y = row.y;
        big.ScalePointToVirtual(x, y);
        EXPECT_EQ(x, row.vx);
        EXPECT_EQ(y, row.vy);
    }
    int x = 400, y = 300;
    big.ScalePointToScreen(x, y);
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, 384);

    CInterface3D headless;
    // A display size of 0 by 0 falls back to the virtual size, so scaling has a usable width and
    // height even without a display.
    headless.Create(shell, 0, 0, work);
    EXPECT_EQ(headless.GetDisplayWidth(), 800);
    EXPECT_EQ(headless.GetDisplayHeight(), 600);
}

TEST_F(Interface3DTest, SavedBlockCarriesTheManagersFieldsAndBottomScreenState) {
    Set("battle");
    ui.hudPanelOpen[1] = true;
    ui.hudPanelValue[2] = 42;
    ui.objectivePart = "ford";
    ui.tutorialHints.SetScriptTutorial("intro", 3);
    CMemoryStream stream;
    ui.SaveState(stream);

    CInterface3D other;
    other.Create(shell, 800, 600, work);
    // Writing leaves the position at the end of the stream, so it is moved back before loading.
    stream.Seek(0);
    ASSERT_TRUE(other.LoadState(stream, 95));
    EXPECT_TRUE(other.hudPanelOpen[1]);
    EXPECT_EQ(other.hudPanelValue[2], 42);
    EXPECT_EQ(other.objectivePart, "ford");
    EXPECT_EQ(other.tutorialHints.GetScriptTutorial(), "intro");
    EXPECT_EQ(other.tutorialHints.GetScriptTutorialPage(), 3);
    // The loading manager has no screen, so the bottom screen's five bytes are kept in the block
    // for later use instead of being interpreted.
    EXPECT_EQ(other.interfaceBlock.GetScreenState().GetSize(), 5);

    // A cut block changes nothing.
    CMemoryStream cut;
    // The data ends long before the block does. Loading must read everything before assigning any
    // field, or the first values would already have changed the manager when the read fails.
    cut.Write("\x01\x01", 2);
    cut.Seek(0);
    CInterface3D third;
    third.Create(shell, 800, 600, work);
    third.objectivePart = "kept";
    EXPECT_FALSE(third.LoadState(cut, 95));
    EXPECT_EQ(third.objectivePart, "kept");
    EXPECT_FALSE(third.hudPanelOpen[0]);
}

TEST_F(Interface3DTest, DestroyClosesEveryScreenAndWritesTheTopics) {
    Set("a");
    Push("b");
    ui.tutorialHints.SetTopicPage("camp", 2);
    ui.fade.Start(0);
    log.clear();
    ui.Destroy();
    EXPECT_EQ(ui.GetScreenCount(), 0u);
    // The fade goes with the interface, and a new one starts inactive.
    EXPECT_FALSE(ui.fade.IsActive());
    // Started between Destroy and Create, so the check after Create proves that Create resets the
    // fade by itself and doesn't rely on the earlier Destroy.
    ui.fade.Start(-1000);
    ui.Create(shell, 800, 600, work);
    EXPECT_FALSE(ui.fade.IsActive());
    ui.Destroy();
    // The second Destroy finds no screens and adds nothing. There is no pause line either: closing
    // the whole stack makes no SetPaused call, unlike popping the last modal screen.
    EXPECT_EQ(log, (Log{"b deactivate", "b release", "a deactivate", "a release", "b deleted", "a deleted"}));
    // Read after the second Destroy, so the topic and its page must also outlast the Create in
    // between.
    std::ifstream in(dir.path() / "config" / "tutorial.ini");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "camp 2");
}

TEST_F(Interface3DTest, ServerTextsReachTheTopScreen) {
    struct Row {
        const char* text;
        Log expected;
    };
    // Computed with the function that turns names into ids, so the table doesn't depend on a
    // particular number.
    const std::string speaker = std::to_string(NameToObjectId("Brakka"));
    // The first word picks the command whatever its case, and runs of spaces count as one
    // separator. A missing speaker gives 0, words beyond the needed ones are dropped, and a
    // command that lacks its argument does nothing. The argument itself keeps its case.
    const std::vector<Row> rows = {
        {"SAY Greeting_Key", {"top message 0 42 Greeting_Key"}},
        {"  say_block   line_7  Brakka extra", {"top message " + speaker + " 43 line_7"}},
        {"say", {}},
        {"briefing", {}},
        {"briefing ford_brief", {"top briefing ford_brief"}},
        {"EndOfGame", {"top end 1"}},
        {"tutorial", {}},
        {"unknown words here", {}},
        {"", {}},
    };
    Set("top");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        log.clear();
        ui.OnServerText(row.text);
        EXPECT_EQ(log, row.expected);
    }
    ui.OnServerText(nullptr);
    ui.OnServerText("tutorial camp_intro");
    // A tutorial is queued, not opened on the spot. The count of 1 also shows that the bare
    // "tutorial" in the table queued nothing.
    EXPECT_EQ(ui.tutorialHints.GetQueue().size(), 1u);
    EXPECT_FALSE(ui.autosaveRequested);
    // Sets only the request flag; a later Update is what asks the screen to save.
    ui.OnServerText("autosave");
    EXPECT_TRUE(ui.autosaveRequested);
}

TEST_F(Interface3DTest, ScriptVariablesSetTheObjectiveOnlyAtOneWithThreeParts) {
    struct Row {
        const char* name;
        float value;
        const char* objective;
    };
    // The name is split at the dots and empty parts don't count: "a..b.c" has the parts a, b and c
    // and sets "c", while "a..b" has just two and changes nothing. With four parts the third is
    // still the one taken. A value of 0.5 leaves the objective alone.
    for (const Row& row : {Row{"party.quest.ford", 1.0f, "ford"}, Row{"party.quest.ford", 0.5f, "old"},
                           Row{"a..b.c", 1.0f, "c"}, Row{"a..b", 1.0f, "old"}, Row{"x.y.z.w", 1.0f, "z"}}) {
        SCOPED_TRACE(row.name);
        // Reset for each row, so an unchanged objective can be told from one that an earlier row
        // set.
        ui.objectivePart = "old";
        ui.OnScriptVariable(row.name, row.value);
        EXPECT_EQ(ui.objectivePart, row.objective);
    }
    // With a screen on top it also gets the change.
    Set("top");
    log.clear();
    ui.OnScriptVariable("p.q", 2.0f);
    EXPECT_EQ(log, (Log{"top var p.q 2.000000"}));
}

TEST_F(Interface3DTest, ForwardersPassTheirArgumentsAndNeedAScreen) {
    KeyedObject sword(41), shield(42);
    CParty parties[3];
    for (int i = 0; i < 3; ++i) {
        parties[i].Init();
        parties[i].SetMoney(i + 1);
    }
    // The same calls run twice, first on an empty stack, where they must do nothing, and then with
    // a screen that records them.
    auto all = [&] {
        ui.NotifyPlayerList({&sword, &shield}, -50, 1);
        ui.NotifyPlayerList({}, 0, 0);
        ui.NotifyHeroAdded(11);
        ui.NotifyHeroRemoved(12);
        ui.NotifyLobbyEvent(3);
        ui.NotifyExchangeDone(parties[0], parties[1], parties[2]);
        ui.OnCombatMessage(5, 9);
        ui.OnEndOfGame();
    };
    all();
    EXPECT_TRUE(log.empty());
    Set("top");
    log.clear();
    all();
    // A combat message arrives with a null text, and this end of the game is reported with false,
    // whereas the server's EndOfGame text reports true.
    EXPECT_EQ(log, (Log{"top players 41,42, -50 1", "top players  0 0", "top hero+ 11", "top hero- 12", "top lobby 3",
                        "top exchange 1 2 3", "top message 5 9 (null)", "top end 0"}));
    log.clear();
    ui.AddChatLine("hello", 3);
    // A colour of 12 falls back to ^0, while 3 is used as it is. These lines go to the shell, not
    // to the top screen.
    ui.AddChatLine("odd", 12);
    EXPECT_EQ(log, (Log{"chat ^3hello", "chat ^0odd"}));
}

TEST_F(Interface3DTest, EveryNewTopScreenGetsTheBlendingStatesAndPopsSetNone) {
    // Alpha blending and test on, source alpha over inverse source alpha,
    // reference 128: the device's own numbers.
    using State = std::pair<int, std::uint32_t>;
    const std::vector<State> blending{{27, 1}, {15, 1}, {19, 5}, {20, 6}, {24, 128}};
    struct Row {
        const char* what;
        std::function<void()> act;
        std::vector<State> expected;
    };
    // The rows build on each other and must keep their order: the stack grows to one, two and
    // three screens, then shrinks to two and one. Pops uncover a screen that was there before, so
    // no states are set, and id 6 builds no screen at all.
    for (const Row& row : {Row{"set", [this] { Set("bottom"); }, blending},
                           Row{"push", [this] { Push("menu"); }, blending},
                           Row{"push first level",
                               [this] {
                                   ui.PushScreen(std::make_unique<FakeScreen>(ui, log, "box"), true, true);
                               },
                               blending},
                           Row{"pop",
                               [this] {
                                   ui.RequestPop(0);
                                   ui.Update();
                               },
                               {}},
                           Row{"pop to bottom", [this] { ui.PopToBottom(); }, {}},
                           Row{"set by id with no screen", [this] { ui.SetScreenById(6); }, {}}}) {
        SCOPED_TRACE(row.what);
        shell.states.clear();
        row.act();
        EXPECT_EQ(shell.states, row.expected);
    }
}

TEST_F(Interface3DTest, ConsoleAndDebugPanelCallsReachTheirWindowsAndNothingWithoutThem) {
    ui.AddConsoleLine("first line\n");
    ui.AddConsoleLine("second line");
    // A depth of 1 trims the lines already held, so just the newest remains.
    ui.SetConsoleHistory(1);
    ui.SetConsolePlacement(ScreenRect{0, 300, 400, 500});
    ui.SetDebugPanelPlacement(ScreenRect{510, 10, 790, 290});
    const CConsoleWindow& console = ui.GetConsoleWindow();
    // Stops the test here if the console is empty, since back() on an empty vector is undefined.
    ASSERT_FALSE(console.GetLines().empty());
    EXPECT_EQ(console.GetLines().back(), "second line");
    EXPECT_EQ(console.GetHistoryDepth(), 1);
    EXPECT_EQ(console.GetLines().size(), 1u);
    EXPECT_EQ(console.GetScreenRect(), (ScreenRect{0, 300, 400, 500}));
    // The console is a window of the manager's own, but the debug panel belongs to the shell, so
    // its rectangle is found there.
    EXPECT_EQ(shell.debugPanel, (std::vector<ScreenRect>{{510, 10, 790, 290}}));

    // Before Create nothing is reached at all.
    CInterface3D fresh;
    fresh.AddConsoleLine("x");
    fresh.SetConsoleHistory(5);
    fresh.SetDebugPanelPlacement(ScreenRect{1, 2, 3, 4});
    EXPECT_TRUE(fresh.GetConsoleWindow().GetLines().empty());
    EXPECT_NE(fresh.GetConsoleWindow().GetHistoryDepth(), 5);
    // Still the one rectangle from the created manager; the call on the fresh one reached no
    // shell.
    EXPECT_EQ(shell.debugPanel.size(), 1u);
}

TEST_F(Interface3DTest, NetworkEventTextsTakeTheNameOnlyAsAnArgument) {
    shell.texts = {{"lmp_player_connected", "%s joined"},
                   {"lmp_player_kicked", "%d kicked %s"},
                   {"lmp_player_banned", "100%% sure %s is out"},
                   {"lmp_quest_taken", "quest taken"},
                   {"reserved_02", "reserved"}};
    struct Row {
        int event;
        const char* name;
        std::string expected;
    };
    // The name is inserted as plain text: "%n%s%x" appears unchanged and its own %s isn't filled
    // again. If another placeholder such as %d comes before %s, the text stays whole. %% turns
    // into a single percent sign, a null name leaves %s standing, and events 13 and -1 give an
    // empty string.
    for (const Row& row :
         {Row{0, "Ann", "Ann joined"}, Row{0, "%n%s%x", "%n%s%x joined"}, Row{2, "Ann", "%d kicked %s"},
          Row{3, "Bo", "100% sure Bo is out"}, Row{5, "Ann", "quest taken"}, Row{0, nullptr, "%s joined"},
          Row{12, "Ann", "reserved"}, Row{13, "Ann", ""}, Row{-1, "Ann", ""}}) {
        SCOPED_TRACE(row.event);
        EXPECT_EQ(ui.GetNetworkEventText(row.event, row.name), row.expected);
    }
    // A percent sign with nothing after it is kept, and a placeholder with a width, like %-5s,
    // isn't treated as the argument.
    EXPECT_EQ(FillEventArgument("trailing %", "x"), "trailing %");
    EXPECT_EQ(FillEventArgument("%-5s", "x"), "%-5s");
}

TEST_F(Interface3DTest, DrawingPassesTheCloseAllRequestAndTheFade) {
    struct Canvas : IFadeCanvas {
        void GetViewport(int& x, int& y, int& w, int& h) override {
            x = y = 0;
            w = 800;
            h = 600;
        }
        void SetZBufferEnabled(bool) override {}
        void FillRect(int x, int y, int w, int h, std::uint32_t argb) override {
            // Shifting by 24 leaves the top byte of the colour, its alpha, so an opaque fill ends
            // in 255.
            fills.push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                            std::to_string(h) + " " + std::to_string(argb >> 24));
        }
        Log fills;
    } canvas;
    Set("top");
    log.clear();
    ui.Draw3D(canvas);
    ui.Draw2D();
    EXPECT_EQ(log, (Log{"top draw3d", "top draw2d", "top tooltips", "overlays"}));
    // An inactive fade must not touch the canvas at all, not even with a transparent fill.
    EXPECT_TRUE(canvas.fills.empty());
    ui.fade.Start(0); // black at once
    ui.Draw3D(canvas);
    EXPECT_EQ(canvas.fills, (Log{"0,0 800x600 255"}));
    // A close-all request is carried out before anything draws.
    ui.closeAllRequested = true;
    log.clear();
    ui.Draw3D(canvas);
    EXPECT_EQ(ui.GetScreenCount(), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "top draw3d"), 0);
}

TEST_F(Interface3DTest, TheChatShowsOnlyOverTheOneScreenOfANetworkGame) {
    struct Row {
        const char* what;
        bool network;
        int menus; // modal screens over the bottom one
        bool shown;
    };
    // Two conditions must hold together: a network game and exactly one screen on the stack. A
    // single menu over the bottom screen is enough to hide the chat.
    for (const Row& row : {Row{"network game, bottom screen alone", true, 0, true},
                           Row{"network game under a menu", true, 1, false},
                           Row{"network game under two menus", true, 2, false},
                           Row{"single player", false, 0, false},
                           Row{"single player under a menu", false, 1, false}}) {
        SCOPED_TRACE(row.what);
        shell.network = row.network;
        Set("bottom");
        for (int i = 0; i < row.menus; ++i)
            Push("menu");
        log.clear();
        ui.Draw2D();
        // Only the top screen draws, so with menus open the bottom one leaves no line. When the
        // chat is shown it comes after the tooltips and before the overlays.
        const std::string top = row.menus > 0 ? "menu" : "bottom";
        if (row.shown)
            EXPECT_EQ(log, (Log{top + " draw2d", top + " tooltips", "chat drawn", "overlays"}));
        else
            EXPECT_EQ(log, (Log{top + " draw2d", top + " tooltips", "overlays"}));
    }
    // With no screen at all there is no chat either.
    shell.network = true;
    ui.CloseAllScreens();
    log.clear();
    ui.Draw2D();
    EXPECT_EQ(log, (Log{"overlays"}));
}

} // namespace
