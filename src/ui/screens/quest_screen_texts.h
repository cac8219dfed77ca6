// What the quest screen reads about a zone's quests: which quests the party
// holds there, in what order they are listed, the description text with its
// rewards and sub-objectives, and the quest's places on the zone map.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "services/world_facades.h"

class CTextManager;
class CWorldMapList;
class QuestsDatabase;
struct QuestRecord;

namespace questtexts {

// The ids of the quests the party holds in the zone: every variable
// "q.<zone>.<id>" of three parts whose second part is the zone's name exactly
// (so zone "a1" does not take the quests of "a10") and whose value is not 0.
// In the party's order; an id is listed once.
std::vector<std::string> ZoneQuests(const PartyVariables& variables, const std::string& zone);

// Orders the ids for the list: quests of the quest table by their order
// number, then those without a record; equal ranks by id, byte by byte.
void SortQuests(std::vector<std::string>& ids, const QuestsDatabase& quests);

// The quest to select among the listed ids: the last one equal to
// `preferred` without regard to letter case, else the first; -1 without ids.
std::int32_t PickQuest(const std::vector<std::string>& ids, const std::string& preferred);

// The zones the quest screen steps through: every zone named by a quest
// variable "q.<zone>.<id>" of value 1 whose record lies on `island` (letter
// case aside; any island in a network game), each once, in the party's order.
// The zone of the quest `currentQuest` (letter case aside) is shown first;
// when no zone qualifies it is the list alone. An empty list means there is
// nothing to show.
struct QuestZoneList {
    std::vector<std::string> zones;
    std::size_t shown = 0;
};
QuestZoneList ZonesWithOpenQuests(const PartyVariables& variables, const CWorldMapList& maps,
                                  const std::string& island, const std::string& currentQuest,
                                  bool networkGame);

// The ScrollText colour code: bell, 'C', red, green, blue and a blank.
std::string ColourCode(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The words the description takes from the text table.
struct ObjectiveWords {
    std::string completed;  // "obj_completed"
    std::string failed;     // "obj_failed"
    std::string experience; // "obj_cost_exp"
    std::string money;      // "obj_cost_money"
};
ObjectiveWords ReadObjectiveWords(CTextManager& texts);

using VariableLookup = std::function<float(const std::string& name)>;

// The description of quest `questId` of `zone` from the entry "quest <id>":
// its text, the rewards of the quest's record (none without one) and every
// sub-objective whose variable "q.<zone>.<id>.<sub>" is not 0, with its
// state. False, with `text` empty, when the entry does not exist.
bool QuestDescription(CTextManager& texts, const std::string& zone, const std::string& questId,
                      const QuestRecord* record, const VariableLookup& variable, const ObjectiveWords& words,
                      std::string& text);

// The quest's places on the zone map, in map units. In a network game the
// pairs stored with the quest's record; otherwise the pairs of numbers on the
// second line after "#quest <id>" in the entry "map.txt" (a lone last number
// is dropped; a number that is not one, or not finite, reads as 0).
std::vector<std::pair<float, float>> QuestPoints(CTextManager& texts, const std::string& questId,
                                                 const QuestRecord* record, bool networkGame);

} // namespace questtexts
