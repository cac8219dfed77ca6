/*
 * Turns SDL events into window messages, queues them for the game's message loop, and plays a
 * scripted run of test input through the same path. Pump and Wait take events from SDL,
 * TranslateSdlEvent appends the resulting messages, and TryGet and Get remove them from the front.
 * A script is parsed into steps that Run carries out as they fall due: keys, text and mouse steps
 * go into SDL's own event queue and come back through TranslateSdlEvent, while game steps wait for
 * TakeGameStep. The zone-frame flag and the frame counter at the end tell Run when it may go on.
 */
#include "platform/window_messages.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/dx_mouse.h"
#include "platform/key_codes.h"

namespace platform {
namespace {

// The user event code of a window message made by the test input.
constexpr Sint32 kScriptMessageCode = 0x4D56;

// The key code of the key held down last, which the characters it types
// carry; 0 once it is released.
int g_typingKeyCode = 0;

// Reads the buttons and modifiers from SDL's current state, not from the event being translated,
// so the flags are those known at the time of the call.
std::uint32_t MouseKeyState() {
    std::uint32_t state = 0;
    std::uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT))
        state |= kMouseLeft;
    if (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT))
        state |= kMouseRight;
    if (buttons & SDL_BUTTON(SDL_BUTTON_MIDDLE))
        state |= kMouseMiddle;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT)
        state |= kMouseShift;
    if (mod & KMOD_CTRL)
        state |= kMouseControl;
    return state;
}

// Code points to characters of the game's single-byte code page: ASCII and
// Latin-1 pass; everything else has no character there.
void AppendCharacters(const char* utf8, int keyCode, std::deque<WindowMessage>& out) {
    // Bytes are read as unsigned because a signed char of 0x80 or more would be negative and pass
    // the ASCII test below.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        std::uint32_t cp = 0;
        int extra = 0;
        // The lead byte gives the length and the top bits of the code point. For C3 A9, cp starts
        // as 0x03 with one byte to follow, and the loop below makes (0x03 << 6) | 0x29 = 0xE9.
        if (*p < 0x80) {
            cp = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            // A stray continuation byte or an invalid lead byte is skipped alone, so decoding
            // resumes at the next byte.
            ++p;
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            // The terminating zero fails this test too, so a sequence cut short never reads past
            // the end of the string. p stays on the offending byte, which the outer loop then
            // takes as a new start.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
        }
        // Control characters are left out here; TranslateSdlEvent makes those of Backspace, Tab,
        // Return and Escape from the key press. A code point above 0xFF, such as U+20AC, is
        // dropped without a substitute.
        if (ok && cp >= 0x20 && cp <= 0xFF && cp != 0x7F)
            out.push_back({kMsgChar, cp, MakeKeyData(keyCode, 1, false, false, false)});
    }
}

} // namespace

// Maps a physical key position to a virtual key code, whatever the keyboard layout. The left and
// right variants of Shift, Ctrl and Alt share one code, and 0 means the key has none.
std::uint32_t VirtualKeyFromSdlScancode(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + (sc - SDL_SCANCODE_A);
    // SDL numbers the digit keys 1 to 9 and then 0, so 0 can't be part of this range and has its
    // own test. The keypad is split the same way, with KP_0 in the switch.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    if (sc == SDL_SCANCODE_0)
        return '0';
    // The function keys run on from 0x70, so F12 gives 0x70 + 11 = 0x7B.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return 0x70 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return 0x61 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_BACKSPACE:
        return kVkBack;
    case SDL_SCANCODE_TAB:
        return kVkTab;
    case SDL_SCANCODE_RETURN:
        return kVkReturn;
    case SDL_SCANCODE_KP_ENTER:
        return kVkReturn;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return kVkShift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return kVkControl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return kVkMenu;
    case SDL_SCANCODE_PAUSE:
        return 0x13;
    case SDL_SCANCODE_CAPSLOCK:
        return 0x14;
    case SDL_SCANCODE_ESCAPE:
        return kVkEscape;
    case SDL_SCANCODE_SPACE:
        return kVkSpace;
    case SDL_SCANCODE_PAGEUP:
        return kVkPrior;
    case SDL_SCANCODE_PAGEDOWN:
        return kVkNext;
    case SDL_SCANCODE_END:
        return kVkEnd;
    case SDL_SCANCODE_HOME:
        return kVkHome;
    case SDL_SCANCODE_LEFT:
        return kVkLeft;
    case SDL_SCANCODE_UP:
        return kVkUp;
    case SDL_SCANCODE_RIGHT:
        return kVkRight;
    case SDL_SCANCODE_DOWN:
        return kVkDown;
    case SDL_SCANCODE_PRINTSCREEN:
        return kVkSnapshot;
    case SDL_SCANCODE_INSERT:
        return 0x2D;
    case SDL_SCANCODE_DELETE:
        return kVkDelete;
    case SDL_SCANCODE_KP_0:
        return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x6A;
    case SDL_SCANCODE_KP_PLUS:
        return 0x6B;
    case SDL_SCANCODE_KP_MINUS:
        return 0x6D;
    case SDL_SCANCODE_KP_PERIOD:
        return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE:
        return 0x6F;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 0x90;
    case SDL_SCANCODE_SCROLLLOCK:
        return 0x91;
    case SDL_SCANCODE_SEMICOLON:
        return 0xBA;
    case SDL_SCANCODE_EQUALS:
        return 0xBB;
    case SDL_SCANCODE_COMMA:
        return 0xBC;
    case SDL_SCANCODE_MINUS:
        return 0xBD;
    case SDL_SCANCODE_PERIOD:
        return 0xBE;
    case SDL_SCANCODE_SLASH:
        return 0xBF;
    case SDL_SCANCODE_GRAVE:
        return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0xDB;
    case SDL_SCANCODE_BACKSLASH:
        return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0xDD;
    case SDL_SCANCODE_APOSTROPHE:
        return 0xDE;
    // TranslateSdlEvent still queues a message with virtual key 0 if the key has a key code.
    default:
        return 0;
    }
}

// Packs the key details into 32 bits: repeat count in bits 0-15, key code in bits 16-24, Alt in
// bit 29, was-down in bit 30, released in bit 31. Releasing key code 0x1E with a count of 1 gives
// 0xC01E0001.
std::int64_t MakeKeyData(int keyCode, int repeat, bool alt, bool wasDown, bool released) {
    std::uint32_t word = static_cast<std::uint32_t>(repeat) & 0xFFFFu;
    word |= (static_cast<std::uint32_t>(keyCode) & 0x1FFu) << 16;
    if (alt)
        word |= 1u << 29;
    if (wasDown)
        word |= 1u << 30;
    if (released)
        word |= 1u << 31;
    // Widening from an unsigned word keeps the result positive even when the release bit, bit 31,
    // is set.
    return static_cast<std::int64_t>(word);
}

// Appends the messages for one SDL event to out, possibly none or several. It also updates the
// typing key code and the mouse state kept by dx_mouse, so each event must be translated exactly
// once, even if its messages are later thrown away.
void TranslateSdlEvent(const void* sdlEvent, std::deque<WindowMessage>& out) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    // Undoes the packing of PostMouse: data1 holds the message in its high 32 bits and wParam in
    // the low 32, data2 holds lParam. This relies on 64-bit pointers. A user event with another
    // code falls through to the switch and is ignored.
    if (e.type == SDL_USEREVENT && e.user.code == kScriptMessageCode) {
        // A message of the test input, queued in order with its key events.
        out.push_back(
            {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(e.user.data1) >> 32),
             static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(e.user.data1) & 0xFFFFFFFFu),
             static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(e.user.data2))});
        return;
    }
    switch (e.type) {
    // A quit or close request becomes kMsgDestroy, which doesn't end the message loop by itself:
    // Get returns false only for kMsgQuit.
    case SDL_QUIT:
        out.push_back({kMsgDestroy, 0, 0});
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            out.push_back({kMsgActivate, kActivateActive, 0});
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.push_back({kMsgActivate, kActivateInactive, 0});
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // The 1 in the high half of wParam marks the window as minimized, which tells this
            // apart from a plain loss of focus.
            out.push_back({kMsgActivate, (1u << 16) | kActivateInactive, 0});
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            out.push_back({kMsgPaint, 0, 0});
            break;
        case SDL_WINDOWEVENT_CLOSE:
            out.push_back({kMsgDestroy, 0, 0});
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        int sc = e.key.keysym.scancode;
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        bool isAlt = sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT;
        std::uint32_t vk = VirtualKeyFromSdlScancode(sc);
        // The Alt bit is set for the press of an Alt key itself, whatever the modifiers say. A
        // release always reports the key as down before; a press does so only when it is an
        // auto-repeat. Each repeat is its own message, so the count stays 1.
        std::int64_t data = MakeKeyData(KeyCodeFromSdlScancode(sc), 1, alt || (isAlt && down),
                                        down ? e.key.repeat != 0 : true, !down);
        // Keys with Alt held (and F10) are system keys.
        bool system = alt || isAlt || sc == SDL_SCANCODE_F10;
        std::uint32_t msg =
            down ? (system ? kMsgSysKeyDown : kMsgKeyDown) : (system ? kMsgSysKeyUp : kMsgKeyUp);
        // Only the release of the key pressed last clears the code. With A held, pressing B and
        // then releasing A leaves B's code in place for the characters B goes on typing.
        if (down)
            g_typingKeyCode = KeyCodeFromSdlScancode(sc);
        else if (g_typingKeyCode == KeyCodeFromSdlScancode(sc))
            g_typingKeyCode = 0;
        // A key with neither code is dropped only after the typing key code was updated, so its
        // press still ends the previous key's claim on typed characters.
        if (vk == 0 && KeyCodeFromSdlScancode(sc) == 0)
            break;
        out.push_back({msg, vk, data});
        // Keys that produce a control character also produce its character
        // message; text input reports only printable characters.
        if (down && !system && (vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape))
            out.push_back({kMsgChar, vk, data});
        break;
    }
    case SDL_TEXTINPUT:
        AppendCharacters(e.text.text, g_typingKeyCode, out);
        break;
    case SDL_MOUSEMOTION:
        // The relative motion feeds the dx_mouse state, while the message carries the absolute
        // position in the window.
        AddMouseMotion(e.motion.xrel, e.motion.yrel);
        out.push_back({kMsgMouseMove, MouseKeyState(), MakePointWord(e.motion.x, e.motion.y)});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // SDL orders the buttons left, middle, right, X1, but SetMouseButton is given left 0,
        // right 1, middle 2, X1 3. Buttons beyond X1 don't reach it.
        if (e.button.button >= SDL_BUTTON_LEFT && e.button.button <= SDL_BUTTON_X1)
            SetMouseButton(e.button.button == SDL_BUTTON_LEFT     ? 0
                           : e.button.button == SDL_BUTTON_RIGHT  ? 1
                           : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                  : 3,
                           down);
        // SDL counts quick successive clicks, and every even press is a double click: four fast
        // presses give down, double, down, double.
        bool dbl = down && e.button.clicks >= 2 && (e.button.clicks % 2) == 0;
        std::uint32_t msg = 0;
        if (e.button.button == SDL_BUTTON_LEFT)
            msg = down ? (dbl ? kMsgLButtonDblClk : kMsgLButtonDown) : kMsgLButtonUp;
        else if (e.button.button == SDL_BUTTON_RIGHT)
            msg = down ? (dbl ? kMsgRButtonDblClk : kMsgRButtonDown) : kMsgRButtonUp;
        else if (e.button.button == SDL_BUTTON_MIDDLE)
            msg = down ? (dbl ? kMsgMButtonDblClk : kMsgMButtonDown) : kMsgMButtonUp;
        // msg is still 0 for the extra buttons, which change the dx_mouse state but queue no
        // message.
        if (msg)
            out.push_back({msg, MouseKeyState(), MakePointWord(e.button.x, e.button.y)});
        break;
    }
    case SDL_MOUSEWHEEL: {
        int steps = e.wheel.y;
        // With a flipped wheel direction SDL reports the opposite sign, so it is turned back
        // before both uses below.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        AddMouseWheel(steps);
        // A purely horizontal scroll has no vertical steps and makes no message.
        if (steps == 0)
            break;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        // The delta is cut to 16 bits before it is shifted into the high half of the low word.
        // Without the unsigned cast a negative delta would be sign-extended and set bits above bit
        // 31 of wParam.
        std::uint32_t delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(steps * kWheelDelta));
        out.push_back({kMsgMouseWheel, (static_cast<std::uint64_t>(delta) << 16) | MouseKeyState(),
                       MakePointWord(x, y)});
        break;
    }
    default:
        break;
    }
}

// Drains everything SDL has waiting into messages_. Before the video subsystem is up it does
// nothing, so the queue then holds only posted messages.
void MessageQueue::Pump() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        TranslateSdlEvent(&e, messages_);
}

// SDL is asked only when the queue has run empty, so messages already queued are handed out before
// newer events are even translated.
bool MessageQueue::Peek() {
    if (messages_.empty())
        Pump();
    return !messages_.empty();
}

// Takes the next message without waiting and leaves *out alone when there is none. kMsgQuit is
// returned like any other message, so the caller must look for it; only Get turns it into a false
// result.
bool MessageQueue::TryGet(WindowMessage* out) {
    if (!Peek())
        return false;
    *out = messages_.front();
    messages_.pop_front();
    return true;
}

// Blocks until a message arrives, waiting in slices of at most 100 ms. On kMsgQuit it returns
// false, with the message still copied to *out and the exit code stored if the caller passed a
// pointer for it.
bool MessageQueue::Get(WindowMessage* out, int* exitCode) {
    while (!Peek())
        Wait(100);
    *out = messages_.front();
    messages_.pop_front();
    if (out->message == kMsgQuit) {
        if (exitCode)
            *exitCode = static_cast<int>(out->wParam);
        return false;
    }
    return true;
}

// Returns at once if a message is queued, otherwise waits for one SDL event and then takes along
// all that came with it. The result can be false before the time is up, when the events that
// arrived translate to no message.
bool MessageQueue::Wait(int milliseconds) {
    if (!messages_.empty())
        return true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // Without video there are no events to wait for, but the full delay is kept so that the
        // loop in Get doesn't spin.
        SDL_Delay(static_cast<Uint32>(milliseconds));
        return false;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, milliseconds)) {
        TranslateSdlEvent(&e, messages_);
        Pump();
    }
    return !messages_.empty();
}

// Goes behind the messages already queued but ahead of SDL events not yet pumped. The queue has no
// lock, so its callers must not use it from several threads at once.
void MessageQueue::Post(const WindowMessage& message) {
    messages_.push_back(message);
}

// The cast through 32 bits keeps a negative code from filling the upper half of wParam: -1 is
// stored as 0xFFFFFFFF, and Get turns it back into -1.
void MessageQueue::PostQuit(int exitCode) {
    messages_.push_back({kMsgQuit, static_cast<std::uint64_t>(static_cast<std::uint32_t>(exitCode)), 0});
}

// Pumps first so that input still waiting in SDL is discarded as well. Posted messages go too,
// including a pending quit, but the side effects of translating the events remain.
void MessageQueue::Clear() {
    Pump();
    messages_.clear();
}

MessageQueue& GetMessageQueue() {
    static MessageQueue queue;
    return queue;
}

// ---- test input ----

bool TestInputScript::TakeGameStep(Step* step) {
    // Game steps leave in the order Run met them, one per call; *step is untouched when none
    // waits.
    if (gameSteps_.empty())
        return false;
    *step = gameSteps_.front();
    gameSteps_.pop_front();
    return true;
}

// Looks only at whether the variable is set and not empty, so it is true even for a script that
// Parse rejects.
bool TestInputScript::IsTestRun() {
    const char* text = std::getenv("MORVAITH_TEST_INPUT");
    return text && *text;
}

TestInputScript TestInputScript::FromEnvironment() {
    TestInputScript script;
    const char* text = std::getenv("MORVAITH_TEST_INPUT");
    if (text && *text) {
        std::string error;
        if (!script.Parse(text, &error)) {
            std::fprintf(stderr, "MORVAITH_TEST_INPUT: %s\n", error.c_str());
            // Parse leaves the steps before the bad word in place. Clearing them means a faulty
            // script does nothing instead of running halfway.
            script.steps_.clear();
        }
    }
    return script;
}

// Replaces the steps with those of a blank-separated script such as "wait:500 click:left
// until:done.txt". At the first bad word it returns false and writes the reason to *error, which
// must not be null.
bool TestInputScript::Parse(const std::string& text, std::string* error) {
    steps_.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(pos, end - pos);
        // After the last word this is one past the end of the text, which ends the loop. Repeated
        // blanks give empty words, which are skipped.
        pos = end + 1;
        if (word.empty())
            continue;
        Step step;
        // rfind with position 0 can match only at the start, so these tests mean "begins with".
        if (word.rfind("wait:", 0) == 0) {
            char* stop = nullptr;
            unsigned long ms = std::strtoul(word.c_str() + 5, &stop, 10);
            // Refuses a missing number, trailing characters and waits above ten minutes. The limit
            // also keeps the signed time comparison in Run valid.
            if (stop == word.c_str() + 5 || *stop || ms > 600000) {
                *error = "bad wait step \"" + word + "\"";
                return false;
            }
            step.kind = Step::Kind::Wait;
            step.milliseconds = static_cast<std::uint32_t>(ms);
        } else if (word.rfind("key:", 0) == 0) {
            step.kind = Step::Kind::Key;
            step.scancode = SDL_GetScancodeFromName(word.c_str() + 4);
            if (step.scancode == SDL_SCANCODE_UNKNOWN) {
                *error = "unknown key \"" + word.substr(4) + "\"";
                return false;
            }
        } else if (word.rfind("text:", 0) == 0) {
            step.kind = Step::Kind::Text;
            step.text = word.substr(5);
            // Steps are split at blanks, so "%20" stands for one.
            for (std::size_t at = step.text.find("%20"); at != std::string::npos;
                 at = step.text.find("%20", at))
                step.text.replace(at, 3, " ");
        } else if ((word.rfind("save:", 0) == 0 || word.rfind("load:", 0) == 0) && word.size() > 5) {
            // The branch needs at least one character after the colon, so a bare "save:" or
            // "load:" ends up as an unknown step.
            step.kind = word[0] == 's' ? Step::Kind::Save : Step::Kind::Load;
            step.text = word.substr(5);
        } else if (word.rfind("zone:", 0) == 0 && word.size() > 5) {
            step.kind = Step::Kind::Zone;
            step.text = word.substr(5);
        } else if (word.rfind("clientreport:", 0) == 0) {
            if (word.size() == 13) {
                *error = "bad client report step \"" + word + "\"";
                return false;
            }
            step.kind = Step::Kind::ClientReport;
            step.text = word.substr(13);
        } else if (word.rfind("report:", 0) == 0) {
            // report:TICK:PATH
            const char* digits = word.c_str() + 7;
            char* stop = nullptr;
            unsigned long tick = std::strtoul(digits, &stop, 10);
            // "report:300:out.txt" gives tick 300 and path "out.txt"; the path may hold further
            // colons. The upper limit makes the tick fit its signed 32-bit field.
            if (stop == digits || *stop != ':' || tick > 1000000000ul || stop[1] == 0) {
                *error = "bad report step \"" + word + "\"";
                return false;
            }
            step.kind = Step::Kind::Report;
            step.tick = static_cast<std::int32_t>(tick);
            step.text = stop + 1;
        } else if (word.rfind("keydown:", 0) == 0 || word.rfind("keyup:", 0) == 0) {
            // The fourth letter tells "keydown:" from "keyup:".
            const bool down = word[3] == 'd';
            step.kind = down ? Step::Kind::KeyDown : Step::Kind::KeyUp;
            // Names with a blank ("Left Shift") write it "%20", as text steps do.
            std::string name = word.substr(down ? 8 : 6);
            for (std::size_t at = name.find("%20"); at != std::string::npos; at = name.find("%20", at))
                name.replace(at, 3, " ");
            step.scancode = SDL_GetScancodeFromName(name.c_str());
            if (name.empty() || step.scancode == SDL_SCANCODE_UNKNOWN) {
                *error = "unknown key \"" + name + "\"";
                return false;
            }
        } else if (word.rfind("move:", 0) == 0) {
            // move:X,Y on the virtual screen
            const char* digits = word.c_str() + 5;
            char* stop = nullptr;
            long x = std::strtol(digits, &stop, 10);
            bool ok = stop != digits && *stop == ',';
            long y = 0;
            if (ok) {
                const char* second = stop + 1;
                y = std::strtol(second, &stop, 10);
                ok = stop != second && *stop == 0;
            }
            // Positions are given on an 800 by 600 screen whatever the window size;
            // MakeMouseMessages scales them.
            if (!ok || x < 0 || x > 799 || y < 0 || y > 599) {
                *error = "bad move step \"" + word + "\"";
                return false;
            }
            step.kind = Step::Kind::Mouse;
            step.message = kMsgMouseMove;
            step.x = static_cast<int>(x);
            step.y = static_cast<int>(y);
        } else if (word.rfind("down:", 0) == 0 || word.rfind("up:", 0) == 0 || word.rfind("click:", 0) == 0 ||
                   word.rfind("dblclick:", 0) == 0) {
            const std::size_t colon = word.find(':');
            const std::string what = word.substr(0, colon);
            const std::string button = word.substr(colon + 1);
            if (button != "left" && button != "right") {
                *error = "bad mouse button \"" + word + "\"";
                return false;
            }
            const bool left = button == "left";
            step.kind = Step::Kind::Mouse;
            if (what == "down")
                step.message = left ? kMsgLButtonDown : kMsgRButtonDown;
            else if (what == "up")
                step.message = left ? kMsgLButtonUp : kMsgRButtonUp;
            else if (what == "click") {
                step.message = left ? kMsgLButtonDown : kMsgRButtonDown;
                // For a press, a tick of 1 asks MakeMouseMessages to add the release, which makes
                // it a click.
                step.tick = 1;
            } else
                step.message = left ? kMsgLButtonDblClk : kMsgRButtonDblClk;
        } else if (word.rfind("wheel:", 0) == 0) {
            const char* digits = word.c_str() + 6;
            char* stop = nullptr;
            long notches = std::strtol(digits, &stop, 10);
            // Zero notches would be a wheel message without movement, so it is refused. The signed
            // count travels in tick.
            if (stop == digits || *stop || notches == 0 || notches < -100 || notches > 100) {
                *error = "bad wheel step \"" + word + "\"";
                return false;
            }
            step.kind = Step::Kind::Mouse;
            step.message = kMsgMouseWheel;
            step.tick = static_cast<std::int32_t>(notches);
        } else if (word.rfind("screen:", 0) == 0) {
            const char* digits = word.c_str() + 7;
            char* stop = nullptr;
            long id = std::strtol(digits, &stop, 10);
            if (stop == digits || *stop || id < -1000000 || id > 1000000) {
                *error = "bad screen step \"" + word + "\"";
                return false;
            }
            step.kind = Step::Kind::Screen;
            step.tick = static_cast<std::int32_t>(id);
        } else if (word == "modal") {
            step.kind = Step::Kind::Modal;
        } else if (word == "zoneframe") {
            step.kind = Step::Kind::ZoneFrame;
        } else if (word == "frame") {
            step.kind = Step::Kind::Frame;
        } else if (word.rfind("until:", 0) == 0 && word.size() > 6) {
            step.kind = Step::Kind::Until;
            step.text = word.substr(6);
        } else {
            *error = "unknown step \"" + word + "\"";
            return false;
        }
        steps_.push_back(step);
    }
    return true;
}

// Carries out every step that is due and returns at the first that must still wait, so it has to
// be called again and again. now is a millisecond clock, and the first call sets the script's
// starting time.
void TestInputScript::Run(std::uint32_t now) {
    if (!started_) {
        started_ = true;
        dueAt_ = now;
    }
    // The signed difference stays right when the 32-bit clock wraps. With dueAt_ at 0x10 and now
    // at 0xFFFFFFF8 it is -24, not yet due; at now 0x14 it is 4, due.
    while (!steps_.empty() && static_cast<std::int32_t>(now - dueAt_) >= 0) {
        if (steps_.front().kind == Step::Kind::Until) {
            // While the file is missing the step stays in front, and the next call looks again.
            if (::access(steps_.front().text.c_str(), F_OK) != 0)
                break;
            // Waits after it count from when the file was seen.
            dueAt_ = now;
        }
        if (steps_.front().kind == Step::Kind::ZoneFrame) {
            // The flag is only read here, so a later zoneframe step passes at once unless
            // ClearZoneFrameDrawn was called in between.
            if (!IsZoneFrameDrawn())
                break;
            dueAt_ = now;
        }
        if (steps_.front().kind == Step::Kind::Frame) {
            // The game steps in front take effect between frames or at the
            // game flow's next turn, which may come with the next frame's
            // update: the frame after that is sure to show them.
            if (!holdingForFrame_) {
                // The count is taken once, when the step first reaches the front. Held at 10
                // frames, it lets go at 12; taking it again on every call would hold forever.
                holdingForFrame_ = true;
                framesAtHold_ = FramesShown();
            }
            if (FramesShown() < framesAtHold_ + 2)
                break;
            holdingForFrame_ = false;
            dueAt_ = now;
        }
        // Copied because pop_front destroys the front element.
        Step step = steps_.front();
        steps_.pop_front();
        SDL_Event e;
        switch (step.kind) {
        case Step::Kind::Wait:
            // Counts from this call, not from the previous due time: a wait of 500 due at 1000 but
            // reached at 1016 ends at 1516.
            dueAt_ = now + step.milliseconds;
            break;
        // Their waiting was done above, so they only need removing.
        case Step::Kind::Until:
        case Step::Kind::ZoneFrame:
        case Step::Kind::Frame:
            break;
        case Step::Kind::Save:
        case Step::Kind::Load:
        case Step::Kind::Report:
        case Step::Kind::ClientReport:
        case Step::Kind::Screen:
        case Step::Kind::Modal:
        case Step::Kind::Zone:
            // Run doesn't wait for the game to act on these. A script that needs the result on
            // screen puts a frame step after them.
            gameSteps_.push_back(step);
            break;
        case Step::Kind::KeyDown:
        case Step::Kind::KeyUp:
            // Zeroing leaves repeat and the modifiers at 0, so the press is translated as a fresh
            // one.
            std::memset(&e, 0, sizeof e);
            e.type = step.kind == Step::Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = step.kind == Step::Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = static_cast<SDL_Scancode>(step.scancode);
            e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
            SDL_PushEvent(&e);
            break;
        case Step::Kind::Mouse:
            PostMouse(step);
            break;
        case Step::Kind::Key:
            std::memset(&e, 0, sizeof e);
            e.type = SDL_KEYDOWN;
            e.key.state = SDL_PRESSED;
            e.key.keysym.scancode = static_cast<SDL_Scancode>(step.scancode);
            e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
            SDL_PushEvent(&e);
            // SDL_PushEvent copies the event, so the same structure can be reused for the release.
            e.type = SDL_KEYUP;
            e.key.state = SDL_RELEASED;
            SDL_PushEvent(&e);
            break;
        case Step::Kind::Text:
            // One event goes out per byte, so text steps are for ASCII: AppendCharacters makes no
            // character from a lone byte of a longer UTF-8 sequence. The zeroed buffer supplies
            // the terminator.
            for (char c : step.text) {
                std::memset(&e, 0, sizeof e);
                e.type = SDL_TEXTINPUT;
                e.text.text[0] = c;
                SDL_PushEvent(&e);
            }
            break;
        }
    }
}

// Works out the messages of one mouse step without touching SDL. buttons, mouseX and mouseY are
// read and updated, so the caller must keep them between steps: a button pressed by one step stays
// in the flags of later moves.
void TestInputScript::MakeMouseMessages(const Step& step, int width, int height, std::uint32_t& buttons,
                                        int& mouseX, int& mouseY, std::deque<WindowMessage>& out) {
    if (width <= 0 || height <= 0) {
        width = 800;
        height = 600;
    }
    if (step.message == kMsgMouseMove) {
        // In a 1600 by 1200 window, move:400,300 lands on 800,600. Division rounds down, so the
        // largest allowed coordinate still falls inside the window.
        mouseX = step.x * width / 800;
        mouseY = step.y * height / 600;
    }
    // Taken after the move above, so a move carries its new position and other steps use the last
    // one.
    const std::int64_t point = MakePointWord(mouseX, mouseY);
    // The flags change before the message is made: a press includes its own button and a release
    // no longer does.
    auto button = [&](std::uint32_t down, std::uint32_t up, std::uint32_t bit) {
        if (step.message == down) {
            buttons |= bit;
            out.push_back({down, buttons, point});
            if (step.tick == 1) { // a click
                buttons &= ~bit;
                out.push_back({up, buttons, point});
            }
        } else if (step.message == up) {
            buttons &= ~bit;
            out.push_back({up, buttons, point});
        }
    };
    switch (step.message) {
    case kMsgMouseMove:
        out.push_back({kMsgMouseMove, buttons, point});
        break;
    case kMsgLButtonDblClk:
    case kMsgRButtonDblClk: {
        // A double click as the window system reports it: a click, then the
        // second press as a double click, and its release.
        const bool left = step.message == kMsgLButtonDblClk;
        const std::uint32_t bit = left ? kMouseLeft : kMouseRight;
        const std::uint32_t down = left ? kMsgLButtonDown : kMsgRButtonDown;
        const std::uint32_t up = left ? kMsgLButtonUp : kMsgRButtonUp;
        // The first three messages compute their flags without storing them; only the last release
        // changes buttons. With none held, a left double click carries kMouseLeft, 0, kMouseLeft,
        // 0.
        out.push_back({down, buttons | bit, point});
        out.push_back({up, buttons & ~bit, point});
        out.push_back({step.message, buttons | bit, point});
        buttons &= ~bit;
        out.push_back({up, buttons, point});
        break;
    }
    case kMsgMouseWheel: {
        const std::uint32_t delta =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(step.tick * kWheelDelta));
        out.push_back({kMsgMouseWheel, (static_cast<std::uint64_t>(delta) << 16) | buttons, point});
        break;
    }
    default:
        // Both calls are made for a press or release, but only the one whose message matches adds
        // anything.
        button(kMsgLButtonDown, kMsgLButtonUp, kMouseLeft);
        button(kMsgRButtonDown, kMsgRButtonUp, kMouseRight);
        break;
    }
}

// Sends the messages of a mouse step through SDL's queue, not straight to MessageQueue, so they
// keep their place among the key and text events Run pushes.
void TestInputScript::PostMouse(const Step& step) {
    int width = 800, height = 600;
    // Without a current GL window the position stays in 800 by 600 units.
    if (SDL_Window* window = SDL_GL_GetCurrentWindow())
        SDL_GetWindowSize(window, &width, &height);
    std::deque<WindowMessage> messages;
    const int fromX = mouseX_, fromY = mouseY_;
    MakeMouseMessages(step, width, height, buttons_, mouseX_, mouseY_, messages);
    // A real mouse's move also arrives as relative motion (the camera's
    // drags read it while the pointer is held still).
    if (step.message == kMsgMouseMove && (mouseX_ != fromX || mouseY_ != fromY))
        AddMouseMotion(mouseX_ - fromX, mouseY_ - fromY);
    for (const WindowMessage& m : messages) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_USEREVENT;
        e.user.code = kScriptMessageCode;
        // Both halves must fit in 32 bits. wParam does, as a wheel message uses only its low word:
        // the delta in bits 16-31 and the button flags below.
        e.user.data1 = reinterpret_cast<void*>((static_cast<std::uintptr_t>(m.message) << 32) |
                                               static_cast<std::uintptr_t>(m.wParam & 0xFFFFFFFFu));
        e.user.data2 = reinterpret_cast<void*>(static_cast<std::intptr_t>(m.lParam));
        SDL_PushEvent(&e);
    }
}

namespace {
// Atomic, so drawing may set it on another thread than the one that calls Run. Once set it stays
// set until it is cleared explicitly.
std::atomic<bool> g_zoneFrameDrawn{false};
} // namespace

void MarkZoneFrameDrawn() {
    g_zoneFrameDrawn.store(true);
}
bool IsZoneFrameDrawn() {
    return g_zoneFrameDrawn.load();
}
void ClearZoneFrameDrawn() {
    g_zoneFrameDrawn.store(false);
}

namespace {
std::atomic<std::uint64_t> g_framesShown{0};
} // namespace

// Must be called once per frame shown, since the frame step in Run releases after a difference of
// two.
void NoteFrameShown() {
    g_framesShown.fetch_add(1);
}
std::uint64_t FramesShown() {
    return g_framesShown.load();
}

} // namespace platform
