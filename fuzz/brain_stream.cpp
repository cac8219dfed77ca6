// Loads an arbitrary brain stream at one of the stream versions around its
// gates (the first byte picks the version) against a small world of five
// units (ids 1..5). A refused stream leaves the brain as it was: its save
// afterwards is the same bytes as before. An accepted one holds only the
// kinds and values a brain may hold, and saves to bytes that load and save
// again unchanged.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ai/unit_logic.h"
#include "foundation/object_set.h"
#include "foundation/stream.h"
#include "mapobjects/map_object.h"
#include "units/unit_motivations.h"

namespace {

constexpr std::int32_t kVersions[] = {66, 67, 68, 69, 70, 74, 75, 82, 83, 89, 90, 93, 94, 101, 102, 111, 112, 113};

class Unit : public CMapObject {
public:
    explicit Unit(std::int32_t id) { key_ = id; }
    const char* GetClassName() const override { return "CFuzzUnit"; }
    int GetClassCode() const override { return kClassCodeUnit; }
};

class World : public IObjectResolver {
public:
    World() {
        for (std::int32_t id = 1; id <= 5; ++id)
            objects.push_back(std::make_unique<Unit>(id));
    }
    CBaseObject* GetObjectById(std::int32_t id) override {
        return id >= 1 && id <= 5 ? objects[std::size_t(id - 1)].get() : nullptr;
    }
    std::vector<std::unique_ptr<Unit>> objects;
};

std::vector<std::uint8_t> Saved(const CUnitLogic& brain) {
    CMemoryStream s;
    brain.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool LoadFrom(CUnitLogic& brain, World& world, const std::uint8_t* data, std::size_t size, std::int32_t version) {
    CMemoryStream s;
    s.SetVersion(version);
    if (size)
        s.Write(data, int(size));
    s.Seek(0);
    const bool ok = brain.Load(s, world);
    if (s.GetPosition() > s.GetSize())
        __builtin_trap();
    return ok;
}

bool KnownKind(std::int32_t kind) {
    return (kind >= kMotivationGuard && kind <= kMotivationTamed) || kind == kMotivationFollow;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 18))
        return 0;
    static World world;
    // The owner-order kinds are made by the units library.
    static CPlayerMotivation* const linked = FindPlayerMotivation(static_cast<CMapObject*>(nullptr));
    (void)linked;
    const std::int32_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
    CUnitLogic brain;
    CUnitAIParams record;
    record.mode = CUnitAIParams::kModePatrol;
    record.patrolPoints.push_back({Vector3{3.0f, 4.0f, 0.0f}, {}});
    brain.SetBehaviourRecords(&record, 1);
    const std::vector<std::uint8_t> before = Saved(brain);
    if (!LoadFrom(brain, world, data + 1, size - 1, version)) {
        if (Saved(brain) != before)
            __builtin_trap();
        return 0;
    }
    if (brain.actionState < kBrainIdle || brain.actionState > kBrainApproach)
        __builtin_trap();
    for (const CRefHandle& h : brain.GetMotivations())
        if (!h.Get() || !KnownKind(static_cast<CMotivation*>(h.Get())->GetKind()))
            __builtin_trap();
    const std::vector<std::uint8_t> first = Saved(brain);
    CUnitLogic again;
    if (!LoadFrom(again, world, first.data(), first.size(), CUnitLogic::kRecordIndexVersion))
        __builtin_trap();
    if (Saved(again) != first)
        __builtin_trap();
    return 0;
}
