// Seeds for the client torch fuzz target: a server torch's creation stream
// with its flame, light and sound, and update streams that change them and
// add and end spell effects.
#include <string>
#include <vector>

#include "../map_object_kinds.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/torch_object.h"
#include "seed_folder.h"

namespace {

// The factory ignores the requested kind and builds a torch each time, which is why the result of
// RegisterInstant can be cast straight to CTorchObject.
class Torches : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CTorchObject; }
    const char* GetClassName() const override { return "CSeedTorches"; }
    int GetClassCode() const override { return 907; }
};

using fuzzobjects::Effect;

} // namespace

// One torch is built with its halves attached, given a flame, light and sound, and its creation
// stream is saved. Six ticks then alter the same torch, and each appends an update stream to a
// copy of that creation stream.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    InstallTorchServerHalf();
    CServerSpecificManager halves;
    Torches torches;
    auto* torch = static_cast<CTorchObject*>(torches.RegisterInstant(58, 1));
    torch->AddRef();
    torch->AttachHalf(halves.RegisterInstant(CTorchObjectSpecific::kHalfKind, -1));
    torch->AttachHalf(halves.RegisterInstant(71, -1));
    torch->ResetStateBaseline();
    const float colour[4] = {0.9f, 0.6f, 0.3f, 1.0f};
    // The torch half has to be attached before this line, because the returned pointer is
    // dereferenced at once.
    CTorchObjectSpecific& settings = *torch->GetTorchHalf();
    settings.SetFlame(8193, Vector3{0, 0, 0.5f}, 1.0f);
    settings.SetLight(Vector3{0, 0, 1.0f}, 4.0f, colour);
    settings.SetSound("nature\\fire\\small.wav");
    torch->MarkChanged(4);
    torch->AddEffect(Effect(9, 16, 40));
    torch->PrepareStateUpdate();

    std::vector<std::uint8_t> created;
    fuzzobjects::AppendStream(created, torch->GetStateSet().GetCreationStream());
    folder.Save("created", created);

    // Starts with the creation stream, so the torch exists before its first update is read.
    std::vector<std::uint8_t> updates = created;
    const int codes[] = {29, 32, 19, 15, 25, 40};
    for (int tick = 0; tick < 6; ++tick) {
        torch->AddEffect(Effect(codes[tick], 8 * (tick + 1), 3 + tick));
        // The light's range is 0 on ticks 0 and 3, and 3, 4, 6 and 7 on ticks 1, 2, 4 and 5.
        settings.SetLight(Vector3{0, 0, 1.0f}, tick % 3 == 0 ? 0.0f : 2.0f + float(tick), colour);
        torch->MarkChanged(4);
        torch->Segment();
        torch->PrepareStateUpdate();
        fuzzobjects::AppendStream(updates, torch->GetStateSet().GetUpdateStream());
    }
    folder.Save("updates", updates);

    // Gives back the reference taken by AddRef above, while both managers are still alive.
    torch->Release();
    return folder.ExitCode();
}
