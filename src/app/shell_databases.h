// The game databases the shell loads at start-up, over the process-wide
// tables of the game data, and the pack switch the game flow asks for.
#pragma once

#include <string>
#include <vector>

#include "app/shell_services.h"
#include "terrain/prints_database.h"

class CShellDatabases : public IShellDatabases {
public:
    void LoadPerks(const std::string& resources, const char* pack) override;
    void LoadQuests(const std::string& resources) override;
    void LoadUnits(const std::string& resources, const char* pack) override;
    void LoadSpells(const std::string& resources, const char* pack) override;
    void LoadItems(const std::string& resources, const char* pack) override;
    void LoadLevers(const std::string& resources) override;
    void LoadAcks(const std::string& resources) override;
    void LoadPrints(const std::string& resources) override;

    // Loads the perks, spells and items again from another pack
    // ("database.res" or "databaseLMP.res"), announcing each reload.
    void ReloadFromPack(const std::string& resources, const char* pack);

    // How long and how strongly prints show on each ground.
    const CPrintsDatabase& GetPrints() const { return prints_; }

private:
    CPrintsDatabase prints_;
};

CShellDatabases& GetShellDatabases();
