// Seed skill requests: each type with a typical index, location and name,
// followed by hero values.
#include <cstring>
#include <string>
#include <vector>

#include "seed_folder.h"

// Turns each row of a request table into one seed: three 32-bit integers, a length byte, the name,
// then the same twelve floats for every request. Files are numbered in table order, so inserting a
// row renames every seed after it.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    struct Request {
        std::int32_t type, index, location;
        const char* name;
    };
    const Request requests[] = {{0, 0, 0, "Strength"}, {0, 2, 0, "Intelligence"}, {1, 1, 0, "Archery"},
                                {2, 0, 0, "Science"},  {3, 1, 0, "perk15_0"},     {3, 3, 0, "perk22_0"},
                                {4, 0, 2, "armour"},   {5, 0, 0, "defense"},      {5, 0x100, 0, "attack"},
                                {6, 0, 0, "skills"},   {7, 0, 0, "item_spell"},   {-1, 0, 0, ""}};
    const float values[] = {0.5f, 60.0f, 0.25f, 12.0f, 41.0f, 35.0f, 0.6f, 3.0f, 0.3f, 1.0f, 2.5f, 1e30f};
    int n = 0;
    for (const Request& r : requests) {
        std::vector<std::uint8_t> bytes(12);
        std::memcpy(bytes.data(), &r.type, 4);
        std::memcpy(bytes.data() + 4, &r.index, 4);
        std::memcpy(bytes.data() + 8, &r.location, 4);
        const std::string name = r.name;
        // One byte holds the length, so a name may have at most 255 characters. "Archery" gives 12
        // + 1 + 7 + 48 = 68 bytes; the empty name in the last row gives a 0 and no characters.
        bytes.push_back(std::uint8_t(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        for (float v : values) {
            std::uint8_t word[4];
            std::memcpy(word, &v, 4);
            bytes.insert(bytes.end(), word, word + 4);
        }
        folder.Save("request" + std::to_string(n++) + ".bin", bytes.data(), bytes.size());
    }
    return folder.ExitCode();
}
