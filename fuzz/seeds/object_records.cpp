// Seeds for the object-record fuzz target: runs of server messages that
// create a stone from its real creation stream, update it, list it in the
// status record, carry effects, unit effect events with a route, experience and
// selection, and delete it again.
#include <vector>

#include "../map_object_kinds.h"
#include "foundation/delta_state.h"
#include "seed_folder.h"
#include "writers/object_record_writer.h"

namespace {

namespace ow = objrecwriter;
using ow::Bytes;

// Drives a live map object through state changes and wraps the resulting streams in server
// records, so the seeds hold state bytes taken from the object itself. main copies the creation
// stream first, then moves the object three times and copies an update stream after each move.
// AppendMessage frames the joined records, and main lays the messages out as a life from creation
// to deletion. Each stream is read only after PrepareStateUpdate has run for the latest position.
Bytes Of(CMemoryStream& stream) {
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// The two-byte length goes in low byte first, so the joined records must stay within 65535 bytes.
void AppendMessage(Bytes& out, const Bytes& records) {
    out.push_back(static_cast<std::uint8_t>(records.size()));
    out.push_back(static_cast<std::uint8_t>(records.size() >> 8));
    out.insert(out.end(), records.begin(), records.end());
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    fuzzobjects::Stones stones;
    CServerSpecificManager halves;
    auto* object = static_cast<CMapObject*>(stones.RegisterInstant(55, 1));
    // This reference is given back by Release at the end of main, after the half has been
    // detached.
    object->AddRef();
    object->AttachHalf(halves.RegisterInstant(71, -1));
    object->ResetStateBaseline();
    object->SetLocalPosition(Vector3{100, 200, 1.5f});
    object->MarkChanged(2);
    object->PrepareStateUpdate();

    ow::ObjectCreate create;
    create.key = object->GetKey();
    create.kind = 55;
    create.modelName = "rock";
    create.parts = {"base01", "hr"};
    // Of copies the creation stream before the loop moves the object from x 100 to 101, 102 and
    // 103.
    create.state = Of(object->GetStateSet().GetCreationStream());
    const Bytes created = ow::ObjectCreateRecord(create);

    std::vector<Bytes> updates;
    for (int tick = 0; tick < 3; ++tick) {
        object->SetLocalPosition(Vector3{101.0f + float(tick), 200, 1.5f});
        object->MarkChanged(2);
        object->PrepareStateUpdate();
        // The bytes are copied out at once, since the next pass prepares the same state set again.
        updates.push_back(ow::ObjectUpdate(create.key, Of(object->GetStateSet().GetUpdateStream())));
    }

    CDeltaStateBlock block;
    block.BeginWrite(false);
    std::uint8_t route[64];
    // The products wrap at 256: index 36 gives 252, and index 37 gives 259 - 256 = 3.
    for (int i = 0; i < 64; ++i)
        route[i] = static_cast<std::uint8_t>(i * 7);
    block.Write(route, sizeof route);
    block.Finish();
    CDeltaBytes& changes = block.GetCreationChanges();
    const Bytes plan(changes.GetBuffer(), changes.GetBuffer() + changes.GetSize());

    Bytes life;
    AppendMessage(life, gamemsgwriter::Join({created, ow::Status(false, -1, {create.key}, 1, {})}));
    for (const Bytes& update : updates)
        AppendMessage(life, gamemsgwriter::Join({update, ow::Selection(1, create.key)}));
    AppendMessage(life, gamemsgwriter::Join({ow::EffectCreate(9, 8250, {1, 2, 3}), ow::EffectUpdate(9, {4}),
                                             ow::UnitEffectEvent(0, 1, 2.5f, 3.5f, create.key, 40.0f, plan),
                                             ow::UnitEffectEvent(3, 0, 1.0f, 1.0f, create.key, 4.0f, {})}));
    // The creation record follows the deletion in this message, so the same key is created again
    // after its removal.
    AppendMessage(life, gamemsgwriter::Join({ow::EffectDelete(9), ow::UnitNotice(create.key),
                                             ow::UnitEvent(create.key, 255), ow::Experience(50.0f),
                                             ow::UnitExperience(create.key, 5.0f), ow::Selection(3, 0),
                                             ow::ObjectDelete(create.key), created}));
    folder.Save("life", life.data(), life.size());

    Bytes single;
    AppendMessage(single, created);
    folder.Save("create", single.data(), single.size());

    object->SetMapHalf(nullptr);
    object->Release();
    return folder.ExitCode();
}
