// Seeds for the game flow's campaign-state and downloaded-pack target: a few
// campaign states (battle screen and not, sequence numbers near the top) and
// the sample map pack.
#include <cstring>

#include "seed_folder.h"
#include "writers/map_list_writer.h"
#include "writers/quests_db_writer.h"
#include "writers/sample_network_data.h"
#include "writers/text_pack_writer.h"

namespace {

// Builds seeds whose first byte tells the two kinds of input apart: 0 stands before a campaign
// state, 1 before a map pack. Campaign writes the state as a fixed head followed by its variables,
// while main picks the sequence numbers and wraps the sample pack and a pack of its own.
struct Variable {
    const char* name;
    float value;
    std::uint32_t sequence;
};

// The head takes 11 bytes: the 0, start, mode and two 32-bit numbers. No count of variables is
// written, so they simply run to the end of the data. {"q.a", 1, 5} adds 1 + 3 + 4 + 4 = 12 bytes,
// which makes the "battle" seed 11 + 3 * 12 = 47 bytes long.
std::vector<std::uint8_t> Campaign(std::uint8_t start, std::uint8_t mode, std::uint32_t next, std::uint32_t highest,
                                   std::initializer_list<Variable> variables) {
    std::vector<std::uint8_t> out{0, start, mode};
    // Copies values as they lie in memory, so the byte order of the seeds is that of the machine
    // that runs this.
    auto put = [&out](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    put(&next, 4);
    put(&highest, 4);
    for (const Variable& v : variables) {
        // The length has a single byte, so names must stay within 255 characters to be written
        // whole.
        const std::uint8_t length = static_cast<std::uint8_t>(std::strlen(v.name));
        out.push_back(length);
        put(v.name, length);
        put(&v.value, 4);
        put(&v.sequence, 4);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("battle", Campaign(1, 1, 5, 6, {{"q.a", 1, 5}, {"q.b", 2, 6}, {"q.c", 3, 8}}));
    folder.Save("behind", Campaign(3, 1, 0, 10, {{"q.greenfold_a.w", 1, 0}, {"other", 2, 1}, {"q.d", 3, 11}}));
    folder.Save("screen", Campaign(2, 0, 3, 4, {{"q.a", 4, 9}, {"constr.current", 2, 1}}));
    // The highest number is the largest 32-bit value, so one more wraps to 0, which is the
    // sequence of "q.b" here.
    folder.Save("top", Campaign(0, 1, 0, 0xFFFFFFFFu, {{"q.a", 7, 0xFFFFFFFFu}, {"q.b", 1, 0}}));
    std::vector<std::uint8_t> pack{1};
    const std::vector<std::uint8_t> sample = writers::SampleMapPack();
    pack.insert(pack.end(), sample.begin(), sample.end());
    folder.Save("sample_pack", pack);
    // A pack under the name the target writes ("fz"), with its campaign data.
    textwriter::TextPackWriter texts;
    texts.AddEntry("fz\\map.txt", writers::MapListWriter().Zone("fz", "T", "game").Res("zone4", "zone4").Text());
    questswriter::QuestFile quest;
    quest.name = "fz.q";
    const std::vector<std::uint8_t> questBytes = questswriter::QuestFileImage(quest);
    // Built from a pair of iterators, so zero bytes inside the quest image do not cut the string
    // short.
    texts.AddEntry("fz\\quest.reg", std::string(questBytes.begin(), questBytes.end()));
    texts.AddEntry("briefing fz_1", "#show Hero\r\nhi\r\n##\r\n#show smith\r\nwork\r\n##\r\n");
    std::vector<std::uint8_t> own{1};
    const std::vector<std::uint8_t> built = texts.Build();
    own.insert(own.end(), built.begin(), built.end());
    folder.Save("own_pack", own);
    return folder.ExitCode();
}
