/*
 * Turns voice sets into a database image by nesting records: a block for each table with sets, a
 * record for each set, a nested record for each list and another for each line. AckTagOfEvent
 * stands apart and gives the key for VoiceSet::lists.
 */
#include "writers/acks_db_writer.h"

namespace ackswriter {

int AckTagOfEvent(int event) {
    // Pairs of event and tag, in tag order, not event order: event 12 gives 33, event 41 gives 32,
    // and event 22 is not listed and gives -1.
    static const int kTags[][2] = {
        {0, 10},  {1, 11},  {2, 12},  {3, 13},  {4, 14},  {5, 15},  {6, 16},  {7, 17},  {8, 18},
        {9, 19},  {11, 20}, {13, 21}, {14, 22}, {15, 23}, {16, 24}, {17, 25}, {18, 26}, {19, 27},
        {28, 28}, {29, 29}, {30, 30}, {31, 31}, {41, 32}, {12, 33}, {20, 34}, {21, 35}, {10, 36},
        {35, 37}, {36, 38}, {32, 39}, {33, 40}, {42, 41}, {34, 42}, {39, 43}, {40, 44},
    };
    for (const auto& t : kTags)
        if (t[0] == event)
            return t[1];
    return -1;
}

dbwriter::Record SetRecord(const VoiceSet& set) {
    dbwriter::Record r;
    r.Text(1, set.name);
    for (const auto& [tag, lines] : set.lists) {
        dbwriter::Record list;
        for (const Line& l : lines) {
            dbwriter::Record e;
            e.Text(1, l.sound).Int(2, l.chance).Text(3, l.text).Text(4, l.key);
            if (l.mask)
                e.UInt(10, l.mask);
            list.Nested(1, e);
        }
        r.Nested(tag, list);
    }
    return r;
}

std::vector<std::uint8_t> AcksImage(const std::vector<VoiceSet>& ackSets, const std::vector<VoiceSet>& alarmSets,
                                    const std::vector<VoiceSet>& extraSets) {
    std::vector<dbwriter::Block> blocks;
    const std::vector<VoiceSet>* tables[3] = {&ackSets, &alarmSets, &extraSets};
    for (int i = 0; i < 3; ++i) {
        if (tables[i]->empty())
            continue;
        std::vector<dbwriter::Record> records;
        for (const VoiceSet& s : *tables[i])
            records.push_back(SetRecord(s));
        // The tag comes from the table's place, so a skipped table does not shift the others:
        // without alarm sets the tags are 1 and 3.
        blocks.push_back({i + 1, std::move(records)});
    }
    return dbwriter::DatabaseImage(blocks);
}

} // namespace ackswriter
