/*
 * Moves each material's water level to its target in equal steps, one per tick. Set fixes the step
 * and the number of ticks, Tick adds the step until none are left, and a ramp that has ended at a
 * level other than 0 stays in the list as the record of that level. Save and Load carry the
 * unfinished ramps too, so a loaded list goes on where it stopped.
 */
#include "terrain/water_ramps.h"

#include <cmath>
#include <unordered_set>

#include "foundation/byte_stream.h"
#include "foundation/little_endian.h"
#include "terrain/terrain.h"

bool CWaterRamps::Set(int material, float target, int ticks) {
    if (material < 0 || !std::isfinite(target))
        return false;
    const int n = ticks < 1 ? 1 : ticks;
    for (WaterRamp& r : ramps_) {
        if (r.material != material)
            continue;
        // Starts from the level reached so far, so a new target causes no jump: from 2 to 5 in 10
        // ticks gives a step of 0.3.
        r.step = (target - r.value) / float(n);
        r.ticksLeft = n;
        return true;
    }
    // A material without a ramp counts as standing at level 0.
    ramps_.push_back({material, n, 0.0f, target / float(n)});
    return true;
}

bool CWaterRamps::Tick() {
    bool changed = false;
    for (std::size_t i = 0; i < ramps_.size();) {
        WaterRamp& r = ramps_[i];
        if (r.ticksLeft > 0) {
            --r.ticksLeft;
            r.value += r.step;
            changed = true;
        } else if (r.value == 0.0f) {
            // Level 0 is the default, so the entry can go, but only on a tick after its last step;
            // until then the list still shows the 0.
            ramps_.erase(ramps_.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
    return changed;
}

void CWaterRamps::Save(CByteStream& stream) const {
    std::vector<std::uint8_t> bytes(4 + ramps_.size() * kWaterRampSize);
    PutU32LE(bytes.data(), std::uint32_t(ramps_.size()));
    std::uint8_t* p = bytes.data() + 4;
    for (const WaterRamp& r : ramps_) {
        PutU32LE(p, std::uint32_t(r.material));
        PutU32LE(p + 4, std::uint32_t(r.ticksLeft));
        PutF32LE(p + 8, r.value);
        PutF32LE(p + 12, r.step);
        p += kWaterRampSize;
    }
    stream.Write(bytes.data(), int(bytes.size()));
    stream.UpdateEnd();
}

bool CWaterRamps::Load(CByteStream& stream) {
    std::uint8_t head[4];
    if (stream.GetRemaining() < 4 || stream.Read(head, 4) != 4)
        return false;
    const std::uint64_t count = GetU32LE(head);
    // Checked before the buffer is allocated, and in 64 bits, where the largest count times 16
    // cannot overflow.
    if (count * kWaterRampSize > std::uint64_t(stream.GetRemaining()))
        return false;
    std::vector<std::uint8_t> bytes(std::size_t(count * kWaterRampSize));
    if (!bytes.empty() && stream.Read(bytes.data(), int(bytes.size())) != int(bytes.size()))
        return false;
    // Filled apart from ramps_, which is replaced only after every entry has passed.
    std::vector<WaterRamp> list(static_cast<std::size_t>(count));
    std::unordered_set<std::int32_t> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::uint8_t* p = bytes.data() + i * kWaterRampSize;
        WaterRamp& r = list[i];
        r.material = std::int32_t(GetU32LE(p));
        r.ticksLeft = std::int32_t(GetU32LE(p + 4));
        r.value = GetF32LE(p + 8);
        r.step = GetF32LE(p + 12);
        if (r.material < 0 || !seen.insert(r.material).second || !std::isfinite(r.value) ||
            !std::isfinite(r.step))
            return false;
    }
    ramps_ = std::move(list);
    return true;
}

bool CWaterRamps::ReadAndApply(CByteStream& stream, CTerrain& terrain) {
    if (!Load(stream))
        return false;
    for (const WaterRamp& r : ramps_)
        terrain.SetMaterialWaterLevel(r.material, r.value);
    return true;
}

// Growing appends ramps of material 0 with no ticks and level 0, which the next Tick removes.
void CWaterRamps::SetSize(std::size_t count) {
    ramps_.resize(count);
}
