// What the shell's own pieces (log channels, debug watch list, console
// commands) need of the interface that owns the console window and the
// panels. The interface implements it and registers itself once it exists.
#pragma once

#include <string>

// A rectangle on the 800 x 600 virtual screen or in display pixels.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const ScreenRect&) const = default;
};

class CInterfaceHost {
public:
    virtual ~CInterfaceHost() = default;

    // A flushed log text for the console window; ignored while it has none.
    virtual void AddConsoleLine(const std::string& text) = 0;
    // Console window placement (virtual screen) and output history depth.
    virtual void SetConsolePlacement(const ScreenRect& rect) = 0;
    virtual void SetConsoleHistory(int lines) = 0;
    // The debug watch panel's placement (virtual screen); by default straight
    // to the watch list's panel.
    virtual void SetDebugPanelPlacement(const ScreenRect& rect);

    virtual void ShowFps(bool show) = 0;
    // Starts the interface fade-out over the given milliseconds.
    virtual void StartFade(int milliseconds) = 0;
    // Asks the top screen to rebuild its traders' assortment.
    virtual void RebuildTopScreenAssortment() = 0;

    // Conversions between the virtual screen and display pixels.
    virtual ScreenRect ScaleRectToScreen(const ScreenRect& rect) = 0;
    virtual ScreenRect ScaleRectToVirtual(const ScreenRect& rect) = 0;
    virtual int GetDisplayWidth() = 0;
    virtual int GetDisplayHeight() = 0;
};

// The registered interface, or null before it is created and after it is gone.
CInterfaceHost* GetInterfaceHost();
void SetInterfaceHost(CInterfaceHost* host);
