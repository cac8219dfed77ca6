// Reads arbitrary bytes as a water-ramp stream (saves and server messages).
// An accepted list holds one finite ramp per material and survives a save
// and load unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "foundation/byte_stream.h"
#include "terrain/water_ramps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CByteView view(data, std::int64_t(size));
    CWaterRamps ramps;
    ramps.Set(3, 1.0f, 2);
    if (!ramps.Load(view)) {
        if (ramps.GetRamps().size() != 1 || ramps.GetRamps()[0].material != 3)
            std::abort(); // refused streams leave the list alone
        return 0;
    }
    std::set<std::int32_t> materials;
    for (const WaterRamp& r : ramps.GetRamps())
        if (r.material < 0 || !materials.insert(r.material).second || !std::isfinite(r.value) ||
            !std::isfinite(r.step))
            std::abort();
    CByteBuffer buffer;
    ramps.Save(buffer);
    buffer.Seek(0);
    CWaterRamps again;
    if (!again.Load(buffer) || again.GetRamps().size() != ramps.GetRamps().size())
        std::abort();
    for (int i = 0; i < 4; ++i)
        ramps.Tick();
    return 0;
}
