// Campaign map lists as map packs bring them: arbitrary text as the entry
// "map.txt" of a text pack, read twice into one list (the second read amends
// the last zone of the first). Every thalm's zone list must index the zones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

#include "foundation/text_manager.h"
#include "world/world_map_list.h"
#include "writers/text_pack_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    static const std::string path = "/tmp/fuzz_map_list_" + std::to_string(::getpid()) + ".res";
    textwriter::TextPackWriter pack;
    pack.AddEntry("map.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    pack.WriteFile(path);

    CTextManager texts;
    std::string error;
    if (!texts.TryAddPack(path.c_str(), &error))
        __builtin_trap();
    CWorldMapList list;
    if (list.ParseFile(texts, "map.txt") != (size > 0))
        __builtin_trap();
    const std::size_t firstZones = list.GetZoneCount();
    list.ParseFile(texts, "map.txt");
    // The second read only adds zones, but not always as many as the first:
    // records before its first "#zone" now amend the last zone and read their
    // data lines, which moves where later records are found.
    if (list.GetZoneCount() < firstZones)
        __builtin_trap();
    for (std::size_t i = 0; i < list.GetThalmCount(); ++i)
        for (std::int32_t zone : list.GetThalm(i)->zones)
            if (zone < 0 || static_cast<std::size_t>(zone) >= list.GetZoneCount())
                __builtin_trap();
    for (std::size_t i = 0; i < list.GetZoneCount(); ++i) {
        const CWorldZoneRecord* zone = list.GetZone(i);
        if (list.FindZoneIndex(zone->zoneName) > static_cast<std::int32_t>(i))
            __builtin_trap();
    }
    return 0;
}
