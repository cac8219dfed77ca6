/*
 * Checks how SDL events become window messages with packed parameters, how the message queue hands
 * them out, and how a scripted input stands in for a player. The translation tests feed hand-built
 * events through one helper and inspect the messages that come back. The script tests follow a
 * cycle: Parse turns words into steps, Run moves them along against a millisecond time chosen by
 * the test, and TakeGameStep hands over those meant for the game. The held key's code, the zone
 * frame mark and the shown frames are kept outside these objects, so tests that touch them must
 * clean up or allow for what came before.
 */
#include <SDL.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/window_messages.h"
#include "test_support.h"

namespace {

using namespace platform;

// Each call starts with an empty list, so the result holds one event's messages. The translator
// still remembers the held key between calls, so the order of calls matters.
std::deque<WindowMessage> Translate(const SDL_Event& e) {
    std::deque<WindowMessage> out;
    TranslateSdlEvent(&e, out);
    return out;
}

SDL_Event Key(Uint32 type, SDL_Scancode sc, Uint16 mod = 0, Uint8 repeat = 0) {
    SDL_Event e;
    // SDL_Event is a union; clearing the whole of it gives the fields a test does not set a known
    // value.
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

TEST(KeyData, Layout) {
    // The repeat count sits in the low word and the scan code above it: 30 is 0x1E, giving
    // 0x001E0001.
    EXPECT_EQ(MakeKeyData(30, 1, false, false, false), 0x001E0001);
    // 77 is 0x4D, and the added 256 becomes bit 24 once the code is shifted up by 16.
    EXPECT_EQ(MakeKeyData(256 + 77, 1, false, false, false), 0x014D0001); // extended: bit 24
    // 62 is 0x3E; the Alt flag adds bit 29, which is 0x20000000.
    EXPECT_EQ(MakeKeyData(62, 1, true, false, false), 0x203E0001);
    // The last two flags set bits 30 and 31. The expected value is widened from unsigned, so the
    // result must be a positive 64-bit number and not a sign-extended one.
    EXPECT_EQ(MakeKeyData(30, 1, false, true, true), static_cast<std::int64_t>(0xC01E0001u));
}

struct VkCase {
    SDL_Scancode sc;
    std::uint32_t vk;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing case; otherwise
// it would print the struct's raw bytes.
void PrintTo(const VkCase& c, std::ostream* os) {
    *os << "scancode " << static_cast<int>(c.sc);
}

class VirtualKeys : public testing::TestWithParam<VkCase> {};

TEST_P(VirtualKeys, FromScancodes) {
    EXPECT_EQ(VirtualKeyFromSdlScancode(GetParam().sc), GetParam().vk);
}

// Letters and digits expect their ASCII codes. SDL numbers the digit row 1 to 9 and then 0, so
// both '0' and '9' are checked. Left Shift and right Control expect codes that do not tell the
// sides apart.
INSTANTIATE_TEST_SUITE_P(
    Table, VirtualKeys,
    testing::Values(VkCase{SDL_SCANCODE_A, 'A'}, VkCase{SDL_SCANCODE_Z, 'Z'}, VkCase{SDL_SCANCODE_0, '0'},
                    VkCase{SDL_SCANCODE_9, '9'}, VkCase{SDL_SCANCODE_F1, 0x70},
                    VkCase{SDL_SCANCODE_F4, kVkF4}, VkCase{SDL_SCANCODE_RETURN, kVkReturn},
                    VkCase{SDL_SCANCODE_ESCAPE, kVkEscape}, VkCase{SDL_SCANCODE_BACKSPACE, kVkBack},
                    VkCase{SDL_SCANCODE_TAB, kVkTab}, VkCase{SDL_SCANCODE_PAGEUP, kVkPrior},
                    VkCase{SDL_SCANCODE_HOME, kVkHome}, VkCase{SDL_SCANCODE_LEFT, kVkLeft},
                    VkCase{SDL_SCANCODE_DELETE, kVkDelete}, VkCase{SDL_SCANCODE_LSHIFT, kVkShift},
                    VkCase{SDL_SCANCODE_RCTRL, kVkControl}, VkCase{SDL_SCANCODE_KP_0, 0x60},
                    VkCase{SDL_SCANCODE_GRAVE, 0xC0}, VkCase{SDL_SCANCODE_PRINTSCREEN, kVkSnapshot}));

TEST(Translate, KeyDownAndUp) {
    auto down = Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_A));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].message, kMsgKeyDown);
    EXPECT_EQ(down[0].wParam, 'A');
    EXPECT_EQ(down[0].lParam, 0x001E0001);
    // An auto-repeat reports the key as already down, which is bit 30: 0x001E0001 becomes
    // 0x401E0001.
    auto repeat = Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, 1));
    EXPECT_EQ(repeat[0].lParam, 0x401E0001);
    // A release sets bit 30, as the key was down, and bit 31 for the release itself.
    auto up = Translate(Key(SDL_KEYUP, SDL_SCANCODE_A));
    EXPECT_EQ(up[0].message, kMsgKeyUp);
    EXPECT_EQ(up[0].lParam, static_cast<std::int64_t>(0xC01E0001u));
}

TEST(Translate, ExtendedKeyHasBit24) {
    auto m = Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].wParam, kVkRight);
    EXPECT_EQ(m[0].lParam, 0x014D0001);
}

TEST(Translate, AltMakesSystemKeys) {
    // With Alt held the key turns into the system variant of the message, on the press here and on
    // the release below, while the virtual key code stays the same.
    auto m = Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].message, kMsgSysKeyDown);
    EXPECT_EQ(m[0].wParam, kVkF4);
    EXPECT_TRUE(m[0].lParam & kKeyAltBit);
    auto tab = Translate(Key(SDL_KEYUP, SDL_SCANCODE_TAB, KMOD_LALT));
    EXPECT_EQ(tab[0].message, kMsgSysKeyUp);
    EXPECT_EQ(tab[0].wParam, kVkTab);
    EXPECT_TRUE(tab[0].lParam & kKeyAltBit);
}

TEST(Translate, ControlKeysAlsoGiveTheirCharacter) {
    // SDL sends no text event for Return, so the key press itself must add the character 13 after
    // the key message. The A key gives one message, because its character comes with the text
    // event.
    auto m = Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].message, kMsgChar);
    EXPECT_EQ(m[1].wParam, 13u);
    EXPECT_EQ(Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_A)).size(), 1u);
}

TEST(Translate, TextBecomesCharacters) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    // The two bytes C3 A9 decode to (3 << 6) | 0x29 = 0xE9, which fits in one byte. The three
    // bytes E2 82 AC decode to 0x20AC, which does not, so that character is dropped without
    // disturbing the others.
    std::strcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC"); // a, e acute, euro sign
    auto m = Translate(e);
    ASSERT_EQ(m.size(), 2u); // no single-byte character for the euro sign here
    EXPECT_EQ(m[0].wParam, 'a');
    EXPECT_EQ(m[1].wParam, 0xE9u);
}

TEST(Translate, CharactersCarryTheKeyCodeOfTheKeyThatTypedThem) {
    SDL_Event text;
    std::memset(&text, 0, sizeof text);
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "`");
    // While the console key (0x29) is down its character carries its code,
    // so the console can tell it from typed text; after the release it is 0.
    Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_GRAVE));
    auto typed = Translate(text);
    ASSERT_EQ(typed.size(), 1u);
    // The shift and the nine-bit mask pick out the scan code together with its extended bit.
    EXPECT_EQ((typed[0].lParam >> 16) & 0x1FF, 0x29);
    Translate(Key(SDL_KEYUP, SDL_SCANCODE_GRAVE));
    std::strcpy(text.text.text, "q");
    // No key is held at this point, so the character must not keep the code of the key released
    // before.
    typed = Translate(text);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ((typed[0].lParam >> 16) & 0x1FF, 0);
    // Another key's release leaves the held key's code.
    Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_Q));
    // Shift goes up while Q (0x10) is still down; clearing the code on any release would lose it.
    Translate(Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT));
    typed = Translate(text);
    EXPECT_EQ((typed[0].lParam >> 16) & 0x1FF, 0x10);
    // The held key outlives this test, so Q is released to keep its code out of characters
    // translated later.
    Translate(Key(SDL_KEYUP, SDL_SCANCODE_Q));
}

TEST(Translate, MouseButtonsAndDoubleClicks) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    // SDL counts the clicks itself: 1 gives a plain press and 2 gives the double-click message in
    // place of the press.
    e.button.clicks = 1;
    e.button.x = 100;
    e.button.y = 50;
    auto m = Translate(e);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].message, kMsgLButtonDown);
    EXPECT_EQ(m[0].lParam, MakePointWord(100, 50));
    e.button.clicks = 2;
    EXPECT_EQ(Translate(e)[0].message, kMsgLButtonDblClk);
    e.button.button = SDL_BUTTON_RIGHT;
    EXPECT_EQ(Translate(e)[0].message, kMsgRButtonDblClk);
    e.button.button = SDL_BUTTON_MIDDLE;
    e.button.clicks = 1;
    EXPECT_EQ(Translate(e)[0].message, kMsgMButtonDown);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_RIGHT;
    EXPECT_EQ(Translate(e)[0].message, kMsgRButtonUp);
}

TEST(Translate, WheelInStepsOf120) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    // Two notches towards the user are -2 * 120 = -240, held in the high word as 0xFF10. Reading
    // it through a signed 16-bit type brings the sign back.
    e.wheel.y = -2;
    auto m = Translate(e);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].message, kMsgMouseWheel);
    EXPECT_EQ(static_cast<std::int16_t>(m[0].wParam >> 16), -240);
    e.wheel.y = 1;
    EXPECT_EQ(static_cast<std::int16_t>(Translate(e)[0].wParam >> 16), 120);
}

TEST(Translate, WindowEvents) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    EXPECT_EQ(Translate(e)[0].message, kMsgActivate);
    EXPECT_EQ(Translate(e)[0].wParam, kActivateActive);
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_EQ(Translate(e)[0].wParam, kActivateInactive);
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    // The high word of wParam marks the window as minimized; it is separate from the active state
    // in the low word.
    EXPECT_EQ(Translate(e)[0].wParam >> 16, 1u);
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    EXPECT_EQ(Translate(e)[0].message, kMsgPaint);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EQ(Translate(e)[0].message, kMsgDestroy);
    // The window event's fields share memory with the quit event, so they are cleared before the
    // type changes.
    std::memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    EXPECT_EQ(Translate(e)[0].message, kMsgDestroy);
}

TEST(MessageQueueTest, PostedMessagesAndQuit) {
    MessageQueue q;
    q.Post({kMsgPaint, 0, 0});
    q.PostQuit(-1);
    EXPECT_TRUE(q.Peek());
    WindowMessage m;
    int code = 0;
    // Get returns true for a message and false for the quit, which then fills in the exit code.
    // The paint was posted first, so it comes out before the quit.
    EXPECT_TRUE(q.Get(&m, &code));
    EXPECT_EQ(m.message, kMsgPaint);
    EXPECT_FALSE(q.Get(&m, &code));
    EXPECT_EQ(code, -1);
    // The quit was used up by the Get above, so nothing is left.
    EXPECT_FALSE(q.TryGet(&m));
}

TEST(TestInput, ParsesSteps) {
    TestInputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("wait:1500 text:quit key:Return", &error)) << error;
    ASSERT_EQ(s.Steps().size(), 3u);
    EXPECT_EQ(s.Steps()[0].milliseconds, 1500u);
    EXPECT_EQ(s.Steps()[1].text, "quit");
    EXPECT_EQ(s.Steps()[2].scancode, SDL_SCANCODE_RETURN);
    TestInputScript blanks;
    // A blank separates steps, so one inside a text is written %20. Two in a row must both
    // survive.
    ASSERT_TRUE(blanks.Parse("text:join%20127.0.0.1%20%20x", &error)) << error;
    EXPECT_EQ(blanks.Steps()[0].text, "join 127.0.0.1  x");
    // The script still holds three parsed steps here. The failed parses that follow must leave it
    // empty, so no old steps can run after an error.
    EXPECT_FALSE(s.Parse("key:NoSuchKey", &error));
    EXPECT_FALSE(s.Parse("wait:abc", &error));
    EXPECT_FALSE(s.Parse("jump:3", &error));
    EXPECT_FALSE(s.Parse("until:", &error));
    EXPECT_FALSE(s.Parse("save:", &error));
    EXPECT_FALSE(s.Parse("load:", &error));
    EXPECT_TRUE(s.Empty());
}

TEST(TestInput, SaveAndLoadStepsWaitInOrderForTheGameToTakeThem) {
    using Kind = TestInputScript::Step::Kind;
    TestInputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("save:one wait:100 load:one save:two wait:50 load:../x", &error)) << error;
    struct Due {
        std::uint32_t now;
        std::vector<std::pair<Kind, std::string>> taken;
    };
    // Steps with no wait between them come due together; names pass as
    // written (the game flow checks them).
    const Due table[] = {
        {0, {{Kind::Save, "one"}}},
        {99, {}},
        {100, {{Kind::Load, "one"}, {Kind::Save, "two"}}},
        {149, {}},
        {150, {{Kind::Load, "../x"}}},
        {1000, {}},
    };
    // One script runs through the rows, so their times must rise. The first wait starts at 0 and
    // ends at 100; the second starts there and ends at 150.
    for (const Due& due : table) {
        s.Run(due.now);
        std::vector<std::pair<Kind, std::string>> taken;
        TestInputScript::Step step;
        // The list is drained at each time, so a step that came due early or was handed over twice
        // shows up as a difference.
        while (s.TakeGameStep(&step))
            taken.emplace_back(step.kind, step.text);
        EXPECT_EQ(taken, due.taken) << due.now;
    }
    EXPECT_TRUE(s.Empty());
}

TEST(TestInput, UntilHoldsTheStepsAfterItUntilItsFileExists) {
    testsupport::TempDir dir;
    const std::string flag = dir.file("done.flag");
    TestInputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("until:" + flag + " wait:100000 wait:5", &error)) << error;
    ASSERT_EQ(s.Steps().size(), 3u);
    EXPECT_EQ(s.Steps()[0].text, flag);
    // 200000 is beyond the 100000 wait, so a wait that had started counting too early would
    // already have let steps through.
    for (std::uint32_t now : {0u, 1000u, 200000u}) {
        s.Run(now);
        EXPECT_EQ(s.Steps().size(), 3u) << now;
    }
    testsupport::WriteBytes(flag, {1});
    // The first wait starts when the file is seen, not at the start.
    s.Run(300000);
    // The file step is done and the long wait is running. A wait leaves the list when it starts,
    // so just the last step remains.
    EXPECT_EQ(s.Steps().size(), 1u);
    s.Run(300000 + 99999);
    EXPECT_EQ(s.Steps().size(), 1u);
    s.Run(300000 + 100000);
    // The 5 ms wait has only now begun, yet the script counts as empty: Empty looks at the steps
    // left, not at a wait still running.
    EXPECT_TRUE(s.Empty());
}

TEST(TestInput, ZoneFrameHoldsTheStepsAfterItUntilAZoneFrameWasDrawn) {
    // The mark is shared by the whole process, so one left by earlier drawing would let the step
    // pass at once. It is cleared again at the end for later tests.
    ClearZoneFrameDrawn();
    TestInputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("zoneframe wait:50 wait:5", &error)) << error;
    ASSERT_EQ(s.Steps().size(), 3u);
    EXPECT_EQ(s.Steps()[0].kind, TestInputScript::Step::Kind::ZoneFrame);
    TestInputScript bad;
    EXPECT_FALSE(bad.Parse("zoneframe:1", &error));
    for (std::uint32_t now : {0u, 1000u, 200000u}) {
        s.Run(now);
        EXPECT_EQ(s.Steps().size(), 3u) << now;
    }
    MarkZoneFrameDrawn();
    // The wait after it counts from the frame.
    s.Run(300000);
    // The frame step is finished and the 50 ms wait has started at 300000, leaving the 5 ms wait;
    // it is taken up at 300050.
    EXPECT_EQ(s.Steps().size(), 1u);
    s.Run(300049);
    EXPECT_EQ(s.Steps().size(), 1u);
    s.Run(300050);
    EXPECT_TRUE(s.Empty());
    ClearZoneFrameDrawn();
}

TEST(TestInput, FrameHoldsTheStepsAfterItUntilTwoFramesWereShownSinceItWasReached) {
    // "modal frame" then a step that looks at the frame: the menu is pushed
    // between frames and the push itself may take longer than any wait, so
    // the step after must wait for frames shown since, not for a time.
    TestInputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("wait:100 modal frame wait:50 save:after", &error)) << error;
    ASSERT_EQ(s.Steps().size(), 5u);
    EXPECT_EQ(s.Steps()[2].kind, TestInputScript::Step::Kind::Frame);
    TestInputScript bad;
    EXPECT_FALSE(bad.Parse("frame:1", &error));

    s.Run(0);
    // The 100 ms wait left the list when it started, so four of the five steps remain.
    EXPECT_EQ(s.Steps().size(), 4u);
    // Frames shown before the step is reached do not count.
    NoteFrameShown();
    NoteFrameShown();
    s.Run(100);
    // The wait is over and the modal step has moved to the game's list, so the frame step, the
    // second wait and the save are left.
    ASSERT_EQ(s.Steps().size(), 3u);
    EXPECT_EQ(s.Steps().front().kind, TestInputScript::Step::Kind::Frame);
    TestInputScript::Step game;
    ASSERT_TRUE(s.TakeGameStep(&game));
    EXPECT_EQ(game.kind, TestInputScript::Step::Kind::Modal);
    // However long it takes, the step holds until the frames come.
    for (std::uint32_t now : {150u, 1000u, 200000u}) {
        s.Run(now);
        EXPECT_EQ(s.Steps().size(), 3u) << now;
    }
    // One frame since the step was reached is not enough; the step needs a second.
    NoteFrameShown();
    s.Run(200001);
    EXPECT_EQ(s.Steps().size(), 3u);
    NoteFrameShown();
    // The wait after it counts from when the frames were seen.
    s.Run(300000);
    EXPECT_EQ(s.Steps().size(), 1u);
    s.Run(300049);
    EXPECT_EQ(s.Steps().size(), 1u);
    EXPECT_FALSE(s.TakeGameStep(&game));
    s.Run(300050);
    // The save has left the script's own list but the game has not taken it yet. Empty therefore
    // does not mean that the game has nothing left to do.
    EXPECT_TRUE(s.Empty());
    ASSERT_TRUE(s.TakeGameStep(&game));
    EXPECT_EQ(game.text, "after");

    // A second frame step counts from where it is reached, not from the
    // first one's mark.
    TestInputScript again;
    ASSERT_TRUE(again.Parse("frame frame save:x", &error)) << error;
    again.Run(0);
    NoteFrameShown();
    NoteFrameShown();
    // The two frames release the first step here, and the second takes its starting count in the
    // same run. Those frames cannot count again, so it needs two more, seen by the run at 3.
    again.Run(1);
    EXPECT_EQ(again.Steps().size(), 2u);
    NoteFrameShown();
    again.Run(2);
    EXPECT_EQ(again.Steps().size(), 2u);
    NoteFrameShown();
    again.Run(3);
    EXPECT_TRUE(again.Empty());
}

} // namespace

namespace platform {
namespace {

TEST(TestInput, ClientReportStepsNameAFileAndGoToTheGameInTurn) {
    using Kind = TestInputScript::Step::Kind;
    struct Case {
        const char* text;
        bool ok;
        const char* path;
    };
    // The first colon ends the word and the rest is the path as written, so "r:1" keeps its own
    // colon. A missing or empty path is an error.
    const Case cases[] = {
        {"clientreport:/tmp/a", true, "/tmp/a"},
        {"clientreport:r:1", true, "r:1"},
        {"clientreport:", false, ""},
        {"clientreport", false, ""},
    };
    for (const Case& c : cases) {
        TestInputScript s;
        std::string error;
        ASSERT_EQ(s.Parse(c.text, &error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            EXPECT_TRUE(s.Empty()) << c.text;
            continue;
        }
        s.Run(0);
        TestInputScript::Step step;
        ASSERT_TRUE(s.TakeGameStep(&step)) << c.text;
        EXPECT_EQ(step.kind, Kind::ClientReport) << c.text;
        EXPECT_EQ(step.text, c.path) << c.text;
    }
    // In order with the other game steps, after the waits before it.
    TestInputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("clientreport:a wait:10 clientreport:b", &error)) << error;
    s.Run(0);
    TestInputScript::Step step;
    ASSERT_TRUE(s.TakeGameStep(&step));
    EXPECT_EQ(step.text, "a");
    // The second report is still behind the wait, which ends at 10.
    EXPECT_FALSE(s.TakeGameStep(&step));
    s.Run(10);
    ASSERT_TRUE(s.TakeGameStep(&step));
    EXPECT_EQ(step.text, "b");
}

TEST(TestInput, ReportStepsNameATickAndAFileAndWaitForTheGame) {
    using Kind = TestInputScript::Step::Kind;
    struct Case {
        const char* text;
        bool ok;
        std::int32_t tick;
        const char* path;
    };
    // The tick runs up to the next colon and the path is what follows, so "7:a:b" gives tick 7 and
    // path "a:b". Ticks from 0 to 1000000000 pass. The twenty-digit number exceeds 64 bits and
    // must be refused, not wrapped into range.
    const Case cases[] = {
        {"report:0:/tmp/a", true, 0, "/tmp/a"},
        {"report:2000:out/r.txt", true, 2000, "out/r.txt"},
        {"report:1000000000:x", true, 1000000000, "x"},
        {"report:7:a:b", true, 7, "a:b"},
        {"report:", false, 0, ""},
        {"report:12", false, 0, ""},
        {"report:12:", false, 0, ""},
        {"report::x", false, 0, ""},
        {"report:-1:x", false, 0, ""},
        {"report:1x:y", false, 0, ""},
        {"report:1000000001:x", false, 0, ""},
        {"report:99999999999999999999:x", false, 0, ""},
    };
    for (const Case& c : cases) {
        TestInputScript s;
        std::string error;
        ASSERT_EQ(s.Parse(c.text, &error), c.ok) << c.text;
        if (!c.ok) {
            // The message has to name the faulty word, so that a script's writer can find it.
            EXPECT_NE(error.find("report"), std::string::npos) << c.text;
            EXPECT_TRUE(s.Empty()) << c.text;
            continue;
        }
        ASSERT_EQ(s.Steps().size(), 1u) << c.text;
        EXPECT_EQ(s.Steps()[0].kind, Kind::Report) << c.text;
        // The step goes to the game in its turn with the steps around it.
        s.Run(0);
        TestInputScript::Step step;
        ASSERT_TRUE(s.TakeGameStep(&step)) << c.text;
        EXPECT_EQ(step.kind, Kind::Report) << c.text;
        EXPECT_EQ(step.tick, c.tick) << c.text;
        EXPECT_EQ(step.text, c.path) << c.text;
        EXPECT_FALSE(s.TakeGameStep(&step)) << c.text;
    }
    // Reports do not hold the steps after them.
    TestInputScript s;
    std::string error;
    // The tick 500 is passed on for the game to act on; the script does not wait for it. The
    // report goes out at 0 and the save follows when the wait ends at 10.
    ASSERT_TRUE(s.Parse("report:500:a wait:10 save:one", &error)) << error;
    s.Run(0);
    s.Run(10);
    std::vector<Kind> taken;
    TestInputScript::Step step;
    while (s.TakeGameStep(&step))
        taken.push_back(step.kind);
    EXPECT_EQ(taken, (std::vector<Kind>{Kind::Report, Kind::Save}));
}

TEST(TestInput, ParsesTheMouseKeyAndScreenSteps) {
    using Kind = TestInputScript::Step::Kind;
    struct Case {
        const char* word;
        Kind kind;
        std::uint32_t message;
        // The tick field has several uses: the notches of a wheel step, the number of a screen
        // step, and a 1 that tells a click from a plain press, since both carry the button-down
        // message.
        int x, y, tick, scancode;
    };
    const Case good[] = {
        {"move:0,0", Kind::Mouse, kMsgMouseMove, 0, 0, 0, 0},
        {"move:799,599", Kind::Mouse, kMsgMouseMove, 799, 599, 0, 0},
        {"down:left", Kind::Mouse, kMsgLButtonDown, 0, 0, 0, 0},
        {"up:right", Kind::Mouse, kMsgRButtonUp, 0, 0, 0, 0},
        {"click:right", Kind::Mouse, kMsgRButtonDown, 0, 0, 1, 0},
        {"dblclick:left", Kind::Mouse, kMsgLButtonDblClk, 0, 0, 0, 0},
        {"wheel:-3", Kind::Mouse, kMsgMouseWheel, 0, 0, -3, 0},
        {"keydown:`", Kind::KeyDown, 0, 0, 0, 0, SDL_SCANCODE_GRAVE},
        {"keyup:ScrollLock", Kind::KeyUp, 0, 0, 0, 0, SDL_SCANCODE_SCROLLLOCK},
        {"keydown:Left%20Shift", Kind::KeyDown, 0, 0, 0, 0, SDL_SCANCODE_LSHIFT},
        {"keyup:Right%20Shift", Kind::KeyUp, 0, 0, 0, 0, SDL_SCANCODE_RSHIFT},
        {"screen:7", Kind::Screen, 0, 0, 0, 7, 0},
        {"screen:-1", Kind::Screen, 0, 0, 0, -1, 0},
        {"modal", Kind::Modal, 0, 0, 0, 0, 0},
        {"zone:Greenfold", Kind::Zone, 0, 0, 0, 0, 0},
    };
    for (const Case& c : good) {
        TestInputScript s;
        std::string error;
        ASSERT_TRUE(s.Parse(c.word, &error)) << c.word << ": " << error;
        ASSERT_EQ(s.Steps().size(), 1u) << c.word;
        const TestInputScript::Step& step = s.Steps()[0];
        EXPECT_EQ(step.kind, c.kind) << c.word;
        EXPECT_EQ(step.message, c.message) << c.word;
        EXPECT_EQ(step.x, c.x) << c.word;
        EXPECT_EQ(step.y, c.y) << c.word;
        EXPECT_EQ(step.tick, c.tick) << c.word;
        // A zero in the table means the row makes no claim about the scan code.
        if (c.scancode != 0) {
            EXPECT_EQ(step.scancode, c.scancode) << c.word;
        }
    }
    // The virtual screen is 800 by 600, so 799 and 599 are the last valid coordinates. Trailing
    // characters, capitals in a button's name, a wheel step of zero and a number too large for its
    // field are errors too.
    const char* bad[] = {
        "move:",          "move:1",          "move:1,",     "move:800,0", "move:0,600",
        "move:-1,5",      "move:1,2x",       "down:middle", "up:",        "click:LEFT",
        "dblclick:leftx", "wheel:",          "wheel:0",     "wheel:2.5",  "wheel:101",
        "keydown:",       "keyup:NoSuchKey", "screen:",     "screen:x",   "screen:99999999999",
        "modal:1",        "zone:"};
    for (const char* word : bad) {
        TestInputScript s;
        std::string error;
        EXPECT_FALSE(s.Parse(word, &error)) << word;
        EXPECT_FALSE(error.empty()) << word;
    }
}

TEST(TestInput, MouseStepsBecomeWindowMessagesScaledToTheDisplay) {
    // The step is returned by value, so it outlives the script it was parsed from. EXPECT is used
    // because ASSERT needs a function that returns void.
    auto step = [](const char* word) {
        TestInputScript s;
        std::string error;
        EXPECT_TRUE(s.Parse(word, &error)) << error;
        return s.Steps().front();
    };
    // The held buttons and the last position belong to the caller and carry over from one call to
    // the next, so the calls below depend on their order.
    std::uint32_t buttons = 0;
    int x = 0, y = 0;
    std::deque<WindowMessage> out;
    // A 1024 x 768 display: the virtual point (400, 300) is (512, 384).
    TestInputScript::MakeMouseMessages(step("move:400,300"), 1024, 768, buttons, x, y, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, kMsgMouseMove);
    EXPECT_EQ(out[0].lParam, MakePointWord(512, 384));
    out.clear();
    TestInputScript::MakeMouseMessages(step("move:799,599"), 1024, 768, buttons, x, y, out);
    // Scaling rounds down: 799 * 1024 / 800 is 1022.72 and 599 * 768 / 600 is 766.72, giving
    // (1022, 766).
    EXPECT_EQ(out[0].lParam, MakePointWord(1022, 766));
    // Presses keep their button in the state of the messages after them.
    out.clear();
    TestInputScript::MakeMouseMessages(step("down:right"), 1024, 768, buttons, x, y, out);
    TestInputScript::MakeMouseMessages(step("move:0,0"), 1024, 768, buttons, x, y, out);
    TestInputScript::MakeMouseMessages(step("up:right"), 1024, 768, buttons, x, y, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].message, kMsgRButtonDown);
    EXPECT_EQ(out[0].wParam, kMouseRight);
    // A press has no position of its own and takes that of the last move.
    EXPECT_EQ(out[0].lParam, MakePointWord(1022, 766));
    EXPECT_EQ(out[1].message, kMsgMouseMove);
    EXPECT_EQ(out[1].wParam, kMouseRight);
    EXPECT_EQ(out[2].message, kMsgRButtonUp);
    // The release message carries the button state after the release, so the right button is
    // already gone from it.
    EXPECT_EQ(out[2].wParam, 0u);
    EXPECT_EQ(buttons, 0u);
    // A click is a press and a release; a double click is the window
    // system's four messages.
    struct Case {
        const char* word;
        std::vector<std::uint32_t> messages;
    };
    // In a double click the second press is replaced by the double-click message, and each press
    // has its own release.
    const Case table[] = {
        {"click:left", {kMsgLButtonDown, kMsgLButtonUp}},
        {"dblclick:left", {kMsgLButtonDown, kMsgLButtonUp, kMsgLButtonDblClk, kMsgLButtonUp}},
        {"dblclick:right", {kMsgRButtonDown, kMsgRButtonUp, kMsgRButtonDblClk, kMsgRButtonUp}},
        {"wheel:2", {kMsgMouseWheel}},
    };
    for (const Case& c : table) {
        out.clear();
        TestInputScript::MakeMouseMessages(step(c.word), 800, 600, buttons, x, y, out);
        std::vector<std::uint32_t> messages;
        for (const WindowMessage& m : out)
            messages.push_back(m.message);
        EXPECT_EQ(messages, c.messages) << c.word;
        // A press without its release would leave its bit set here and leak into the next row.
        EXPECT_EQ(buttons, 0u) << c.word;
    }
    // The wheel's delta is in the high word of the first word, signed.
    out.clear();
    TestInputScript::MakeMouseMessages(step("wheel:-2"), 800, 600, buttons, x, y, out);
    EXPECT_EQ(static_cast<std::int16_t>((out[0].wParam >> 16) & 0xFFFF), -240);
    // No display size: the virtual screen itself.
    out.clear();
    // With a size of zero there is nothing to scale by, so the point passes through unchanged.
    TestInputScript::MakeMouseMessages(step("move:10,20"), 0, 0, buttons, x, y, out);
    EXPECT_EQ(out[0].lParam, MakePointWord(10, 20));
}

TEST(TestInput, ScreenStepsWaitForTheGameWithTheOtherGameSteps) {
    using Kind = TestInputScript::Step::Kind;
    TestInputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("screen:7 save:a modal zone:Stonewatch screen:3", &error)) << error;
    // No waits stand between the steps, so a single run hands over all five in the order written.
    s.Run(0);
    std::vector<std::pair<Kind, int>> taken;
    std::vector<std::string> texts;
    TestInputScript::Step step;
    while (s.TakeGameStep(&step)) {
        taken.emplace_back(step.kind, step.tick);
        texts.push_back(step.text);
    }
    // Screen steps carry their number in the tick field; the save, modal and zone steps leave it
    // at 0. The zone's name travels in the text.
    EXPECT_EQ(taken, (std::vector<std::pair<Kind, int>>{
                         {Kind::Screen, 7}, {Kind::Save, 0}, {Kind::Modal, 0}, {Kind::Zone, 0}, {Kind::Screen, 3}}));
    EXPECT_EQ(texts[3], "Stonewatch");
}

} // namespace
} // namespace platform
