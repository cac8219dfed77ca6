/*
 * Collects quests and briefings from two sources, a tagged database image and registry-style quest
 * files, into two deques with a name index beside each. Both sources append at the back, which
 * keeps references to existing deque elements valid, and the index stores the position of the new
 * record. The sources treat known names differently: AddQuest and AddBriefing refuse them, while
 * ReadImage appends the record anyway and points the name at it. Each deque and its index must
 * therefore be updated together.
 */
#include "gamedata/quests_database.h"

#include <charconv>

#include "foundation/file_registry.h"
#include "foundation/string_helpers.h"
#include "platform/ascii.h"

namespace {

void ReadRecord(CTaggedArchive& a, QuestRecord& q) {
    q.name = ReadText(a, 0);
    q.exp = ReadFloat(a, 1);
    q.extraNumber = ReadInt(a, 2);
    q.money = ReadFloat(a, 5);
    q.zoneIndex = ReadInt(a, 3);
    q.order = ReadUInt(a, 6);
    q.questPlaces = ReadFloatList(a, 7);
    q.extraText = ReadText(a, 4);
}

void ReadRecord(CTaggedArchive& a, QuestBriefing& b) {
    b.name = ReadText(a, 0);
    b.exp = ReadFloat(a, 1);
    b.money = ReadFloat(a, 2);
    b.giveItems = ReadTextList(a, 3);
    b.removeItems = ReadTextList(a, 5);
    b.giveQuests = ReadTextList(a, 6);
    b.completeQuests = ReadTextList(a, 7);
    b.availableZones = ReadTextList(a, 8);
    b.completeZones = ReadTextList(a, 9);
    b.extraText = ReadText(a, 4);
    b.special = ReadInt(a, 10);
}

template <class Record> void ReadTable(CDatabaseReader& reader, int block, std::vector<Record>& out) {
    ReadRecords(reader, block, 0x7FFFFFFF, out, [](CTaggedArchive& a, Record& r) { ReadRecord(a, r); });
}

// A registry value as a text list: an array or one text; empty entries dropped.
std::vector<std::string> ReadNonEmptyTexts(const CFileRegistry& reg, const char* key, const char* value) {
    std::vector<std::string> all;
    // The array is read whole first, then filtered, so blank entries never reach a briefing as
    // item, quest or zone names.
    reg.GetStringArray(key, value, all);
    std::vector<std::string> out;
    for (std::string& s : all)
        if (!s.empty())
            out.push_back(std::move(s));
    return out;
}

void ReadBriefingSection(const CFileRegistry& reg, const char* section, QuestBriefing& b) {
    b.name = reg.GetString(section, "name", "");
    b.exp = reg.GetFloat(section, "exp", 0.0f);
    b.money = reg.GetFloat(section, "money", 0.0f);
    b.giveItems = ReadNonEmptyTexts(reg, section, "give items");
    b.removeItems = ReadNonEmptyTexts(reg, section, "remove items");
    b.giveQuests = ReadNonEmptyTexts(reg, section, "give quests");
    b.completeQuests = ReadNonEmptyTexts(reg, section, "complete quests");
    b.availableZones = ReadNonEmptyTexts(reg, section, "available zones");
    b.completeZones = ReadNonEmptyTexts(reg, section, "complete zones");
    // These two fields have no key in a quest file. They are reset because the caller passes the
    // same briefing object for each section.
    b.extraText.clear();
    b.special = 0;
}

} // namespace

float ParseDecimal(const std::string& text) {
    // Leading space and a plus sign are removed by hand because std::from_chars accepts neither.
    std::string_view s = TrimAsciiSpace(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    float value = 0.0f;
    // Parsing stops at the first character that does not fit, so "12.5abc" gives 12.5 and "1e2"
    // gives 100. Text without a number, or a number out of float range, sets an error and yields
    // 0.
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0f;
    return negative ? -value : value;
}

const QuestRecord* QuestsDatabase::FindQuest(const std::string& name) const {
    const int* p = questIndex_.Find(name);
    return p ? GetQuest(*p) : nullptr;
}

const QuestBriefing* QuestsDatabase::FindBriefing(const std::string& name) const {
    const int* p = briefingIndex_.Find(name);
    return p ? GetBriefing(*p) : nullptr;
}

const QuestRecord* QuestsDatabase::GetQuest(int index) const {
    return index >= 0 && index < int(quests_.size()) ? &quests_[std::size_t(index)] : nullptr;
}

const QuestBriefing* QuestsDatabase::GetBriefing(int index) const {
    return index >= 0 && index < int(briefings_.size()) ? &briefings_[std::size_t(index)] : nullptr;
}

// The first record of a name stays; a later one is dropped without touching the stored fields.
bool QuestsDatabase::AddQuest(const QuestRecord& record) {
    if (questIndex_.Find(record.name))
        return false;
    quests_.push_back(record);
    // The index takes the position after the push, so the first quest is stored as 0.
    questIndex_.Set(record.name, int(quests_.size()) - 1);
    return true;
}

bool QuestsDatabase::AddBriefing(const QuestBriefing& record) {
    if (briefingIndex_.Find(record.name))
        return false;
    briefings_.push_back(record);
    briefingIndex_.Set(record.name, int(briefings_.size()) - 1);
    return true;
}

// True means that the image was a registry file, not that something was added: the results of
// AddQuest and AddBriefing are ignored, and a known quest name does not stop its briefings from
// being tried.
bool QuestsDatabase::AddQuestFile(const void* image, std::size_t size) {
    CFileRegistry reg;
    if (!image || !reg.IsValidBuffer(image, size))
        return false;

    QuestRecord quest;
    quest.name = reg.GetString("quest", "name", "");
    quest.exp = reg.GetFloat("quest", "exp", 0.0f);
    quest.money = reg.GetFloat("quest", "money", 0.0f);
    quest.zoneIndex = reg.GetInt("quest", "zone index", 0);
    // The registry gives a signed number; the cast wraps, so -1 becomes 4294967295.
    quest.order = std::uint32_t(reg.GetInt("quest", "order", 0));
    std::vector<std::string> places;
    reg.GetStringArray("quest", "questplaces", places);
    for (const std::string& entry : places) {
        // An entry such as "{10.5;20}" loses its braces, splits at the semicolon and adds 10.5 and
        // 20 to the flat list.
        std::string_view s = entry;
        while (!s.empty() && s.front() == '{')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == '}')
            s.remove_suffix(1);
        std::vector<std::string> fields;
        SplitFields(std::string(s).c_str(), fields, ';');
        // Skipping entries without exactly two fields keeps the list in whole x, y pairs, so the
        // even positions stay x.
        if (fields.size() != 2)
            continue;
        quest.questPlaces.push_back(ParseDecimal(fields[0]));
        quest.questPlaces.push_back(ParseDecimal(fields[1]));
    }
    AddQuest(quest);

    QuestBriefing briefing;
    for (const char* section : {"briefing receive", "briefing reject", "briefing complete"}) {
        ReadBriefingSection(reg, section, briefing);
        AddBriefing(briefing);
    }
    return true;
}

bool QuestsDatabase::ReadImage(const std::uint8_t* data, std::size_t size) {
    CDatabaseReader reader;
    if (!reader.Open(data, size))
        return false;
    std::vector<QuestRecord> quests;
    std::vector<QuestBriefing> briefings;
    ReadTable(reader, 1, quests);
    ReadTable(reader, 2, briefings);
    // Records wait in local vectors until this check, so a refused image adds nothing to the
    // shared tables.
    if (!reader.Finish())
        return false;
    for (QuestRecord& q : quests) {
        quests_.push_back(std::move(q));
        // Reads the name from the stored record, because q has been moved from.
        questIndex_.Set(quests_.back().name, int(quests_.size()) - 1);
    }
    for (QuestBriefing& b : briefings) {
        briefings_.push_back(std::move(b));
        briefingIndex_.Set(briefings_.back().name, int(briefings_.size()) - 1);
    }
    return true;
}

void QuestsDatabase::ResetForTests() {
    quests_.clear();
    briefings_.clear();
    questIndex_.Clear();
    briefingIndex_.Clear();
}

QuestsDatabase& GetQuestsDatabase() {
    static QuestsDatabase database;
    return database;
}

int LoadQuestsDatabase(QuestsDatabase& database, const std::string& resourcePath) {
    return LoadDatabaseEntry(database, resourcePath, "database.res", "quests.qdb",
                             "Can't open quests database\n");
}
