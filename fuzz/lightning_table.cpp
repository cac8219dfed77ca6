// "lightning.dat" entries of any length and content: the table reads what is
// there, zeroes the rest, never takes a value that is not finite, and the
// bolt segments built from it keep their point count. The first byte picks the segment
// length and the bolt clock.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "effects/lightning.h"
#include "foundation/random.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const float length = float(data[0]) * 0.25f;
    const float now = float(data[0] >> 2);
    ShapeTable& table = LightningShapeTable();
    const int rows = ParseLightningTable(data + 1, size - 1, table);
    if (rows < 0 || rows > kShapeRows || std::size_t(rows) * kShapeColumns * 4 > size - 1)
        __builtin_trap();
    for (int r = 0; r < kShapeRows; ++r)
        for (int i = 0; i < kShapeColumns; ++i)
            if (!std::isfinite(table[r][i]) ||
                (std::size_t(r * kShapeColumns + i + 1) * 4 > size - 1 && table[r][i] != 0.0f))
                __builtin_trap();
    static CRandom random;
    static bool seeded = false;
    if (!seeded) {
        std::uint32_t material[CRandom::kSize] = {};
        random.SeedWith(material);
        seeded = true;
    }
    BoltSegment segment;
    if (!segment.SetEnds(Vector3{0.0f, 0.0f, 0.0f}, Vector3{length, 1.0f, 2.0f}))
        __builtin_trap();
    segment.RandomizeKnots(random, 1.5f);
    segment.Build(random, now, 1.5f);
    if (segment.GetPointCount() < 4 || segment.GetPointCount() > kShapeColumns)
        __builtin_trap();
    return 0;
}
