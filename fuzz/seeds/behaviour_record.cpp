// Seeds for the behaviour record fuzz target: a version byte (0: 82, 1: 83,
// 2: 113), then a record the writer lays out at that version: a patrol with
// look entries, a guard that answers an alarm, and a bare default record.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_folder.h"
#include "writers/brain_writer.h"

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using brainwriter::Point;
    brainwriter::RecordFields patrol;
    patrol.mode = 2;
    patrol.loopFlag = 0;
    patrol.flags = 0x4 | 0x8;
    patrol.patrolPoints = {{Point{1.0f, 2.0f, 0.0f}, {{Point{3.0f, 2.0f, 0.0f}, 1, 20, 1, 0}}, {}},
                           {Point{6.0f, 2.0f, 0.0f}, {}, {}}};
    brainwriter::RecordFields guard;
    guard.mode = 5;
    guard.answersAlarm = 1;
    guard.reaction = 1;
    guard.alarmNumber = 2;
    const brainwriter::RecordFields bare;
    const std::int32_t versions[] = {82, 83, 113};
    for (std::uint8_t i = 0; i < 3; ++i)
        for (const auto& [name, fields] : {std::pair{"patrol", patrol}, std::pair{"guard", guard}, std::pair{"bare", bare}}) {
            std::vector<std::uint8_t> bytes{i};
            const std::vector<std::uint8_t> image = brainwriter::WriteRecord(fields, versions[i]);
            bytes.insert(bytes.end(), image.begin(), image.end());
            folder.Save(std::string(name) + "_" + std::to_string(versions[i]), bytes);
        }
    return folder.ExitCode();
}
