// A client map object, fresh from its reset pass, reads an arbitrary creation
// stream and then arbitrary update streams ([uint16 length][bytes] each).
// Reads must stay in bounds, refuse non-finite state and never carry more
// than 255 effect records.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "framed_messages.h"
#include "map_object_kinds.h"

namespace {

bool Sane(const CMapObject& object) {
    const Vector3& p = object.GetLocalPosition();
    const float* m = object.GetMorphCoefficients();
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(m[0]) &&
           std::isfinite(m[1]) && std::isfinite(m[2]) && object.GetEffects().size() <= 255;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    fuzzobjects::Stones stones;
    auto* object = static_cast<CMapObject*>(stones.RegisterInstant(55, 1));
    object->AddRef();
    fuzzobjects::ClientHalf half;
    half.AddRef();
    object->SetMapHalf(&half);
    object->ResetStateBaseline();

    bool update = false;
    fuzzframes::ForEachMessage(data, size, [&](CMemoryStream& message) {
        const bool ok = object->ReadState(update, message);
        if (message.GetPosition() > message.GetSize() || !Sane(*object))
            __builtin_trap();
        update = true;
        return ok;
    });
    object->SetMapHalf(nullptr);
    object->Release();
    return 0;
}
