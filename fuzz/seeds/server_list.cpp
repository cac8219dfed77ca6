// Seeds for the server list target: address books of a few servers, with and
// without their cached descriptions, under several sort modes.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/session_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    writers::SessionFields north;
    north.serverName = "North";
    north.mapName = "Marsh";
    writers::SessionFields south = north;
    south.serverName = "South";
    const writers::Bytes book = writers::AddressBook(
        {{writers::StoredAddress(127, 0, 0, 1, 8888), writers::SessionDescription(north)},
         {writers::StoredAddress(10, 0, 0, 2, 8888), writers::SessionDescription(south)},
         {writers::StoredAddress(10, 0, 0, 3, 8888), {}}},
        4);
    for (std::uint8_t selector : {0, 1, 0x26, 0x87, 0xF8}) {
        writers::Bytes seed{selector};
        seed.insert(seed.end(), book.begin(), book.end());
        folder.Save("book_" + std::to_string(selector), seed);
    }
    return folder.ExitCode();
}
