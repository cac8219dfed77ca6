// Zone states as they come from saved games: the first byte picks the
// payload's version (66..113), the rest is the payload restored over the
// sample zone's files. A state that is accepted must survive being written
// and restored again; one that is refused must leave no zone behind.
#include <cstddef>
#include <cstdint>

#include "foundation/stream.h"
#include "zone_state_fuzz_support.h"

namespace {

zonestatefuzz::ZoneWorld& World() {
    static zonestatefuzz::ZoneWorld* world = [] {
        auto* made = new zonestatefuzz::ZoneWorld;
        if (!made->Open())
            __builtin_trap();
        return made;
    }();
    return *world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 18))
        return 0;
    CWorldServer& world = *World().world;
    CMemoryStream payload;
    if (size > 1)
        payload.Write(data + 1, static_cast<int>(size - 1));
    payload.Seek(0);
    payload.SetVersion(zonestatefuzz::VersionOf(data[0]));
    if (!world.LoadSave(payload, nullptr)) {
        if (world.IsMapReady() || world.GetObjects().GetCount() != 0 || world.GetZoneError().empty())
            __builtin_trap();
        return 0;
    }
    CMemoryStream again;
    world.SaveZone(again);
    again.Seek(0);
    again.SetVersion(113);
    if (world.LoadSave(again, nullptr) != 1)
        __builtin_trap();
    return 0;
}
