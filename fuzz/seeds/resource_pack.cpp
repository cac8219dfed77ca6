// Seed packs: empty, a few entries with shared chains and folders, and a
// larger one.
#include <cstdio>
#include <filesystem>
#include <string>

#include "writers/res_writer.h"
#include "writers/text_pack_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_resource_pack FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    reswriter::ResPackWriter().WriteFile((folder / "empty.res").string());

    reswriter::ResPackWriter small;
    small.Add("abc", "first");
    small.Add("cba", "second");
    small.Add("maps\\a.mob", "mob");
    small.Add("empty", "");
    small.WriteFile((folder / "small.res").string());

    textwriter::TextPackWriter texts;
    texts.AddString("hello", "Hello");
    texts.AddEntry("zones", "## comment\r\n#zone 1 2\r\na b");
    texts.WriteFile((folder / "texts.res").string());

    reswriter::ResPackWriter larger;
    for (int i = 0; i < 64; ++i)
        larger.Add("entry" + std::to_string(i) + ".dat", std::string(std::size_t(i), char('a' + i % 26)));
    larger.WriteFile((folder / "larger.res").string());
    return 0;
}
