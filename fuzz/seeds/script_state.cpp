// Writes saved script states for the script state fuzz target: the writer's
// sample in both format versions, and a compiled program saved mid-run.
#include <cstdint>
#include <vector>

#include "foundation/stream.h"
#include "script/script.h"
#include "seed_folder.h"
#include "writers/script_state_writer.h"

namespace {

// Saves three script states, each behind a leading byte that is 0 for the version 86 stream and 1
// for the other two. Two streams come from the same sample state; the third comes from a program
// loaded from text here, run for a few segments and saved through its own SaveState.
std::vector<std::uint8_t> WithVersion(std::uint8_t odd, CMemoryStream& stream) {
    std::vector<std::uint8_t> bytes{odd};
    bytes.insert(bytes.end(), stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    scriptstate::State state = scriptstate::SampleState();
    CMemoryStream current, old;
    scriptstate::WriteState(current, state);
    // The first stream must be written before this assignment, because both writes use the same
    // state object and differ only in its version.
    state.version = 86;
    scriptstate::WriteState(old, state);
    folder.Save("sample", WithVersion(1, current));
    folder.Save("sample_86", WithVersion(0, old));

    CScript program;
    if (program.LoadText("GlobalVars( Heroes : group, i : object, mark : float )\n"
                         "DeclareScript Watch( u : object )\n"
                         "Script Watch( if ( IsLess( DistanceUnitPoint( u, 20, 20 ), 2 ) ) then ( KillScript()\n"
                         "ConsoleString(\"arrived\") mark = 1 ) )\n"
                         "WorldScript( AddObject(Heroes, GetObject(1)) Watch(GetObject(2)) AddRectToArea(1, 0, 0, 5, 5)\n"
                         "Sleep(30) MoveToPoint(GetObject(2), 20, 20) For(i, Heroes) ( Sleep(2) ) )")) {
        // Running five segments first makes the saved state that of a program already under way,
        // not one just loaded.
        for (int tick = 0; tick < 5; ++tick)
            program.Segment();
        CMemoryStream running;
        program.SaveState(running);
        folder.Save("running", WithVersion(1, running));
    }
    return folder.ExitCode();
}
