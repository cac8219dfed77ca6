// A plain-text account of the server world for test runs: the zone and the
// tick, then one line per object in ascending key with its kind (class code)
// and position; a unit's line adds its brain's current motivation kind and
// action state, its hit points and its current weapon slot (-1 none).
//
//   zone NAME
//   tick N
//   object KEY KIND X Y Z
//   object KEY 80 X Y Z motivation M action A hp H weapon W
#pragma once

#include <string>

class CWorldClient;
class CWorldServer;

std::string ServerWorldReport(const CWorldServer& world);

// The same account of the client world: the loaded map, the tick and one
// line per replicated object (key 1 or more) in ascending key.
//
//   zone MAP
//   tick N
//   object KEY KIND X Y Z
std::string ClientWorldReport(const CWorldClient& world);
