// Saved forms cut short, for the tests that a load refuses them.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/stream.h"

namespace mapobjecttest {

// `out` receives all of `full` but its last `cut` bytes, positioned at 0;
// `full` is left at its start.
inline void CutShort(CMemoryStream& full, int cut, CMemoryStream& out) {
    full.Seek(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(full.GetSize() - cut));
    full.Read(bytes.data(), static_cast<int>(bytes.size()));
    full.Seek(0);
    out.Clear();
    out.Write(bytes.data(), static_cast<int>(bytes.size()));
    out.Seek(0);
}

} // namespace mapobjecttest
