// Loads an arbitrary visible-area image. An accepted one holds width x height
// bytes within the size limit and saves back to the bytes it was read from;
// a refused one leaves the area as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/perception.h"
#include "foundation/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22))
        return 0;
    CMemoryStream in;
    if (size)
        in.Write(data, int(size));
    in.Seek(0);
    CVisibleArea area;
    area.Cover(3, 4, 2);
    CMemoryStream before;
    area.Save(before);
    if (!area.Load(in)) {
        CMemoryStream after;
        area.Save(after);
        if (after.GetSize() != before.GetSize() ||
            std::memcmp(after.GetBuffer(), before.GetBuffer(), std::size_t(after.GetSize())) != 0)
            std::abort();
        return 0;
    }
    const std::int64_t bytes = std::int64_t(area.GetWidth()) * area.GetHeight();
    if (area.GetWidth() <= 0 || area.GetHeight() <= 0 || bytes > kVisibleAreaLimit ||
        std::int64_t(area.GetBytes().size()) != bytes)
        std::abort();
    CMemoryStream out;
    area.Save(out);
    if (out.GetSize() != in.GetPosition() ||
        std::memcmp(out.GetBuffer(), data, std::size_t(out.GetSize())) != 0)
        std::abort();
    // Growing keeps every byte at its tile.
    if (!area.IsEmpty()) {
        const std::int32_t x = area.GetOriginX(), y = area.GetOriginY();
        const std::uint8_t first = area.At(x, y);
        if (area.Cover(x, y, 3) && area.At(x, y) != first)
            std::abort();
    }
    return 0;
}
