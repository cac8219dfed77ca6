/*
 * Gives placeholder screens their input: the world view gets handlers chosen by its screen id, and
 * the other screen asks its owner to pop it with its code on Enter.
 */
#include "ui/stand_in_screens.h"

#include "ui/camera_scroll_handler.h"
#include "ui/interface3d.h"
#include "ui/select_order_handler.h"

namespace {
constexpr int kEnterKey = 13;
} // namespace

void CWorldViewScreen::Init() {
    // Other ids, such as 0 at start-up, get no handlers here.
    if (screenId_ != 1 && screenId_ != 3 && screenId_ != 7)
        return;
    AddHandler(std::make_unique<CNullInputHandler>());
    if (screenId_ == 7)
        AddHandler(std::make_unique<CSelectOrderHandler>(owner_, world_));
    AddHandler(std::make_unique<CCameraScrollHandler>(owner_, camera_));
}

CEnterClosesScreen::CEnterClosesScreen(CInterface3D* owner, int code) : CInterfaceScreen(owner) {
    handler_.owner = owner;
    handler_.code = code;
    // handler_ is a member, so the pointer given here holds for as long as the screen exists.
    SetHandler(&handler_);
}

void CEnterClosesScreen::CHandler::OnKeyDown(int virtualKey, int /*repeatCount*/, int /*keyFlags*/) {
    if (virtualKey != kEnterKey || owner == nullptr)
        return;
    handled = true;
    owner->RequestPop(code);
}

std::unique_ptr<CInterfaceScreen> MakeLostConnectionStandIn(CInterface3D& owner) {
    return std::make_unique<CEnterClosesScreen>(&owner, CInterface3D::kLostConnectionOk);
}
