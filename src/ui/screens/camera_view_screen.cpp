#include "ui/screens/camera_view_screen.h"

#include <cmath>

#include "foundation/vector_math.h"
#include "render/camera.h"
#include "ui/camera_scroll_handler.h"
#include "ui/select_order_handler.h"

CCameraViewScreen::CCameraViewScreen(CInterface3D* owner, std::function<void()> drawWorld, CCamera* camera,
                                     ICameraMotion* motion, ISelectOrderWorld* world)
    : CInterfaceScreen(owner), drawWorld_(std::move(drawWorld)), camera_(camera), motion_(motion),
      world_(world) {}

CCamera& CCameraViewScreen::Camera() const {
    return camera_ != nullptr ? *camera_ : GetCamera();
}

void CCameraViewScreen::Init() {
    // Clicks go to the empty handler (which never takes them), then to
    // selection and orders, then to the camera.
    AddHandler(std::make_unique<CNullInputHandler>());
    AddHandler(std::make_unique<CSelectOrderHandler>(owner_, world_));
    AddHandler(std::make_unique<CCameraScrollHandler>(owner_, motion_));
    CCamera& camera = Camera();
    camera.SetHeld(false);
    camera.SetTarget(Vector3{kTargetX, kTargetY, 0.0f});
    // The turn adds to the camera's orientation: each opening turns it further.
    Quaternion turn;
    QuaternionFromAngleAxis(turn, static_cast<float>(M_PI / 180.0) * kTurnDegrees, Vector3{1.0f, 0.0f, 0.0f});
    Quaternion orientation = camera.GetLocalOrientation();
    QuaternionMultiply(orientation, turn);
    camera.SetLocalOrientation(orientation);
}

void CCameraViewScreen::Release() {
    Camera().SetHeld(true);
}

int CCameraViewScreen::Draw3D(CVisualizator* /*device*/) {
    if (drawWorld_)
        drawWorld_();
    return 1;
}
