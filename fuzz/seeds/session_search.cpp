// Writes one seed per reader of the session search fuzz target: descriptions,
// master records, master answers, address books and info datagrams.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/session_writer.h"

namespace {

using writers::Bytes;

// Puts a selector byte from 0 to 4 in front of bytes made by the session writers, one value for
// each kind of input. The same session fields feed the description, the address book and the info
// datagram, while selectors 1 and 2 get a second seed for a long string and an empty answer.
Bytes With(std::uint8_t selector, const Bytes& bytes) {
    Bytes out{selector};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    writers::SessionFields fields;
    fields.serverName = "Server";
    fields.mapName = "Marsh";
    writers::RecordFields record;
    record.serverName = "Hall\nof A";
    writers::MasterEntry entry{writers::StoredAddress(10, 0, 0, 5, 8888), record};
    writers::MasterEntry other{writers::StoredAddress(192, 168, 0, 1, 8888), {}};
    // The constant is above the int32 maximum, so the cast passes the same 32 bits as a negative
    // number.
    const Bytes datagram = writers::InfoDatagram(0.5f, static_cast<std::int32_t>(0xDEC0AD07u), fields);
    folder.Save("description", With(0, writers::SessionDescription(fields)));
    folder.Save("record", With(1, writers::SessionRecord(record)));
    folder.Save("record_long", With(1, writers::SessionRecord({1, 0, std::string(200, 'r')})));
    folder.Save("master", With(2, writers::MasterAnswer({entry, other})));
    folder.Save("master_empty", With(2, writers::MasterAnswerOfData({})));
    folder.Save("address_book",
                With(3, writers::AddressBook({{writers::StoredAddress(127, 0, 0, 1, 8888),
                                               writers::SessionDescription(fields)},
                                              {writers::StoredAddress(10, 0, 0, 2, 8888), {}}},
                                             4)));
    // The datagram's first byte is dropped and the selector takes its place, so this seed is
    // exactly as long as the datagram.
    folder.Save("info", With(4, Bytes(datagram.begin() + 1, datagram.end())));
    return folder.ExitCode();
}
