// The receiver of mouse and keyboard input: every screen carries one, and
// free-standing handlers (camera, select-and-order) implement it. A caller
// clears `handled`, calls one operation, then reads `handled` to learn
// whether the event was consumed.
#pragma once

class CInterface3D;

class CInputHandler {
public:
    virtual ~CInputHandler() = default;

    virtual void Deactivate() {}
    virtual void OnLButtonDown(int /*buttons*/, int /*x*/, int /*y*/) {}
    virtual void OnLButtonUp(int /*buttons*/, int /*x*/, int /*y*/) {}
    virtual void OnMouseMove(int /*buttons*/, int /*x*/, int /*y*/) {}
    virtual void OnRButtonDown(int /*buttons*/, int /*x*/, int /*y*/) {}
    virtual void OnRButtonUp(int /*buttons*/, int /*x*/, int /*y*/) {}
    // A handler that overrides only the single click still gets double clicks.
    virtual void OnLButtonDblClk(int buttons, int x, int y) { OnLButtonDown(buttons, x, y); }
    virtual void OnRButtonDblClk(int buttons, int x, int y) { OnRButtonDown(buttons, x, y); }
    virtual void OnKeyDown(int /*virtualKey*/, int /*repeatCount*/, int /*keyFlags*/) {}
    virtual void OnChar(int /*character*/, int /*repeatCount*/, int /*keyFlags*/) {}
    virtual void OnKeyUp(int /*virtualKey*/, int /*repeatCount*/, int /*keyFlags*/) {}
    // Non-zero when handled.
    virtual int OnMouseWheel(int /*keys*/, int /*delta*/, int /*x*/, int /*y*/) { return 0; }

    // Set by the derived class.
    CInterface3D* owner = nullptr;
    bool handled = false;
};

// A handler with only the defaults.
class CNullInputHandler : public CInputHandler {};
