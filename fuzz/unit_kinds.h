// A manager of units, shared by the unit fuzz targets and their seed writers.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/base_manager.h"
#include "foundation/stream.h"
#include "units/unit.h"
#include "units/unit_halves.h"

namespace fuzzunits {

class Units : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CUnit; }
    const char* GetClassName() const override { return "CFuzzUnits"; }
    int GetClassCode() const override { return 904; }
};

// A half that is neither world's and stays with the caller.
class KeptClientHalf : public CUnitClientSpecific {
public:
    KeptClientHalf() { type_ = kHalfKind; }
};

// [uint16 length][bytes] per stream.
inline void AppendStream(std::vector<std::uint8_t>& out, const std::uint8_t* bytes, int n) {
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.insert(out.end(), bytes, bytes + n);
}

} // namespace fuzzunits
