// Saved prints: the first byte picks the kind (blood, foot, scorch), the rest
// is the print's saved form. A refused load leaves the print as it was; an
// accepted one saves back to a form that loads again to the same bytes, and
// ticks without dividing by a zero lifetime.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/stream.h"
#include "terrain/terrain_prints.h"

namespace {

std::vector<std::uint8_t> Saved(const CTerrainPrint& p) {
    CMemoryStream s;
    p.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

std::unique_ptr<CTerrainPrint> Make(int kind) {
    switch (kind % 3) {
    case 0:
        return std::make_unique<CBloodPrint>();
    case 1:
        return std::make_unique<CFootPrint>();
    default:
        return std::make_unique<CFirePrint>();
    }
}

bool LoadFrom(CTerrainPrint& p, const std::uint8_t* data, std::size_t size) {
    CMemoryStream s;
    if (size)
        s.Write(data, int(size));
    s.Seek(0);
    return p.Load(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    std::unique_ptr<CTerrainPrint> print = Make(data[0]);
    const std::vector<std::uint8_t> before = Saved(*print);
    if (!LoadFrom(*print, data + 1, size - 1)) {
        if (Saved(*print) != before)
            __builtin_trap();
        return 0;
    }
    if (print->GetState().lifetime < 1 || print->GetState().textureName.size() > 255)
        __builtin_trap();
    const std::vector<std::uint8_t> saved = Saved(*print);
    std::unique_ptr<CTerrainPrint> again = Make(data[0]);
    if (!LoadFrom(*again, saved.data(), saved.size()) || Saved(*again) != saved)
        __builtin_trap();
    for (int i = 0; i < 4; ++i)
        print->Segment();
    return 0;
}
