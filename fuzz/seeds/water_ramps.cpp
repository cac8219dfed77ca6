// Writes water-ramp streams for the water-ramp fuzz target, saved by the ramps themselves.
#include "terrain/water_ramps.h"
#include "foundation/byte_stream.h"
#include "seed_folder.h"

namespace {

// Lets the ramps write themselves into a fresh buffer and saves the bytes up to its data end, so a
// seed follows whatever layout CWaterRamps::Save uses.
bool SaveRamps(SeedFolder& folder, const char* name, const CWaterRamps& ramps) {
    CByteBuffer buffer;
    ramps.Save(buffer);
    return folder.Save(name, buffer.GetData(), std::size_t(buffer.GetDataEnd()));
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    CWaterRamps none;
    SaveRamps(folder, "empty.bin", none);
    CWaterRamps some;
    some.Set(0, 2.5f, 10);
    some.Set(4, -1.0f, 0);
    some.Set(1, 0.0f, 3);
    // One tick before saving, so the seed holds ramps that have already run a step.
    some.Tick();
    SaveRamps(folder, "three.bin", some);
    return folder.ExitCode();
}
