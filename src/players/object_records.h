// The records that keep a client's copies of map objects, units and effects
// in step with the server (create, update, delete, notices, status, unit
// events), and what they change in the client world.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/stream.h"
#include "mapobjects/map_object.h"

class CBaseObject;

// Record ids of this family.
namespace objrec {
inline constexpr std::uint8_t kUnitEvent = 0x0b;
inline constexpr std::uint8_t kUnitEffectEvent = 0x0e;
inline constexpr std::uint8_t kExperience = 0x15;
inline constexpr std::uint8_t kUnitExperience = 0x18;
inline constexpr std::uint8_t kSelection = 0x19;
inline constexpr std::uint8_t kObjectCreate = 0x40;
inline constexpr std::uint8_t kObjectUpdate = 0x41;
inline constexpr std::uint8_t kObjectDelete = 0x42;
inline constexpr std::uint8_t kUnitNotice = 0x43;
inline constexpr std::uint8_t kEffectCreate = 0x50;
inline constexpr std::uint8_t kEffectUpdate = 0x51;
inline constexpr std::uint8_t kEffectDelete = 0x52;
inline constexpr std::uint8_t kStatus = 0x60;

// The kind of order feedback that carries no route.
inline constexpr std::int32_t kEffectEventWithoutPlan = 3;
// Client copy flags the records set.
inline constexpr std::int32_t kCopyHidden = 0x8;
inline constexpr std::int32_t kCopySelected = 0x10;
inline constexpr std::int32_t kCopyHighlighted = 0x100;
inline constexpr std::int32_t kCopyKnown = 0x400000;
inline constexpr std::int32_t kCopyNoShadowModel = 0x10000000;
// Names longer than this are cut by the reader of a create record.
inline constexpr std::size_t kMaxCopyName = 255;
// Kind code whose texture sets are named after the key.
inline constexpr std::int32_t kKeyTexturedKind = 50;
// Flying number kind of shown experience.
inline constexpr int kExperienceNumber = 8;
} // namespace objrec

// A replicated effect as the server half sends it.
class IReplicatedEffect {
public:
    virtual ~IReplicatedEffect() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual std::int32_t GetKey() const = 0;
    virtual std::int32_t GetEffectClass() const = 0;
    // The change stream of the effect's state block: the creation stream
    // (everything a fresh copy needs) or this tick's update stream.
    virtual void WriteChanges(CMemoryStream& out, bool creation) = 0;
    // The tick of the last change.
    virtual std::int32_t GetChangeTick() const = 0;
};

// A unit effect event (order feedback): the marker point, the order's unit and the estimated
// ticks until it is reached.
struct UnitEffectEvent {
    std::int32_t kind = 0;
    std::int32_t flag = 0;
    float x = 0.0f;
    float y = 0.0f;
    std::int32_t unitKey = -1;
    float ticks = 0.0f;
};

// A create record as the client world makes the copy from it: the received
// header with the names cut to their buffers and the texture sets resolved
// (an empty secondary set means none), and the flags the copy gets.
struct ClientObjectCreate {
    MapObjectCreateHeader header;
    std::int32_t copyFlags = 0;
};

// Cuts the names and resolves the texture sets and copy flags of a received
// create header.
ClientObjectCreate ResolveObjectCreate(const MapObjectCreateHeader& received);

// What the object records change in the client world.
class IClientObjectWorld {
public:
    virtual ~IClientObjectWorld() = default;
    // A new copy for the record, read from `state` (the creation stream, read
    // in creation mode) but not yet in the world; one reference for the
    // caller. None when the kind, the figure or the state is refused.
    virtual CBaseObject* CreateObject(const ClientObjectCreate& record, CMemoryStream& state) = 0;
    // Puts a created copy into the world.
    virtual void AddObject(CBaseObject& object) = 0;
    // Reads an update stream; false when it is malformed.
    virtual bool UpdateObject(CBaseObject& object, CMemoryStream& state) = 0;
    // Sets the copy's removed flag and takes it out of the world.
    virtual void RemoveObject(CBaseObject& object) = 0;
    virtual void OnUnitNotice(std::int32_t key) = 0;
    // A new effect of the class under the key, read from its creation stream;
    // one reference for the caller, or none when refused.
    virtual CBaseObject* CreateEffect(std::int32_t classCode, std::int32_t key, CMemoryStream& state) = 0;
    virtual bool UpdateEffect(CBaseObject& effect, CMemoryStream& state) = 0;
    // Sets the effect's removed flag.
    virtual void RemoveEffect(CBaseObject& effect) = 0;
    // A copy's flags word; false when no copy has the key.
    virtual bool GetObjectFlags(std::int32_t key, std::int32_t& flags) = 0;
    virtual void SetObjectFlags(std::int32_t key, std::int32_t flags) = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual void SetAlarmLevel(std::int32_t level) = 0;
    virtual void OnCombatMessage(std::int32_t unitKey, std::int32_t code) = 0;
    // `plan` holds the route block's creation changes, or is none for the
    // kind without a route. False when the plan is malformed.
    virtual bool OnUnitEffectEvent(const UnitEffectEvent& feedback, CMemoryStream* plan) = 0;
    // A unit's level byte; false when no unit has the key.
    virtual bool GetUnitLevel(std::int32_t key, int& level) = 0;
    virtual void ShowNumber(std::int32_t key, std::int32_t number, int kind) = 0;
    virtual void SelectObject(std::int32_t key) = 0;
    virtual void SetHighlight(std::int32_t key, bool on) = 0;
    virtual void DeselectAll() = 0;
};

// The number shown for experience given to a unit of that level:
// round(amount * 1.04^(level - 25)), held to the int32 range.
std::int32_t ShownExperience(float amount, int level);
