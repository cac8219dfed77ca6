// Seed registry files: one of every value type, an empty file, a key without
// values and the smallest example.
#include "seed_folder.h"
#include "writers/reg_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();

    regwriter::RegFileWriter example;
    example.AddInt("General", "Width", 640);
    example.WriteFile(folder.Path("example.reg"));

    regwriter::RegFileWriter all;
    all.AddInt("Rules", "int", -5);
    all.AddFloat("Rules", "float", 2.75f);
    all.AddString("Rules", "string", "text");
    all.AddIntArray("Rules", "ints", {1, 2, 3});
    all.AddFloatArray("Rules", "floats", {0.5f});
    all.AddStringArray("Rules", "strings", {"a", "bb", ""});
    all.AddIntArray("Other", "none", {});
    all.AddKey("Empty");
    all.WriteFile(folder.Path("all.reg"));

    regwriter::RegFileWriter().WriteFile(folder.Path("empty.reg"));
    return folder.ExitCode();
}
