// Writes byte streams for the framed-link fuzz target: frames of many sizes,
// an empty frame, and a frame that claims more than the largest message.
#include <cstdint>
#include <vector>

#include "seed_folder.h"
#include "writers/datagram_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    writers::Bytes frames{0x35}; // the split seed
    for (int size : {1, 0, 17, 204, 205, 1000, 4000}) {
        writers::Bytes frame = writers::BuildFrame(writers::Bytes(static_cast<std::size_t>(size), 0x41));
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    folder.Save("frames", frames);
    writers::Bytes largest{0x11};
    writers::Bytes big = writers::BuildFrame(writers::Bytes(32764, 0x42));
    largest.insert(largest.end(), big.begin(), big.end());
    folder.Save("largest", largest);
    writers::Bytes bad{0x07, 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    folder.Save("too_long", bad);
    return folder.ExitCode();
}
