#include "writers/zone_state_writer.h"

#include <cstring>

#include "foundation/stream.h"
#include "writers/script_state_writer.h"

namespace zonestatewriter {

namespace {

class Out {
public:
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void I32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void F32(float v) {
        std::uint32_t u = 0;
        std::memcpy(&u, &v, 4);
        I32(static_cast<std::int32_t>(u));
    }
    void Str(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    // A length-prefixed block (two-byte prefix of twice the length).
    void Block(const std::vector<std::uint8_t>& body) {
        const auto n = static_cast<std::uint16_t>(body.size() * 2);
        bytes.push_back(static_cast<std::uint8_t>(n));
        bytes.push_back(static_cast<std::uint8_t>(n >> 8));
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    std::vector<std::uint8_t> bytes;
};

// Run-length difference of a graph against itself: runs of at most 255
// unchanged bytes, each followed by a count of 0 changed bytes.
std::vector<std::uint8_t> UnchangedDifference(std::uint32_t size) {
    std::vector<std::uint8_t> runs;
    std::uint32_t left = size;
    do {
        const std::uint32_t run = left > 255 ? 255 : left;
        runs.push_back(static_cast<std::uint8_t>(run));
        runs.push_back(0);
        left -= run;
    } while (left > 0);
    return runs;
}

} // namespace

std::vector<std::uint8_t> BuildZoneState(const ZoneStateFields& f, std::int32_t version) {
    Out o;
    o.Str(f.objectFile);
    o.Str(f.map);
    o.Str(f.zone);
    for (float v : f.sun)
        o.F32(v);
    o.F32(f.sunIntensity);
    o.F32(f.nightLevel);
    for (int i = 0; i < 5; ++i) {
        o.I32(0);
        o.I32(0);
        o.F32(0.0f);
        o.F32(0.0f);
    }
    o.I32(f.tick);
    o.I32(f.precipitation);
    o.F32(f.precipitationIntensity);
    o.F32(f.hour);
    if (version >= 76)
        o.F32(f.timeSpeed);
    else
        o.I32(static_cast<std::int32_t>(f.timeSpeed));
    o.I32(f.zoneType);
    o.Block(UnchangedDifference(f.graphSize));
    o.I32(-1); // dynamic objects
    for (int i = 0; i < 3; ++i)
        o.I32(0); // effect, spell and item tables
    o.I32(-1);    // object records
    for (int i = 0; i < 3; ++i) {
        o.I32(-1313); // no objects in the effect, spell and item managers
        o.U8(0);
    }
    o.I32(-1);   // transient objects
    o.U8(0);     // active spells
    o.Block({}); // AI map state
    // An idle map program: no sources, blocks, scripts, instances or
    // threads, empty globals, not ready, no texts, no areas.
    {
        scriptstate::State script;
        script.program.ready = 0;
        script.program.textCount = 0;
        script.version = version;
        CMemoryStream bytes;
        scriptstate::WriteState(bytes, script);
        o.bytes.insert(o.bytes.end(), bytes.GetBuffer(), bytes.GetBuffer() + bytes.GetSize());
    }
    // Side relations: each side a friend of itself only, no hostility.
    for (int side = 0; side < 32; ++side)
        o.I32(static_cast<std::int32_t>(1u << side));
    for (int side = 0; side < 32; ++side)
        o.I32(0);
    o.I32(f.weather);
    o.I32(f.cave);
    if (version >= 78)
        o.I32(0); // no water ramps
    o.I32(-1);    // ticking items
    // no players
    o.U8(f.worldFlag);
    if (version >= 85)
        o.I32(-1); // item values
    if (version >= 96) {
        o.I32(static_cast<std::int32_t>(f.addedFiles.size()));
        for (const std::string& name : f.addedFiles)
            o.Str(name);
    }
    if (version >= 110)
        o.I32(0); // stored belongings
    return o.bytes;
}

} // namespace zonestatewriter
