// Writes map-object files for the map-object file fuzz target: every record
// class, a unit with behaviour records and routes, environment, side table,
// markers and both script chunks.
#include "seed_folder.h"
#include "writers/mob_writer.h"

// Fills in the fields of one record of each class, gathers them into a single record list and
// writes three map-object files. One holds the list among the other chunks, one holds the list
// alone and one has no chunks. The files are written straight to paths in the seed folder, so
// their outcome is handed to the folder through Note.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using namespace mobwriter;
    ObjectFields stone;
    stone.id = 3;
    stone.kind = 55;
    stone.modelName = "st.rock";
    stone.bodyparts = {"base01"};
    UnitFields unit;
    unit.object.id = 4;
    unit.object.kind = 50;
    unit.unitPrototype = "Orc";
    unit.weapons = {"sword"};
    BehaviourFields patrol;
    patrol.mode = 1;
    // One group: the point {1, 2, 0}, then a list with a single entry that has its own point {3,
    // 4, 0} and three more values.
    patrol.groups = {{{1, 2, 0}, {{{3, 4, 0}, 1, 0.5f, 1}}}};
    // The second behaviour is left at its defaults, so the unit has a filled one and a plain one.
    unit.behaviours = {patrol, BehaviourFields{}};
    FireFields fire;
    fire.object.kind = 58;
    MagicTrapFields trap;
    trap.object.kind = 59;
    trap.zones = {{1, 1, 2}};
    trap.points = {{0, 0}};
    LeverFields lever;
    lever.object.kind = 60;
    SoundFields sound;
    sound.waves = {"a.wav"};
    const ChunkFields records =
        RecordList({Object(stone), Unit(unit), Fire(fire), MagicTrap(trap), Lever(lever),
                    Light(LightFields{}), Sound(sound), Particle(ParticleFields{})});
    RelationTable table = DefaultRelations();
    // Changes one direction only; table[2][1] keeps its default, so the table need not be
    // symmetric.
    table[1][2] = 2;
    // The writes are chained with &&, so the first failure skips the files after it and Note
    // receives false.
    folder.Note(WriteChunkFile(folder.Path("zone.mob"),
                               File({Environment(EnvironmentFields{}), records, SideTable(table, {"a"}),
                                     KeepRelationsMarker(), Script("x"), ScrambledScript(9, "y")})) &&
                WriteChunkFile(folder.Path("records.mob"), File({records})) &&
                WriteChunkFile(folder.Path("empty.mob"), File({})));
    return folder.ExitCode();
}
