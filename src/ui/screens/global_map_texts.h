// The texts the global map and the quest screen show for islands, zones and
// quests, and the map positions of zones and quests, all from the text table.
#pragma once

#include <string>

class CTextManager;

namespace globalmap {

struct MapPosition {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The first line of the entry "thalm ", "zone " or "quest " followed by the
// name; empty when there is no such entry.
std::string ThalmTitle(CTextManager& texts, const std::string& island);
std::string ZoneTitle(CTextManager& texts, const std::string& zone);
std::string QuestTitle(CTextManager& texts, const std::string& questId);

// Positions from the entry "map.txt": the line after the record "#quest <id>",
// or after the first "#position" record that follows "#zone <name>". Missing
// words read as 0, and so do words that are not numbers, do not fit a float or
// are not finite (numbers are read the same in every locale). Without the
// entry or its record the position is (0, 0, 0).
MapPosition QuestPosition(CTextManager& texts, const std::string& questId);
MapPosition ZonePosition(CTextManager& texts, const std::string& zone);

} // namespace globalmap
