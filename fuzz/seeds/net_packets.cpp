// Writes data packet lists for the peer-link fuzz target: in order, out of
// order, wrapped sequences, early and duplicate blocks, updates, removals and
// references.
#include <cstdint>
#include <vector>

#include "seed_folder.h"
#include "writers/datagram_writer.h"

namespace {

using writers::Bytes;

void Add(Bytes& list, const writers::DataPacketFields& fields) {
    Bytes packet = writers::BuildDataPacket(fields);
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
        writers::DataPacketFields fields;
        fields.sequence = static_cast<std::uint16_t>(65533 + i);
        fields.blockOffset = static_cast<std::uint16_t>(i * 10);
        fields.block.assign(10, static_cast<std::uint8_t>(i));
        Add(stream, fields);
    }
    folder.Save("stream", stream);

    Bytes shuffled;
    for (int i : {3, 1, 1, 0, 2, 5, 4}) {
        writers::DataPacketFields fields;
        fields.sequence = static_cast<std::uint16_t>(10 + i);
        fields.ackBase = 3;
        fields.ackMask = 0x5;
        fields.blockOffset = static_cast<std::uint16_t>(i * 7);
        fields.block.assign(7, static_cast<std::uint8_t>(i));
        Add(shuffled, fields);
    }
    folder.Save("shuffled", shuffled);

    Bytes objects;
    writers::DataPacketFields a;
    a.sequence = 1;
    a.entries.push_back({true, 1, 1, {1, 0, 0, 0, 3, 7, 7, 7}});
    a.entries.push_back({true, 2, 1, {2, 0, 0, 0, 1, 1, 0}}); // refers to type 1 id 1
    a.entries.push_back({true, 2, 2, {3, 0, 0, 0, 1, 5, 0}}); // refers to type 1 id 5, not yet sent
    Add(objects, a);
    writers::DataPacketFields b;
    b.sequence = 2;
    b.entries.push_back({false, 1, 1, {}});
    b.entries.push_back({true, 1, 5, {9, 0, 0, 0, 0}});
    Add(objects, b);
    writers::DataPacketFields late = a;
    late.sequence = 0; // older: skipped
    Add(objects, late);
    folder.Save("objects", objects);
    return folder.ExitCode();
}
