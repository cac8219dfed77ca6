/*
 * Writes the files a network game's sample data needs: a menu zone with map archive and object
 * file, an object file for the first network zone, a map pack and a start-up command file. The
 * pack is a text pack built in memory that holds a zone list, a quest, a briefing and the quest's
 * text. WriteSampleNetworkData puts it all on disk, creating the maps folder before anything goes
 * into it.
 */
#include "writers/sample_network_data.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "writers/chunk_writer.h"
#include "writers/map_list_writer.h"
#include "writers/mob_writer.h"
#include "writers/quests_db_writer.h"
#include "writers/sample_mob.h"
#include "writers/sample_zone.h"
#include "writers/text_pack_writer.h"
#include "writers/zone_writer.h"

namespace writers {

namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // Binary mode keeps the "\r\n" line ends of the text as they are; text mode on Windows would
    // turn each into "\r\r\n".
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Holds a single rock and no environment, side table or script. The rock stands at 60, 70, the
// same spot that SampleMapPack gives as the quest's place.
ChunkFields NetworkZoneObjects() {
    using namespace mobwriter;
    ObjectFields rock;
    rock.id = kNetworkZoneRockId;
    rock.kind = 55;
    rock.modelName = "st.rock1";
    rock.position = {60, 70, 0};
    return File({RecordList({Object(rock)})});
}

} // namespace

std::vector<std::uint8_t> SampleMapPack() {
    // This one name is the zone's name in the list, the folder part of the entry names and the
    // stem of the quest's receive and complete names.
    const std::string pack = kSamplePackName;
    MapListWriter list;
    list.Comment("The pack's own zone: the sample terrain and objects.")
        .Zone(pack, "Ardan", "game")
        .Res(kSampleZoneMap, kSampleZoneMap)
        .Weather("rain");

    questswriter::QuestFile quest;
    quest.name = kSamplePackQuest;
    quest.exp = 100;
    quest.money = 20;
    quest.questPlaces = {"{60;70}"};
    quest.receive.name = pack + "_1";
    quest.complete.name = pack + "_2";
    quest.complete.exp = 50;
    const std::vector<std::uint8_t> questBytes = questswriter::QuestFileImage(quest);

    textwriter::TextPackWriter texts;
    texts.AddEntry(pack + "\\map.txt", list.Text());
    // The quest image is binary, so the string is made from pointer and length; from the pointer
    // alone it would end at the first zero byte.
    texts.AddEntry(pack + "\\quest.reg",
                   std::string(reinterpret_cast<const char*>(questBytes.data()), questBytes.size()));
    texts.AddEntry(std::string("briefing ") + kSamplePackBriefing,
                   "#show Hero\r\nWolves again by the ford.\r\n##\r\n#show smith\r\n"
                   "Take the old road and keep to the water.\r\n##\r\n");
    // The entry name is built from the same constant as quest.name, so the two change together.
    texts.AddEntry(std::string("quest ") + kSamplePackQuest, "Wolves at the ford\r\n##\r\n");
    return texts.Build();
}

std::string SampleAutoexec() {
    // A new game starts at the default connection rates.
    return "rate 2500\r\nlocalrate 12500\r\n";
}

void WriteSampleNetworkData(const std::string& folder, const std::vector<std::uint8_t>* menuGraph) {
    const std::filesystem::path maps = std::filesystem::path(folder) / "maps";
    std::filesystem::create_directories(maps);
    const std::string menu = (maps / kMainMenuZoneMap).string();
    mapwriter::WriteArchive(SampleZoneArchive(), menu + ".mpr");
    const std::vector<std::uint8_t> emptyGraph;
    // Without a menu graph the address of an empty vector is passed, not null, giving an empty
    // graph as in the second sample zone.
    zonewriter::WriteBytes(menu + ".mob",
                           zonewriter::BuildObjectFile(SecondZoneMobFile(), menuGraph ? menuGraph : &emptyGraph));

    const std::string zone = (maps / (std::string(kFirstNetworkZone) + ".mob")).string();
    if (!WriteChunkFile(zone, NetworkZoneObjects()))
        throw std::runtime_error("cannot write " + zone);

    zonewriter::WriteBytes((maps / (std::string(kSamplePackName) + ".mq")).string(), SampleMapPack());
    // This file goes into the given folder itself, not into maps.
    WriteText(std::filesystem::path(folder) / "autoexec.cfg", SampleAutoexec());
}

} // namespace writers
