// "acks.db" images: a refused one changes nothing, an accepted one answers
// every name it holds, and the say-event map of each set points into it.
#include <cstddef>
#include <cstdint>

#include "sound/voices/acks_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AcksDatabase db;
    if (!db.ReadImage(data, size)) {
        if (!db.GetAckSets().empty() || !db.GetAlarmSets().empty() || !db.GetExtraSets().empty())
            __builtin_trap();
        return 0;
    }
    std::size_t lines = 0;
    for (const AckSet& set : db.GetAckSets()) {
        if (!db.FindAckSet(set.name))
            __builtin_trap();
        for (std::uint32_t event = 0; event <= 45; ++event)
            if (const SoundList* list = set.Find(event))
                for (const SoundEntry& entry : *list)
                    lines += entry.key.size() + entry.sound().size();
        for (const ConditionalSoundEntry& entry : set.conditional)
            lines += entry.text.size();
    }
    for (const AlarmSoundSet& set : db.GetAlarmSets())
        if (!db.FindAlarmSoundSet(set.name))
            __builtin_trap();
    for (const ExtraSoundSet& set : db.GetExtraSets())
        if (!db.FindExtraSoundSet(set.name))
            __builtin_trap();
    return lines == SIZE_MAX ? 1 : 0;
}
