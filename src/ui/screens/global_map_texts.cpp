/*
 * Looks up titles and map positions through the text manager's one cursor, so the calls depend on
 * their order: open an entry, move to the record, read, close. Titles share one helper, and
 * positions share the reader for the line after a record. A lookup that finds nothing returns the
 * default it started with, an empty string or the zero position.
 */
#include "ui/screens/global_map_texts.h"

#include <vector>

#include "foundation/text_manager.h"
#include "world/world_map_list.h"

namespace globalmap {
namespace {

constexpr const char* kPositionEntry = "map.txt";

std::string FirstLine(CTextManager& texts, const std::string& entry) {
    std::string line;
    if (texts.OpenEntry(entry.c_str())) {
        texts.ReadLine(line, false);
    }
    // Reached whether or not the entry opened, so both outcomes leave through the same close.
    texts.CloseEntry();
    return line;
}

// Reads the three numbers of the line after the cursor's record line.
MapPosition ReadPositionLine(CTextManager& texts) {
    MapPosition position;
    std::vector<std::string> words;
    if (!texts.NextLine() || !texts.ReadLineWords(words, false)) {
        return position;
    }
    // Pads a short line so the three indexes below exist: "12 5" reads as (12, 5, 0). Words past
    // the third are ignored.
    words.resize(words.size() < 3 ? 3 : words.size(), "0");
    position.x = MapListFloat(words[0]);
    position.y = MapListFloat(words[1]);
    position.z = MapListFloat(words[2]);
    return position;
}

} // namespace

std::string ThalmTitle(CTextManager& texts, const std::string& island) {
    return FirstLine(texts, "thalm " + island);
}

std::string ZoneTitle(CTextManager& texts, const std::string& zone) {
    return FirstLine(texts, "zone " + zone);
}

std::string QuestTitle(CTextManager& texts, const std::string& questId) {
    return FirstLine(texts, "quest " + questId);
}

MapPosition QuestPosition(CTextManager& texts, const std::string& questId) {
    MapPosition position;
    if (texts.OpenEntry(kPositionEntry) && texts.FindRecord(("#quest " + questId).c_str())) {
        position = ReadPositionLine(texts);
    }
    texts.CloseEntry();
    return position;
}

MapPosition ZonePosition(CTextManager& texts, const std::string& zone) {
    MapPosition position;
    // The order of the && chain matters: the "#position" search goes on from the zone's record.
    if (texts.OpenEntry(kPositionEntry) && texts.FindRecord(("#zone " + zone).c_str()) &&
        texts.FindRecord("#position")) {
        position = ReadPositionLine(texts);
    }
    texts.CloseEntry();
    return position;
}

} // namespace globalmap
