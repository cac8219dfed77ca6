// Seed registry files: one of every value type, an empty file, a key without
// values and the smallest example.
#include <cstdio>
#include <filesystem>

#include "writers/reg_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_file_registry FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    regwriter::RegFileWriter example;
    example.AddInt("General", "Width", 640);
    example.WriteFile((folder / "example.reg").string());

    regwriter::RegFileWriter all;
    all.AddInt("Rules", "int", -5);
    all.AddFloat("Rules", "float", 2.75f);
    all.AddString("Rules", "string", "text");
    all.AddIntArray("Rules", "ints", {1, 2, 3});
    all.AddFloatArray("Rules", "floats", {0.5f});
    all.AddStringArray("Rules", "strings", {"a", "bb", ""});
    all.AddIntArray("Other", "none", {});
    all.AddKey("Empty");
    all.WriteFile((folder / "all.reg").string());

    regwriter::RegFileWriter().WriteFile((folder / "empty.reg").string());
    return 0;
}
