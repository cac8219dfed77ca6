// Seeds for the server unit save fuzz target: a version byte (66 + byte % 48),
// then a saved unit whose server half is written at that version, with a
// reset brain and with one in the middle of a fight.
#include "seed_folder.h"
#include "writers/unit_server_writer.h"
#include "writers/unit_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    unitserverwriter::HalfFields half;
    half.actionState = 0;
    half.current.type = 1;
    half.current.point[0] = 4.0f;
    half.current.point[1] = 5.0f;
    half.currentSequence.steps = {{3, 0xFF, 0, 0, 12, 0}, {4, 5, 1, 0, -1, 1}};
    half.currentSequence.start = 90;
    half.route.motion.type = 0;
    half.spellItems = {{17, 30}};
    half.tameState = 2;
    half.sideBeforeTaming = 3;
    half.tamerSide = 1;
    half.armour = {5, 1, 2, 3, 4, 5, 6, 7};
    half.idleCounter = 4;
    half.blow.location = 2;
    unitwriter::SavedUnit unit;
    unit.name = "Brann";
    unit.side = 3;
    for (int version : {66, 70, 79, 104, 113}) {
        unit.object.withBaseMorph = version >= 79;
        unit.serverHalf = unitserverwriter::WriteServerHalf(half, version);
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(version - 66)};
        const auto save = unitwriter::WriteUnitSave(unit, version);
        bytes.insert(bytes.end(), save.begin(), save.end());
        folder.Save("v" + std::to_string(version), bytes);
        // The same half with a brain in the middle of a fight.
        unitserverwriter::HalfFields fighting = half;
        fighting.brain = brainwriter::FightingBrain(-1, version);
        unit.serverHalf = unitserverwriter::WriteServerHalf(fighting, version);
        std::vector<std::uint8_t> more{static_cast<std::uint8_t>(version - 66)};
        const auto fightingSave = unitwriter::WriteUnitSave(unit, version);
        more.insert(more.end(), fightingSave.begin(), fightingSave.end());
        folder.Save("fighting_v" + std::to_string(version), more);
    }
    return folder.ExitCode();
}
