// Reports of the server world that a test run asks for, then a line on the
// music ("music TRACK state S mode M load T": the stream's track, "-" while
// idle, and state, the client world's music mode and its ticks since the zone
// load), each ending with a line on the camera ("camera X Y Z yaw A pitch P distance D": the eye, the
// turn about the vertical and the pitch in radians), the objects carrying
// emitters, and one line for each rectangle the last frame left to pick
// ("pick KEY CLASS LEFT TOP RIGHT BOTTOM"): each is written once, at the
// first server tick at which the world has reached its tick.
#pragma once

#include <cstdint>
#include <string>

class CWorldServer;

void QueueWorldReport(std::int32_t tick, const std::string& path);
// Writes (replacing the file whole) every queued report whose tick the world
// has reached, and forgets it; a file that cannot be written is reported on
// standard error.
void WriteDueWorldReports(const CWorldServer& world);
// Writes the client world's report into the file at once (replacing it
// whole); a file that cannot be written is reported on standard error.
void WriteClientWorldReport(const std::string& path);
// Forgets every queued report (tests).
void ClearWorldReports();
