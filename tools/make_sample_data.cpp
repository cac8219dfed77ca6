// Builds the sample data set that run.sh starts the game on, with the same
// writers the tests use for their fixtures.
#include "sample_graph.h"
#include "writers/aiinfo_writer.h"
#include "writers/camera_path_writer.h"
#include "writers/effects_writer.h"
#include "writers/figure_writer.h"
#include "writers/lights_writer.h"
#include "writers/message_base_writer.h"
#include "writers/party_form_writer.h"
#include "writers/sample_controls.h"
#include "writers/sample_game_data.h"
#include "writers/sample_materials.h"
#include "writers/sample_mob.h"
#include "writers/sample_music.h"
#include "writers/sample_network_data.h"
#include "writers/sample_scene.h"
#include "writers/sample_shell_data.h"
#include "writers/sample_sounds.h"
#include "writers/sample_texts.h"
#include "writers/sample_textures.h"
#include "writers/sample_zone.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in || bytes.empty())
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_data OUTPUT_FOLDER\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "make_sample_data: cannot create \"%s\": %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    try {
        textwriter::WriteSampleTextPacks((std::filesystem::path(argv[1]) / "res").string());
        writers::WriteSampleTexturePacks((std::filesystem::path(argv[1]) / "res").string());
        effectswriter::WriteGfxPack((std::filesystem::path(argv[1]) / "res").string());
        writers::WriteSampleMaterialPack((std::filesystem::path(argv[1]) / "res").string());
        shellwriter::WriteSampleShellData(argv[1]);
        campathwriter::WriteSampleCameraPaths(argv[1]);
        lightswriter::WriteSampleLights(argv[1]);
        figurewriter::WriteSampleFigurePacks((std::filesystem::path(argv[1]) / "res").string());
        gamedatawriter::WriteSampleDatabasePacks((std::filesystem::path(argv[1]) / "res").string());
        writers::WriteOutroPack((std::filesystem::path(argv[1]) / "res").string());
        writers::WriteSampleSoundPack((std::filesystem::path(argv[1]) / "res").string());
        musicwriter::WriteSampleMusic(argv[1], (std::filesystem::path(argv[1]) / "res").string());
        writers::WriteSampleZone(argv[1]);
        aiinfowriter::WriteSampleAiInfo((std::filesystem::path(argv[1]) / "res").string());
        samplegraph::WriteSampleGraph(argv[1], (std::filesystem::path(argv[1]) / "res").string(),
                                      writers::kSampleZoneMap);
        writers::WriteSampleMobFile(argv[1]);
        writers::WriteSecondSampleZone(argv[1]);
        writers::WriteSampleScene(argv[1]);
        messagebasewriter::SampleMessageBase().WriteFile(
            (std::filesystem::path(argv[1]) / "res" / "SMessBase.reg").string());
        partywriter::WriteSamplePartyFolder(argv[1]);
        // The game looks for zones in "maps"; the copies at the top stay for
        // the tools that read them there.
        const std::filesystem::path maps = std::filesystem::path(argv[1]) / "maps";
        std::filesystem::create_directories(maps);
        for (const char* ext : {".mpr", ".mob", ".grp"}) {
            const std::string name = std::string(writers::kSampleZoneMap) + ext;
            std::filesystem::copy_file(std::filesystem::path(argv[1]) / name, maps / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        // The main menu's zone, loaded at every start, stands on the sample
        // zone's map and carries its graph, as a shipped zone does: the game
        // need not work the graph out while the player waits for the menu.
        const std::vector<std::uint8_t> menuGraph =
            ReadBytes(maps / (std::string(writers::kSampleZoneMap) + ".grp"));
        writers::WriteSampleNetworkData(argv[1], &menuGraph);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_data: %s\n", e.what());
        return 1;
    }
    return 0;
}
