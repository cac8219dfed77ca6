// Writes datagram lists for the session fuzz target: every kind, short ones,
// logins with and without the magic, data packets with blocks and entries.
#include <cstdint>
#include <vector>

#include "seed_folder.h"
#include "writers/datagram_writer.h"

namespace {

using writers::Bytes;

// Builds five seeds that carry the same eleven datagrams and differ only in their first byte, the
// state number 0 to 4. Add frames each datagram with a sender byte and a two-byte length, and
// DataWithObjects supplies two data packets that differ only in sequence. For each state, main
// appends everything in order to a new list and saves it.
constexpr std::int32_t kMagic = 0x00C0FFEE;

// The length goes in low byte first, so 300 bytes give 0x2C, 0x01; a datagram must stay within
// 65535 bytes.
void Add(Bytes& list, int sender, const Bytes& datagram) {
    list.push_back(static_cast<std::uint8_t>(sender));
    list.push_back(static_cast<std::uint8_t>(datagram.size()));
    list.push_back(static_cast<std::uint8_t>(datagram.size() >> 8));
    list.insert(list.end(), datagram.begin(), datagram.end());
}

Bytes DataWithObjects(std::uint16_t sequence) {
    writers::DataPacketFields fields;
    fields.sequence = sequence;
    fields.block = {0, 0, 0, 3, 'a', 'b', 'c'};
    fields.entries.push_back({true, 1, 1, {5, 0, 0, 0, 2, 9, 9}});
    fields.entries.push_back({true, 2, 1, {6, 0, 0, 0, 1, 1, 0}});
    fields.entries.push_back({false, 1, 3, {}});
    return writers::BuildDataPacket(fields);
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const std::uint8_t echo[4] = {1, 2, 3, 4};
    for (int state = 0; state < 5; ++state) {
        Bytes list{static_cast<std::uint8_t>(state)};
        Add(list, 0, writers::BuildLogin(kMagic, 7, 12500, {'p', 'w'}));
        Add(list, 0, DataWithObjects(100));
        Add(list, 0, DataWithObjects(101));
        Add(list, 1, writers::BuildGetInfo(1.5f));
        Add(list, 0, writers::BuildAccepted(7));
        Add(list, 0, writers::BuildRejected(7, 3));
        Add(list, 2, writers::BuildInfo(echo, kMagic, {1, 2}));
        Add(list, 3, writers::BuildMaster(1, 2));
        Add(list, 0, {4, 1});
        // An empty datagram still adds three bytes: the sender and a zero length.
        Add(list, 1, {});
        Add(list, 0, writers::BuildDisconnect(7));
        folder.Save("state" + std::to_string(state), list);
    }
    return folder.ExitCode();
}
