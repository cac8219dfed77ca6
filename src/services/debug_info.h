// The debug watch list: named diagnostic values ("FPS", manager counts, ...)
// that the render device and the client world publish each frame, with the
// state of the panel that can show them.
#pragma once

#include <map>
#include <string>

#include "services/interface_host.h"

class CDebugInfo {
public:
    CDebugInfo() = default;
    virtual ~CDebugInfo() = default;
    CDebugInfo(const CDebugInfo&) = delete;
    CDebugInfo& operator=(const CDebugInfo&) = delete;

    // Creates the entry or replaces its text.
    virtual void Set(const std::string& name, const std::string& text);
    // Erases the entry when present.
    virtual void Remove(const std::string& name);

    // Keeps the interface and places the panel at its default rectangle.
    void Init(CInterfaceHost* host);
    // Records the requested virtual rectangle and the display rectangle it
    // becomes (at least 100 x 15 pixels, at most the display).
    void SetPosition(const ScreenRect& rect);
    // Once per frame from the interface's 2D pass.
    void Update();
    void Shutdown();

    // Sorted by name in byte order.
    const std::map<std::string, std::string>& GetEntries() const { return m_entries; }
    const ScreenRect& GetRequestedRect() const { return m_requestedRect; }
    const ScreenRect& GetScreenRect() const { return m_screenRect; }
    // The display rectangle converted back to the virtual screen.
    const ScreenRect& GetPanelRect() const { return m_panelRect; }

private:
    std::map<std::string, std::string> m_entries;
    CInterfaceHost* m_host = nullptr;
    ScreenRect m_screenRect;
    ScreenRect m_requestedRect;
    ScreenRect m_panelRect;
};

CDebugInfo& GetDebugInfo();
