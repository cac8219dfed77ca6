/*
 * Fills the process-wide game tables from the resource folder, most of them through a loader
 * function for that table. The prints are the exception: they live in this object, and the client
 * world is given a pointer to them. ReloadFromPack runs the four loaders that take a pack name
 * again, leaving quests, levers, acks and prints as they are.
 */
#include "app/shell_databases.h"

#include "app/shell_sound.h"
#include "app/shell_worlds.h"
#include "gamedata/items_database.h"
#include "gamedata/levers_database.h"
#include "gamedata/perks_database.h"
#include "gamedata/quests_database.h"
#include "gamedata/spells_database.h"
#include "services/settings.h"
#include "sound/voices/acks_database.h"
#include "units/unit_sounds.h"
#include "units/units_database.h"
#include "world/world_client.h"

void CShellDatabases::LoadPerks(const std::string& resources, const char* pack) {
    LoadPerksDatabase(GetPerksDatabase(), resources, pack);
}

void CShellDatabases::LoadQuests(const std::string& resources) {
    LoadQuestsDatabase(GetQuestsDatabase(), resources);
}

void CShellDatabases::LoadUnits(const std::string& resources, const char* pack) {
    // Emptied first so that units of the previous pack do not remain beside the new ones.
    GetUnitsDatabase().Clear();
    GetUnitsDatabase().Load(resources, pack);
    // Comes after the load, so what the server prototypes kept from the old table is not used with
    // the new one.
    GetServerUnitPrototypes().Forget();
}

void CShellDatabases::LoadSpells(const std::string& resources, const char* pack) {
    LoadSpellsDatabase(GetSpellsDatabase(), resources, pack);
}

void CShellDatabases::LoadItems(const std::string& resources, const char* pack) {
    LoadItemsDatabase(GetItemsDatabase(), resources, pack);
}

void CShellDatabases::LoadLevers(const std::string& resources) {
    LoadLeversDatabase(GetLeversDatabase(), resources);
}

void CShellDatabases::LoadAcks(const std::string& resources) {
    GetAcksDatabase().Load(resources);
}

void CShellDatabases::LoadPrints(const std::string& resources) {
    prints_.Load(resources);
    // The client world's blood, foot and scorch prints read it.
    GetClientWorld().SetPrintsDatabase(&prints_);
}

void CShellDatabases::ReloadFromPack(const std::string& resources, const char* pack) {
    LoadPerks(resources, pack);
    // Has to come before the unit sounds are loaded, since it clears the table they go into.
    LoadUnits(resources, pack);
    // The new unit-stats records count their step samples again.
    GetUnitsDatabase().LoadUnitSounds(GetProgramSampleLister());
    LoadSpells(resources, pack);
    LoadItems(resources, pack);
}

CShellDatabases& GetShellDatabases() {
    // One object for the whole run, which keeps the address of prints_ valid for the client world.
    static CShellDatabases databases;
    return databases;
}
