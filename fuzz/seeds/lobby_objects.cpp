// Writes one payload per lobby type for the lobby object fuzz target.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/session_writer.h"

namespace {

using writers::Bytes;
using writers::LobbyPayload;

// Saves one seed for each lobby type from 1 to 17, made of a type byte and a payload. The payloads
// sit in a table ordered by type, and Typed puts the byte in front. Types count from 1 but the
// stored byte counts from 0, so type 1 is written as 0 and type 17 as 16; a type of 0 must not be
// passed, as it would wrap to 255.
Bytes Typed(std::uint8_t type, const Bytes& payload) {
    Bytes out{static_cast<std::uint8_t>(type - 1)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    // The position in this table is the type less one, so an entry put in the middle shifts the
    // types of all that follow. With fewer than 17 entries the rest would be empty payloads,
    // without an error from the compiler.
    const Bytes payloads[17] = {
        LobbyPayload().Text("Hercules").Text("Human Hero").Int32(3).UInt8(1).Int32(0).Int32(1).Get(),
        LobbyPayload().Int32(4).Text("^1Ann^7: hi").Get(),
        LobbyPayload().Text("127.0.0.1:8888").Text("Marsh").Get(),
        LobbyPayload().NullRef().Get(),
        LobbyPayload().Text("Ann").Text("Human Hero").Int32(3).UInt8(1).Int32(2).Get(),
        LobbyPayload().Text("hello").Get(),
        LobbyPayload().Int32(2).Text("Bo").Get(),
        LobbyPayload().Text("quest_1").Get(),
        LobbyPayload().Text("quest").Get(),
        LobbyPayload().Text("gold").Int32(0x3FC00000).Int32(9).Get(),
        LobbyPayload().UInt16(2).Int32(100).Text("q.mob").Get(),
        LobbyPayload().NullRef().UInt16(1).Raw(Bytes(64, 7)).Get(),
        LobbyPayload().NullRef().Get(),
        LobbyPayload().Int32(2).Int32(0).Text("Sword").Get(),
        LobbyPayload()
            .Int32(2)
            .NullRef()
            .NullRef()
            .Int32(5)
            .UInt8(1)
            .Int32(1)
            .Int32(2)
            .NullRef()
            .NullRef()
            .Get(),
        LobbyPayload().ItemBlock({1, 2, 3, 4, 5}).Get(),
        LobbyPayload().NullRef().NullRef().UInt8(1).Int32(2).Int32(3).Get(),
    };
    // The same type number gives the file name, the selector byte and the table index, which keeps
    // the three in step.
    for (int type = 1; type <= 17; ++type)
        folder.Save("type_" + std::to_string(type),
                    Typed(static_cast<std::uint8_t>(type), payloads[type - 1]));
    return folder.ExitCode();
}
