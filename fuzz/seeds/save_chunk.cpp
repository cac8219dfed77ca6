// Seeds for the save chunk fuzz target: a tag byte (0 scenario, 1 zone state,
// 2 party file), then a chunk of each body kind written by the chunk writer.
#include <string>
#include <vector>

#include "foundation/save_chunk.h"
#include "seed_folder.h"
#include "writers/save_chunk_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool Save(SeedFolder& folder, const std::string& name, std::uint8_t tagIndex, const Bytes& chunk) {
    Bytes all(1, tagIndex);
    all.insert(all.end(), chunk.begin(), chunk.end());
    return folder.Save(name, all);
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    Bytes payload;
    for (int i = 0; i < 600; ++i)
        payload.push_back(static_cast<std::uint8_t>(i % 11 == 0 ? i * 7 : 'z' - i % 5));
    const std::uint32_t tags[] = {kScenarioSaveTag, kZoneSaveTag, kPartyFileTag};
    for (std::uint8_t t = 0; t < 3; ++t) {
        for (int version : {90, 104, 113}) {
            Save(folder, "chunk_" + std::to_string(t) + "_" + std::to_string(version), t,
                 writers::BuildSaveChunk(tags[t], version, payload));
        }
    }
    Save(folder, "empty_zone", 1, writers::BuildSaveChunk(kZoneSaveTag, 113, {}));
    return folder.ExitCode();
}
