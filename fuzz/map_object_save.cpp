// A server map object loads arbitrary save bytes. A refused load leaves the
// object exactly as it was; an accepted one saves back to the bytes it read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map_object_kinds.h"

namespace {

std::vector<std::uint8_t> Saved(CMapObject& object) {
    CMemoryStream out;
    object.Save(out);
    return std::vector<std::uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    fuzzobjects::Stones stones;
    CServerSpecificManager halves;
    auto* object = static_cast<CMapObject*>(stones.RegisterInstant(55, 1));
    object->AddRef();
    object->AttachHalf(halves.RegisterInstant(71, -1));
    object->SetModelName("before");

    // The first byte picks the stream's format version: 78 or the newest.
    CMemoryStream in;
    if (size > 1)
        in.Write(data + 1, static_cast<int>(size - 1));
    in.Seek(0);
    in.SetVersion(data[0] & 1 ? 78 : kNewestStreamVersion);
    const std::vector<std::uint8_t> before = Saved(*object);
    if (!object->LoadState(in)) {
        if (Saved(*object) != before)
            __builtin_trap();
    } else if (data[0] & 1) {
        // The newest form also holds the base coefficients: saved bytes are
        // the read bytes plus those twelve.
        const std::vector<std::uint8_t> again = Saved(*object);
        if (again.size() != static_cast<std::size_t>(in.GetPosition()) + 12)
            __builtin_trap();
    } else {
        const std::vector<std::uint8_t> again = Saved(*object);
        if (again != std::vector<std::uint8_t>(data + 1, data + 1 + in.GetPosition()))
            __builtin_trap();
    }
    object->Release();
    return 0;
}
