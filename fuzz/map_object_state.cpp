// A client map object, fresh from its reset pass, reads an arbitrary creation
// stream and then arbitrary update streams ([uint16 length][bytes] each).
// Reads must stay in bounds, refuse non-finite state and never carry more
// than 255 effect records.
#include <cmath>
#include <cstddef>
#include <cstdint>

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

    std::size_t at = 0;
    bool update = false;
    while (at + 2 <= size) {
        const std::size_t n = std::size_t(data[at]) | std::size_t(data[at + 1]) << 8;
        at += 2;
        const std::size_t take = n < size - at ? n : size - at;
        CMemoryStream message;
        if (take > 0)
            message.Write(data + at, static_cast<int>(take));
        message.Seek(0);
        at += take;
        const bool ok = object->ReadState(update, message);
        if (message.GetPosition() > message.GetSize() || !Sane(*object))
            __builtin_trap();
        if (!ok)
            break;
        update = true;
    }
    object->SetMapHalf(nullptr);
    object->Release();
    return 0;
}
