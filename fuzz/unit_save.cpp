// A server unit loads arbitrary save bytes (the first byte picks the format
// version from 70 on). A refused load leaves the unit as it was: its save
// afterwards is the same bytes as before.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "unit_kinds.h"

namespace {

std::vector<std::uint8_t> SaveOf(CUnit& unit) {
    CMemoryStream s;
    s.SetVersion(106);
    unit.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    fuzzunits::Units units;
    auto* unit = static_cast<CUnit*>(units.RegisterInstant(50, 1));
    unit->AddRef();
    unit->SetName("before");
    const std::vector<std::uint8_t> before = SaveOf(*unit);
    CMemoryStream stream;
    stream.SetVersion(70 + data[0] % 48);
    if (size > 1)
        stream.Write(data + 1, static_cast<int>(size - 1));
    stream.Seek(0);
    const bool ok = unit->LoadUnit(stream);
    if (stream.GetPosition() > stream.GetSize())
        __builtin_trap();
    if (!ok && SaveOf(*unit) != before)
        __builtin_trap();
    if (ok && (unit->GetSide() < 0 || unit->GetSide() > 31 || unit->GetCurrentWeapon() < -1 ||
               unit->GetCurrentWeapon() > 3))
        __builtin_trap();
    unit->Release();
    unit->Done();
    return 0;
}
