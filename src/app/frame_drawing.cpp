// One frame: the interface's 3D pass inside a scene, its 2D pass, the cursor
// and the flip under the cursor's lock.
#include "app/shell.h"
#include "foundation/error_report.h"
#include "platform/window_messages.h"

namespace {

// Holds the cursor's lock; the flip takes the display lock inside it.
class CCursorLock {
public:
    explicit CCursorLock(IShellInterface& ui) : ui_(ui) { ui_.LockCursor(); }
    ~CCursorLock() { ui_.UnlockCursor(); }
    CCursorLock(const CCursorLock&) = delete;
    CCursorLock& operator=(const CCursorLock&) = delete;

private:
    IShellInterface& ui_;
};

} // namespace

void RenderFrame(bool present, bool overlay) {
    ShellSystems& sys = GetShellSystems();
    LoopState& st = GetLoopState();
    IShellInterface& ui = *sys.ui;
    if (!st.active || !ui.IsDrawingAllowed())
        return;
    if (!ui.HasTopScreen()) {
        sys.host->Sleep(50);
        return;
    }
    if (!sys.device->BeginScene())
        return;
    ui.Draw3D();
    sys.device->EndScene();
    if (overlay)
        ui.Draw2D();
    if (present && st.active && ui.IsDrawingAllowed()) {
        CCursorLock lock(ui);
        ui.DrawCursorToFrame();
        if (!sys.device->Flip())
            ReportError("Can't flip render surface");
        platform::NoteFrameShown();
    }
}
