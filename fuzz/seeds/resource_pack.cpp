// Seed packs: empty, a few entries with shared chains and folders, and a
// larger one.
#include <string>

#include "seed_folder.h"
#include "writers/res_writer.h"
#include "writers/text_pack_writer.h"

// Builds four packs and writes each straight to its path in the seed folder: one with no entries,
// a small one, one of texts and one with 64 entries.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    reswriter::ResPackWriter().WriteFile(folder.Path("empty.res"));

    reswriter::ResPackWriter small;
    small.Add("abc", "first");
    small.Add("cba", "second");
    small.Add("maps\\a.mob", "mob");
    small.Add("empty", "");
    small.WriteFile(folder.Path("small.res"));

    textwriter::TextPackWriter texts;
    texts.AddString("hello", "Hello");
    texts.AddEntry("zones", "## comment\r\n#zone 1 2\r\na b");
    texts.WriteFile(folder.Path("texts.res"));

    reswriter::ResPackWriter larger;
    // Contents run from 0 to 63 bytes, so entry0.dat is empty; entry27.dat is 27 times the letter
    // b, since 27 % 26 is 1.
    for (int i = 0; i < 64; ++i)
        larger.Add("entry" + std::to_string(i) + ".dat", std::string(std::size_t(i), char('a' + i % 26)));
    larger.WriteFile(folder.Path("larger.res"));
    return folder.ExitCode();
}
