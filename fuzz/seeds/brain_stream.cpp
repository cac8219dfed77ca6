// Seeds for the brain stream fuzz target: a version byte (its remainder of 18
// picks 66, 67, 68, 69, 70, 74, 75, 82, 83, 89, 90, 93, 94, 101, 102, 111, 112
// or 113), then a brain the writer lays out at that version: a fighting
// brain, and one that holds a motivation of every kind.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/brain_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    const std::int32_t versions[] = {66, 67, 68, 69, 70, 74, 75, 82, 83, 89, 90, 93, 94, 101, 102, 111, 112, 113};
    using brainwriter::Point;
    for (std::uint8_t i = 0; i < 18; ++i) {
        const std::int32_t v = versions[i];
        brainwriter::BrainFields every;
        every.motivations = {
            {0, brainwriter::GuardFields(4.0f, 6.0f, Point{3.0f, 4.0f, 0.0f}, 2, v)},
            {1, brainwriter::PatrolFields({{Point{1.25f, 2.25f, 0.0f}, {{0.5f, 1, 2.0f, 1}}}}, 0, v)},
            {2, brainwriter::SentryFields(Point{7.0f, 8.0f, 0.0f})},
            {3, brainwriter::SuspectionFields(Point{5.0f, 6.0f, 0.0f}, 600)},
            {4, brainwriter::AggressionFields(2, 1)},
            {5, {}},
            {6, brainwriter::PlayerFields(3, 4, Point{1.0f, 1.0f, 0.0f}, 1, v, {1, 2})},
            {7, brainwriter::FearFields(12.0f, 4.0f, Point{9.0f, 9.0f, 0.0f}, 1, Point{2.0f, 3.0f, 1.0f}, v)},
            {8, brainwriter::PlayerFields(-1, -1, Point{}, 0, v)},
            {10, brainwriter::FollowFields(5)},
        };
        every.currentIndex = 6;
        for (const auto& [name, fields] :
             {std::pair{"fighting", brainwriter::FightingBrain(1, v)}, std::pair{"every_kind", every}}) {
            std::vector<std::uint8_t> bytes{i};
            const std::vector<std::uint8_t> image = brainwriter::WriteBrain(fields, v);
            bytes.insert(bytes.end(), image.begin(), image.end());
            folder.Save(std::string(name) + "_" + std::to_string(v), bytes);
        }
    }
    return folder.ExitCode();
}
