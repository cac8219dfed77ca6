// Writes saved script records of each kind (node, block, script, variable
// set, whole program) for the script records fuzz target.
#include <cstdint>
#include <vector>

#include "foundation/stream.h"
#include "seed_folder.h"
#include "writers/script_record_writer.h"

namespace {

// Writes one sample program at five levels, from a single node up to the whole program, each into
// its own memory stream. Each seed is a kind byte from 0 to 4 followed by that stream's bytes, so
// a stream has to be filled before it is wrapped and saved.
std::vector<std::uint8_t> WithKind(std::uint8_t kind, CMemoryStream& stream) {
    std::vector<std::uint8_t> bytes{kind};
    bytes.insert(bytes.end(), stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const scriptrecords::Program program = scriptrecords::SampleProgram();
    CMemoryStream node, block, script, vars, whole;
    // Direct indexing here needs a sample program with at least one script and one world block
    // that holds a node.
    scriptrecords::WriteNode(node, program.worldBlocks[0].nodes[0]);
    scriptrecords::WriteBlock(block, program.worldBlocks[0]);
    scriptrecords::WriteScript(script, program.scripts[0]);
    scriptrecords::WriteVarSet(vars, program.globals);
    scriptrecords::WriteProgram(whole, program);
    folder.Save("node", WithKind(0, node));
    folder.Save("block", WithKind(1, block));
    folder.Save("script", WithKind(2, script));
    folder.Save("variables", WithKind(3, vars));
    folder.Save("program", WithKind(4, whole));
    return folder.ExitCode();
}
