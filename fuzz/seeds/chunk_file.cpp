// Writes a few chunk files for the chunk-file fuzz target: nested containers
// and every kind of value chunk its reader picks by id.
#include "seed_folder.h"
#include "writers/chunk_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    // Ids: low 4 bits 0 container, 1 int, 2 byte, 3 float, 4 vector,
    // 5 quaternion, 6 string, 7 scrambled, 8 string array, 9 raw.
    const ChunkSpec values = ChunkSpec::Container(
        0xB000,
        {ChunkSpec::Int(0x11, 5), ChunkSpec::Byte(0x12, 9), ChunkSpec::Float(0x13, 0.5f),
         ChunkSpec::Vec3(0x14, 1, 2, 3), ChunkSpec::Quat(0x15, 1, 0, 0, 0), ChunkSpec::String(0x16, "tower"),
         ChunkSpec::Scrambled(0x17, 1234, "script text"), ChunkSpec::Strings(0x18, {"a", "", "bc"}),
         ChunkSpec::Raw(0x19, std::vector<std::uint8_t>(64, 7))});
    const ChunkSpec nested = ChunkSpec::Container(
        0xABC0, {values, ChunkSpec::Container(0x20, {ChunkSpec::Container(0x30, {values})}),
                 ChunkSpec::Int(0x1B, 1)});
    folder.Note(WriteChunkFile(folder.Path("values.mob"), ChunkSpec::Container(0xABC0, {values})) &&
                WriteChunkFile(folder.Path("nested.mob"), nested) &&
                WriteChunkFile(folder.Path("empty.mob"), ChunkSpec::Container(0xABC0, {})) &&
                WriteChunkFile(folder.Path("single.mob"), ChunkSpec::Int(0x11, 7)));
    return folder.ExitCode();
}
