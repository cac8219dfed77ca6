// A server unit, its server half attached, loads arbitrary save bytes (the
// first byte picks the format version 66 + byte % 48). A refused load leaves
// the unit and its half as they were: its save afterwards is the same bytes
// as before. An accepted one holds only values in their ranges, and what it
// saves loads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "unit_kinds.h"
#include "units/unit_server.h"

namespace {

std::vector<std::uint8_t> SaveOf(CUnit& unit) {
    CMemoryStream s;
    s.SetVersion(kServerHalfSaveVersion);
    unit.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// A unit of the manager with its own server half.
struct ServerUnit {
    explicit ServerUnit(fuzzunits::Units& units) {
        unit = static_cast<CUnit*>(units.RegisterInstant(50, -1));
        unit->AddRef();
        half.AddRef();
        half.Init();
        unit->SetUnitHalf(&half);
    }
    ~ServerUnit() {
        unit->SetUnitHalf(nullptr);
        unit->Release();
        unit->Done();
    }
    CUnitServer half;
    CUnit* unit = nullptr;
};

bool InRange(const CUnitServer& half) {
    const auto posture = [](const PostureState& p) { return p.posture >= 0 && p.posture <= 4; };
    const auto order = [](const CUnitOrder& o) {
        return (o.type >= kOrderStand && o.type <= kOrderNone) || o.type == kOrderRest;
    };
    return half.GetActionState() >= 0 && half.GetActionState() <= 6 && posture(half.GetCurrentPosture()) &&
           posture(half.GetWantedPosture()) && order(half.GetCurrentOrder()) && order(half.GetPendingOrder()) &&
           half.GetActionPlan().hitLocation >= 0 && half.GetActionPlan().hitLocation <= 6 &&
           half.GetBlowRecord().location >= 0 && half.GetBlowRecord().location <= 6;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    fuzzunits::Units units;
    ServerUnit loaded(units);
    loaded.unit->SetName("before");
    const std::vector<std::uint8_t> before = SaveOf(*loaded.unit);
    CMemoryStream stream;
    stream.SetVersion(kServerHalfOldestVersion + data[0] % 48);
    if (size > 1)
        stream.Write(data + 1, static_cast<int>(size - 1));
    stream.Seek(0);
    const bool ok = loaded.unit->LoadUnit(stream);
    if (stream.GetPosition() > stream.GetSize())
        __builtin_trap();
    if (!ok) {
        if (SaveOf(*loaded.unit) != before)
            __builtin_trap();
        return 0;
    }
    if (!InRange(loaded.half) || loaded.half.GetTameState() < 0 || loaded.half.GetTameState() > 3)
        __builtin_trap();
    // What an accepted load holds saves and loads again unchanged.
    const std::vector<std::uint8_t> saved = SaveOf(*loaded.unit);
    ServerUnit again(units);
    CMemoryStream copy;
    copy.SetVersion(kServerHalfSaveVersion);
    copy.Write(saved.data(), static_cast<int>(saved.size()));
    copy.Seek(0);
    if (!again.unit->LoadUnit(copy) || SaveOf(*again.unit) != saved)
        __builtin_trap();
    return 0;
}
