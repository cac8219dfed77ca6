// Seed instruction sets: empty, a full one over the sample databases, and one
// naming unknown records in upper case.
#include "seed_folder.h"
#include "writers/item_save_writer.h"

// Turns instruction set forms into bytes and saves one seed for each: a default form, one with its
// lists filled, and an odd one. The save lambda does the conversion, so main only has to fill in
// the fields.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using namespace itemsavewriter;
    auto save = [&](const char* name, const InstructionSetForm& form) {
        const auto bytes = InstructionSetBytes(form);
        folder.Save(name, bytes.data(), bytes.size());
    };
    save("empty.bin", {});
    InstructionSetForm full;
    full.armors = {"leather jacket"};
    full.weapons = {"short sword", "hunting bow"};
    full.quickItems = {"potion", "wand", "scroll"};
    full.materials = {{"iron", 1, 5, 5}, {"oak", 0, 3, 2}, {"leather", 2, 2, 2}};
    full.spells = {"fa", "campfire"};
    full.runes = {"ra", "da"};
    save("full.bin", full);
    InstructionSetForm odd;
    odd.armors = {"LEATHER JACKET", "cloak"};
    // "IRON" differs from the "iron" of the full set only in case, and its first amount is the
    // largest signed 32-bit value, so adding to it would overflow.
    odd.materials = {{"Paper", 0, 1, 1}, {"IRON", 0, 2147483647, 7}};
    odd.runes = {"zz"};
    save("odd.bin", odd);
    return folder.ExitCode();
}
