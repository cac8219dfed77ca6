/*
 * Reads party variables, the quest table and text entries, and turns them into what a quest list,
 * a description and map marks need. Ids are gathered for one zone, put in order, and one is picked
 * by its index, so picking has to follow sorting. Separately, the zones with open quests are
 * collected for stepping through. The functions keep no state of their own, but the description
 * and the places move the text manager's one reading position, so each closes the entry it worked
 * on before returning.
 */
#include "ui/screens/quest_screen_texts.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>

#include "foundation/text_manager.h"
#include "gamedata/quests_database.h"
#include "script/script.h"
#include "world/world_map_list.h"

namespace questtexts {
namespace {

// Folds only the letters A to Z, independent of the locale; other bytes have to match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// "q.<zone>.<id>" split at the dots; false unless there are exactly three parts.
bool SplitQuestVariable(const std::string& name, std::string& zone, std::string& id) {
    if (name.compare(0, 2, "q.") != 0)
        return false;
    // "q.a1.find" splits into "a1" and "find". "q.a1.find.2" has a further dot and is refused,
    // which keeps sub-objective variables from being listed as quests.
    const std::size_t second = name.find('.', 2);
    if (second == std::string::npos || name.find('.', second + 1) != std::string::npos)
        return false;
    zone = name.substr(2, second - 2);
    id = name.substr(second + 1);
    return true;
}

void AppendReward(std::string& text, const std::string& word, float amount) {
    // Written as a negation so that a NaN amount is dropped along with zero and negative ones.
    if (!(amount > 0.0f))
        return;
    // The format is ours; the word from the text table goes in as a text.
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(ScriptTrunc(amount)));
    text += word + " " + number + "\n ";
}

} // namespace

std::vector<std::string> ZoneQuests(const PartyVariables& variables, const std::string& zone) {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const auto& [name, value] : variables) {
        std::string varZone;
        std::string id;
        if (value == 0.0f || !SplitQuestVariable(name, varZone, id) || varZone != zone)
            continue;
        // The set only detects repeats; the vector keeps the order in which the variables came.
        if (seen.insert(id).second)
            ids.push_back(id);
    }
    return ids;
}

// With "c" at order 7, "a" without a record and "b" at order 2, the result is b, c, a. The final
// comparison by id makes the outcome independent of the incoming order.
void SortQuests(std::vector<std::string>& ids, const QuestsDatabase& quests) {
    struct Rank {
        bool unlisted;
        std::uint32_t order;
        std::string id;
        bool operator<(const Rank& other) const {
            if (unlisted != other.unlisted)
                return !unlisted;
            if (order != other.order)
                return order < other.order;
            return id < other.id;
        }
    };
    std::vector<Rank> ranks;
    ranks.reserve(ids.size());
    for (std::string& id : ids) {
        const QuestRecord* record = quests.FindQuest(id);
        // The id is moved out here, so the lookup above has to come first; the emptied slots are
        // refilled after the sort.
        ranks.push_back({record == nullptr, record ? record->order : 0u, std::move(id)});
    }
    std::sort(ranks.begin(), ranks.end());
    for (std::size_t i = 0; i < ranks.size(); ++i)
        ids[i] = std::move(ranks[i].id);
}

std::int32_t PickQuest(const std::vector<std::string>& ids, const std::string& preferred) {
    if (ids.empty())
        return -1;
    std::int32_t picked = 0;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (EqualNoCase(ids[i], preferred))
            picked = static_cast<std::int32_t>(i);
    return picked;
}

QuestZoneList ZonesWithOpenQuests(const PartyVariables& variables, const CWorldMapList& maps,
                                  const std::string& island, const std::string& currentQuest,
                                  bool networkGame) {
    QuestZoneList list;
    std::string preferred;
    bool hasPreferred = false;
    for (const auto& [name, value] : variables) {
        std::string zone;
        std::string id;
        if (!SplitQuestVariable(name, zone, id))
            continue;
        // Noted before the value and record tests, so the current quest's zone is remembered even
        // when its variable is no longer 1. The fallback below relies on this.
        if (EqualNoCase(id, currentQuest)) {
            preferred = zone;
            hasPreferred = true;
        }
        if (value != 1.0f)
            continue;
        const CWorldZoneRecord* record = maps.FindZone(zone);
        if (record == nullptr || (!networkGame && !EqualNoCase(record->thalmName, island)))
            continue;
        // Compares and stores the record's own spelling of the name, so variables that lead to the
        // same record add one zone.
        if (std::find(list.zones.begin(), list.zones.end(), record->zoneName) == list.zones.end())
            list.zones.push_back(record->zoneName);
    }
    // This fallback zone has passed neither the record test nor the island test.
    if (list.zones.empty() && hasPreferred)
        list.zones.push_back(preferred);
    // If the preferred zone did not qualify but others did, shown stays 0 and the first zone
    // opens.
    for (std::size_t i = 0; hasPreferred && i < list.zones.size(); ++i) {
        if (EqualNoCase(list.zones[i], preferred)) {
            list.shown = i;
            break;
        }
    }
    return list;
}

std::string ColourCode(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Built from a list of characters, so a colour part of 0 stays in the string instead of ending
    // it.
    return std::string{'\a', 'C', static_cast<char>(red), static_cast<char>(green), static_cast<char>(blue),
                       ' '};
}

ObjectiveWords ReadObjectiveWords(CTextManager& texts) {
    ObjectiveWords words;
    words.completed = texts.GetString("obj_completed");
    words.failed = texts.GetString("obj_failed");
    words.experience = texts.GetString("obj_cost_exp");
    words.money = texts.GetString("obj_cost_money");
    return words;
}

// Builds the text in reading order: title and description, rewards, then one block for each
// started sub-objective. An empty lookup function counts every sub-objective as 0, so none appear.
bool QuestDescription(CTextManager& texts, const std::string& zone, const std::string& questId,
                      const QuestRecord* record, const VariableLookup& variable, const ObjectiveWords& words,
                      std::string& text) {
    text.clear();
    if (!texts.OpenEntry(("quest " + questId).c_str())) {
        texts.CloseEntry();
        return false;
    }
    const std::string plain = ColourCode(228, 215, 167);
    std::string part;
    text = plain;
    // The first line is the title; the description runs to the first record.
    if (texts.NextLine())
        texts.ReadRecordText(part, true);
    text += part + "\n ";
    if (record != nullptr) {
        text += ColourCode(255, 255, 255);
        AppendReward(text, words.experience, record->exp);
        AppendReward(text, words.money, record->money);
    }
    std::vector<std::string> lineWords;
    // Each pass moves to the next record and looks at its leading words. Another "#quest" ends the
    // search, while records of other kinds or with fewer than two words are passed over.
    while (texts.FindRecord(nullptr)) {
        if (!texts.ReadLineWords(lineWords, true))
            break;
        if (lineWords.size() < 2)
            continue;
        if (EqualNoCase(lineWords[0], "#quest"))
            break;
        if (!EqualNoCase(lineWords[0], "#subobj"))
            continue;
        // For quest "find" in zone "a1", a record "#subobj 2" is looked up as "q.a1.find.2".
        const std::string name = "q." + zone + "." + questId + "." + lineWords[1];
        const std::int32_t state = variable ? ScriptTrunc(variable(name)) : 0;
        if (state == 0)
            continue;
        std::string title;
        texts.ReadLine(title, true);
        text += ColourCode(255, 179, 49) + title + " ";
        // Other nonzero states, such as 1, show the title and body without a state word.
        if (state == 2)
            text += ColourCode(116, 220, 1) + words.completed;
        else if (state == 3)
            text += ColourCode(255, 96, 72) + words.failed;
        texts.ReadRecordText(part, true);
        // Returns to the plain colour after the state word. The code's closing blank is cut off,
        // so the body follows the blue byte directly.
        text += "\n \n " + plain.substr(0, plain.size() - 1) + part + "\n \n ";
    }
    texts.CloseEntry();
    return true;
}

std::vector<std::pair<float, float>> QuestPoints(CTextManager& texts, const std::string& questId,
                                                 const QuestRecord* record, bool networkGame) {
    std::vector<std::pair<float, float>> points;
    if (networkGame) {
        // Testing i + 1 drops a lone last number and also copes with an empty list: five numbers
        // give two points.
        if (record != nullptr)
            for (std::size_t i = 0; i + 1 < record->questPlaces.size(); i += 2)
                points.emplace_back(record->questPlaces[i], record->questPlaces[i + 1]);
        return points;
    }
    std::vector<std::string> words;
    // Each step continues from where the one before it stopped, so their order matters. The first
    // failure ends the chain with no words read, which yields no points, and the entry is closed
    // either way.
    if (texts.OpenEntry(CWorldMapList::kMapListEntry) && texts.FindRecord(("#quest " + questId).c_str()) &&
        texts.NextLine() && texts.NextLine() && texts.ReadLineWords(words, false)) {
        for (std::size_t i = 0; i + 1 < words.size(); i += 2)
            points.emplace_back(MapListFloat(words[i]), MapListFloat(words[i + 1]));
    }
    texts.CloseEntry();
    return points;
}

} // namespace questtexts
