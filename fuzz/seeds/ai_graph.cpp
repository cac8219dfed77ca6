// Writes AI graphs for the fixed 8 x 8-block map: unlinked, open, one of a
// different size, and one with centre offsets out of range.
#include "seed_folder.h"
#include "writers/ai_graph_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("unlinked.grp", aigraphwriter::BuildAIGraph(aigraphwriter::UnlinkedGraph(8, 8)));
    folder.Save("open.grp", aigraphwriter::BuildAIGraph(aigraphwriter::OpenGraph(8, 8, 64)));
    folder.Save("small.grp", aigraphwriter::BuildAIGraph(aigraphwriter::OpenGraph(2, 3, 32767)));
    aigraphwriter::AIGraphFields odd = aigraphwriter::OpenGraph(8, 8, 90);
    odd.centres[2][5] = 0x9F;
    folder.Save("odd_centre.grp", aigraphwriter::BuildAIGraph(odd));
    return folder.ExitCode();
}
