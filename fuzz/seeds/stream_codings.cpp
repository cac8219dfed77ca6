// Writes a few inputs for the stream-codings fuzz target with the streams'
// own writers: a key table with object states, tagged blocks, and a delta.
#include <cstdio>
#include <string>

#include "foundation/stream.h"

namespace {

bool Save(CMemoryStream& s, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = s.GetSize() == 0 || std::fwrite(s.GetBuffer(), 1, static_cast<std::size_t>(s.GetSize()), f) ==
                                      static_cast<std::size_t>(s.GetSize());
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 1;
    }
    const std::string folder = argv[1];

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

    bool ok = Save(table, folder + "/table.bin") && Save(tagged, folder + "/tagged.bin") &&
              Save(delta, folder + "/delta.bin");
    return ok ? 0 : 1;
}
