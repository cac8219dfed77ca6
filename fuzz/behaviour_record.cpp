// Loads an arbitrary behaviour record at stream version 82, 83 or 113 (the
// first byte picks it). A refused record is left as it was; an accepted one
// holds only finite points and saves to bytes that load and save again
// unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/unit_ai_params.h"
#include "foundation/stream.h"

namespace {

constexpr std::int32_t kVersions[] = {82, 83, 113};

std::vector<std::uint8_t> Saved(const CUnitAIParams& r) {
    CMemoryStream s;
    r.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool LoadFrom(CUnitAIParams& r, const std::uint8_t* data, std::size_t size, std::int32_t version) {
    CMemoryStream s;
    s.SetVersion(version);
    if (size)
        s.Write(data, int(size));
    s.Seek(0);
    const bool ok = r.Load(s);
    if (s.GetPosition() > s.GetSize())
        __builtin_trap();
    return ok;
}

bool Finite(const Vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 18))
        return 0;
    const std::int32_t version = kVersions[data[0] % 3];
    CUnitAIParams record;
    record.mode = CUnitAIParams::kModeGuard;
    record.spareValue = 2.5f;
    record.patrolPoints.push_back({Vector3{1.0f, 2.0f, 0.0f}, {AIParamsLook{}}});
    const CUnitAIParams before = record;
    if (!LoadFrom(record, data + 1, size - 1, version)) {
        if (!(record == before))
            __builtin_trap();
        return 0;
    }
    if (!Finite(record.guardPoint))
        __builtin_trap();
    for (const AIParamsPatrolPoint& p : record.patrolPoints) {
        if (!Finite(p.point))
            __builtin_trap();
        for (const AIParamsLook& l : p.looks)
            if (!Finite(l.lookAt))
                __builtin_trap();
    }
    const std::vector<std::uint8_t> first = Saved(record);
    CUnitAIParams again;
    if (!LoadFrom(again, first.data(), first.size(), CUnitAIParams::kReactionVersion) || !(again == record))
        __builtin_trap();
    if (Saved(again) != first)
        __builtin_trap();
    return 0;
}
