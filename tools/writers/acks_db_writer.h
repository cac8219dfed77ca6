// Writes "acks.db": the voice sets of unit kinds. Root tag 1 the main sets
// (lists in tags 10..44, tag 32 the idle remarks with their situation masks),
// tag 2 the alarm sets (tags 10..14), tag 3 the extra sets (tags 10, 11).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "writers/database_writer.h"

namespace ackswriter {

struct Line {
    std::string sound;
    std::int32_t chance = 100;
    std::string text;
    std::string key;
    std::uint32_t mask = 0; // written only in the idle remarks' list
};

// A voice set: its name and its lists by file tag.
struct VoiceSet {
    std::string name;
    std::map<int, std::vector<Line>> lists;
};

// The file tag of a main set's list for a say event (the idle remarks are
// 41, the named phrases 42); -1 for an event without a list.
int AckTagOfEvent(int event);

dbwriter::Record SetRecord(const VoiceSet& set);
// Tables that are empty are left out of the file.
std::vector<std::uint8_t> AcksImage(const std::vector<VoiceSet>& ackSets, const std::vector<VoiceSet>& alarmSets,
                                    const std::vector<VoiceSet>& extraSets);

} // namespace ackswriter
