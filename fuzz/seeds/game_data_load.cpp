// Seed game-data blocks: empty, and one with a stored party, a trader with
// its sets and a preset.
#include "seed_folder.h"
#include "writers/game_data_writer.h"
#include "writers/party_form_writer.h"

// Builds two game-data blocks and saves them as seeds: one from untouched fields, one with a
// stored party, a kept entry, a trader and a preset. Party forms are turned into bytes first and
// then nested in the block's fields, so each is given the version of the block that will hold it.
int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    using namespace gamedatablockwriter;
    GameDataFields empty;
    const auto emptyBlock = GameDataBlock(empty);
    folder.Save("empty.bin", emptyBlock.data(), emptyBlock.size());

    partywriter::PartyFields party;
    party.zone = "gz1g";
    party.variables = {{"gtime", 6.0f}};
    GameDataFields full;
    full.parties = {{1, partywriter::BuildPartyForm(party, full.version, true)}};
    full.kept = {{"a", "b", {1, 2, 3}}};
    Trader t;
    t.number = 1;
    t.itemTrade = t.spellTrade = 1;
    t.priceFactors = {1.0f, 0.5f, 0.2f, 0.1f, 1.0f, 0.5f, 0.2f, 0.1f, 0.2f, 0.0f};
    // The trader's form passes false where the stored party and the preset pass true, and the same
    // bytes serve for both trades.
    t.itemParty = partywriter::BuildPartyForm({}, full.version, false);
    t.spellParty = t.itemParty;
    t.itemSet.weapons = {"short sword"};
    t.itemSet.materials = {{"iron", 20, 50, 30}};
    t.spellSet.spells = {"fa"};
    t.spellSet.runes = {"ra"};
    full.traders = {t};
    full.presets = {{"", partywriter::BuildPartyForm(party, full.version, true)}};
    full.nextPreset = "x";
    const auto fullBlock = GameDataBlock(full);
    folder.Save("full.bin", fullBlock.data(), fullBlock.size());
    return folder.ExitCode();
}
