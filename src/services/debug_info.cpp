/*
 * Keeps a sorted map of named texts and works out where their panel sits, in display pixels and in
 * virtual coordinates. Init supplies the interface whose scaling SetPosition uses; without one,
 * before Init or after Shutdown, rectangles are stored unscaled.
 */
#include "services/debug_info.h"

#include <algorithm>

namespace {
constexpr ScreenRect kDefaultPanelRect{10, 10, 290, 290};
constexpr int kMinPanelWidth = 100;
constexpr int kMinPanelHeight = 15;
} // namespace

void CDebugInfo::Set(const std::string& name, const std::string& text) {
    m_entries[name] = text;
}

void CDebugInfo::Remove(const std::string& name) {
    m_entries.erase(name);
}

void CDebugInfo::Init(CInterfaceHost* host) {
    m_host = host;
    SetPosition(kDefaultPanelRect);
}

void CDebugInfo::SetPosition(const ScreenRect& rect) {
    m_requestedRect = rect;
    if (!m_host) {
        m_screenRect = rect;
        m_panelRect = rect;
        return;
    }
    ScreenRect screen = m_host->ScaleRectToScreen(rect);
    int width = screen.right - screen.left;
    int height = screen.bottom - screen.top;
    // The display size is itself raised to the minimum, so the minimum wins on a tiny display: a
    // scaled width of 40 becomes 100 even when the display is 80 wide.
    width = std::min(std::max(width, kMinPanelWidth), std::max(m_host->GetDisplayWidth(), kMinPanelWidth));
    height =
        std::min(std::max(height, kMinPanelHeight), std::max(m_host->GetDisplayHeight(), kMinPanelHeight));
    screen.right = screen.left + width;
    screen.bottom = screen.top + height;
    m_screenRect = screen;
    m_panelRect = m_host->ScaleRectToVirtual(screen);
}

// The panel stays hidden for the whole run (nothing turns it on), so a frame
// has nothing to draw.
void CDebugInfo::Update() {}

void CDebugInfo::Shutdown() {
    m_host = nullptr;
}

CDebugInfo& GetDebugInfo() {
    static CDebugInfo info;
    return info;
}
