/*
 * Produces quest data in two forms: numbered database records grouped into two blocks, and a
 * registry file with named values. The two paths share the Briefing struct but not their code, so
 * a new field has to be added to both by hand. QuestFileImage fills one registry writer section by
 * section and builds the bytes at the end.
 */
#include "writers/quests_db_writer.h"

#include "writers/reg_writer.h"

namespace questswriter {

dbwriter::Record QuestEntry(const Quest& q) {
    dbwriter::Record r;
    // The field numbers are the format and do not follow the call order: money is 5 and the extra
    // text is 4.
    r.Text(0, q.name)
        .Float(1, q.exp)
        .Int(2, q.extraNumber)
        .Float(5, q.money)
        .Int(3, q.zoneIndex)
        .UInt(6, q.order)
        .FloatList(7, q.questPlaces)
        .Text(4, q.extraText);
    return r;
}

dbwriter::Record BriefingEntry(const Briefing& b) {
    dbwriter::Record r;
    // The numbering jumps from 3 to 5; no field 4 is set for a briefing.
    r.Text(0, b.name)
        .Float(1, b.exp)
        .Float(2, b.money)
        .TextList(3, b.giveItems)
        .TextList(5, b.removeItems)
        .TextList(6, b.giveQuests)
        .TextList(7, b.completeQuests)
        .TextList(8, b.availableZones)
        .TextList(9, b.completeZones)
        .Int(10, b.special);
    return r;
}

std::vector<std::uint8_t> QuestsImage(const std::vector<dbwriter::Record>& quests,
                                      const std::vector<dbwriter::Record>& briefings) {
    // Both blocks are passed even when a list is empty.
    return dbwriter::DatabaseImage({{1, quests}, {2, briefings}});
}

namespace {

void AddBriefing(regwriter::RegFileWriter& w, const char* section, const Briefing& b) {
    w.AddString(section, "name", b.name);
    w.AddFloat(section, "exp", b.exp);
    w.AddFloat(section, "money", b.money);
    // The table holds pointers into b, which outlives the loop, so no list is copied to test
    // whether it is empty. An empty list leaves its key out of the section.
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"give items", &b.giveItems},           {"remove items", &b.removeItems},
        {"give quests", &b.giveQuests},         {"complete quests", &b.completeQuests},
        {"available zones", &b.availableZones}, {"complete zones", &b.completeZones},
    };
    for (const auto& [key, list] : lists)
        if (!list->empty())
            w.AddStringArray(section, key, *list);
}

} // namespace

std::vector<std::uint8_t> QuestFileImage(const QuestFile& file) {
    regwriter::RegFileWriter w;
    w.AddString("quest", "name", file.name);
    w.AddFloat("quest", "exp", file.exp);
    w.AddFloat("quest", "money", file.money);
    w.AddInt("quest", "zone index", file.zoneIndex);
    w.AddInt("quest", "order", file.order);
    if (!file.questPlaces.empty())
        w.AddStringArray("quest", "questplaces", file.questPlaces);
    // The section names must stay distinct: repeating one would add "name" twice to the same key,
    // and the registry writer throws on that.
    AddBriefing(w, "briefing receive", file.receive);
    AddBriefing(w, "briefing reject", file.reject);
    AddBriefing(w, "briefing complete", file.complete);
    return w.Build();
}

} // namespace questswriter
