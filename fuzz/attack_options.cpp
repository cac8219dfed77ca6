// Loads an arbitrary attack-options image at one of the stream versions
// around its gates (the first byte picks the version). An accepted image
// holds options of the types its arrays allow and saves to bytes that load
// and save again unchanged; a refused one leaves the options as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ai/attack_options.h"
#include "foundation/stream.h"

namespace {

constexpr std::int32_t kVersions[] = {0, 74, 75, 80, 89, 90, 102, 113};

std::vector<std::uint8_t> Saved(const CAttackOptions& o) {
    CMemoryStream s;
    o.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool LoadFrom(CAttackOptions& o, const std::uint8_t* data, std::size_t size, std::int32_t version) {
    CMemoryStream s;
    if (size)
        s.Write(data, int(size));
    s.Seek(0);
    return o.Load(s, version);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::int32_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
    CAttackOptions options;
    CAttackOption sentinel;
    sentinel.type = 7;
    sentinel.slot = 3;
    options.support = {sentinel};
    options.bestRating = 4.0f;
    const CAttackOptions before = options;
    if (!LoadFrom(options, data + 1, size - 1, version)) {
        if (!(options == before))
            std::abort();
        return 0;
    }
    for (const CAttackOption& o : options.offensive)
        if (o.type < 0 || o.type > 4 || o.slot < -1 || o.slot > 7)
            std::abort();
    for (const CAttackOption& o : options.support)
        if (o.type < 5 || o.type > 7 || o.slot < -1 || o.slot > 7)
            std::abort();
    if (version < CAttackOptions::kFullVersion && !options.support.empty())
        std::abort();
    const std::vector<std::uint8_t> first = Saved(options);
    CAttackOptions again;
    if (!LoadFrom(again, first.data(), first.size(), CAttackOptions::kFullVersion))
        std::abort();
    if (Saved(again) != first)
        std::abort();
    return 0;
}
