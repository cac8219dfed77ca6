// Quest files from quest folders (map packs of other players): any bytes.
// A file is refused or adds at most one quest and three briefings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gamedata/quests_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    QuestsDatabase db;
    const bool added = db.AddQuestFile(image.data(), image.size());
    if (!added && (db.GetQuestCount() != 0 || db.GetBriefingCount() != 0))
        std::abort();
    if (db.GetQuestCount() > 1 || db.GetBriefingCount() > 3)
        std::abort();
    if (added && db.GetQuest(0)->questPlaces.size() % 2 != 0)
        std::abort();
    // The same file again changes nothing.
    db.AddQuestFile(image.data(), image.size());
    if (db.GetQuestCount() > 1 || db.GetBriefingCount() > 3)
        std::abort();
    return 0;
}
