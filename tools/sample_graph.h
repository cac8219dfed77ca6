// The sample zone's block graph, computed from its map by the real path finder
// and written as "<map>.grp" beside the map archive, where the zone loader
// looks when the object file carries no graph of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace samplegraph {

// Loads "<mapsFolder>/<map>.mpr" with "<resourceFolder>/aiinfo.res" and
// answers its whole graph as the path finder saves it. Throws
// std::runtime_error when the map does not load.
std::vector<std::uint8_t> ComputeGraph(const std::string& mapsFolder, const std::string& resourceFolder,
                                       const std::string& map);
// Writes "<mapsFolder>/<map>.grp" through a temporary file beside it.
// Throws std::runtime_error when it cannot.
void WriteSampleGraph(const std::string& mapsFolder, const std::string& resourceFolder,
                      const std::string& map);

} // namespace samplegraph
