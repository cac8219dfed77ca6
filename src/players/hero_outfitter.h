// Heroes made from the units database: a unit type's look, build,
// statistics and default equipment, as a party equips a new hero.
#pragma once

#include <string>

#include "players/party_items.h"
#include "units/unit_prototype_block.h"

class CHeroOutfitter : public IHeroOutfitter {
public:
    explicit CHeroOutfitter(const UnitBlockContext& context) : context_(context) {}

    // The figure is the unit-stats record's figure; the build the prototype's
    // three coefficients. False for a type the database does not hold.
    bool FindPrototype(const std::string& unitType, HeroPrototype& out) override;
    // A new hero's block (the hero preset of the same name applied when there
    // is one); left as it was for an unknown type.
    void CreateHeroStats(const std::string& unitType, CUnitStats& stats) override;
    bool GetPrototypeEquipment(const std::string& unitType, HeroEquipment& out) override;

private:
    UnitBlockContext context_;
};

// Makes the program's units database the outfitter of parties (start-up).
void InstallHeroOutfitter();
