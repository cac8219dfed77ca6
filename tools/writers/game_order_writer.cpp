/*
 * Builds the payloads of order and world-news records from the Put helpers of the message writer
 * and closes each with Record. Fields are packed in the order of the calls, with no padding or
 * field tags, so changing that order changes the format. Lists take two shapes: some start with a
 * count, others run until a key of -1.
 */
#include "writers/game_order_writer.h"

namespace gamemsgwriter {

namespace {

// The count is passed apart from the keys so that a caller can write one that does not match them.
void PutKeys(Bytes& out, std::int32_t count, const std::vector<std::int32_t>& keys) {
    PutI32(out, count);
    for (std::int32_t key : keys)
        PutI32(out, key);
}

// Common layout of records 0x31 and 0x36: the true key count, the keys, then a fixed run of words
// whose number depends on the id.
Bytes KeysAndThen(std::uint8_t id, const std::vector<std::int32_t>& keys,
                  const std::vector<std::int32_t>& words) {
    Bytes p;
    PutKeys(p, static_cast<std::int32_t>(keys.size()), keys);
    for (std::int32_t w : words)
        PutI32(p, w);
    return Record(id, p);
}

} // namespace

void PutPoint(Bytes& out, const Point& p) {
    PutF32(out, p.x);
    PutF32(out, p.y);
    PutF32(out, p.z);
}

// Nothing compares `count` with the keys. A count of 5 with two keys writes 5 and the two keys,
// and the flag and the point follow at once, where a reader would expect the third key.
Bytes Move(std::uint8_t id, std::int32_t count, const std::vector<std::int32_t>& keys, std::int32_t flag,
           const Point& point) {
    Bytes p;
    PutKeys(p, count, keys);
    PutI32(p, flag);
    PutPoint(p, point);
    return Record(id, p);
}

// The honest form: the count is taken from the list.
Bytes Move(std::uint8_t id, const std::vector<std::int32_t>& keys, std::int32_t flag, const Point& point) {
    return Move(id, static_cast<std::int32_t>(keys.size()), keys, flag, point);
}

Bytes TargetObject(const std::vector<std::int32_t>& keys, std::int32_t flag, std::int32_t index,
                   std::int32_t target) {
    return KeysAndThen(0x31, keys, {flag, index, target});
}

// Orders a single unit, so there is no key count. The payload is always 21 bytes: two words, three
// floats and the flag byte.
Bytes ActionAtPoint(std::int32_t action, std::int32_t unit, const Point& point, std::uint8_t flag) {
    Bytes p;
    PutI32(p, action);
    PutI32(p, unit);
    PutPoint(p, point);
    PutU8(p, flag);
    return Record(0x32, p);
}

// As ActionAtPoint, but one target word stands in place of the three floats, which makes 13 bytes.
Bytes ActionOnObject(std::int32_t action, std::int32_t unit, std::int32_t target, std::uint8_t flag) {
    Bytes p;
    PutI32(p, action);
    PutI32(p, unit);
    PutI32(p, target);
    PutU8(p, flag);
    return Record(0x33, p);
}

Bytes UnitByte(std::uint8_t id, std::int32_t unit, std::uint8_t value) {
    Bytes p;
    PutI32(p, unit);
    PutU8(p, value);
    return Record(id, p);
}

Bytes UseObject(const std::vector<std::int32_t>& keys, std::int32_t flag, std::int32_t action,
                std::int32_t argument, std::int32_t target) {
    return KeysAndThen(0x36, keys, {flag, action, argument, target});
}

Bytes SetTarget(std::int32_t unit, std::int32_t target) {
    Bytes p;
    PutI32(p, unit);
    PutI32(p, target);
    return Record(0x39, p);
}

Bytes UseZoneExit(std::int32_t index) {
    Bytes p;
    PutI32(p, index);
    return Record(0x03, p);
}

// The same payload as the server's ZoneChange, under another id. The entry's offset depends on the
// length of the zone text, whose zero byte marks where it starts.
Bytes ChangeZoneRequest(const std::string& zone, std::int32_t entry) {
    Bytes p;
    PutText(p, zone);
    PutI32(p, entry);
    return Record(0x06, p);
}

Bytes BriefingCompleted(const std::string& briefing) {
    Bytes p;
    PutText(p, briefing);
    return Record(0x07, p);
}

Bytes Pause(std::uint8_t paused) {
    return Record(0x10, Bytes{paused});
}

Bytes Camera(const Point& position, float yaw, std::int32_t mode) {
    Bytes p;
    PutPoint(p, position);
    PutF32(p, yaw);
    PutI32(p, mode);
    return Record(0x04, p);
}

Bytes CameraPlacement(const Point& position, const Point& target, std::uint8_t fixed) {
    Bytes p;
    PutPoint(p, position);
    PutPoint(p, target);
    PutU8(p, fixed);
    return Record(0x0f, p);
}

// No count is written; -1 closes the list, so it cannot serve as a key. An empty list is just the
// -1 after the money and the flag.
Bytes ObjectsGiven(std::int32_t money, std::uint8_t flag, const std::vector<std::int32_t>& keys) {
    Bytes p;
    PutI32(p, money);
    PutU8(p, flag);
    for (std::int32_t key : keys)
        PutI32(p, key);
    PutI32(p, -1);
    return Record(0x06, p);
}

// Nothing in the record says whether a value follows a key, so `withValue` has to match what the
// reader expects for that key. Otherwise the next key is taken for a value, or a value for a key.
Bytes ItemValues(const std::vector<ItemValue>& values) {
    Bytes p;
    for (const ItemValue& v : values) {
        PutI32(p, v.key);
        if (v.withValue)
            PutF32(p, v.value);
    }
    PutI32(p, -1);
    return Record(0x0c, p);
}

Bytes ActiveItem(std::int32_t key, float value) {
    Bytes p;
    PutI32(p, key);
    PutF32(p, value);
    return Record(0x14, p);
}

Bytes WeaponRemoved(std::int32_t heroUnitId, std::int32_t index) {
    Bytes p;
    PutI32(p, heroUnitId);
    PutI32(p, index);
    return Record(0x16, p);
}

// The ticks go low byte first: 300 is written as 2C 01.
Bytes Weather(std::uint8_t mode, std::uint16_t ticks) {
    return Record(
        0x70, Bytes{mode, static_cast<std::uint8_t>(ticks & 0xFF), static_cast<std::uint8_t>(ticks >> 8)});
}

Bytes TimeOfDay(float hour, float hourLength) {
    Bytes p;
    PutF32(p, hour);
    PutF32(p, hourLength);
    return Record(0x71, p);
}

Bytes Wind(const Point& direction, float strength) {
    Bytes p;
    PutPoint(p, direction);
    PutF32(p, strength);
    return Record(0x72, p);
}

// Each ramp takes 16 bytes, so two ramps make a payload of 4 + 32 = 36 bytes.
Bytes WaterLevels(const std::vector<Ramp>& ramps) {
    Bytes p;
    PutI32(p, static_cast<std::int32_t>(ramps.size()));
    for (const Ramp& r : ramps) {
        PutI32(p, r.material);
        PutI32(p, r.ticksLeft);
        PutF32(p, r.value);
        PutF32(p, r.step);
    }
    return Record(0x73, p);
}

Bytes PartyVariable(const std::string& name, float value) {
    Bytes p;
    PutText(p, name);
    PutF32(p, value);
    return Record(0x81, p);
}

Bytes PartyVariableRemoved(const std::string& name) {
    Bytes p;
    PutText(p, name);
    return Record(0x82, p);
}

// The short prefix is two bytes here, where EmbeddedStream uses one, so the two are not
// interchangeable.
Bytes PartyBlock(std::uint8_t id, const Bytes& form) {
    Bytes p;
    const std::uint64_t size = form.size();
    // At the limit the doubled length is 60,000, which still fits 16 bits. One byte more takes the
    // long form, 60,003, whose odd lowest bit tells it from the short one.
    if (size <= 30000) {
        const auto doubled = static_cast<std::uint16_t>(size * 2);
        PutU8(p, static_cast<std::uint8_t>(doubled & 0xFF));
        PutU8(p, static_cast<std::uint8_t>(doubled >> 8));
    } else {
        PutI32(p, static_cast<std::int32_t>(size * 2 + 1));
    }
    p.insert(p.end(), form.begin(), form.end());
    return Record(id, p);
}

} // namespace gamemsgwriter
