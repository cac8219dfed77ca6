// Spells as saves and party files carry them: any bytes. A stream too short,
// or one with a float that is no number, leaves the spell as it was; any other
// whole one loads and saves back the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "foundation/stream.h"
#include "gamedata/spell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CMemoryStream in;
    if (size > 0)
        in.Write(data, int(size > 4096 ? 4096 : size));
    in.Seek(0);
    CSpell spell;
    spell.Init();
    spell.range = 1234.0f;
    const bool loaded = spell.LoadChecked(in);
    // A whole record loads unless one of its floats is no number.
    bool whole = in.GetSize() >= CSpell::kStreamSize;
    for (std::size_t offset : {6, 10, 14, 18, 30, 38, 42})
        if (whole) {
            float value = 0.0f;
            std::memcpy(&value, data + offset, sizeof value);
            whole = std::isfinite(value);
        }
    if (loaded != whole)
        std::abort();
    if (!loaded) {
        if (spell.range != 1234.0f)
            std::abort();
        return 0;
    }
    CMemoryStream out;
    spell.Save(out);
    if (out.GetSize() != CSpell::kStreamSize || std::memcmp(out.GetBuffer(), data, CSpell::kStreamSize) != 0)
        std::abort();
    return 0;
}
