// Writes game messages for the game message fuzz target: records of both
// directions, plain (selector bit 7 set) and squeezed.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lz_codec.h"
#include "seed_folder.h"
#include "writers/game_message_writer.h"

namespace gw = gamemsgwriter;

namespace {

gw::Bytes WithSelector(std::uint8_t selector, const gw::Bytes& body) {
    gw::Bytes out{selector};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const gw::Bytes login = gw::Login(100, "Tango", "Plain blue kite", 1);
    const gw::Bytes toServer = gw::Join({gw::ViewPosition(1, 2), gw::WithdrawParty(4), gw::Record(0x05),
                                         gw::Record(0x10, {1}), gw::Record(0x38, gw::Bytes(8, 0))});
    const gw::Bytes toClient =
        gw::Join({gw::LoginAccepted(3), gw::Screen(1, 5), gw::ZoneChange("zone1", 2), gw::Music("theme"),
                  gw::TextEvent("hello"), gw::EmbeddedStream(0x02, gw::Bytes(40, 9)), gw::Record(0x17)});
    for (std::uint8_t state = 0; state < 5; ++state) {
        CLzCodec codec;
        const gw::Bytes records = state == 0 ? login : toServer;
        folder.Save("server_plain_" + std::to_string(state), WithSelector(0x80 | state, records));
        folder.Save("server_squeezed_" + std::to_string(state),
                    WithSelector(state, gw::Squeeze(records, codec)));
    }
    CLzCodec codec;
    folder.Save("client_plain", WithSelector(0x85, toClient));
    folder.Save("client_squeezed", WithSelector(5, gw::Squeeze(toClient, codec)));
    return folder.ExitCode();
}
