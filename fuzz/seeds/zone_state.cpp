// Seeds for the zone-state fuzz target: the sample zone's own state after a
// few ticks, and the world-level layouts of older versions from the writer.
#include <string>
#include <vector>

#include "../zone_state_fuzz_support.h"
#include "foundation/stream.h"
#include "seed_folder.h"
#include "writers/zone_state_writer.h"

// Saves one seed from a live zone and six from the writer. All share one layout: a byte holding
// the version less 66, then the state.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    zonestatefuzz::ZoneWorld zone;
    // Without an open zone there is no world to tick or save, so the run ends with an error code.
    if (!zone.Open())
        return 1;
    for (int i = 0; i < 40; ++i)
        zone.world->WorldTick(false);
    CMemoryStream state;
    zone.world->SaveZone(state);
    // 113 - 66 gives 47 as the first byte of the live zone's seed.
    std::vector<std::uint8_t> seed(1, static_cast<std::uint8_t>(113 - 66));
    seed.insert(seed.end(), state.GetBuffer(), state.GetBuffer() + state.GetSize());
    folder.Save("sample_zone", seed);
    for (int version : {75, 81, 88, 95, 109, 113}) {
        zonestatewriter::ZoneStateFields fields;
        fields.objectFile = "zone1.mob";
        fields.map = "zone1.mpr";
        fields.zone = "zone1";
        // The tick differs by version, so version 75 stores 175 and version 113 stores 213.
        fields.tick = 100 + version;
        fields.addedFiles = {"zone1.mob"};
        const std::vector<std::uint8_t> payload = zonestatewriter::BuildZoneState(fields, version);
        std::vector<std::uint8_t> bytes(1, static_cast<std::uint8_t>(version - 66));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        folder.Save("writer_" + std::to_string(version), bytes);
    }
    return folder.ExitCode();
}
