/*
 * Builds a sample zone on disk from in-memory records. WriteSampleZone drives the path:
 * SampleRecords and SampleScript feed ObjectFile, which wraps them in a root chunk,
 * BuildObjectFile turns that chunk into bytes, and WriteBytes stores them beside the map archive.
 * The functions share no state except the file system, where BuildObjectFile passes its bytes
 * through a temporary file. AddSampleZoneModels stands apart from this path, so a caller that
 * needs the models has to call it as well.
 */
#include "writers/zone_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "writers/ai_zone_writer.h"
#include "writers/figure_writer.h"
#include "writers/mob_writer.h"

namespace zonewriter {

// The zone number changes only the x coordinate of the first five records: the lever is at x = 14
// in zone 0 and at x = 18 for any other number. The light, sounds and particles stay where they
// are, and the ids are the same in both zones, so an id alone does not tell the zones apart.
std::vector<ChunkFields> SampleRecords(int zone) {
    const float shift = zone == 0 ? 0.0f : 4.0f;
    std::vector<ChunkFields> records;

    mobwriter::ObjectFields tree;
    tree.id = kStaticTreeId;
    tree.kind = 53;
    tree.modelName = "fpwall";
    tree.position = {10.0f + shift, 10.0f, 1.0f};
    records.push_back(mobwriter::Object(tree));

    // Starts as a copy of the finished tree record, so kind and model carry over; a later change
    // to those fields of the tree changes this record too.
    mobwriter::ObjectFields scripted = tree;
    scripted.id = kScriptedTreeId;
    scripted.position = {12.0f + shift, 10.0f, 1.0f};
    scripted.scriptName = "OldOak";
    records.push_back(mobwriter::Object(scripted));

    mobwriter::LeverFields lever;
    lever.object.id = kLeverId;
    lever.object.kind = 60;
    lever.object.modelName = "fpmarker";
    lever.object.position = {14.0f + shift, 12.0f, 1.0f};
    lever.object.dynamic = 1;
    records.push_back(mobwriter::Lever(lever));

    mobwriter::FireFields fire;
    fire.object.id = kFireId;
    fire.object.kind = 58;
    fire.object.modelName = "fpmarker";
    fire.object.position = {16.0f + shift, 14.0f, 1.0f};
    fire.flameOffset = {0.0f, 0.0f, 0.5f};
    fire.flameSize = 0.5f;
    records.push_back(mobwriter::Fire(fire));

    mobwriter::UnitFields unit;
    unit.object.id = kUnitId;
    unit.object.kind = 50;
    unit.object.modelName = "fpmarker";
    unit.object.position = {20.0f + shift, 20.0f, 1.0f};
    unit.object.side = 2;
    unit.unitPrototype = "Wolf";
    unit.object.prototypeName = "Wolf";
    records.push_back(mobwriter::Unit(unit));

    mobwriter::LightFields light;
    light.id = kLightId;
    light.position = {8.0f, 8.0f, 3.0f};
    light.colour = {1.0f, 0.5f, 0.25f};
    light.range = 12.0f;
    records.push_back(mobwriter::Light(light));

    // No position is set here, so this source keeps the default one, unlike the plain sound below.
    mobwriter::SoundFields ambient;
    ambient.id = kAmbientSoundId;
    ambient.waves = {"nature\\wind1.wav", "nature\\wind2.wav"};
    ambient.ambient = 1;
    records.push_back(mobwriter::Sound(ambient));

    mobwriter::SoundFields sound;
    sound.id = kSoundId;
    sound.waves = {"nature\\brook.wav"};
    sound.position = {24.0f, 24.0f, 1.0f};
    records.push_back(mobwriter::Sound(sound));

    mobwriter::ParticleFields particles;
    particles.id = kParticleId;
    particles.position = {30.0f, 12.0f, 1.0f};
    particles.particleType = 3;
    particles.strength = 0.5f;
    records.push_back(mobwriter::Particle(particles));
    return records;
}

std::string SampleScript(int zone) {
    return zone == 0 ? "GlobalVars()\nWorldScript()\n{\n}\n" : "GlobalVars()\nWorldScript()\n{\n}\n";
}

ChunkFields ObjectFile(const std::vector<ChunkFields>& records, const std::string& script,
                       const mobwriter::EnvironmentFields& environment) {
    std::vector<ChunkFields> top;
    top.push_back(mobwriter::Environment(environment));
    top.push_back(mobwriter::RecordList(records));
    top.push_back(mobwriter::SideTable(mobwriter::DefaultRelations(), {}));
    top.push_back(mobwriter::Script(script));
    return mobwriter::File(std::move(top));
}

// A null graph appends nothing, while an empty one still appends the eight-byte header. The
// temporary name depends only on the process id, so calls within one process must not overlap.
std::vector<std::uint8_t> BuildObjectFile(const ChunkFields& root, const std::vector<std::uint8_t>* graph) {
    const std::string temp =
        (std::filesystem::temp_directory_path() / ("zone_writer_" + std::to_string(::getpid()) + ".mob"))
            .string();
    if (!WriteChunkFile(temp, root))
        throw std::runtime_error("cannot write " + temp);
    std::ifstream in(temp, std::ios::binary);
    // Stream-buffer iterators copy every byte, whitespace included; the extra parentheses keep
    // this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(temp.c_str());
    if (graph) {
        AppendU32(bytes, kGraphRecord);
        // The stored size counts the two header words too: an empty graph gives 8, a graph of 100
        // bytes gives 108.
        AppendU32(bytes, static_cast<std::uint32_t>(graph->size() + 8));
        bytes.insert(bytes.end(), graph->begin(), graph->end());
    }
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here as well, since it leaves the stream in a failed state and the
    // write then does nothing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteSampleZone(const std::string& mapsFolder, const std::string& resourceFolder,
                     const std::string& name, int zone) {
    std::filesystem::create_directories(mapsFolder);
    std::filesystem::create_directories(resourceFolder);
    aizonewriter::WriteWaterZone(mapsFolder, name + ".mpr");
    // The water zone writer leaves this file in the maps folder. Renaming replaces an older copy
    // at the target, but throws if the two folders are on different file systems.
    std::filesystem::rename(std::filesystem::path(mapsFolder) / "aiinfo.res",
                            std::filesystem::path(resourceFolder) / "aiinfo.res");
    const std::vector<std::uint8_t> empty;
    WriteBytes(mapsFolder + "/" + name + ".mob",
               BuildObjectFile(ObjectFile(SampleRecords(zone), SampleScript(zone)), &empty));
}

void AddSampleZoneModels(reswriter::ResPackWriter& pack) {
    for (const figurewriter::ModelSet& set : figurewriter::SampleFootprintModels())
        figurewriter::AddModelSet(pack, set);
}

} // namespace zonewriter
