// Loads an arbitrary saved spell object into a recording world of two units
// (keys 1 and 2) and one effect of every class (keys 500..507). An accepted
// object has finite positions, effects only in the slots that hold their
// class, saves to bytes that load and save again unchanged, runs a few
// hundred ticks, and once gone holds no effect and no mark. A refused one
// leaves the object as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../tests/spells/spell_fakes.h"
#include "foundation/stream.h"
#include "spells/spell_object.h"

namespace {

std::vector<std::uint8_t> Saved(const CSpellObject& o) {
    CMemoryStream s;
    o.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    FakeSpellWorld world;
    world.Unit(1).position = {0.0f, 0.0f, 1.0f};
    world.Unit(1).player = 0;
    world.Unit(2).position = {6.0f, 2.0f, 1.0f};
    for (int code : {72, 74, 75, 77, 78, 90, 94, 99}) {
        SpellEffectSetup setup;
        setup.classCode = code;
        setup.extent = {1.0f, 0.5f, 0.0f};
        world.CreateEffect(setup)->Release();
    }
    {
        CSpellObject object;
        object.AddRef();
        const std::vector<std::uint8_t> empty = Saved(object);
        CMemoryStream in;
        if (size)
            in.Write(data, int(size));
        in.Seek(0);
        if (!object.Load(in, world)) {
            Check(Saved(object) == empty);
            return 0;
        }
        Check(Finite(object.GetPosition()) && Finite(object.GetTargetPoint()));
        Check(!object.GetMainEffect() || object.GetMainEffect()->GetClassCode() != kEffectSound);
        Check(!object.GetSoundEffect() || object.GetSoundEffect()->GetClassCode() == kEffectSound ||
              object.GetSoundEffect()->GetClassCode() == kEffectSoundSequence);
        Check(!object.GetLightEffect() || object.GetLightEffect()->GetClassCode() == kEffectPointLight);
        const std::vector<std::uint8_t> first = Saved(object);
        CMemoryStream again;
        again.Write(first.data(), int(first.size()));
        again.Seek(0);
        {
            CSpellObject copy;
            Check(copy.Load(again, world) && again.GetRemaining() == 0 && Saved(copy) == first);
        }
        for (int tick = 0; tick < 300 && object.Segment() != 0; ++tick)
            world.units[2].position.x += 0.25f;
    }
    Check(world.NothingHeld() && world.marked == 0);
    return 0;
}
