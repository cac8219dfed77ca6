// A player's orders to one of its units, checked and handed to the unit's
// first Player motivation, which carries them out over the following ticks.
// Orders come from peers: one that names an object no longer in the world,
// a point that is not finite or a slot no unit has is ignored with a line
// in the log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "players/player_orders.h"

class CMapObject;
class CPlayerMotivation;
class CUnit;
class CUnitLogic;

class CMotivationOrders : public IUnitOrders {
public:
    // The object of a key while it is in the server world, else none.
    using Resolver = std::function<CMapObject*(std::int32_t key)>;
    using LogSink = std::function<void(const std::string&)>;

    CMotivationOrders(Resolver resolve, LogSink log) : resolve_(std::move(resolve)), log_(std::move(log)) {}
    void Bind(CUnit* unit) { unit_ = unit; }
    // The motivation the orders go to; none when the unit has none.
    CPlayerMotivation* GetMotivation() const;

    void OrderMove(int kind, const Vector3& point, bool several, bool flag, const Vector3& direction) override;
    void OrderTarget(std::int32_t targetKey, std::int32_t index, bool flag) override;
    void OrderUse(std::int32_t targetKey, std::int32_t action, std::int32_t argument, bool flag) override;
    void OrderActionAtPoint(std::int32_t action, const Vector3& point, bool flag) override;
    void OrderActionOnObject(std::int32_t action, std::int32_t targetKey, bool flag) override;
    void SetTarget(std::int32_t targetUnitKey) override;

private:
    // The unit's brain and motivation, or false (and a log line).
    bool Ready(const char* order, CUnitLogic*& brain, CPlayerMotivation*& motivation);
    CMapObject* Resolve(const char* order, std::int32_t key);
    void Ignore(const char* order, const char* why);

    Resolver resolve_;
    LogSink log_;
    CUnit* unit_ = nullptr;
};

// Every coordinate is a finite number.
bool IsFinitePoint(const Vector3& point);
