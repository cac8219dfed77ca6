/*
 * Gathers mouse motion, wheel and button events into one process-wide state that CDXMouse devices
 * poll. The event side calls the Add and Set functions; ReadState hands the state out and zeroes
 * the sums, so movement goes to whichever acquired device reads first. A count of acquired devices
 * gates motion and wheel, and one mutex guards the state, the count and each device's acquired_.
 * The pointer functions bypass all this and go straight to SDL.
 */
#include "platform/dx_mouse.h"

#include <SDL.h>

#include <mutex>

namespace platform {
namespace {

// The one pair of sums the event translator fills and the devices read. Held
// for the process: the events come from one queue whatever device reads them.
struct MotionSums {
    std::mutex lock;
    int acquired = 0; // devices holding an acquisition
    MouseState state;
};

MotionSums& Sums() {
    static MotionSums sums;
    return sums;
}

// Sums saturate rather than wrap.
std::int32_t Add(std::int32_t a, std::int64_t b) {
    // Adding in 64 bits keeps the sum exact until it is clamped: 2147483647 + 1 gives 2147483648
    // here and returns 2147483647.
    const std::int64_t s = std::int64_t(a) + b;
    if (s > INT32_MAX)
        return INT32_MAX;
    if (s < INT32_MIN)
        return INT32_MIN;
    return std::int32_t(s);
}

} // namespace

void AddMouseMotion(int dx, int dy) {
    MotionSums& m = Sums();
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.acquired)
        return;
    m.state.x = Add(m.state.x, dx);
    m.state.y = Add(m.state.y, dy);
}

void AddMouseWheel(int steps) {
    MotionSums& m = Sums();
    std::lock_guard<std::mutex> hold(m.lock);
    // Widening before the multiplication keeps a large step count from overflowing; 2 steps add
    // 240.
    if (m.acquired)
        m.state.wheel = Add(m.state.wheel, std::int64_t(steps) * 120);
}

void SetMouseButton(int index, bool down) {
    if (index < 0 || index >= 4)
        return;
    MotionSums& m = Sums();
    std::lock_guard<std::mutex> hold(m.lock);
    // Stored even while no device is acquired, but the next first acquisition clears it.
    m.state.buttons[index] = down ? 0x80 : 0;
}

void GetPointerPosition(void* nativeWindow, int* x, int* y) {
    int px = 0, py = 0;
    if (nativeWindow && SDL_WasInit(SDL_INIT_VIDEO))
        SDL_GetMouseState(&px, &py);
    if (x)
        *x = px;
    if (y)
        *y = py;
}

void WarpPointer(void* nativeWindow, int x, int y) {
    if (nativeWindow && SDL_WasInit(SDL_INIT_VIDEO))
        SDL_WarpMouseInWindow(static_cast<SDL_Window*>(nativeWindow), x, y);
}

bool SetRelativePointerMode(bool on) {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

CDXMouse::~CDXMouse() {
    Release();
}

int CDXMouse::Create(void* nativeWindow) {
    // Drops an earlier acquisition, so creating twice counts this device once.
    Release();
    window_ = nativeWindow;
    created_ = true;
    SetAcquired(true);
    return 1;
}

void CDXMouse::Release() {
    if (!created_)
        return;
    // Must run while created_ is still true, or SetAcquired returns early and the shared count
    // stays raised.
    SetAcquired(false);
    created_ = false;
    window_ = nullptr;
}

int CDXMouse::SetAcquired(bool acquired) {
    if (!created_)
        return 0;
    MotionSums& m = Sums();
    std::lock_guard<std::mutex> hold(m.lock);
    if (acquired && !acquired_) {
        // Motion from before the acquisition is not the player's drag.
        if (m.acquired++ == 0)
            m.state = MouseState{};
        acquired_ = true;
    } else if (!acquired && acquired_) {
        if (--m.acquired == 0)
            m.state = MouseState{};
        acquired_ = false;
    }
    return 1;
}

bool CDXMouse::IsAcquired() const {
    std::lock_guard<std::mutex> hold(Sums().lock);
    return acquired_;
}

MouseState CDXMouse::ReadState() {
    MotionSums& m = Sums();
    std::lock_guard<std::mutex> hold(m.lock);
    if (!acquired_)
        return MouseState{};
    MouseState out = m.state;
    // Buttons are current levels, not sums, so they survive the read.
    m.state.x = m.state.y = m.state.wheel = 0;
    return out;
}

} // namespace platform
