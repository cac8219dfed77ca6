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

