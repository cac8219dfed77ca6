// Loads an arbitrary perception record against a small world of five units
// (ids 1..5) and one object that is not a unit (id 6). An accepted record
// names only those units in its lists, holds only finite heard points, and
// saves to bytes that load and save again unchanged; a refused one leaves
// the record as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ai/perception.h"
#include "foundation/object_set.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"

namespace {

class Unit : public CMapObject {
public:
    explicit Unit(std::int32_t id, int code) : code_(code) { key_ = id; }
    const char* GetClassName() const override { return "CFuzzUnit"; }
    int GetClassCode() const override { return code_; }

private:
    int code_;
};

class World : public IObjectResolver {
public:
    World() {
        for (std::int32_t id = 1; id <= 6; ++id)
            objects.push_back(std::make_unique<Unit>(id, id == 6 ? 83 : kClassCodeUnit));
    }
    CBaseObject* GetObjectById(std::int32_t id) override {
        return id >= 1 && id <= 6 ? objects[std::size_t(id - 1)].get() : nullptr;
    }
    std::vector<std::unique_ptr<Unit>> objects;
};

std::vector<std::uint8_t> Saved(const CPerceptionRecord& r) {
    CMemoryStream s;
    r.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool Units(const std::vector<CObjectRef>& list) {
    for (const CObjectRef& r : list)
        if (!r.Get() || r.Get()->GetKey() < 1 || r.Get()->GetKey() > 5)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    static World world;
    CPerceptionRecord record;
    record.AddSound(Vector3{1, 2, 3}, 4, "kept");
    const std::vector<std::uint8_t> before = Saved(record);
    CMemoryStream in;
    if (size)
        in.Write(data, int(size));
    in.Seek(0);
    if (!record.Load(in, world)) {
        if (Saved(record) != before)
            std::abort();
        return 0;
    }
    if (!Units(record.candidates) || !Units(record.seen) || !Units(record.corpses) ||
        !Units(record.newFriendlyCorpses))
        std::abort();
    for (const HeardSound& h : record.heard)
        if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.z))
            std::abort();
    const std::vector<std::uint8_t> first = Saved(record);
    CMemoryStream again;
    again.Write(first.data(), int(first.size()));
    again.Seek(0);
    CPerceptionRecord copy;
    if (!copy.Load(again, world) || again.GetRemaining() != 0 || Saved(copy) != first)
        std::abort();
    return 0;
}
