// Screens that stand in until the real ones are built: the world view that
// every screen id shows meanwhile, and the lost-connection box and tutorial
// screen, which draw nothing and close on Enter as the real ones do.
#pragma once

#include <functional>
#include <memory>

#include "ui/interface_screen.h"

// Draws the world (the main menu's scene or the zone) in the 3D pass.
class CWorldViewScreen : public CInterfaceScreen {
public:
    CWorldViewScreen(CInterface3D* owner, int screenId, std::function<void()> drawWorld)
        : CInterfaceScreen(owner), screenId_(screenId), drawWorld_(std::move(drawWorld)) {}

    void Init() override {}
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
// The tutorial screen: Enter closes it.
std::unique_ptr<CInterfaceScreen> MakeTutorialStandIn(CInterface3D& owner);
