// Writes a few inputs for the squeeze fuzz target: a leading byte for the
// largest raw length, then blocks written through one codec state.
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/squeeze_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Saves squeezed blocks behind a lead byte, with raw messages that range from similar short texts
// and runs of one byte to computed bytes and a single character.
bool Save(SeedFolder& folder, const char* name, std::uint8_t lead, const Bytes& bytes) {
    Bytes all(1, lead);
    all.insert(all.end(), bytes.begin(), bytes.end());
    return folder.Save(name, all);
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    std::vector<Bytes> messages;
    for (int i = 0; i < 12; ++i)
        messages.push_back(Text("move unit " + std::to_string(i * 7) + " to 120 " + std::to_string(40 + i) +
                                " state idle idle idle"));
    Save(folder, "messages", 12, writers::BuildSqueezedBlocks(messages));
    // The empty third message adds a block with no raw bytes after the two runs.
    Save(folder, "runs", 20, writers::BuildSqueezedBlocks({Bytes(300, 0), Bytes(300, 0x41), {}}));
    Bytes mixed;
    for (int i = 0; i < 2000; ++i)
        mixed.push_back(static_cast<std::uint8_t>((i * i * 31 + i / 7) & 0xFF));
    // Passing the same bytes twice makes the second block a full repeat of the first.
    Save(folder, "mixed", 16, writers::BuildSqueezedBlocks({mixed, mixed}));
    Save(folder, "single", 1, writers::BuildSqueezedBlocks({Text("A")}));
    return folder.ExitCode();
}
