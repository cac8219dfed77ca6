// Loads an arbitrary AI graph over a fixed 64 x 64-tile map (8 x 8 blocks).
// A refused graph leaves the one before untouched; an accepted one saves back
// to the bytes it was read from, and block searches over it end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ai/ai_map.h"
#include "foundation/stream.h"
#include "writers/aiinfo_writer.h"
#include "writers/map_archive_writer.h"

namespace {
std::vector<std::uint8_t> Saved(const CPathFinder& graph) {
    CMemoryStream s;
    graph.Save(s);
    s.Seek(0);
    std::vector<std::uint8_t> bytes(std::size_t(s.GetSize()));
    s.Read(bytes.data(), int(bytes.size()));
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CAIMap map;
    static const bool loaded = [] {
        const std::string folder = "/tmp/fuzz_ai_graph." + std::to_string(::getpid()) + "/";
        ::mkdir(folder.c_str(), 0700);
        mapwriter::WriteArchive(mapwriter::FlatArchive(1, 1, 0), folder + "zone.mpr");
        aiinfowriter::AiInfoFields info;
        info.types = aiinfowriter::SampleTileTypes();
        aiinfowriter::WriteAiInfoPack(info, folder + "aiinfo.res");
        return map.Load(folder + "zone.mpr", folder) == 1;
    }();
    if (!loaded)
        std::abort();
    CPathFinder& graph = map.GetPathFinder();
    const std::vector<std::uint8_t> before = Saved(graph);
    CMemoryStream s;
    if (size > 0)
        s.Write(data, int(size));
    s.Seek(0);
    if (!graph.Load(s)) {
        if (Saved(graph) != before)
            std::abort();
        return 0;
    }
    const std::vector<std::uint8_t> after = Saved(graph);
    if (after.size() > size || !std::equal(after.begin(), after.end(), data))
        std::abort();
    CPathPointList path;
    for (int layer = 0; layer < 8; layer += 3)
        graph.FindBlockPath(layer, 10, 10, 50, 40, path, {{3, 3}});
    return 0;
}
