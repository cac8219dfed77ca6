// Writes a few inputs for the bit-stream fuzz target: a script of reads, then
// a payload written with the bit cursor and the string coding it reads.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"

namespace {

bool Save(const std::string& path, const std::vector<std::uint8_t>& script, CByteBuffer& payload) {
    payload.UpdateEnd();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fputc(static_cast<int>(script.size()), f) != EOF &&
              std::fwrite(script.data(), 1, script.size(), f) == script.size() &&
              std::fwrite(payload.GetData(), 1, static_cast<std::size_t>(payload.GetDataEnd()), f) ==
                  static_cast<std::size_t>(payload.GetDataEnd());
    return std::fclose(f) == 0 && ok;
}

std::uint8_t Op(unsigned op, unsigned arg) {
    return static_cast<std::uint8_t>(op | arg << 3);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 1;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;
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
        ok = Save(folder + "bits", script, payload) && ok;
    }
    {
        // Length-prefixed strings, short and long.
        CByteBuffer payload;
        payload.WriteString(std::string("short"));
        payload.WriteString(std::string(200, 'L'));
        payload.WriteString(std::string());
        ok = Save(folder + "strings", {Op(4, 0), Op(4, 0), Op(4, 0), Op(0, 0)}, payload) && ok;
    }
    {
        // u32-prefixed strings in raw memory.
        CByteBuffer payload;
        payload.WriteUInt32(3);
        payload.Write("abc", 3);
        payload.WriteUInt32(0);
        ok = Save(folder + "lenstrings", {}, payload) && ok;
    }
    return ok ? 0 : 1;
}
