#include "ui/stand_in_screens.h"

#include "ui/interface3d.h"

namespace {
constexpr int kEnterKey = 13;
} // namespace

CEnterClosesScreen::CEnterClosesScreen(CInterface3D* owner, int code) : CInterfaceScreen(owner) {
    handler_.owner = owner;
    handler_.code = code;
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

std::unique_ptr<CInterfaceScreen> MakeTutorialStandIn(CInterface3D& owner) {
    return std::make_unique<CEnterClosesScreen>(&owner, 0);
}
