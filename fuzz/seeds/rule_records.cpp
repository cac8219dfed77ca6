// Seed parameter blocks and hit records (a flag byte, 88 bytes, 60 bytes): a
// slashing hit on a leg, a reset whole-body hit, and a backstab on the head
// against heavy absorption.
#include "seed_folder.h"
#include "writers/unit_stats_writer.h"

namespace {

// Joins a flags byte, a parameter block and a hit record into one seed, in that order, for three
// cases. main fills one parameter set and derives the backstab case from copies of params and
// slash, so a change to either also reaches that seed. The result of each save goes to Note before
// the exit code is read.
std::vector<std::uint8_t> Seed(std::uint8_t flags, const unitstatswriter::ObjectParamsFields& params,
                               const unitstatswriter::HitFields& hit) {
    std::vector<std::uint8_t> seed{flags};
    const auto p = unitstatswriter::ObjectParamsImage(params);
    const auto h = unitstatswriter::HitRecordImage(hit);
    seed.insert(seed.end(), p.begin(), p.end());
    seed.insert(seed.end(), h.begin(), h.end());
    return seed;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    unitstatswriter::ObjectParamsFields params;
    params.hitPoints = params.maxHitPoints = 60.0f;
    params.hitPointRate = 0.01f;
    params.mana = 5.0f;
    params.maxMana = 20.0f;
    params.manaRate = 0.05f;
    params.tickCounter = 14;
    for (int k = 0; k < 7; ++k)
        params.absorptionBase[k] = params.absorption[k] = float(k);

    unitstatswriter::HitFields slash;
    // Clearing the shares first leaves index 1 as the only nonzero one, whatever the defaults are.
    for (float& s : slash.shares)
        s = 0.0f;
    slash.shares[1] = 1.0f;
    slash.amount = 25.0f;
    slash.location = 4;
    slash.backstabPower = 1.0f;
    folder.Note(folder.Save("slash.bin", Seed(0x05, params, slash)));

    unitstatswriter::HitFields deadly;
    deadly.amount = 3.4028236e36f;
    deadly.skill = 3.4028236e36f;
    folder.Note(folder.Save("deadly.bin", Seed(0x03, params, deadly)));

    // As a copy of slash, this keeps share 1 at 1.0 and the amount at 25 beside the new share 0 of
    // 2.0.
    unitstatswriter::HitFields backstab = slash;
    backstab.shares[0] = 2.0f;
    backstab.location = 0;
    backstab.backstabPower = 3.5f;
    backstab.calledShot = 1;
    // Only absorption is raised to 40; absorptionBase keeps the values 0 to 6 copied from params.
    unitstatswriter::ObjectParamsFields heavy = params;
    for (float& a : heavy.absorption)
        a = 40.0f;
    folder.Note(folder.Save("backstab.bin", Seed(0xC6, heavy, backstab)));
    return folder.ExitCode();
}
