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
    const ChunkFields values = ChunkFields::Container(
        0xB000, {ChunkFields::Int(0x11, 5), ChunkFields::Byte(0x12, 9), ChunkFields::Float(0x13, 0.5f),
                 ChunkFields::Vec3(0x14, 1, 2, 3), ChunkFields::Quat(0x15, 1, 0, 0, 0),
                 ChunkFields::String(0x16, "tower"), ChunkFields::Scrambled(0x17, 1234, "script text"),
                 ChunkFields::Strings(0x18, {"a", "", "bc"}),
                 ChunkFields::Raw(0x19, std::vector<std::uint8_t>(64, 7))});
    const ChunkFields nested = ChunkFields::Container(
        0xABC0, {values, ChunkFields::Container(0x20, {ChunkFields::Container(0x30, {values})}),
                 ChunkFields::Int(0x1B, 1)});
    folder.Note(WriteChunkFile(folder.Path("values.mob"), ChunkFields::Container(0xABC0, {values})) &&
                WriteChunkFile(folder.Path("nested.mob"), nested) &&
                WriteChunkFile(folder.Path("empty.mob"), ChunkFields::Container(0xABC0, {})) &&
                WriteChunkFile(folder.Path("single.mob"), ChunkFields::Int(0x11, 7)));
    return folder.ExitCode();
}
