// Seeds for the unit state fuzz target: the creation stream of a server unit
// with every block set, its update streams, and a written stream of every
// block.
#include <vector>

#include "../unit_kinds.h"
#include "units/unit_server.h"
#include "seed_folder.h"
#include "writers/unit_writer.h"

// Drives a real unit through its setters and keeps the bytes of its own state streams, then adds a
// stream built by the writer alone. The unit's half must stay attached while the streams are made
// and be detached before the end.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    fuzzunits::Units units;
    auto* unit = static_cast<CUnit*>(units.RegisterInstant(50, 1));
    unit->AddRef();
    CUnitServer half;
    half.AddRef();
    unit->SetUnitHalf(&half);
    unit->ResetStateBaseline();
    unit->GetPackedStats().locations[0].maximum = 20;
    unit->GetPackedStats().locations[0].hitPoints = 12;
    // The stats were changed through a reference, so the change is marked by hand.
    unit->MarkChanged(4);
    unit->SetName("Sigrun");
    unit->MarkChanged(9);
    unit->SetPosture(3, 2);
    unit->SetAnimationState(3, 4, 100, 1);
    unit->SetSide(4);
    unit->SetEnemySides(0x30u);
    unit->SetInitiativeMode(0);
    const float margins[5] = {1, 2, 3, 3, 0.5f};
    unit->SetDetectionMargins(margins);
    unit->SetHelmetVisible(false);
    // The setters come first so that this call can put their changes into the streams read below.
    unit->PrepareStateUpdate();
    CMemoryStream& creation = unit->GetStateSet().GetCreationStream();
    std::vector<std::uint8_t> created;
    fuzzunits::AppendStream(created, creation.GetBuffer(), creation.GetSize());
    folder.Save("created", created);

    // The updates seed starts with a copy of the creation stream, so its four updates follow the
    // state they change.
    std::vector<std::uint8_t> updates = created;
    for (int tick = 0; tick < 4; ++tick) {
        unit->SetAnimationMode(tick + 1);
        // The weapon goes -1, 1, -1, 1 over the four ticks, and the unit is dead only in the last.
        unit->SetCurrentWeapon(tick % 2 ? 1 : -1);
        unit->SetDead(tick == 3);
        unit->PrepareStateUpdate();
        CMemoryStream& update = unit->GetStateSet().GetUpdateStream();
        fuzzunits::AppendStream(updates, update.GetBuffer(), update.GetSize());
    }
    folder.Save("updates", updates);

    unitwriter::UnitStateBlocks blocks;
    blocks.name = "Runa";
    blocks.route.type = 2;
    blocks.route.startTick = 5;
    blocks.route.param[0] = routewriter::FloatParam(12.5f);
    blocks.route.param[1] = routewriter::FloatParam(8.5f);
    blocks.route.points = {{10, 8, 512, 0}, {11, 8, 512, 1}, {12, 8, 600, 0}};
    // 0x3FFF has bits 0 to 13 set, one for each block asked for.
    const auto all = unitwriter::WriteUnitCreationStream(blocks, 0x3FFF);
    std::vector<std::uint8_t> written;
    fuzzunits::AppendStream(written, all.data(), static_cast<int>(all.size()));
    folder.Save("written", written);

    // The half is a local declared after units, so it is destroyed first; detaching it keeps the
    // unit from pointing at a dead object.
    unit->SetUnitHalf(nullptr);
    unit->Release();
    unit->Done();
    return folder.ExitCode();
}
