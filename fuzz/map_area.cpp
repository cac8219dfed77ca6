// Named map areas as zone snapshots carry them: the first byte picks an old
// (before the turned form) or the newest stream version. A refused read
// leaves the area as it was; an accepted one writes back a newest form that
// reads to the same area.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/stream.h"
#include "terrain/map_area.h"

namespace {

std::vector<std::uint8_t> Written(const CMapArea& a) {
    CMemoryStream s;
    a.Write(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    CMemoryStream in;
    in.SetVersion((data[0] & 1) ? kNewestStreamVersion : CMapArea::kTurnedVersion - 1);
    if (size > 1)
        in.Write(data + 1, int(size - 1));
    in.Seek(0);
    CMapArea area;
    area.name = "kept";
    if (!area.Read(in)) {
        if (area.name != "kept")
            __builtin_trap();
        return 0;
    }
    if (area.name.size() > CMapArea::kMaxName)
        __builtin_trap();
    const std::vector<std::uint8_t> bytes = Written(area);
    CMemoryStream again;
    again.Write(bytes.data(), int(bytes.size()));
    again.Seek(0);
    CMapArea copy;
    if (!copy.Read(again) || Written(copy) != bytes)
        __builtin_trap();
    area.Contains(area.area[0], area.area[1]);
    return 0;
}
