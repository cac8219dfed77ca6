// The mouse as the game reads it besides its window messages: the relative
// motion summed from the window system's motion events, the pointer's
// position, warping and the relative mode that holds the pointer still while
// the player drags the camera.
//
// The event translator adds every motion event's relative x and y (and the
// wheel) to one process-wide pair; ReadState takes the sums and zeroes them.
// Any thread may read. Nothing is summed, and ReadState gives zero, while the
// mouse is not acquired.
#pragma once

#include <cstdint>

namespace platform {

// DirectInput's standard mouse state: relative x, y and wheel, four buttons.
struct MouseState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t wheel = 0;
    std::uint8_t buttons[4] = {0, 0, 0, 0};
};

// What the event translator calls for every motion and wheel event.
void AddMouseMotion(int dx, int dy);
void AddMouseWheel(int steps);
void SetMouseButton(int index, bool down);

// The pointer in the window's pixels; (0, 0) without a window.
void GetPointerPosition(void* nativeWindow, int* x, int* y);
// Moves the pointer to the window point.
void WarpPointer(void* nativeWindow, int x, int y);
// The window system's relative mode: the pointer stays put and only
// relative motion arrives. False when the system cannot give it.
bool SetRelativePointerMode(bool on);

class CDXMouse {
public:
    CDXMouse() = default;
    ~CDXMouse();
    CDXMouse(const CDXMouse&) = delete;
    CDXMouse& operator=(const CDXMouse&) = delete;

    // Opens the device for the window and acquires it. A machine without a
    // mouse still gets a device (that never moves): 1 either way.
    int Create(void* nativeWindow);
    // Lets go of the acquisition and the device.
    void Release();
    // 0 without a device, else 1. Acquiring drops motion left from before.
    int SetAcquired(bool acquired);
    bool IsAcquired() const;
    // The motion since the last read, then zeroed; zero while not acquired.
    MouseState ReadState();

    bool HasDevice() const { return created_; }
    void* GetWindow() const { return window_; }

private:
    bool created_ = false;
    bool acquired_ = false; // guarded by the sums' lock
    void* window_ = nullptr;
};

} // namespace platform
