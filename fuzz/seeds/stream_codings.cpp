// Writes a few inputs for the stream-codings fuzz target with the streams'
// own writers: a key table with object states, tagged blocks, and a delta.
#include "foundation/stream.h"
#include "seed_folder.h"

namespace {

bool Save(SeedFolder& folder, const char* name, CMemoryStream& s) {
    return folder.Save(name, s.GetBuffer(), static_cast<std::size_t>(s.GetSize()));
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();

    // Key table of three objects, then their states (an int and a block each).
    CMemoryStream table;
    table.WriteInt32(3);
    for (int key = 1; key <= 3; ++key) {
        table.WriteInt32(key);
        table.WriteInt32(key);
        table.WriteInt32(key * 10);
    }
    for (int key = 1; key <= 3; ++key) {
        table.WriteInt32(key);
        table.WriteInt32(key * 100);
        CMemoryStream body;
        body.WriteCString("state");
        table.WriteBlock(body);
    }
    table.WriteInt32(-1313);
    table.WriteUInt8(0);

    CMemoryStream tagged, body;
    body.WriteSignature(0x12345678, 113);
    body.WriteCString("tagged");
    tagged.WriteTaggedBlock(1, body);
    tagged.WriteTaggedBlock(2, body);

    CMemoryStream delta;
    delta.WriteUInt8(40); // the fuzz target's split byte
    for (int i = 0; i < 40; ++i)
        delta.WriteUInt8(static_cast<std::uint8_t>(i));
    CMemoryStream small, smallCurrent;
    for (int i = 0; i < 40; ++i) {
        small.WriteUInt8(static_cast<std::uint8_t>(i));
        smallCurrent.WriteUInt8(static_cast<std::uint8_t>(i < 20 ? i : 0));
    }
    delta.WriteDelta(small, smallCurrent);

    Save(folder, "table.bin", table) && Save(folder, "tagged.bin", tagged) &&
        Save(folder, "delta.bin", delta);
    return folder.ExitCode();
}
