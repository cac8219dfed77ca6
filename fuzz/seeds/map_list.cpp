// Seeds for the map list fuzz target: the sample campaign and a few lists
// written by the map list writer.
#include "seed_folder.h"
#include "writers/map_list_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("sample", writers::SampleMapList());
    folder.Save("network", writers::SampleNetworkMapList());
    writers::MapListWriter exits;
    exits.Thalm("T", {"a", "b", "c", "d", "e"})
        .Zone("Z", "T", "edge")
        .Exit("Y", 2)
        .Deploy(1, 2, 3, 4, 30)
        .Remove(5, 6, 7, 8)
        .DeployAngle(45)
        .Zone("Y", "T", "brief")
        .Restrict(1, 2, 3)
        .Cage();
    folder.Save("exits", exits.Text());
    folder.Save("odd",
                writers::MapListWriter().Line("#zone").Line("#exit").Keyword("#maps", "1e999 x").Text());
    return folder.ExitCode();
}
