// Window messages: what the window system tells the game (activation, paint,
// keys, characters, mouse, quit) as message number, first word and second
// word, the way the game's window procedure and input router take them.
// SDL events are turned into these here; nothing above this layer sees SDL.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace platform {

struct WindowMessage {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};

// Message numbers.
constexpr std::uint32_t kMsgDestroy = 2;
constexpr std::uint32_t kMsgActivate = 6;
constexpr std::uint32_t kMsgPaint = 15;
constexpr std::uint32_t kMsgQuit = 18;
constexpr std::uint32_t kMsgSetCursor = 32;
constexpr std::uint32_t kMsgKeyDown = 256;
constexpr std::uint32_t kMsgKeyUp = 257;
constexpr std::uint32_t kMsgChar = 258;
constexpr std::uint32_t kMsgDeadChar = 259;
constexpr std::uint32_t kMsgSysKeyDown = 260;
constexpr std::uint32_t kMsgSysKeyUp = 261;
constexpr std::uint32_t kMsgSysCommand = 274;
constexpr std::uint32_t kMsgMouseMove = 512;
constexpr std::uint32_t kMsgLButtonDown = 513;
constexpr std::uint32_t kMsgLButtonUp = 514;
constexpr std::uint32_t kMsgLButtonDblClk = 515;
constexpr std::uint32_t kMsgRButtonDown = 516;
constexpr std::uint32_t kMsgRButtonUp = 517;
constexpr std::uint32_t kMsgRButtonDblClk = 518;
constexpr std::uint32_t kMsgMButtonDown = 519;
constexpr std::uint32_t kMsgMButtonUp = 520;
constexpr std::uint32_t kMsgMButtonDblClk = 521;
constexpr std::uint32_t kMsgMouseWheel = 522;
// The wheel message of old mouse drivers: the delta in the first word.
constexpr std::uint32_t kMsgOldMouseWheel = 0xCC54;
// Asked of the game when a disc is inserted; answered "cancel".
constexpr std::uint32_t kMsgQueryCancelAutoPlay = 0xC000;

// Activation states (low word of an activation message's first word).
constexpr std::uint32_t kActivateInactive = 0;
constexpr std::uint32_t kActivateActive = 1;
constexpr std::uint32_t kActivateClick = 2;

// System commands (first word & 0xFFF0).
constexpr std::uint32_t kCmdNextWindow = 0xF040;
constexpr std::uint32_t kCmdPrevWindow = 0xF050;
constexpr std::uint32_t kCmdTaskList = 0xF130;
constexpr std::uint32_t kCmdScreenSave = 0xF140;
constexpr std::uint32_t kCmdMonitorPower = 0xF170;

// Mouse key-state bits.
constexpr std::uint32_t kMouseLeft = 0x1;
constexpr std::uint32_t kMouseRight = 0x2;
constexpr std::uint32_t kMouseShift = 0x4;
constexpr std::uint32_t kMouseControl = 0x8;
constexpr std::uint32_t kMouseMiddle = 0x10;

// One wheel notch.
constexpr int kWheelDelta = 120;

// Virtual-key codes the game tests by number.
constexpr std::uint32_t kVkBack = 8;
constexpr std::uint32_t kVkTab = 9;
constexpr std::uint32_t kVkReturn = 13;
constexpr std::uint32_t kVkShift = 16;
constexpr std::uint32_t kVkControl = 17;
constexpr std::uint32_t kVkMenu = 18;
constexpr std::uint32_t kVkEscape = 27;
constexpr std::uint32_t kVkSpace = 32;
constexpr std::uint32_t kVkPrior = 33;
constexpr std::uint32_t kVkNext = 34;
constexpr std::uint32_t kVkEnd = 35;
constexpr std::uint32_t kVkHome = 36;
constexpr std::uint32_t kVkLeft = 37;
constexpr std::uint32_t kVkUp = 38;
constexpr std::uint32_t kVkRight = 39;
constexpr std::uint32_t kVkDown = 40;
constexpr std::uint32_t kVkSnapshot = 44;
constexpr std::uint32_t kVkDelete = 46;
constexpr std::uint32_t kVkF4 = 115;

// Bit 29 of a key message's second word: Alt was held.
constexpr std::int64_t kKeyAltBit = 1 << 29;

// The virtual-key code of an SDL scancode (US layout); 0 when none.
std::uint32_t VirtualKeyFromSdlScancode(int sdlScancode);

// The second word of a key message: repeat count in bits 0-15, the key code
// (set-1 scan code, +256 extended) from bit 16, Alt in bit 29, previous state
// in bit 30, transition (released) in bit 31.
std::int64_t MakeKeyData(int keyCode, int repeat, bool alt, bool wasDown, bool released);

// Both words of a mouse message: x in the low 16 bits and y in the next 16.
inline std::int64_t MakePointWord(int x, int y) {
    return static_cast<std::int64_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                     static_cast<std::uint32_t>(x & 0xFFFF));
}

// Turns one SDL event (an SDL_Event, passed as a pointer to keep SDL out of
// this header) into messages appended to `out`.
void TranslateSdlEvent(const void* sdlEvent, std::deque<WindowMessage>& out);

// The game window's message queue: SDL events translated on demand, and the
// messages the game posts itself (the quit message among them).
class MessageQueue {
public:
    // True when a message is waiting (reads pending SDL events first).
    bool Peek();
    // Takes the next message, waiting for one when none is waiting. False for
    // the quit message, whose code is then in *exitCode.
    bool Get(WindowMessage* out, int* exitCode);
    // Takes the next message if one is waiting; false when none is.
    bool TryGet(WindowMessage* out);
    // Waits at most `milliseconds` for a message (used while the window is inactive).
    bool Wait(int milliseconds);

    void Post(const WindowMessage& message);
    void PostQuit(int exitCode);
    // Drops everything waiting (SDL events included).
    void Clear();

private:
    void Pump();

    std::deque<WindowMessage> messages_;
};

// The queue of the game window.
MessageQueue& GetMessageQueue();

// ---- test input ----

// Test runs may type into a headless game: the text of the environment value
// MORVAITH_TEST_INPUT is a list of steps separated by blanks, each of
//   wait:MS      wait MS milliseconds after the previous step
//   key:NAME     press and release the key of that SDL scancode name
//   text:WORD    type the characters of WORD ("%20" types a blank)
//   until:PATH   hold the steps after it until the file PATH exists (a test
//                tells a running copy when it is done with it)
//   save:NAME    save the game under NAME
//   load:NAME    load the saved game NAME
//   zoneframe    hold the steps after it until a frame has drawn a zone
//                (MarkZoneFrameDrawn)
//   frame        hold the steps after it until two frames have been shown
//                since the step was reached (NoteFrameShown): a game step
//                before it (modal, screen:, zone:) takes effect between
//                frames, or at the game flow's next turn, and may take
//                longer than any wait; a screenshot after "frame" shows
//                what the step did
//   report:TICK:PATH  once the server world reaches world tick TICK, write
//                an account of it to the file PATH (replaced whole); the
//                steps after it go on at once (an until:PATH step waits)
//   clientreport:PATH  at the game's next turn, write an account of the
//                client world (its zone, tick and objects) to the file PATH
//                (replaced whole)
//   move:X,Y     move the mouse to the point X,Y of the 800 x 600 virtual
//                screen, scaled to the display; the move is also summed as
//                the mouse's relative motion
//   down:B up:B click:B dblclick:B   press, release, click or double-click
//                the mouse button B (left or right) where the mouse is
//   wheel:N      turn the wheel N notches (negative: towards the user)
//   keydown:NAME keyup:NAME   press or release one key of that scancode name
//                ("%20" stands for a blank: keydown:Left%20Shift)
//   screen:ID    switch the interface to screen ID, as the server's screen
//                switch does
//   zone:NAME    the game flow goes to the zone NAME between frames (a new
//                zone for the party)
// The input steps are turned into SDL events when due; the save, load and
// report steps wait, in order, for the game to take them between frames. An unset
// value does nothing.
class TestInputScript {
public:
    // From the environment; Empty() when unset.
    static TestInputScript FromEnvironment();
    // Whether the environment holds a step list: a test run.
    static bool IsTestRun();
    // Parses a step list; false with an error text for a step it does not know.
    bool Parse(const std::string& text, std::string* error);
    bool Empty() const { return steps_.empty(); }
    // Pushes the events of every step that is due at `now` (ms since start).
    void Run(std::uint32_t now);

    struct Step {
        enum class Kind {
            Wait,
            Key,
            Text,
            Until,
            Save,
            Load,
            ZoneFrame,
            Report,
            KeyDown,
            KeyUp,
            // A window message made by the script (mouse steps): `message`,
            // the point in `x`, `y` (virtual screen) and a wheel's notches in `tick`.
            Mouse,
            // The screen id in `tick`.
            Screen,
            // A test menu pushed over the screens with the background capture.
            Modal,
            // The zone in `text`.
            Zone,
            // Holds the steps after it until the next frame shown.
            Frame,
            // A report of the client world into the file `text`.
            ClientReport
        } kind = Kind::Wait;
        std::uint32_t milliseconds = 0;
        // The world tick of a report step.
        std::int32_t tick = 0;
        int scancode = 0;
        std::string text;
        std::uint32_t message = 0;
        int x = 0;
        int y = 0;
    };
    const std::deque<Step>& Steps() const { return steps_; }
    // The oldest save, load, report, client report, screen or zone step that came due; false when
    // none waits.
    bool TakeGameStep(Step* step);
    // The window messages of a mouse step for a display of width x height
    // pixels, given the buttons held before it; updates the buttons held.
    static void MakeMouseMessages(const Step& step, int width, int height, std::uint32_t& buttons,
                                  int& mouseX, int& mouseY, std::deque<WindowMessage>& out);

private:
    void PostMouse(const Step& step);

    std::deque<Step> steps_;
    std::deque<Step> gameSteps_;
    std::uint32_t dueAt_ = 0;
    bool started_ = false;
    // The frames shown when the script reached the frame step in front;
    // kept while it holds the steps.
    std::uint64_t framesAtHold_ = 0;
    bool holdingForFrame_ = false;
    std::uint32_t buttons_ = 0;
    int mouseX_ = 0;
    int mouseY_ = 0;
};

// The frame drawing says when it has drawn a zone into a frame; the test
// input's "zoneframe" step waits for it. Cleared by tests only.
void MarkZoneFrameDrawn();
bool IsZoneFrameDrawn();
void ClearZoneFrameDrawn();

// The frame drawing counts the frames it shows, begun and presented (not the
// frames drawn only for a capture); the test input's "frame" step waits for
// the next one.
void NoteFrameShown();
std::uint64_t FramesShown();

} // namespace platform
