// Writes data packet lists for the peer-link fuzz target: in order, out of
// order, wrapped sequences, early and duplicate blocks, updates, removals and
// references.
#include <cstdint>
#include <vector>

#include "seed_folder.h"
#include "writers/datagram_writer.h"

namespace {

using writers::Bytes;

void Add(Bytes& list, const writers::DataPacketSpec& spec) {
    Bytes packet = writers::BuildDataPacket(spec);
    packet.erase(packet.begin()); // the target adds the kind byte
    list.push_back(static_cast<std::uint8_t>(packet.size()));
    list.push_back(static_cast<std::uint8_t>(packet.size() >> 8));
    list.insert(list.end(), packet.begin(), packet.end());
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    Bytes stream;
    for (int i = 0; i < 6; ++i) {
        writers::DataPacketSpec spec;
        spec.sequence = static_cast<std::uint16_t>(65533 + i);
        spec.blockOffset = static_cast<std::uint16_t>(i * 10);
        spec.block.assign(10, static_cast<std::uint8_t>(i));
        Add(stream, spec);
    }
    folder.Save("stream", stream);

    Bytes shuffled;
    for (int i : {3, 1, 1, 0, 2, 5, 4}) {
        writers::DataPacketSpec spec;
        spec.sequence = static_cast<std::uint16_t>(10 + i);
        spec.ackBase = 3;
        spec.ackMask = 0x5;
        spec.blockOffset = static_cast<std::uint16_t>(i * 7);
        spec.block.assign(7, static_cast<std::uint8_t>(i));
        Add(shuffled, spec);
    }
    folder.Save("shuffled", shuffled);

    Bytes objects;
    writers::DataPacketSpec a;
    a.sequence = 1;
    a.entries.push_back({true, 1, 1, {1, 0, 0, 0, 3, 7, 7, 7}});
    a.entries.push_back({true, 2, 1, {2, 0, 0, 0, 1, 1, 0}}); // refers to type 1 id 1
    a.entries.push_back({true, 2, 2, {3, 0, 0, 0, 1, 5, 0}}); // refers to type 1 id 5, not yet sent
    Add(objects, a);
    writers::DataPacketSpec b;
    b.sequence = 2;
    b.entries.push_back({false, 1, 1, {}});
    b.entries.push_back({true, 1, 5, {9, 0, 0, 0, 0}});
    Add(objects, b);
    writers::DataPacketSpec late = a;
    late.sequence = 0; // older: skipped
    Add(objects, late);
    folder.Save("objects", objects);
    return folder.ExitCode();
}
