// Seeds for the map-object state fuzz target: the creation stream and a few
// update streams of a server object that changes its parameters, morph,
// place and effects after its reset pass.
#include <vector>

#include "../map_object_kinds.h"
#include "seed_folder.h"

namespace {

EffectRecord Effect(int code, int ticks) {
    return fuzzobjects::Effect(code, 16, ticks);
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    fuzzobjects::Stones stones;
    CServerSpecificManager halves;
    auto* object = static_cast<CMapObject*>(stones.RegisterInstant(55, 1));
    object->AddRef();
    object->AttachHalf(halves.RegisterInstant(71, -1));
    object->ResetStateBaseline();

    CMapObjectParameters p;
    p.SetHitPoints(30);
    p.SetMaxHitPoints(40);
    object->SetParameters(p);
    object->SetLocalPosition(Vector3{100, 200, 1.5f});
    object->MarkChanged(2);
    object->AddEffect(Effect(29, 5));
    object->PrepareStateUpdate();

    std::vector<std::uint8_t> created;
    fuzzobjects::AppendStream(created, object->GetStateSet().GetCreationStream());
    folder.Save("created", created);

    std::vector<std::uint8_t> updates = created;
    for (int tick = 0; tick < 6; ++tick) {
        if (tick % 2)
            object->AddEffect(Effect(9 + tick, 2));
        object->SetLocalPosition(Vector3{100.0f + float(tick), 200, 1.5f});
        object->MarkChanged(2);
        object->Segment();
        object->PrepareStateUpdate();
        fuzzobjects::AppendStream(updates, object->GetStateSet().GetUpdateStream());
    }
    folder.Save("updates", updates);

    object->SetMapHalf(nullptr);
    object->Release();
    return folder.ExitCode();
}
