// The server's bare view of the world (screen id 7): no interface at all, the
// player only scrolls the camera and selects and orders units. Opening it
// aims the camera at (30, 30) and turns it a further 225 degrees about x.
#pragma once

#include <functional>

#include "ui/interface_screen.h"

class CCamera;
class ICameraMotion;
class ISelectOrderWorld;

class CCameraViewScreen : public CInterfaceScreen {
public:
    static constexpr float kTurnDegrees = 225.0f;
    static constexpr float kTargetX = 30.0f;
    static constexpr float kTargetY = 30.0f;

    // `camera` null: the program's camera; the handlers steer `motion` and
    // `world` (null: the program's).
    CCameraViewScreen(CInterface3D* owner, std::function<void()> drawWorld, CCamera* camera = nullptr,
                      ICameraMotion* motion = nullptr, ISelectOrderWorld* world = nullptr);

    void Init() override;
    void Release() override;
    // The world only: no interface figure is drawn.
    int Draw3D(CVisualizator* device) override;

private:
    CCamera& Camera() const;

    std::function<void()> drawWorld_;
    CCamera* camera_;
    ICameraMotion* motion_;
    ISelectOrderWorld* world_;
};
