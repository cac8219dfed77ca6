// A named rectangle of a zone's ground, optionally turned about its centre.
// The client world uses them as exits: an area whose name is not "none" leads
// to the zone of that name. The same record is a zone's exit in the campaign
// map list and travels in the zone snapshot.
#pragma once

#include <cstdint>
#include <string>

class CStream;

struct CMapArea {
    // The stream version from which the deploy-angle flag, the deploy angle
    // and the turn are stored.
    static constexpr std::int32_t kTurnedVersion = 104;
    // Names are read into a 256-byte buffer elsewhere: longer ones are refused.
    static constexpr std::size_t kMaxName = 255;

    float passTime = 0.0f;
    // Where a party arriving through this exit is placed: x0, y0, x1, y1.
    float deploy[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The ground that is the exit: x min, y min, x max, y max, turned by
    // `rotation` (radians) about its centre.
    float area[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float rotation = 0.0f;
    // The zone the exit leads to; "none" for an area that is no exit.
    std::string name;
    // Index of the target zone's exit the party arrives at.
    std::int32_t entrance = 0;
    float viewAngle = 0.0f;
    std::uint8_t deployAngleFlag = 0;
    float deployAngle = 0.0f;

    // Reads one area in the stream's version. A stream cut short or a name
    // longer than 255 bytes refuses it (false) and leaves the area unchanged.
    bool Read(CStream& in);
    // Writes the newest form.
    void Write(CStream& out) const;
    // Whether the point lies in the turned rectangle, edges included.
    bool Contains(float x, float y) const;
};
