#include "app/shell_databases.h"

#include "gamedata/items_database.h"
#include "gamedata/levers_database.h"
#include "gamedata/perks_database.h"
#include "gamedata/quests_database.h"
#include "gamedata/spells_database.h"

void CShellDatabases::LoadPerks(const std::string& resources, const char* pack) {
    LoadPerksDatabase(GetPerksDatabase(), resources, pack);
}

void CShellDatabases::LoadQuests(const std::string& resources) {
    LoadQuestsDatabase(GetQuestsDatabase(), resources);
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

std::vector<std::string> CShellDatabases::GetMissingSteps() {
    return {"units database", "unit voice sets (acks)", "prints"};
}

void CShellDatabases::ReloadFromPack(const std::string& resources, const char* pack) {
    LoadPerks(resources, pack);
    LoadSpells(resources, pack);
    LoadItems(resources, pack);
}

CShellDatabases& GetShellDatabases() {
    static CShellDatabases databases;
    return databases;
}
