// Writes game messages for the game message fuzz target: records of both
// directions, plain (selector bit 7 set) and squeezed.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/lz_codec.h"
#include "seed_folder.h"
#include "writers/game_message_writer.h"
#include "writers/game_order_writer.h"

namespace gw = gamemsgwriter;

namespace {

// Joins game message records into bodies and puts a selector byte before each. Login, general
// records and orders go towards the server under states 0 to 4, and the records for the client go
// under 5. Bit 7 of the selector has to match the body: it is set when the records are stored as
// they are and clear when they went through Squeeze.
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
    // Each state gets the same records twice, plain and squeezed. For state 3 the selectors are
    // 0x83 and 0x03.
    for (std::uint8_t state = 0; state < 5; ++state) {
        // A new codec for each state keeps a seed from depending on what was squeezed before it.
        CLzCodec codec;
        // State 0 is given the login alone; the later states get the general records instead.
        const gw::Bytes records = state == 0 ? login : toServer;
        folder.Save("server_plain_" + std::to_string(state), WithSelector(0x80 | state, records));
        folder.Save("server_squeezed_" + std::to_string(state),
                    WithSelector(state, gw::Squeeze(records, codec)));
    }
    const gw::Bytes orders =
        gw::Join({gw::Move(0x30, {1, 2, 3, 4}, 1, {5, 6, 0}), gw::Move(0x3a, {2, 2}, 0, {1, 1, 1}),
                  gw::TargetObject({1, 2}, 0, 1, 4), gw::ActionAtPoint(1, 1, {1, 2, 3}, 1),
                  gw::ActionOnObject(2, 2, 4, 0), gw::UnitByte(0x34, 1, 2), gw::UnitByte(0x35, 2, 1),
                  gw::UseObject({1, 2, 3}, 1, 101013, -1, 50), gw::SetTarget(1, 4), gw::UnitByte(0x3b, 2, 1),
                  gw::BriefingCompleted("brief01"), gw::Pause(1), gw::ChangeZoneRequest("gz02", 1),
                  gw::UseZoneExit(0)});
    // Starts at 1 because state 0 is the one that takes the login above. The orders are saved in
    // plain form only.
    for (std::uint8_t state = 1; state < 5; ++state)
        folder.Save("server_orders_" + std::to_string(state), WithSelector(0x80 | state, orders));
    // A second batch for the client, kept apart from toClient so that each seed stays small and
    // covers other record types.
    const gw::Bytes news =
        gw::Join({gw::Camera({1, 2, 3}, 0.5f, 3), gw::CameraPlacement({1, 2, 3}, {4, 5, 6}, 1),
                  gw::ObjectsGiven(10, 1, {5}), gw::ItemValues({{5, false, 0}}), gw::ActiveItem(5, 1),
                  gw::WeaponRemoved(1000000013, 0), gw::Weather(1, 300), gw::TimeOfDay(12, 2),
                  gw::Wind({1, 0, 0}, 2), gw::WaterLevels({{1, 5, 0.5f, 0.1f}}),
                  gw::PartyVariable("q.gate.door", 1), gw::PartyVariableRemoved("q.gate.door"),
                  gw::EmbeddedStream(0x03, gw::Bytes(6, 1)), gw::EmbeddedStream(0x05, gw::Bytes(6, 0))});
    // 0x85 is the plain bit with 5 in the low bits, one past the last state used for the server.
    folder.Save("client_news_plain", WithSelector(0x85, news));
    CLzCodec codec;
    folder.Save("client_plain", WithSelector(0x85, toClient));
    // The selector is 5 without bit 7, since this body is squeezed; the records are those of
    // "client_plain".
    folder.Save("client_squeezed", WithSelector(5, gw::Squeeze(toClient, codec)));
    return folder.ExitCode();
}
