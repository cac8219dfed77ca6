// The camera-view screen's way to command units in the world: left clicks
// select units and send the selected units to a ground point, Ctrl with a
// left click orders them against the unit clicked, a right click clears the
// selection, Ctrl shows the attack cursor and Space pauses.
//
// The world is reached through ISelectOrderWorld (CClientSelectOrderWorld
// over the client world and its player); the cursor and the pause through
// the interface manager that owns the handler.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/vector_math.h"
#include "ui/input_handler.h"

class CWorldClient;

class ISelectOrderWorld {
public:
    virtual ~ISelectOrderWorld() = default;
    // The key of the first unit under the display point; -1 for none.
    virtual std::int32_t PickUnit(int x, int y) = 0;
    // The ground point under the display point.
    virtual Vector3 PickGround(int x, int y) = 0;
    // Marks the unit selected.
    virtual void SelectObject(std::int32_t key) = 0;
    // Clears the selection marks of every object.
    virtual void DeselectAll() = 0;
    // The unit is in the client world.
    virtual bool HasUnit(std::int32_t key) = 0;
    // One order for one unit.
    virtual void SendMoveOrder(std::int32_t unit, const Vector3& point, std::int32_t flag) = 0;
    virtual void SendTargetOrder(std::int32_t unit, std::int32_t target, std::int32_t kind, std::int32_t flag) = 0;
};

// ISelectOrderWorld over a client world: its picks, selection marks and
// units, and its player's order senders (nothing is sent without a player).
class CClientSelectOrderWorld final : public ISelectOrderWorld {
public:
    explicit CClientSelectOrderWorld(CWorldClient& world) : world_(world) {}

    std::int32_t PickUnit(int x, int y) override;
    Vector3 PickGround(int x, int y) override;
    void SelectObject(std::int32_t key) override;
    void DeselectAll() override;
    bool HasUnit(std::int32_t key) override;
    void SendMoveOrder(std::int32_t unit, const Vector3& point, std::int32_t flag) override;
    void SendTargetOrder(std::int32_t unit, std::int32_t target, std::int32_t kind, std::int32_t flag) override;

private:
    CWorldClient& world_;
};

class CSelectOrderHandler : public CInputHandler {
public:
    static constexpr int kControlKey = 17;
    static constexpr int kSpaceKey = 32;
    static constexpr int kCursorDefault = 0;
    static constexpr int kCursorAttack = 1;
    // The order kind of a Ctrl click on a unit.
    static constexpr std::int32_t kTargetOrderKind = 6;

    // The program's client world when none is given (not owned).
    explicit CSelectOrderHandler(CInterface3D* owner, ISelectOrderWorld* world = nullptr);
    ~CSelectOrderHandler() override;

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnRButtonDown(int buttons, int x, int y) override;
    void OnKeyDown(int virtualKey, int repeatCount, int keyFlags) override;
    void OnKeyUp(int virtualKey, int repeatCount, int keyFlags) override;

    // The selected unit keys in click order; a unit clicked twice is there twice.
    const std::vector<std::int32_t>& GetSelection() const { return selection_; }

private:
    void SetCursorShape(int shape);

    std::unique_ptr<ISelectOrderWorld> ownWorld_;
    ISelectOrderWorld* world_;
    std::vector<std::int32_t> selection_;
};
