// The fade drawn by the render device: a filled rectangle blended over the
// frame inside the 3D pass, so the frame is never read back for it.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/screen_fade.h"

class CD3DVisualizator;

class CDeviceFadeCanvas : public IFadeCanvas {
public:
    // The device is asked for at every call; none draws nothing.
    explicit CDeviceFadeCanvas(std::function<CD3DVisualizator*()> device) : device_(std::move(device)) {}

    // The device's viewport; 800 x 600 at the origin without a device.
    void GetViewport(int& x, int& y, int& width, int& height) override;
    void SetZBufferEnabled(bool on) override;
    // Blends the colour by its alpha over what the frame holds there, with
    // the alpha test off; every state it changes is put back.
    void FillRect(int x, int y, int width, int height, std::uint32_t argb) override;

private:
    std::function<CD3DVisualizator*()> device_;
};
