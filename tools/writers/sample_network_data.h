// The sample data of network games and of the main menu: the main-menu zone
// "ZoneMainMenuNew", the first multiplayer zone "bz1mpg" (the sample terrain
// and objects, plus its own object file), the start script "autoexec.cfg"
// and one map pack with its zone record, quest file and briefing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

inline constexpr const char* kMainMenuZoneMap = "ZoneMainMenuNew";
inline constexpr const char* kFirstNetworkZone = "bz1mpg";
// A rock by the road that only the network zone has.
inline constexpr int kNetworkZoneRockId = 130;
inline constexpr const char* kSamplePackName = "greenfold_a";
inline constexpr const char* kSamplePackBriefing = "greenfold_a_1";
inline constexpr const char* kSamplePackQuest = "greenfold_a.wolves";

// The bytes of the sample map pack "<kSamplePackName>.mq".
std::vector<std::uint8_t> SampleMapPack();
// The start script's lines.
std::string SampleAutoexec();

// Writes "<folder>/maps/ZoneMainMenuNew.mpr" and ".mob", "<folder>/maps/
// bz1mpg.mob", "<folder>/maps/greenfold_a.mq" and "<folder>/autoexec.cfg".
// The main-menu zone stands on the sample zone's map; its object file
// carries `menuGraph`, that map's graph, when given (the game then loads it
// as it is), else an empty graph (the game works the graph out at load).
void WriteSampleNetworkData(const std::string& folder, const std::vector<std::uint8_t>* menuGraph = nullptr);

} // namespace writers
