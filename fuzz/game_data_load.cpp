// The game-data block of scenario saves: any bytes. A refused block leaves
// the game data as it was; an accepted one saves a block that loads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/stream.h"
#include "gamedata/items_database.h"
#include "gamedata/spells_database.h"
#include "players/game_data.h"
#include "players/party_item_support.h"
#include "writers/sample_game_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once, on the first input: both databases are filled and the item and archive classes
    // installed before the game data exists. A sample that fails to load aborts, as it would spoil
    // every later run.
    static CGameData* gameData = [] {
        const auto spells = gamedatawriter::SampleSpellsDatabase(true);
        const auto items = gamedatawriter::SampleItemsDatabase(true);
        if (!GetSpellsDatabase().ReadImage(spells.data(), spells.size()) ||
            !GetItemsDatabase().ReadImage(items.data(), items.size()))
            std::abort();
        InstallPartyItems();
        RegisterGameDataArchiveClasses();
        return new CGameData;
    }();
    CGameData& g = *gameData;
    // The object is shared by all inputs, so both resets bring it back to the state that a refused
    // load is compared with.
    g.Reset();
    g.ResetForMultiplayer();

    CMemoryStream in;
    if (size > 0)
        in.Write(data, int(size > 65536 ? 65536 : size));
    in.Seek(0);
    // After a refusal the multiplayer defaults must still stand: one preset, four traders with
    // number 5 among them, and no stored party.
    if (!g.Load(in, 110)) {
        if (g.Presets().size() != 1 || g.Traders().size() != 4 || g.GetStoredPartyCount() != 0 ||
            !g.FindTrader(5))
            std::abort();
        return 0;
    }
    CMemoryStream saved;
    g.Save(saved, 110);
    saved.Seek(0);
    // The counts are taken before the second load, because it overwrites the same object.
    const std::size_t presets = g.Presets().size();
    const std::size_t traders = g.Traders().size();
    if (!g.Load(saved, 110) || g.Presets().size() != presets || g.Traders().size() != traders)
        std::abort();
    return 0;
}
