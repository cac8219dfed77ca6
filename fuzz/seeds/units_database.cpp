// Seeds for the units database fuzz target: the sample database and small
// files with odd entries, written by the units database writer.
#include "seed_folder.h"
#include "writers/units_db_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using namespace unitsdbwriter;
    folder.Save("sample", SampleUnitsDatabase());
    folder.Save("orphans", UnitsDatabaseImage({
                               {kStatsTable,
                                {Stats("s", 50, "f")
                                     .Nested(12, HitLocation("missing", 1.0f, 1.0f))
                                     .TextList(35, {"Steps\\Grass", "steps\\stone"})}},
                               {kPrototypeTable, {Prototype("P", "absent", 1, 1), Prototype("Q", "s", 2, 2)}},
                           }));
    folder.Save(
        "short_fields",
        UnitsDatabaseImage({{kPrototypeTable, {dbwriter::Record().Text(0, "X").Bytes(25, {1, 2, 3})}}}));
    return folder.ExitCode();
}
