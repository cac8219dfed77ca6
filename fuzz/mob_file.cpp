// Reads arbitrary bytes as a zone's map-object file into records, with no
// world behind it, then writes every record back and reads that again: a
// record must survive its own round trip.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "foundation/chunk_file.h"
#include "mapobjects/mob_file.h"

namespace {

std::string ScratchPath(const char* what) {
    return std::string("/tmp/fuzz_mob_file.") + what + "." + std::to_string(::getpid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = ScratchPath("in");
    static const std::string again = ScratchPath("again");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    CChunkFile file;
    if (!file.Open(path.c_str(), CChunkFile::kModeRead))
        return 0;
    MobFileContents contents;
    ReadMobChunks(file, contents);
    for (auto& record : contents.records) {
        {
            CChunkFile written;
            if (!written.Open(again.c_str(), CChunkFile::kModeCreateWrite))
                return 0;
            record->WriteTo(written);
        }
        CChunkFile reread;
        if (!reread.Open(again.c_str(), CChunkFile::kModeRead) || !reread.ReadHeader())
            std::abort();
        auto copy = MakeMobRecord(reread.GetId(), &reread);
        if (!copy || copy->GetTypeCode() != record->GetTypeCode())
            std::abort();
        copy->Read();
        if (reread.HasError() || copy->id != record->id)
            std::abort();
    }
    return 0;
}
