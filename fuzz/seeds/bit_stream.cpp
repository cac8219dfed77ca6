// Writes a few inputs for the bit-stream fuzz target: a script of reads, then
// a payload written with the bit cursor and the string coding it reads.
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "seed_folder.h"

namespace {

// The script's length byte, the script, then the payload.
bool Save(SeedFolder& folder, const char* name, const std::vector<std::uint8_t>& script,
          CByteBuffer& payload) {
    payload.UpdateEnd();
    std::vector<std::uint8_t> bytes(1, static_cast<std::uint8_t>(script.size()));
    bytes.insert(bytes.end(), script.begin(), script.end());
    const std::uint8_t* data = payload.GetData();
    bytes.insert(bytes.end(), data, data + payload.GetDataEnd());
    return folder.Save(name, bytes);
}

std::uint8_t Op(unsigned op, unsigned arg) {
    return static_cast<std::uint8_t>(op | arg << 3);
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    {
        // Bits of several widths with raw bytes between them.
        CByteBuffer payload;
        CBitStream bits;
        bits.BeginWrite(payload, 64);
        std::vector<std::uint8_t> script;
        for (unsigned i = 1; i <= 12; ++i) {
            bits.WriteBits(i * 5, static_cast<int>(i));
            std::uint8_t b = static_cast<std::uint8_t>(i);
            bits.WriteBytes(&b, 1);
            script.push_back(Op(1, i));
            script.push_back(Op(2, 1));
        }
        bits.EndWrite();
        Save(folder, "bits", script, payload);
    }
    {
        // Length-prefixed strings, short and long.
        CByteBuffer payload;
        payload.WriteString(std::string("short"));
        payload.WriteString(std::string(200, 'L'));
        payload.WriteString(std::string());
        Save(folder, "strings", {Op(4, 0), Op(4, 0), Op(4, 0), Op(0, 0)}, payload);
    }
    {
        // u32-prefixed strings in raw memory.
        CByteBuffer payload;
        payload.WriteUInt32(3);
        payload.Write("abc", 3);
        payload.WriteUInt32(0);
        Save(folder, "lenstrings", {}, payload);
    }
    return folder.ExitCode();
}
