/*
 * Computes the path finder's graph of a map and stores it beside the map archive. ComputeGraph
 * loads the map, rebuilds the graph and collects the saved form in memory; WriteSampleGraph takes
 * those bytes to disk through a temporary file and a rename. Each failure throws before the rename
 * has replaced an older graph.
 */
#include "sample_graph.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "ai/ai_map.h"
#include "foundation/stream.h"

namespace samplegraph {

std::vector<std::uint8_t> ComputeGraph(const std::string& mapsFolder, const std::string& resourceFolder,
                                       const std::string& map) {
    // The map is large (its tile grids, searches and tables): kept off the stack.
    auto ai = std::make_unique<CAIMap>();
    const std::string archive = (std::filesystem::path(mapsFolder) / (map + ".mpr")).string();
    if (ai->Load(archive, resourceFolder + "/") != 1)
        throw std::runtime_error("cannot load the AI map of " + archive + ": " + ai->GetLastError());
    CPathFinder& finder = ai->GetPathFinder();
    // The rebuild must come before Save, so that the saved graph is the one computed here from the
    // loaded map.
    finder.RebuildAll(ai.get());
    CMemoryStream s;
    finder.Save(s);
    // Saving leaves the position behind the written bytes; reading has to start at the front.
    s.Seek(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.GetSize()));
    if (!bytes.empty() && s.Read(bytes.data(), int(bytes.size())) != int(bytes.size()))
        throw std::runtime_error("cannot save the graph of " + archive);
    return bytes;
}

void WriteSampleGraph(const std::string& mapsFolder, const std::string& resourceFolder,
                      const std::string& map) {
    const std::vector<std::uint8_t> bytes = ComputeGraph(mapsFolder, resourceFolder, map);
    const std::filesystem::path path = std::filesystem::path(mapsFolder) / (map + ".grp");
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Flushing before the test brings out errors of data still in the buffer. The enclosing
        // scope then closes the file before it is renamed.
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec)
        throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
}

} // namespace samplegraph
