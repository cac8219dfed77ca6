// Writes perception records for the fuzz world of units 1..5: an empty one,
// a full one, and one naming objects the world does not hold.
#include <cmath>

#include "seed_folder.h"
#include "writers/perception_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    folder.Save("empty.rec", perceptionwriter::BuildPerceptionRecord({}));
    perceptionwriter::RecordFields full;
    full.candidates = {1, 2, 3, 4, 5};
    full.seen = {2, 3};
    full.corpses = {4};
    full.newFriendlyCorpses = {4};
    full.investigationX = 12.5f;
    full.investigationY = 3.0f;
    full.alert = 900;
    full.candidateCountdown = 9;
    full.ignored = {{3, 12}};
    full.heard = {{1.0f, 2.0f, 0.0f, 26, "Unit 1 heard unit 2 from 3.000000m distance", 0},
                  {0.0f, 0.0f, 0.0f, 4, "claim", 6}};
    full.alertStep = -3;
    folder.Save("full.rec", perceptionwriter::BuildPerceptionRecord(full));
    perceptionwriter::RecordFields odd = full;
    odd.candidates = {6, 99, -1, 2};
    odd.ignored = {{77, 1}};
    odd.heard.push_back({NAN, 0.0f, 0.0f, 1, "", 0});
    folder.Save("odd.rec", perceptionwriter::BuildPerceptionRecord(odd));
    return folder.ExitCode();
}
