// The client's reader of a zone's unit appearance table over arbitrary
// bytes: an accepted table has only full or empty id lists and plain part
// names; a refused one leaves both arrays empty.
#include <cstddef>
#include <cstdint>

#include "foundation/stream.h"
#include "units/unit_appearance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    CMemoryStream stream;
    if (size > 0)
        stream.Write(data, static_cast<int>(size));
    stream.Seek(0);
    std::vector<FigureAppearance> figures;
    std::vector<UnitAppearance> units;
    const bool ok = UnitAppearanceRegistry::Read(stream, figures, units);
    if (stream.GetPosition() > stream.GetSize())
        __builtin_trap();
    if (!ok && (!figures.empty() || !units.empty()))
        __builtin_trap();
    auto lists = [](const UnitAppearance& a) {
        return (a.armorIds.empty() || a.armorIds.size() == 7) &&
               (a.weaponIds.empty() || a.weaponIds.size() == 4);
    };
    for (const FigureAppearance& f : figures) {
        if (!lists(f))
            __builtin_trap();
        for (const std::string& name : f.partNames)
            if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
                __builtin_trap();
    }
    for (const UnitAppearance& u : units)
        if (!lists(u))
            __builtin_trap();
    return 0;
}
