// Seeds for the route search: the sample campaign, a chain with travel times
// broken in every way, and a small complete map.
#include "seed_folder.h"
#include "writers/map_list_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("sample", writers::SampleMapList());
    writers::MapListWriter chain;
    chain.Zone("a", "T", "edge")
        .Exit("b", 1)
        .PassTime(2.5f)
        .Exit("d", 2)
        .Zone("b", "T", "brief")
        .Exit("c", 1)
        .Keyword("#passtime", "nan")
        .Exit("a", 3)
        .Keyword("#passtime", "-7")
        .Zone("c", "T", "game")
        .Exit("d", 4)
        .Keyword("#passtime", "1e999")
        .Zone("d", "T", "game")
        .Exit("b", 1);
    folder.Save("chain", chain.Text());
    writers::MapListWriter complete;
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    for (const char* zone : names) {
        complete.Zone(zone, "T", "edge");
        for (const char* target : names)
            complete.Exit(target, 1).PassTime(1.0f);
    }
    folder.Save("complete", complete.Text());
    return folder.ExitCode();
}
