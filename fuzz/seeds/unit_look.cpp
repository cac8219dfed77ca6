// Seeds for the unit look fuzz target: a hero dressed in every armour kind,
// armed with both weapons and selecting each slot; ids beyond the tables.
#include <cstdint>
#include <vector>

#include "seed_folder.h"

namespace {

void Op(std::vector<std::uint8_t>& out, std::uint8_t op, const std::vector<std::uint32_t>& ids) {
    out.push_back(op);
    out.push_back(static_cast<std::uint8_t>(ids.size()));
    for (std::uint32_t id : ids)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    std::vector<std::uint8_t> dressed;
    Op(dressed, 0,
       {0x00000000u, 0x00010001u, 0x00020000u, 0x00030001u, 0x00040000u, 0x00050000u, 0x00060001u});
    Op(dressed, 1, {0x00000000u, 0x00010001u});
    Op(dressed, 4, {1u});
    Op(dressed, 3, {1u, 4u});
    folder.Save("dressed", dressed);
    std::vector<std::uint8_t> beyond;
    Op(beyond, 0,
       {0x00080000u, 0x00000002u, 0xFFFF0000u, 0x0000FFFFu, 0x00070000u, 0xFFFFFFFFu, 0x7FFF7FFFu});
    Op(beyond, 1, {0x00020000u, 0x00000002u, 0xFFFFFFFFu, 0x00000000u});
    Op(beyond, 4, {7u});
    Op(beyond, 2, {0x00000000u, 0x00000000u});
    folder.Save("beyond", beyond);
    return 0;
}
