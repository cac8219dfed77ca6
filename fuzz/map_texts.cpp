// The global map's and the quest screen's text readers on text from packs:
// arbitrary bytes up to the first NUL as the entry "map.txt", the rest as the
// entry "quest q". Positions and quest points must come out finite, and every
// reader must leave no entry open.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unistd.h>

#include "foundation/text_manager.h"
#include "gamedata/quests_database.h"
#include "ui/screens/global_map_texts.h"
#include "ui/screens/quest_screen_texts.h"
#include "writers/text_pack_writer.h"

namespace {

bool Finite(const globalmap::MapPosition& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void CheckClosed(CTextManager& texts) {
    std::string line;
    if (texts.ReadLine(line, false) != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view map = input.substr(0, split);
    const std::string_view quest =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    static const std::string path = "/tmp/fuzz_map_texts_" + std::to_string(::getpid()) + ".res";
    textwriter::TextPackWriter pack;
    pack.AddEntry("map.txt", map);
    pack.AddEntry("quest q", quest);
    pack.AddEntry("zone a1", map);
    pack.WriteFile(path);
    CTextManager texts;
    std::string error;
    if (!texts.TryAddPack(path.c_str(), &error))
        __builtin_trap();

    for (const char* name : {"q", "a1", "a10", "", "x y"}) {
        if (!Finite(globalmap::QuestPosition(texts, name)) || !Finite(globalmap::ZonePosition(texts, name)))
            __builtin_trap();
        CheckClosed(texts);
        for (const auto& [x, y] : questtexts::QuestPoints(texts, name, nullptr, false))
            if (!std::isfinite(x) || !std::isfinite(y))
                __builtin_trap();
        CheckClosed(texts);
    }
    globalmap::ZoneTitle(texts, "a1");
    globalmap::QuestTitle(texts, "q");
    CheckClosed(texts);

    const questtexts::ObjectiveWords words{"done", "failed", "exp", "money"};
    QuestRecord record;
    record.exp = 10.0f;
    record.money = 5.0f;
    std::string text;
    // Every sub-objective counts as begun, so each record's lines are read.
    const bool found = questtexts::QuestDescription(
        texts, "a1", "q", &record, [](const std::string& name) { return float(name.size() % 4); }, words,
        text);
    if (found && quest.empty())
        __builtin_trap();
    if (!found && !text.empty())
        __builtin_trap();
    CheckClosed(texts);
    return 0;
}
