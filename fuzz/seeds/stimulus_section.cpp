// Writes stimulus sections: none, one trace, traces of several sides and
// cells, and traces outside the grid or at points that are not numbers.
#include <cmath>

#include "seed_folder.h"
#include "writers/perception_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("empty.sec", perceptionwriter::BuildStimulusSection({}));
    folder.Save("one.sec", perceptionwriter::BuildStimulusSection(perceptionwriter::SampleTraces(64, 32, 1)));
    folder.Save("many.sec",
                perceptionwriter::BuildStimulusSection(perceptionwriter::SampleTraces(64, 32, 40)));
    std::vector<perceptionwriter::TraceFields> odd = perceptionwriter::SampleTraces(64, 32, 6);
    odd[1].x = -30.0f;
    odd[2].y = NAN;
    odd[3].x = INFINITY;
    odd[4].tick = -2147483647 - 1;
    odd[5].side = -1;
    folder.Save("odd.sec", perceptionwriter::BuildStimulusSection(odd));
    return folder.ExitCode();
}
