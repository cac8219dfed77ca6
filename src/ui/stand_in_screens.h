// Screens that stand in until the real ones are built: the world view that
// every screen id shows meanwhile, and the lost-connection box and tutorial
// screen, which draw nothing and close on Enter as the real ones do.
#pragma once

#include <functional>
#include <memory>

#include "ui/interface_screen.h"

class ICameraMotion;
class ISelectOrderWorld;

// Draws the world (the main menu's scene or the zone) in the 3D pass. Its
// Init adds the input handlers the real screen of its id will have: on ids 1
// and 3 an empty handler and the camera handler, on id 7 (the camera view)
// an empty handler, the select-and-order handler and the camera handler.
// The handlers steer the given camera and world, or the program's when none
// are given.
class CWorldViewScreen : public CInterfaceScreen {
public:
    CWorldViewScreen(CInterface3D* owner, int screenId, std::function<void()> drawWorld,
                     ICameraMotion* camera = nullptr, ISelectOrderWorld* world = nullptr)
        : CInterfaceScreen(owner), screenId_(screenId), drawWorld_(std::move(drawWorld)), camera_(camera),
          world_(world) {}

    void Init() override;
    void Release() override {}
    int Draw3D(CVisualizator* device) override {
        if (drawWorld_)
            drawWorld_();
        return CInterfaceScreen::Draw3D(device);
    }
    // The id the screen was built for (0 for the first screen at start-up).
    int GetScreenId() const { return screenId_; }

private:
    int screenId_;
    std::function<void()> drawWorld_;
    ICameraMotion* camera_;
    ISelectOrderWorld* world_;
};

// A modal screen without content that closes with `code` when Enter is
// pressed.
class CEnterClosesScreen : public CInterfaceScreen {
public:
    CEnterClosesScreen(CInterface3D* owner, int code);

    void Init() override {}
    void Release() override {}

private:
    class CHandler : public CInputHandler {
    public:
        int code = 0;
        void OnKeyDown(int virtualKey, int repeatCount, int keyFlags) override;
    };
    CHandler handler_;
};

// The lost-connection box: Enter answers its OK (the manager then closes
// every screen and leaves the network game).
std::unique_ptr<CInterfaceScreen> MakeLostConnectionStandIn(CInterface3D& owner);
