// Reads arbitrary bytes as a chunk file with a reader that tries every kind of
// value read on the chunks it meets and descends into containers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/chunk_file.h"

namespace {

constexpr int kMaxDepth = 32;

class AnyCursor : public CChunk {
public:
    AnyCursor(CChunk* parent, int depth) : CChunk(parent), depth_(depth) {}

    void Handle() override {
        // The id's low bits pick what the reader takes the chunk for, as a
        // real reader would by id.
        switch (GetId() & 0xF) {
        case 0:
            if (depth_ < kMaxDepth) {
                AnyCursor child(this, depth_ + 1);
                child.ReadChildren();
            }
            break;
        case 1:
            ReadInt();
            break;
        case 2:
            ReadByte();
            break;
        case 3:
            ReadFloat();
            break;
        case 4:
            ReadVec3();
            break;
        case 5:
            ReadQuat();
            break;
        case 6:
            ReadString();
            break;
        case 7:
            ReadScrambledString();
            break;
        case 8: {
            std::vector<std::string> names;
            ReadStringArray(names);
            break;
        }
        case 9: {
            std::uint8_t block[64];
            ReadBytes(block, sizeof block);
            break;
        }
        case 10:
            ReadInt();
            ReadString();
            break;
        default:
            break; // left unread: skipped
        }
    }

private:
    int depth_;
};

std::string ScratchPath() {
    return "/tmp/fuzz_chunk_file." + std::to_string(::getpid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = ScratchPath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    CChunkFile file;
    if (!file.Open(path.c_str(), CChunkFile::kModeRead))
        return 0;
    if (file.ReadHeader()) {
        AnyCursor cursor(&file, 0);
        cursor.ReadChildren();
    }
    return 0;
}
