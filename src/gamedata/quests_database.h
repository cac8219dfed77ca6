// The quests database: quests and the briefings that offer, refuse and reward
// them. Filled at start-up from "quests.qdb", then grown by quest files
// ("quest.reg") as the game adds quest folders. Records are never removed and
// never move, so pointers to them stay valid for the life of the program.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "gamedata/database_file.h"

struct QuestRecord {
    std::string name;               // 0
    float exp = 0.0f;               // 1
    std::int32_t extraNumber = 0;   // 2
    float money = 0.0f;             // 5
    std::int32_t zoneIndex = 0;     // 3
    std::uint32_t order = 0;        // 6
    std::vector<float> questPlaces; // 7: pairs x, y
    std::string extraText;          // 4
};

struct QuestBriefing {
    std::string name;                        // 0
    float exp = 0.0f;                        // 1
    float money = 0.0f;                      // 2
    std::vector<std::string> giveItems;      // 3
    std::vector<std::string> removeItems;    // 5
    std::vector<std::string> giveQuests;     // 6
    std::vector<std::string> completeQuests; // 7
    std::vector<std::string> availableZones; // 8
    std::vector<std::string> completeZones;  // 9
    std::string extraText;                   // 4
    std::int32_t special = 0;                // 10
};

class QuestsDatabase {
public:
    const QuestRecord* FindQuest(const std::string& name) const;
    const QuestBriefing* FindBriefing(const std::string& name) const;
    int GetQuestCount() const { return int(quests_.size()); }
    int GetBriefingCount() const { return int(briefings_.size()); }
    const QuestRecord* GetQuest(int index) const;
    const QuestBriefing* GetBriefing(int index) const;

    // Appends a quest unless its name is known already; true when it was added.
    bool AddQuest(const QuestRecord& record);
    bool AddBriefing(const QuestBriefing& record);

    // Adds the quest and three briefings of a quest file image. False, adding
    // nothing, when the image is not a registry file.
    bool AddQuestFile(const void* image, std::size_t size);

    // Appends the records of a "quests.qdb" image; within the file a later name
    // wins the index. False, adding nothing, when the image is refused.
    bool ReadImage(const std::uint8_t* data, std::size_t size);

    // Empties the tables; for tests only, since pointers to records die with it.
    void ResetForTests();

private:
    std::deque<QuestRecord> quests_;
    std::deque<QuestBriefing> briefings_;
    CNameIndex questIndex_{128};
    CNameIndex briefingIndex_{128};
};

QuestsDatabase& GetQuestsDatabase();

// Reads "quests.qdb" of "database.res" under the resource path; returns 1.
int LoadQuestsDatabase(QuestsDatabase& database, const std::string& resourcePath);

// A decimal number as the C locale reads it, whatever the program's locale:
// the longest number at the start of the text, 0 when there is none.
float ParseDecimal(const std::string& text);
