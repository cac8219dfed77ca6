// A client unit, fresh from its reset pass, reads an arbitrary creation
// stream and then arbitrary update streams ([uint16 length][bytes] each).
// Reads stay in bounds and never leave a side outside 0..31 or a weapon
// number outside -1..3; predictions along the route read stay in bounds.
#include <cstddef>
#include <cstdint>

#include "framed_messages.h"
#include "unit_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    fuzzunits::Units units;
    auto* unit = static_cast<CUnit*>(units.RegisterInstant(50, 1));
    unit->AddRef();
    fuzzunits::KeptClientHalf half;
    half.AddRef();
    unit->SetUnitHalf(&half);
    unit->ResetStateBaseline();

    bool update = false;
    fuzzframes::ForEachMessage(data, size, [&](CMemoryStream& message) {
        const bool ok = unit->ReadState(update, message);
        if (message.GetPosition() > message.GetSize() || unit->GetSide() < 0 || unit->GetSide() > 31 ||
            unit->GetCurrentWeapon() < -1 || unit->GetCurrentWeapon() > 3)
            __builtin_trap();
        if (!ok)
            return false;
        // Whatever route block 10 gave, predicting along it stays in bounds.
        const std::int32_t start = half.GetRoute()->GetHeader().startTick;
        for (std::int32_t dt : {0, 7, 1000, 0x7FFFFFFF})
            unit->PredictPosition(float(std::int64_t(start) + dt));
        update = true;
        return true;
    });
    unit->SetUnitHalf(nullptr);
    unit->Release();
    unit->Done();
    return 0;
}
