// Arbitrary "units.udb" files: loaded into the units database, then every
// stored index must lie in its table or be -1, step counts are built from a
// fixed sample listing and a step is picked on every surface.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "units/unit_sounds.h"
#include "units/units_database.h"

namespace {

class FixedSamples : public IUnitSampleLister {
public:
    void ListFiles(std::vector<std::string>& names, const char*) override {
        names = {"steps\\grass\\1.wav", "steps\\grass\\2.wav", "STEPS\\STONE\\1.WAV", "steps\\grass\\1.wav"};
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    CUnitsDatabase db;
    std::string error;
    if (!db.LoadBytes(data, size, &error))
        return 0;
    for (std::size_t i = 0; i < db.GetPrototypeCount(); ++i) {
        const std::int32_t stats = db.GetPrototype(i)->statsIndex;
        if (stats < -1 || stats >= static_cast<std::int32_t>(db.GetStatsRecordCount()))
            __builtin_trap();
        if ((stats == -1) != (db.GetStatsRecordOf(i) == nullptr))
            __builtin_trap();
    }
    FixedSamples samples;
    db.LoadUnitSounds(samples);
    for (std::size_t i = 0; i < db.GetStatsRecordCount(); ++i) {
        const UnitStatsRecord& stats = *db.GetStatsRecord(i);
        for (const HitLocationEntry& location : stats.hitLocations)
            if (location.armorIndex < -1 ||
                location.armorIndex >= static_cast<std::int32_t>(db.GetArmorRecordCount()))
                __builtin_trap();
        if (stats.stepCounts.size() != stats.stepFolders.size())
            __builtin_trap();
        std::string name;
        for (int surface = -1; surface < 4; ++surface)
            for (int r : {0, 16384, 32767})
                unitsounds::PickStepSample(stats, surface, r == 16384, false, r, name);
        for (int location = 0; location < 6; ++location)
            db.GetHitLocationSetup(stats, location);
    }
    return 0;
}
