// Saved-state files as they come from disk: the first byte picks the tag the
// caller expects (scenario, zone state, party file), the rest is the file.
// A refused chunk must leave the destination as it was; an accepted one must
// survive being written again and read back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/save_chunk.h"
#include "foundation/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    static const std::uint32_t kTags[] = {kScenarioSaveTag, kZoneSaveTag, kPartyFileTag};
    const std::uint32_t tag = kTags[data[0] % 3];
    CMemoryStream source;
    if (size > 1)
        source.Write(data + 1, static_cast<int>(size - 1));
    source.Seek(0);

    CMemoryStream destination;
    destination.Write("keep", 4);
    destination.Seek(1);
    destination.SetVersion(5);
    if (!ReadSaveChunk(destination, tag, kSaveChunkVersion, kOldestSaveChunkVersion, source)) {
        if (destination.GetSize() != 4 || destination.GetPosition() != 1 || destination.GetVersion() != 5 ||
            std::memcmp(destination.GetBuffer(), "keep", 4) != 0)
            __builtin_trap();
        return 0;
    }
    const int version = destination.GetVersion();
    if (version < kOldestSaveChunkVersion || version > kSaveChunkVersion || destination.GetPosition() != 0)
        __builtin_trap();

    CMemoryStream again;
    if (!WriteSaveChunk(again, tag, kSaveChunkVersion, destination))
        __builtin_trap();
    again.Seek(0);
    CMemoryStream back;
    if (!ReadSaveChunk(back, tag, kSaveChunkVersion, kOldestSaveChunkVersion, again) ||
        back.GetSize() != destination.GetSize() ||
        (back.GetSize() > 0 && std::memcmp(back.GetBuffer(), destination.GetBuffer(), back.GetSize()) != 0))
        __builtin_trap();
    return 0;
}
