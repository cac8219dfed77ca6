// Writes a few inputs for the squeeze fuzz target: a leading byte for the
// largest raw length, then blocks written through one codec state.
#include <cstdio>
#include <string>
#include <vector>

#include "writers/squeeze_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool Save(const std::string& path, std::uint8_t lead, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fputc(lead, f) != EOF && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 1;
    }
    const std::string folder = std::string(argv[1]) + "/";
    std::vector<Bytes> messages;
    for (int i = 0; i < 12; ++i)
        messages.push_back(Text("move unit " + std::to_string(i * 7) + " to 120 " + std::to_string(40 + i) +
                                " state idle idle idle"));
    bool ok = Save(folder + "messages", 12, writers::BuildSqueezedBlocks(messages));
    ok = Save(folder + "runs", 20, writers::BuildSqueezedBlocks({Bytes(300, 0), Bytes(300, 0x41), {}})) && ok;
    Bytes mixed;
    for (int i = 0; i < 2000; ++i)
        mixed.push_back(static_cast<std::uint8_t>((i * i * 31 + i / 7) & 0xFF));
    ok = Save(folder + "mixed", 16, writers::BuildSqueezedBlocks({mixed, mixed})) && ok;
    ok = Save(folder + "single", 1, writers::BuildSqueezedBlocks({Text("A")})) && ok;
    return ok ? 0 : 1;
}
