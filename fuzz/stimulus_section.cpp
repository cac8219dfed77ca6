// Loads an arbitrary stimulus section into the traces of a 64 x 32-unit zone.
// An accepted section saves to bytes that load and save again unchanged, keeps
// only finite traces inside the grid, and every trace expires within one turn
// of the wheel; a refused one leaves the traces as they were.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ai/stimulus_map.h"
#include "foundation/stream.h"

namespace {

std::vector<std::uint8_t> Saved(const CStimulusMap& m) {
    CMemoryStream s;
    m.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool LoadFrom(CStimulusMap& m, const std::uint8_t* data, std::size_t size) {
    CMemoryStream s;
    if (size)
        s.Write(data, int(size));
    s.Seek(0);
    return m.Load(s);
}

CStimulusMap& Fresh() {
    static CStimulusMap m;
    static bool sized = [] {
        std::string error;
        // Only the grid matters here; the table's pack is not needed.
        m.Init(nullptr, 64.0f, 32.0f, "/nonexistent-folder/", error);
        return true;
    }();
    (void)sized;
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    CStimulusMap& m = Fresh();
    m.Tick(0);
    for (std::int32_t t = 0; t < 1024; ++t)
        m.Tick(t);
    if (m.GetTraceCount() != 0)
        std::abort();
    const std::int64_t live = CStimulusTracePool::Shared().GetLiveCount();
    const std::vector<std::uint8_t> before = Saved(m);
    if (!LoadFrom(m, data, size)) {
        if (Saved(m) != before)
            std::abort();
        return 0;
    }
    const std::vector<std::uint8_t> first = Saved(m);
    if (std::int64_t(first.size()) != 1 + 37 * m.GetTraceCount())
        std::abort();
    if (CStimulusTracePool::Shared().GetLiveCount() != live + m.GetTraceCount())
        std::abort();
    for (int cy = 0; cy < m.GetCellsDown(); ++cy)
        for (int cx = 0; cx < m.GetCellsAcross(); ++cx)
            for (int s = 0; s < kStimulusSides; ++s)
                for (const CStimulusTrace* t : m.GetCellTraces(cx, cy, s)) {
                    int tx, ty;
                    if (!std::isfinite(t->x) || !std::isfinite(t->y) || !m.CellOf(t->x, t->y, tx, ty) ||
                        tx != cx || ty != cy || (t->side & 15) != s)
                        std::abort();
                }
    if (!LoadFrom(m, first.data(), first.size()) || Saved(m) != first)
        std::abort();
    for (std::int32_t t = 0; t < 1024; ++t)
        m.Tick(t);
    if (m.GetTraceCount() != 0 || CStimulusTracePool::Shared().GetLiveCount() != live)
        std::abort();
    return 0;
}
