// What the drawing benchmarks share: a headless window with the render
// device on the software OpenGL driver, and the game's camera looking along
// +y and 45 degrees down.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/display.h"
#include "render/d3d_visualizator.h"
#include "services/settings.h"

namespace benchstage {

// Opens the window and creates the device on it; false (with the reason on
// stderr) where no window can be made.
inline bool OpenDevice(const char* title, int width, int height,
                       std::unique_ptr<platform::DisplayWindow>& window, CD3DVisualizator& device) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    std::string error;
    window = platform::DisplayWindow::Create(title, width, height, false, &error);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", error.c_str());
        return false;
    }
    CSettings settings;
    settings.fullScreen = 0;
    settings.videoWidth = width;
    settings.videoHeight = height;
    settings.videoColorDepth = 32;
    settings.drawingTarget = -1;
    device.Create(window.get(), settings);
    device.SetFlags(device.GetFlags() | kDeviceActive);
    return true;
}

// Puts the camera at `eye`, looking along +y and 45 degrees down, on both
// of the device's transform stacks.
inline void LookDownAlongY(CD3DVisualizator& device, const Vector3& eye) {
    const float c = 0.70710678f;
    const Vector3 right{-1.0f, 0.0f, 0.0f}, up{0.0f, c, c}, forward{0.0f, c, -c};
    Matrix4 view;
    const Vector3 rows[3] = {right, up, forward};
    for (int r = 0; r < 3; ++r) {
        view(r, 0) = rows[r].x;
        view(r, 1) = rows[r].y;
        view(r, 2) = rows[r].z;
        view(r, 3) = -(rows[r].x * eye.x + rows[r].y * eye.y + rows[r].z * eye.z);
    }
    device.GetTransformLibrary()->PushMatrix(view, kStackObjectToClip);
    device.GetTransformLibrary()->PushMatrix(view, kStackObjectToScreen);
}

} // namespace benchstage
