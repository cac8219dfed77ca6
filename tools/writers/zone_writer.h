// Writes the files of a game zone as the server world loads it: the map
// archive (".mpr") with "aiinfo.res", and the map-object file (".mob") whose
// root chunk may be followed by the zone's path-graph record.
//
// The sample zones: zone 0 and zone 1 are both the 2 x 2-sector water zone of
// ai_zone_writer.h; their object files hold a static wall, a scripted wall,
// a unit, a lever, a fire, a light, an ambient and a plain sound source, a
// particle source and a map script, and an empty path-graph record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/chunk_writer.h"
#include "writers/mob_writer.h"
#include "writers/res_writer.h"

namespace zonewriter {

inline constexpr std::uint32_t kGraphRecord = 0x31415926;

// Ids of the sample zones' records.
inline constexpr std::int32_t kStaticTreeId = 100;
inline constexpr std::int32_t kScriptedTreeId = 101;
inline constexpr std::int32_t kLeverId = 102;
inline constexpr std::int32_t kFireId = 103;
inline constexpr std::int32_t kUnitId = 104;
inline constexpr std::int32_t kLightId = 200;
inline constexpr std::int32_t kAmbientSoundId = 201;
inline constexpr std::int32_t kSoundId = 202;
inline constexpr std::int32_t kParticleId = 203;

// The records of a sample zone's object file (zone 0 or 1), and its script.
std::vector<ChunkFields> SampleRecords(int zone);
std::string SampleScript(int zone);
// The root chunk of an object file with those records and script.
ChunkFields ObjectFile(const std::vector<ChunkFields>& records, const std::string& script,
                       const mobwriter::EnvironmentFields& environment = {});

// The file's bytes: the root chunk, then (when `graph` is given) the graph
// record [u32 0x31415926][u32 size + 8][graph bytes].
std::vector<std::uint8_t> BuildObjectFile(const ChunkFields& root, const std::vector<std::uint8_t>* graph);
// Writes bytes to a file; throws std::runtime_error when it cannot.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Writes "<mapsFolder>/<name>.mpr", "<mapsFolder>/<name>.mob" (with an empty
// graph record) and "<resourceFolder>/aiinfo.res".
void WriteSampleZone(const std::string& mapsFolder, const std::string& resourceFolder,
                     const std::string& name, int zone);

// The models the sample zones' records name (the footprint models of
// figure_writer.h), for the "figures.res" the server's figure manager opens.
void AddSampleZoneModels(reswriter::ResPackWriter& pack);

} // namespace zonewriter
