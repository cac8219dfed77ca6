// Seeds for the party file fuzz target: whole party files written by the
// party file writer at several versions (raw, squeezed, with a check value),
// one of two heroes and one without any.
#include <string>
#include <vector>

#include "seed_folder.h"
#include "units/unit_stats.h"
#include "writers/party_form_writer.h"
#include "writers/unit_stats_writer.h"

namespace {

partywriter::PartyFields Fields(std::int32_t version, int heroes) {
    partywriter::PartyFields f;
    f.zone = "sample";
    for (int i = 0; i < heroes; ++i) {
        partywriter::HeroFields h;
        h.name = "Hero" + std::to_string(i);
        h.unitType = "Human Hero";
        h.objectName = "hero" + std::to_string(i);
        h.unitId = 1000000000 + i;
        h.statsImage = unitstatswriter::StatsImage(unitstatswriter::WholeBody(),
                                                   CUnitStats::ImageLengthForVersion(version));
        h.equippedUnitType = "Human Hero";
        f.heroes.push_back(h);
    }
    f.variables = {{"gtime", 2.0f}};
    f.money = 99;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    for (std::int32_t version : {66, 90, 104, 107, 108, 113})
        folder.Save("hero_" + std::to_string(version),
                    partywriter::BuildPartyFile(Fields(version, 1), version));
    folder.Save("two_heroes", partywriter::BuildPartyFile(Fields(113, 2), 113));
    folder.Save("no_hero", partywriter::BuildPartyFile(Fields(113, 0), 113));
    return folder.ExitCode();
}
