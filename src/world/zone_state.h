// The zone state: everything of the server world's zone that has to survive
// the party's absence or the end of the program, written by
// CWorldServer::SaveZone and read back by CWorldServer::LoadSave
// (zone_state.cpp). The state is outside input when it is read: every count,
// string, type code and id is checked against the bytes and the managers.
#pragma once

#include <cstdint>

class CMemoryStream;
class CStream;

// The state format's version gates.
inline constexpr std::int32_t kZoneStateFloatTimeSpeed = 76;
inline constexpr std::int32_t kZoneStateWaterRamps = 78;
inline constexpr std::int32_t kZoneStateValueLists = 85;
inline constexpr std::int32_t kZoneStateObjectNames = 89;
inline constexpr std::int32_t kZoneStateAddedFiles = 96;
inline constexpr std::int32_t kZoneStateBelongings = 110;
inline constexpr std::int32_t kZoneStatePlayerExtraByte = 73;
inline constexpr std::int32_t kZoneStatePlayerObjectSet = 70;

// Parts of the zone state kept by the path search: the current block graph
// (written as a difference against the zone's initial graph) and the AI
// map's own state. Without hooks the graph is taken as the initial one and
// the AI map state is an empty block.
class IZoneStateHooks {
public:
    virtual ~IZoneStateHooks() = default;
    // The path finder's current graph in the initial graph's form; false
    // when there is none to give (the initial graph is then written).
    virtual bool SaveCurrentGraph(CMemoryStream& /*graph*/) { return false; }
    // The AI map's state, written into a length-prefixed block of its own.
    virtual void SaveAIMapState(CStream& /*block*/) {}
    // False refuses the zone state.
    virtual bool LoadAIMapState(CStream& /*block*/) { return true; }
};
