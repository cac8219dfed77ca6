/*
 * Turns clicks and keys into selection changes, unit orders, cursor shapes and pausing. The
 * handler holds units as keys, not pointers, and asks the world about each key before sending an
 * order, because a unit may leave the world between clicks. CClientSelectOrderWorld translates
 * those keys into calls on the client world and its player.
 */
#include "ui/select_order_handler.h"

#include "mapobjects/map_object.h"
#include "players/player_client.h"
#include "ui/interface3d.h"
#include "world/world_client.h"

// ---- CClientSelectOrderWorld ----

std::int32_t CClientSelectOrderWorld::PickUnit(int x, int y) {
    CMapObject* unit = world_.PickUnit(x, y);
    return unit ? unit->GetKey() : -1;
}

Vector3 CClientSelectOrderWorld::PickGround(int x, int y) {
    return world_.ScreenToGround(x, y);
}

void CClientSelectOrderWorld::SelectObject(std::int32_t key) {
    world_.SelectObject(world_.FindObject(key));
}

void CClientSelectOrderWorld::DeselectAll() {
    world_.DeselectObject(nullptr);
}

bool CClientSelectOrderWorld::HasUnit(std::int32_t key) {
    return world_.GetUnit(key) != nullptr;
}

void CClientSelectOrderWorld::SendMoveOrder(std::int32_t unit, const Vector3& point, std::int32_t flag) {
    if (CPlayerClient* player = world_.GetPlayerClient())
        player->SendMoveOrder({unit}, point, flag);
}

void CClientSelectOrderWorld::SendTargetOrder(std::int32_t unit, std::int32_t target, std::int32_t kind,
                                              std::int32_t flag) {
    if (CPlayerClient* player = world_.GetPlayerClient())
        player->SendTargetOrder({unit}, target, kind, flag);
}

// ---- CSelectOrderHandler ----

CSelectOrderHandler::CSelectOrderHandler(CInterface3D* owner, ISelectOrderWorld* world) : world_(world) {
    this->owner = owner;
    // A world passed in must outlive the handler; otherwise ownWorld_ keeps alive the adapter that
    // world_ points to.
    if (!world_) {
        ownWorld_ = std::make_unique<CClientSelectOrderWorld>(GetClientWorld());
        world_ = ownWorld_.get();
    }
}

CSelectOrderHandler::~CSelectOrderHandler() = default;

void CSelectOrderHandler::SetCursorShape(int shape) {
    if (owner != nullptr && owner->GetShell() != nullptr)
        owner->GetShell()->SetCursorShape(shape);
}

// Without Ctrl, a click on a unit adds it to the selection and a click elsewhere sends the
// selection there. With Ctrl, only a click on a unit acts, and the selection stays as it is. A key
// held twice gets its order twice. Without an owner, Ctrl counts as released.
void CSelectOrderHandler::OnLButtonDown(int /*buttons*/, int x, int y) {
    const std::int32_t unit = world_->PickUnit(x, y);
    const bool ctrl = owner != nullptr && owner->ctrlDown;
    // The click is not marked handled: the screen's children still get it.
    if (!ctrl) {
        if (unit != -1) {
            selection_.push_back(unit);
            world_->SelectObject(unit);
            return;
        }
        const Vector3 point = world_->PickGround(x, y);
        // A unit that has left the world is skipped and stays selected.
        for (std::int32_t key : selection_)
            if (world_->HasUnit(key))
                world_->SendMoveOrder(key, point, 0);
        return;
    }
    if (unit == -1)
        return;
    for (std::int32_t key : selection_)
        if (world_->HasUnit(key))
            world_->SendTargetOrder(key, unit, kTargetOrderKind, 0);
}

void CSelectOrderHandler::OnRButtonDown(int /*buttons*/, int /*x*/, int /*y*/) {
    // The key list and the world's marks are separate records of the selection and have to be
    // cleared together.
    selection_.clear();
    selection_.shrink_to_fit();
    world_->DeselectAll();
}

// The Ctrl branch changes only the cursor; whether a click orders units against a target is read
// from the owner's ctrlDown in OnLButtonDown.
void CSelectOrderHandler::OnKeyDown(int virtualKey, int /*repeatCount*/, int /*keyFlags*/) {
    if (virtualKey == kControlKey) {
        SetCursorShape(kCursorAttack);
    } else if (virtualKey == kSpaceKey) {
        if (IInterfaceShell* shell = owner != nullptr ? owner->GetShell() : nullptr)
            shell->SetPaused(!shell->IsPaused());
    }
}

void CSelectOrderHandler::OnKeyUp(int virtualKey, int /*repeatCount*/, int /*keyFlags*/) {
    if (virtualKey == kControlKey)
        SetCursorShape(kCursorDefault);
}
