/*
 * Streams a map area and tests points against it. Read and Write must keep the same field order,
 * since nothing in the stream marks the fields. Read fills a local area and assigns it only once
 * the stream has proved good to the end.
 */
#include "terrain/map_area.h"

#include <cmath>

#include "foundation/stream.h"

bool CMapArea::Read(CStream& in) {
    CMapArea a;
    a.passTime = in.ReadFloat();
    for (float& v : a.deploy)
        v = in.ReadFloat();
    for (float& v : a.area)
        v = in.ReadFloat();
    for (;;) {
        const std::uint8_t c = in.ReadUInt8();
        // Tested before the byte is used, so a stream that ends inside the name is refused rather
        // than taken as terminated.
        if (!in.IsGood())
            return false;
        if (c == 0)
            break;
        if (a.name.size() == kMaxName)
            return false;
        a.name.push_back(char(c));
    }
    a.entrance = in.ReadInt32();
    a.viewAngle = in.ReadFloat();
    if (in.GetVersion() >= kTurnedVersion) {
        a.deployAngleFlag = in.ReadUInt8();
        a.deployAngle = in.ReadFloat();
        a.rotation = in.ReadFloat();
    }
    if (!in.IsGood())
        return false;
    *this = std::move(a);
    return true;
}

void CMapArea::Write(CStream& out) const {
    out.WriteFloat(passTime);
    for (float v : deploy)
        out.WriteFloat(v);
    for (float v : area)
        out.WriteFloat(v);
    out.WriteCString(name.c_str());
    out.WriteInt32(entrance);
    out.WriteFloat(viewAngle);
    out.WriteUInt8(deployAngleFlag);
    out.WriteFloat(deployAngle);
    out.WriteFloat(rotation);
}

bool CMapArea::Contains(float x, float y) const {
    float px = x;
    float py = y;
    // Turns the point back about the centre instead of turning the rectangle. For area 0, 0, 4, 2
    // and a quarter turn, (2, 2.5) becomes (3.5, 1) and lies inside.
    if (rotation != 0.0f) {
        const float cx = (area[0] + area[2]) / 2.0f;
        const float cy = (area[1] + area[3]) / 2.0f;
        const float dx = x - cx;
        const float dy = y - cy;
        const float c = std::cos(rotation);
        const float s = std::sin(rotation);
        px = cx + dx * c + dy * s;
        py = cy - dx * s + dy * c;
    }
    return area[0] <= px && px <= area[2] && area[1] <= py && py <= area[3];
}
