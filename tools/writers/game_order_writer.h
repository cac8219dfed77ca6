// Game-message records of unit orders, zones and briefings (client to
// server) and of world, camera, item, weather and party-variable news
// (server to client), byte by byte for tests and fuzz seeds. Frames and the
// squeeze are in game_message_writer.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/game_message_writer.h"

namespace gamemsgwriter {

struct Point {
    float x = 0, y = 0, z = 0;
};

void PutPoint(Bytes& out, const Point& p);

// Client to server.
// 0x30 and 0x3a moves: the unit count is written as given (it may lie).
Bytes Move(std::uint8_t id, std::int32_t count, const std::vector<std::int32_t>& keys, std::int32_t flag,
           const Point& point);
Bytes Move(std::uint8_t id, const std::vector<std::int32_t>& keys, std::int32_t flag, const Point& point);
Bytes TargetObject(const std::vector<std::int32_t>& keys, std::int32_t flag, std::int32_t index,
                   std::int32_t target);
Bytes ActionAtPoint(std::int32_t action, std::int32_t unit, const Point& point, std::uint8_t flag);
Bytes ActionOnObject(std::int32_t action, std::int32_t unit, std::int32_t target, std::uint8_t flag);
// 0x34 stance, 0x35 posture, 0x3b initiative: a unit key and one byte.
Bytes UnitByte(std::uint8_t id, std::int32_t unit, std::uint8_t value);
Bytes UseObject(const std::vector<std::int32_t>& keys, std::int32_t flag, std::int32_t action,
                std::int32_t argument, std::int32_t target);
Bytes SetTarget(std::int32_t unit, std::int32_t target);
Bytes UseZoneExit(std::int32_t index);
Bytes ChangeZoneRequest(const std::string& zone, std::int32_t entry);
Bytes BriefingCompleted(const std::string& briefing);
Bytes Pause(std::uint8_t paused);

// Server to client.
Bytes Camera(const Point& position, float yaw, std::int32_t mode);
Bytes CameraPlacement(const Point& position, const Point& target, std::uint8_t fixed);
Bytes ObjectsGiven(std::int32_t money, std::uint8_t flag, const std::vector<std::int32_t>& keys);
// Each pair a key and, when `withValue`, its value; then -1.
struct ItemValue {
    std::int32_t key;
    bool withValue;
    float value;
};
Bytes ItemValues(const std::vector<ItemValue>& values);
Bytes ActiveItem(std::int32_t key, float value);
Bytes WeaponRemoved(std::int32_t heroUnitId, std::int32_t index);
Bytes Weather(std::uint8_t mode, std::uint16_t ticks);
Bytes TimeOfDay(float hour, float hourLength);
Bytes Wind(const Point& direction, float strength);
// 0x73: count, then per ramp material, ticks left, value, step.
struct Ramp {
    std::int32_t material;
    std::int32_t ticksLeft;
    float value;
    float step;
};
Bytes WaterLevels(const std::vector<Ramp>& ramps);
Bytes PartyVariable(const std::string& name, float value);
Bytes PartyVariableRemoved(const std::string& name);
// 0x80 and 0x83: a block of two bytes length·2 (up to 30,000) or four of
// length·2+1, then the party form.
Bytes PartyBlock(std::uint8_t id, const Bytes& form);

} // namespace gamemsgwriter
