// The full-screen fade: darkens the frame to black, or brightens it from
// black, over a given time. The interface manager owns one and draws it over
// the top screen at the end of every 3D pass; the console's "fadeout" starts it.
#pragma once

#include <cstdint>

// The millisecond clock the fade advances on (the platform's by default).
class IFadeClock {
public:
    virtual ~IFadeClock() = default;
    virtual std::uint32_t Now() = 0;
};

// What the fade draws with: the render device's viewport, its Z-buffer state
// and its filled rectangle.
class IFadeCanvas {
public:
    virtual ~IFadeCanvas() = default;
    virtual void GetViewport(int& x, int& y, int& width, int& height) = 0;
    virtual void SetZBufferEnabled(bool on) = 0;
    // Colour 0xAARRGGBB.
    virtual void FillRect(int x, int y, int width, int height, std::uint32_t argb) = 0;
};

class CScreenFade {
public:
    // Without a clock the fade uses the platform's millisecond clock.
    explicit CScreenFade(IFadeClock* clock = nullptr) : clock_(clock) {}

    // Above 0: to black over that many milliseconds. 0: black at once (and
    // it stays black). Below 0: from black to clear over -milliseconds.
    // Starting again replaces the running fade.
    void Start(int milliseconds);
    // Advances and draws when active; always returns 1.
    int Draw(IFadeCanvas& canvas);

    bool IsActive() const { return active_; }
    float GetAlpha() const { return alpha_; }
    float GetRate() const { return rate_; }

private:
    std::uint32_t Now();

    IFadeClock* clock_ = nullptr;
    float rate_ = 0.0f;
    float alpha_ = 0.0f;
    bool active_ = false;
    std::uint32_t lastTime_ = 0;
};
