// Writes "quests.qdb" (block 1 quests, block 2 briefings) and quest files
// "quest.reg" (registry files with a "quest" section and three briefings).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/database_writer.h"

namespace questswriter {

struct Quest {
    std::string name;
    float exp = 0, money = 0;
    std::int32_t extraNumber = 0, zoneIndex = 0;
    std::uint32_t order = 0;
    std::vector<float> questPlaces;
    std::string extraText;
};

struct Briefing {
    std::string name;
    float exp = 0, money = 0;
    std::vector<std::string> giveItems, removeItems, giveQuests, completeQuests, availableZones,
        completeZones;
    std::int32_t special = 0;
};

dbwriter::Record QuestEntry(const Quest& q);
dbwriter::Record BriefingEntry(const Briefing& b);

std::vector<std::uint8_t> QuestsImage(const std::vector<dbwriter::Record>& quests,
                                      const std::vector<dbwriter::Record>& briefings);

// A quest file. Quest places go out as the texts given (for example "{10;20}").
struct QuestFile {
    std::string name;
    float exp = 0, money = 0;
    std::int32_t zoneIndex = 0, order = 0;
    std::vector<std::string> questPlaces;
    Briefing receive, reject, complete;
};

std::vector<std::uint8_t> QuestFileImage(const QuestFile& file);

} // namespace questswriter
