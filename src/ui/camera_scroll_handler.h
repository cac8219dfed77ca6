// The input handler through which the player moves the world camera on the
// screens that show the world: the screen edges scroll (with the arrow
// cursors), a right drag turns and pitches (or scrolls with Ctrl or Alt), the
// camera keys scroll, turn, pitch and zoom, the four shortcut keys recall
// (with Ctrl or Alt: store) camera shortcuts, and the wheel zooms. It only
// sets the camera's motion speeds; the camera integrates them every tick.
//
// The camera is reached through ICameraMotion (CCameraMotion over the
// program's CCamera), the cursor, the key bindings and the modifier keys
// through the interface manager that owns the handler.
#pragma once

#include <memory>

#include "ui/input_handler.h"

class CCamera;
class CSettings;

// The camera operations the handler uses.
class ICameraMotion {
public:
    virtual ~ICameraMotion() = default;
    // Wanted scroll velocity along the view's right (a) and down (b)
    // directions on the ground.
    virtual void SetScroll(float a, float b) = 0;
    virtual void SetYawSpeed(float speed) = 0;
    virtual void SetPitchSpeed(float speed) = 0;
    virtual void SetZoomSpeed(float speed) = 0;
    // Every wanted speed 0.
    virtual void StopInput() = 0;
    // The distance times 1.05 to the power `exponent`, within the limits.
    virtual void ZoomBy(float exponent) = 0;
    virtual bool StoreShortcut(int slot) = 0;
    virtual bool RecallShortcut(int slot) = 0;
    // The current or the wanted pitch speed is not 0.
    virtual bool IsPitching() = 0;
};

// ICameraMotion over a CCamera. A camera held at a fixed view (a zone's
// start view) is taken over by the first call that moves it: its orbit
// (target, distance, yaw and pitch) is set to match the view it shows, and
// it is no longer held, so the player's motion starts from what is seen.
class CCameraMotion final : public ICameraMotion {
public:
    explicit CCameraMotion(CCamera& camera) : camera_(camera) {}

    void SetScroll(float a, float b) override;
    void SetYawSpeed(float speed) override;
    void SetPitchSpeed(float speed) override;
    void SetZoomSpeed(float speed) override;
    void StopInput() override;
    void ZoomBy(float exponent) override;
    bool StoreShortcut(int slot) override;
    bool RecallShortcut(int slot) override;
    bool IsPitching() override;

    // Takes a held camera over as described above; nothing for a camera
    // that is not held or plays a path.
    static void TakeOverHeldView(CCamera& camera);

private:
    CCamera& camera_;
};

class CCameraScrollHandler : public CInputHandler {
public:
    // Actions of the key-binding table.
    static constexpr int kActionForward = 5;
    static constexpr int kActionBack = 6;
    static constexpr int kActionLeft = 7;
    static constexpr int kActionRight = 8;
    static constexpr int kActionZoomIn = 9;
    static constexpr int kActionZoomOut = 10;
    static constexpr int kActionShortcut1 = 13; // .. 16: shortcuts 0 to 3
    // Cursor shapes.
    static constexpr int kCursorDefault = 0;
    static constexpr int kCursorScrollUp = 5; // clockwise to 12, up-left
    static constexpr int kCursorCamera = 22;

    // The program's camera (through a CCameraMotion of its own) and settings
    // when none are given; neither is owned.
    explicit CCameraScrollHandler(CInterface3D* owner, ICameraMotion* camera = nullptr,
                                  const CSettings* settings = nullptr);
    ~CCameraScrollHandler() override;

    void Deactivate() override;
    void OnMouseMove(int buttons, int x, int y) override;
    void OnRButtonDown(int buttons, int x, int y) override;
    void OnRButtonUp(int buttons, int x, int y) override;
    void OnKeyDown(int virtualKey, int repeatCount, int keyFlags) override;
    void OnKeyUp(int virtualKey, int repeatCount, int keyFlags) override;
    int OnMouseWheel(int keys, int delta, int x, int y) override;

    bool IsDragging() const { return dragging_; }
    float GetKeyForward() const { return keyForward_; }
    float GetKeySide() const { return keySide_; }
    float GetKeyZoom() const { return keyZoom_; }

private:
    bool CtrlOrAlt() const;
    // Speeds after a camera key changed; `pressed` gives the pitch its
    // press factor.
    void ApplyKeyMotion(bool pressed);
    void SetCursorShape(int shape);
    void FreezeCursor(bool frozen);
    void ResetMotion();

    std::unique_ptr<ICameraMotion> ownCamera_;
    ICameraMotion* camera_;
    const CSettings* settings_;
    bool dragging_ = false;
    float keyForward_ = 0.0f;
    float keySide_ = 0.0f;
    float keyZoom_ = 0.0f;
};
