// Writes map header files for the map-header fuzz target: the sample zone's,
// an empty one and one with every table.
#include "seed_folder.h"
#include "writers/map_archive_writer.h"
#include "writers/sample_zone.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("sample.mp", mapwriter::BuildMapHeader(writers::SampleZoneArchive().map));
    mapwriter::MapFields empty;
    folder.Save("empty.mp", mapwriter::BuildMapHeader(empty));
    mapwriter::MapFields full;
    full.materials = {{4, 0.1f, 0.2f, 0.3f, 1.0f, 2.0f, 0.5f}, {0, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f}};
    full.kinds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    full.animated = {{14, 4}, {15, 2}};
    folder.Save("full.mp", mapwriter::BuildMapHeader(full));
    return folder.ExitCode();
}
