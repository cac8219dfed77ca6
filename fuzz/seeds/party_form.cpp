// Seeds for the party form fuzz target: a flags byte (bit 0: variables), a
// two-byte version selector (version 60 + selector % 70), then a form written
// by the party form writer at that version, with items of the sample items
// database and a hero holding some of them.
#include <string>
#include <vector>

#include "seed_folder.h"
#include "units/unit_stats.h"
#include "writers/item_save_writer.h"
#include "writers/party_form_writer.h"
#include "writers/unit_stats_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

partywriter::PartyFields Fields(std::int32_t version) {
    partywriter::PartyFields f;
    f.zone = "sample";
    f.entryPoint = 1;
    itemsavewriter::SavedItem weapon;
    weapon.id = 0;
    itemsavewriter::SavedItem quest;
    quest.id = 0;
    f.itemInstances = {{3, 0x3005, 0}, {4, 0x3009, 0}};
    f.itemStates = {{3, itemsavewriter::WeaponBytes(weapon, {})},
                    {4, itemsavewriter::OneWordItemBytes(quest, 42)}};
    f.inventory = {4, -1};
    partywriter::HeroFields h;
    h.name = "Ayla";
    h.unitType = "Human Hero";
    h.objectName = "ayla";
    h.unitId = 1000000001;
    h.statsImage =
        unitstatswriter::StatsImage(unitstatswriter::WholeBody(), CUnitStats::ImageLengthForVersion(version));
    h.weapons = {3};
    h.equippedUnitType = "Human Hero";
    f.heroes = {h};
    f.variables = {{"gtime", 4.0f}, {"z.sample", 1.0f}};
    f.money = 250;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    for (std::int32_t version : {68, 80, 97, 107, 113}) {
        for (int vars = 0; vars < 2; ++vars) {
            const unsigned selector = static_cast<unsigned>(version - 60);
            Bytes all{static_cast<std::uint8_t>(vars), static_cast<std::uint8_t>(selector & 0xFF),
                      static_cast<std::uint8_t>(selector >> 8)};
            const Bytes form = partywriter::BuildPartyForm(Fields(version), version, vars != 0);
            all.insert(all.end(), form.begin(), form.end());
            folder.Save("form_" + std::to_string(version) + "_" + std::to_string(vars), all.data(),
                        all.size());
        }
    }
    partywriter::PartyFields empty;
    const Bytes form = partywriter::BuildPartyForm(empty, 113, true);
    Bytes all{1, 0xFF, 0xFF};
    all.insert(all.end(), form.begin(), form.end());
    folder.Save("empty_newest", all.data(), all.size());
    return folder.ExitCode();
}
