/*
 * Answers a party's questions about a unit type from the units database. Each query looks the type
 * up by name and writes to the caller's output only once it is found, so a missing database or
 * unknown type leaves that output unchanged.
 */
#include "players/hero_outfitter.h"

#include <algorithm>

#include "ai/rules_config.h"
#include "gamedata/perks_database.h"
#include "units/unit_stats.h"
#include "units/units_database.h"

bool CHeroOutfitter::FindPrototype(const std::string& unitType, HeroPrototype& out) {
    const UnitPrototype* prototype = context_.database ? context_.database->FindPrototype(unitType) : nullptr;
    if (!prototype)
        return false;
    const UnitStatsRecord* stats = context_.database->FindStatsRecord(prototype->statsName);
    // A missing stats record is no failure: the figure text is emptied and the build is still
    // filled in.
    out.figureText = stats ? stats->figureName : std::string();
    std::copy(std::begin(prototype->morph), std::end(prototype->morph), out.build);
    return true;
}

void CHeroOutfitter::CreateHeroStats(const std::string& unitType, CUnitStats& stats) {
    if (!context_.database)
        return;
    // Built aside, so that an unknown type leaves the caller's block whole.
    CUnitStats built;
    if (BuildPrototypeUnitStats(context_, unitType, UnitBlockMode::kHero, built))
        stats = built;
}

bool CHeroOutfitter::GetPrototypeEquipment(const std::string& unitType, HeroEquipment& out) {
    const UnitPrototype* prototype = context_.database ? context_.database->FindPrototype(unitType) : nullptr;
    if (!prototype)
        return false;
    out.armour = prototype->armor;
    out.weapons[0] = prototype->weapon;
    out.weapons[1] = prototype->secondWeapon;
    out.spells = prototype->spells;
    return true;
}

void InstallHeroOutfitter() {
    // The context keeps a pointer to this source, so it is static like the outfitter that holds a
    // copy of the context. A repeated call installs the same outfitter again.
    static const CPerksDatabaseSource perks(GetPerksDatabase());
    UnitBlockContext context;
    context.database = &GetUnitsDatabase();
    context.perks = &perks;
    context.rules = &GetRulesConfig();
    static CHeroOutfitter outfitter(context);
    SetHeroOutfitter(&outfitter);
}
