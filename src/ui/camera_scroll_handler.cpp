/*
 * Turns keys, mouse drags, the screen border and the wheel into camera speeds.
 * CCameraScrollHandler keeps the held keys as three axes and a drag flag, and sends the speeds
 * through ICameraMotion whenever an event arrives. CCameraMotion, used when no other one is given,
 * passes them to the camera, but first lets a held view go, so that the player's input continues
 * from the picture on the screen. The speeds last until the next call changes them, so each way
 * out of a motion has to send zeros.
 */
#include "ui/camera_scroll_handler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "render/camera.h"
#include "services/settings.h"
#include "ui/interface3d.h"

// ---- CCameraMotion ----

void CCameraMotion::TakeOverHeldView(CCamera& camera) {
    // Acts only on a view that is held and not playing; in other states the input goes to the
    // camera as it is.
    const std::int32_t flags = camera.GetFlags();
    if ((flags & CCamera::kFlagHeld) == 0 || (flags & CCamera::kFlagPlaying) != 0)
        return;
    const Vector3 eye = camera.GetLocalPosition();
    Vector3 forward;
    QuaternionAxisZ(forward, camera.GetLocalOrientation());
    // Rounding can push the component just past 1, where asin would give NaN.
    const float down = std::clamp(-forward.z, -1.0f, 1.0f);
    const float pitch = std::asin(down);
    const float across = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    // The yaw turns the view's ground direction from +y.
    const float yaw = across > 1e-6f ? std::atan2(-forward.x, forward.y) : 0.0f;
    // The target is where the view meets the ground under the eye, when it
    // looks down far enough to meet it; else at the camera's distance.
    float ground = 0.0f, lowest = 0.0f, highest = 0.0f;
    camera.SampleGround(eye, 1.0f, 0.0f, 0.0f, ground, lowest, highest);
    float distance = camera.GetDistance();
    // An eye 30 above the ground with down = 0.5 is 60 from it along the view. The limit of 0.05
    // keeps a nearly level view from giving a huge distance.
    if (down > 0.05f && eye.z > ground)
        distance = (eye.z - ground) / down;
    CameraShortcutState state;
    state.distance = std::isfinite(distance) ? distance : camera.GetDistance();
    state.pitch = pitch;
    camera.SetDistanceAndPitch(state);
    // Within the distance limits.
    camera.ZoomBy(0.0f);
    // Read back after the limits were applied, because the target must lie at the distance the
    // camera really uses; going back d along the view then gives the same eye.
    const float d = camera.GetDistance();
    camera.SetTarget(Vector3{eye.x + forward.x * d, eye.y + forward.y * d, eye.z + forward.z * d});
    camera.SetHeld(false);
    camera.SetYaw(yaw);
}

// Zeros do not end a held view: the handler sends them for released keys and for plain mouse
// moves, which are no wish to steer.
void CCameraMotion::SetScroll(float a, float b) {
    if (a != 0.0f || b != 0.0f)
        TakeOverHeldView(camera_);
    camera_.SetScroll(a, b);
}

void CCameraMotion::SetYawSpeed(float speed) {
    if (speed != 0.0f)
        TakeOverHeldView(camera_);
    camera_.SetYawSpeed(speed);
}

void CCameraMotion::SetPitchSpeed(float speed) {
    if (speed != 0.0f)
        TakeOverHeldView(camera_);
    camera_.SetPitchSpeed(speed);
}

void CCameraMotion::SetZoomSpeed(float speed) {
    if (speed != 0.0f)
        TakeOverHeldView(camera_);
    camera_.SetZoomSpeed(speed);
}

void CCameraMotion::StopInput() {
    camera_.StopInput();
}

// Takes over even for an exponent of 0, unlike the speeds.
void CCameraMotion::ZoomBy(float exponent) {
    TakeOverHeldView(camera_);
    camera_.ZoomBy(exponent);
}

bool CCameraMotion::StoreShortcut(int slot) {
    return camera_.StoreShortcut(slot);
}

// The view is let go before the recall, so that the shortcut's values are set last. Storing,
// above, leaves a held view alone.
bool CCameraMotion::RecallShortcut(int slot) {
    TakeOverHeldView(camera_);
    return camera_.RecallShortcut(slot);
}

// The wanted speed counts too, so a pitch that has been asked for but has not begun is already
// seen.
bool CCameraMotion::IsPitching() {
    return camera_.GetPitchSpeed() != 0.0f || camera_.GetWantedPitchSpeed() != 0.0f;
}

// ---- CCameraScrollHandler ----

CCameraScrollHandler::CCameraScrollHandler(CInterface3D* owner, ICameraMotion* camera, const CSettings* settings)
    : camera_(camera), settings_(settings ? settings : &GetSettings()) {
    this->owner = owner;
    // camera_ is the pointer used everywhere; ownCamera_ is set only when none was passed in. A
    // passed camera stays the caller's and has to outlive the handler.
    if (!camera_) {
        ownCamera_ = std::make_unique<CCameraMotion>(GetCamera());
        camera_ = ownCamera_.get();
    }
}

CCameraScrollHandler::~CCameraScrollHandler() = default;

bool CCameraScrollHandler::CtrlOrAlt() const {
    return owner != nullptr && (owner->ctrlDown || owner->altDown);
}

void CCameraScrollHandler::SetCursorShape(int shape) {
    if (owner != nullptr && owner->GetShell() != nullptr)
        owner->GetShell()->SetCursorShape(shape);
}

void CCameraScrollHandler::FreezeCursor(bool frozen) {
    if (owner != nullptr && owner->GetShell() != nullptr)
        owner->GetShell()->FreezeCursor(frozen);
}

void CCameraScrollHandler::ResetMotion() {
    if (owner != nullptr && owner->GetShell() != nullptr)
        owner->GetShell()->ResetCursorMotion();
}

// Sends all four speeds every time, so going from scrolling to turning, or back, stops the motion
// of the other kind. Ctrl and Alt are read only when this runs; pressing one with a key already
// down shows at the next key event.
void CCameraScrollHandler::ApplyKeyMotion(bool pressed) {
    const CSettings& s = *settings_;
    const float k = s.cameraDefaultScrollSpeed * s.cameraDefaultScrollPowerKeyboard;
    const float zoom = keyZoom_ * s.cameraDefaultZoomPowerKeyboard * s.cameraDefaultZoomSpeed;
    if (!CtrlOrAlt()) {
        // Forward is negative in the second component, as is the top border in OnMouseMove.
        camera_->SetScroll(keySide_ * k, -keyForward_ * k);
        camera_->SetYawSpeed(0.0f);
        camera_->SetZoomSpeed(zoom);
        camera_->SetPitchSpeed(0.0f);
        return;
    }
    camera_->SetScroll(0.0f, 0.0f);
    camera_->SetYawSpeed(keySide_ * s.cameraDefaultRotatePowerKeyboard * s.cameraDefaultRotateSpeed);
    camera_->SetZoomSpeed(zoom);
    const float pitch = keyForward_ * s.cameraDefaultPitchPowerKeyboard * s.cameraDefaultPitchSpeed;
    // The factor of 50 applies to key presses only; after a release the pitch from a key still
    // down goes out without it.
    camera_->SetPitchSpeed(pressed ? pitch * 50.0f : pitch);
}

// The last key pressed decides an axis: back pressed while forward is down gives -1. Keys without
// a camera action leave handled untouched.
void CCameraScrollHandler::OnKeyDown(int /*virtualKey*/, int /*repeatCount*/, int keyFlags) {
    const int action = owner != nullptr ? owner->GetKeyAction(keyFlags) : -1;
    switch (action) {
    case kActionForward:
        keyForward_ = 1.0f;
        break;
    case kActionBack:
        keyForward_ = -1.0f;
        break;
    case kActionLeft:
        keySide_ = -1.0f;
        break;
    case kActionRight:
        keySide_ = 1.0f;
        break;
    case kActionZoomIn:
        keyZoom_ = -1.0f;
        break;
    case kActionZoomOut:
        keyZoom_ = 1.0f;
        break;
    case kActionShortcut1:
    case kActionShortcut1 + 1:
    case kActionShortcut1 + 2:
    case kActionShortcut1 + 3:
        // The four actions follow one another, so the difference is a slot from 0 to 3. The return
        // leaves the current key motion as it is.
        if (CtrlOrAlt())
            camera_->StoreShortcut(action - kActionShortcut1);
        else
            camera_->RecallShortcut(action - kActionShortcut1);
        handled = true;
        return;
    default:
        return;
    }
    handled = true;
    ApplyKeyMotion(true);
}

// Releasing either key of a pair stops the axis, even if the opposite one is still down.
void CCameraScrollHandler::OnKeyUp(int /*virtualKey*/, int /*repeatCount*/, int keyFlags) {
    const int action = owner != nullptr ? owner->GetKeyAction(keyFlags) : -1;
    switch (action) {
    case kActionForward:
    case kActionBack:
        keyForward_ = 0.0f;
        break;
    case kActionLeft:
    case kActionRight:
        keySide_ = 0.0f;
        break;
    case kActionZoomIn:
    case kActionZoomOut:
        keyZoom_ = 0.0f;
        break;
    default:
        return;
    }
    handled = true;
    ApplyKeyMotion(false);
}

void CCameraScrollHandler::OnRButtonDown(int /*buttons*/, int /*x*/, int /*y*/) {
    dragging_ = true;
    // Motion gathered before the button went down must not count as part of the drag.
    ResetMotion();
    FreezeCursor(true);
    handled = true;
}

void CCameraScrollHandler::OnRButtonUp(int /*buttons*/, int /*x*/, int /*y*/) {
    dragging_ = false;
    // The zoom speed is not touched, so a zoom key that is down keeps working.
    camera_->SetYawSpeed(0.0f);
    camera_->SetPitchSpeed(0.0f);
    camera_->SetScroll(0.0f, 0.0f);
    ResetMotion();
    FreezeCursor(false);
    if (owner != nullptr && owner->GetShell() != nullptr) {
        int x = 0, y = 0;
        // Gives the system cursor the position of the shell's own cursor, now that the drag is
        // over.
        owner->GetShell()->GetCursorPosition(x, y);
        owner->GetShell()->SetSystemCursorPosition(x, y);
    }
    handled = true;
}

void CCameraScrollHandler::OnMouseMove(int /*buttons*/, int x, int y) {
    const CSettings& s = *settings_;
    if (dragging_) {
        int moveX = 0, moveY = 0;
        // The gathered motion is used instead of x and y, because the cursor is frozen during a
        // drag. Without a shell it stays 0.
        if (owner != nullptr && owner->GetShell() != nullptr)
            owner->GetShell()->TakeCursorMotion(moveX, moveY);
        if (owner != nullptr)
            owner->ScalePointToVirtual(moveX, moveY);
        // A move of 40 gives 0.1, and the factor 10 below makes that a yaw speed of 1 before the
        // settings.
        const float dx = static_cast<float>(moveX) * 0.0025f;
        const float dy = static_cast<float>(moveY) * (1.0f / 300.0f);
        if (!CtrlOrAlt()) {
            camera_->SetYawSpeed(s.cameraDefaultRotatePowerMouse * s.cameraDefaultRotateSpeed * s.cameraFlipX * dx *
                                 10.0f);
            // A mostly level drag turns only; once the camera pitches it
            // follows every movement.
            if (!camera_->IsPitching() && std::abs(moveY) <= std::abs(moveX))
                camera_->SetPitchSpeed(0.0f);
            else
                camera_->SetPitchSpeed(s.cameraDefaultPitchPowerMouse * s.cameraDefaultPitchSpeed * s.cameraFlipY *
                                       dy * 500.0f);
        } else {
            const float scale = s.cameraDefaultScrollPowerMouse * s.cameraDefaultScrollSpeed;
            camera_->SetScroll(dx * scale, dy * scale);
        }
        // Each move starts again from zero, so no motion is counted twice.
        ResetMotion();
        SetCursorShape(kCursorCamera);
        handled = true;
        return;
    }
    const int area = s.cameraBorderScrollArea;
    if (area <= 0)
        return;
    const int width = owner != nullptr ? owner->GetDisplayWidth() : 800;
    const int height = owner != nullptr ? owner->GetDisplayHeight() : 600;
    // With a width of 800 and an area of 10, x from 0 to 9 gives -1 and from 790 on gives 1.
    const int horizontal = x < area ? -1 : (x >= width - area ? 1 : 0);
    const int vertical = y < area ? -1 : (y >= height - area ? 1 : 0);
    // Up, up-right, right, ... clockwise to up-left.
    static constexpr int kShapes[3][3] = {
        {kCursorScrollUp + 7, kCursorScrollUp, kCursorScrollUp + 1},
        {kCursorScrollUp + 6, kCursorDefault, kCursorScrollUp + 2},
        {kCursorScrollUp + 5, kCursorScrollUp + 4, kCursorScrollUp + 3},
    };
    // The row is the vertical side and the column the horizontal one, each moved from -1..1 to
    // 0..2: the top right corner reads row 0, column 2.
    SetCursorShape(kShapes[vertical + 1][horizontal + 1]);
    if (!CtrlOrAlt()) {
        const float k = s.cameraDefaultScrollSpeed * s.cameraDefaultScrollPowerKeyboard;
        // Sent for moves inside the border too: the zeros stop a border scroll, while the added
        // key part keeps a held key scrolling.
        camera_->SetScroll(static_cast<float>(horizontal) + keySide_ * k,
                           static_cast<float>(vertical) - keyForward_ * k);
    } else {
        camera_->SetScroll(static_cast<float>(horizontal), static_cast<float>(vertical));
    }
    if (horizontal != 0 || vertical != 0)
        handled = true;
}

int CCameraScrollHandler::OnMouseWheel(int /*keys*/, int delta, int /*x*/, int /*y*/) {
    const CSettings& s = *settings_;
    // Only the low 16 bits count, read as signed: 65416 is -120. With the factor below, a delta of
    // 120 becomes -1 before the settings.
    const auto notches = static_cast<std::int16_t>(static_cast<std::uint16_t>(delta));
    camera_->ZoomBy(static_cast<float>(notches) * s.cameraDefaultZoomPowerMouse * s.cameraDefaultZoomSpeed *
                    (-1.0f / 120.0f));
    return 1;
}

// Button and key releases may go elsewhere from now on, so the drag and the axes are cleared here;
// otherwise an old axis would come back with the next key event.
void CCameraScrollHandler::Deactivate() {
    dragging_ = false;
    keyForward_ = keySide_ = keyZoom_ = 0.0f;
    FreezeCursor(false);
    ResetMotion();
    camera_->StopInput();
}
