// The mouse device: motion events summed while acquired, taken and zeroed by
// each read, nothing while not acquired, and reads from another thread.
#include <SDL.h>

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dx_mouse.h"
#include "platform/window_messages.h"

namespace {

using namespace platform;

// Feeds one event through the translator. The window messages it produces are dropped, since the
// tests look only at what reaches the mouse state.
void Translate(const SDL_Event& e) {
    std::deque<WindowMessage> out;
    TranslateSdlEvent(&e, out);
}

SDL_Event Motion(int dx, int dy) {
    SDL_Event e;
    // SDL_Event is a union, so it is zeroed as a whole before the fields of one event type are
    // set.
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

SDL_Event Wheel(int steps) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = steps;
    return e;
}

SDL_Event Button(bool down, int button) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = Uint8(button);
    e.button.clicks = 1;
    return e;
}

TEST(DXMouse, MotionEventsAreSummedUntilRead) {
    CDXMouse mouse;
    EXPECT_EQ(mouse.Create(nullptr), 1);
    EXPECT_TRUE(mouse.IsAcquired());
    struct Step {
        int dx, dy;
    };
    const Step steps[] = {{3, -2}, {10, 0}, {-1, 7}, {0, 0}};
    for (const Step& s : steps)
        Translate(Motion(s.dx, s.dy));
    Translate(Wheel(2));
    Translate(Wheel(-1));
    Translate(Button(true, SDL_BUTTON_RIGHT));
    // The motions add up to 3 + 10 - 1 = 12 across and -2 + 7 = 5 down. The wheel steps 2 and -1
    // leave one step, which counts 120.
    MouseState state = mouse.ReadState();
    EXPECT_EQ(state.x, 12);
    EXPECT_EQ(state.y, 5);
    EXPECT_EQ(state.wheel, 120);
    EXPECT_EQ(state.buttons[0], 0);
    // Index 1 is the right button, and a button held down reads as 0x80.
    EXPECT_EQ(state.buttons[1], 0x80);
    // The read zeroed the motion; buttons keep their state.
    state = mouse.ReadState();
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.y, 0);
    EXPECT_EQ(state.wheel, 0);
    EXPECT_EQ(state.buttons[1], 0x80);
    Translate(Button(false, SDL_BUTTON_RIGHT));
    EXPECT_EQ(mouse.ReadState().buttons[1], 0);
}

TEST(DXMouse, NothingWhileNotAcquiredOrWithoutADevice) {
    CDXMouse none;
    // Before Create there is no device, so acquiring fails with 0 and motion is not counted.
    EXPECT_EQ(none.SetAcquired(true), 0);
    Translate(Motion(5, 5));
    EXPECT_EQ(none.ReadState().x, 0);

    CDXMouse mouse;
    mouse.Create(nullptr);
    EXPECT_EQ(mouse.SetAcquired(false), 1);
    Translate(Motion(40, 40));
    MouseState state = mouse.ReadState();
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.y, 0);
    // Acquired again: motion from while it was away does not count.
    EXPECT_EQ(mouse.SetAcquired(true), 1);
    EXPECT_EQ(mouse.ReadState().x, 0);
    Translate(Motion(-4, 9));
    state = mouse.ReadState();
    EXPECT_EQ(state.x, -4);
    EXPECT_EQ(state.y, 9);
    // After Release the object can still be read and reports no motion.
    mouse.Release();
    EXPECT_FALSE(mouse.HasDevice());
    Translate(Motion(1, 1));
    EXPECT_EQ(mouse.ReadState().x, 0);
}

TEST(DXMouse, SumsSaturateInsteadOfWrapping) {
    CDXMouse mouse;
    mouse.Create(nullptr);
    // Three additions go far past the 32-bit range in both directions, so the sums must stop at
    // the limits.
    for (int i = 0; i < 3; ++i)
        AddMouseMotion(INT32_MAX, INT32_MIN);
    const MouseState state = mouse.ReadState();
    EXPECT_EQ(state.x, INT32_MAX);
    EXPECT_EQ(state.y, INT32_MIN);
}

TEST(DXMouse, ReadsFromAnotherThreadSeeEveryStep) {
    CDXMouse mouse;
    mouse.Create(nullptr);
    constexpr int kSteps = 20000;
    std::int64_t seen = 0;
    // The reader stops only when the steps it has read reach the total. A step lost between a read
    // and its zeroing would leave it looping; a step counted twice could carry the sum past the
    // total.
    std::thread reader([&] {
        while (seen < kSteps)
            seen += mouse.ReadState().x;
    });
    for (int i = 0; i < kSteps; ++i)
        AddMouseMotion(1, 0);
    reader.join();
    // Reading the sum here is free of a race because the join comes first.
    EXPECT_EQ(seen, kSteps);
}

TEST(DXMouse, PointerCallsWithoutAWindowAreHarmless) {
    // Starting from -1 shows that a call without a window writes zeros and does not leave the
    // outputs alone.
    int x = -1, y = -1;
    GetPointerPosition(nullptr, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    WarpPointer(nullptr, 10, 10);
}

} // namespace
