// A concrete map object, its manager and a client map half, shared by the
// map-object fuzz targets and their seed writers.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/base_manager.h"
#include "mapobjects/map_object.h"
#include "mapobjects/server_halves.h"

namespace fuzzobjects {

class Stone : public CMapObject {
public:
    const char* GetClassName() const override { return "CFuzzStone"; }
    int GetClassCode() const override { return 83; }
};

class Stones : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new Stone; }
    const char* GetClassName() const override { return "CFuzzStones"; }
    int GetClassCode() const override { return 903; }
};

class ClientHalf : public CMapObjectSpecific {
public:
    const char* GetClassName() const override { return "CFuzzClientHalf"; }
    int GetClassCode() const override { return 58; }
    bool IsDead() override { return false; }
    bool IsDestroyed() override { return false; }
};

// An effect record of the seed writers.
inline EffectRecord Effect(int code, int level, int ticks) {
    EffectRecord r;
    r.code = static_cast<std::uint8_t>(code);
    r.level = static_cast<std::uint8_t>(level);
    r.ticksLeft = ticks;
    return r;
}

// [uint16 length][bytes] per stream.
inline void AppendStream(std::vector<std::uint8_t>& out, CMemoryStream& stream) {
    const int n = stream.GetSize();
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.insert(out.end(), stream.GetBuffer(), stream.GetBuffer() + n);
}

} // namespace fuzzobjects
