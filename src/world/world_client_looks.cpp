/*
 * Adapts the armour and weapon tables to the part-name collector, and uses that adapter to load a
 * unit look's figure ahead of need. A look's type selects both its prototype and its stats record,
 * and both must exist before the loader is asked for anything.
 */
#include "world/world_client_looks.h"

#include "foundation/string_helpers.h"
#include "gamedata/item.h"
#include "gamedata/items_database.h"
#include "models/figure_loader.h"
#include "units/units_database.h"

std::uint32_t CItemAppearanceTables::GetArmorPrototypeCount() const {
    return static_cast<std::uint32_t>(items_.Armors().Size());
}

int CItemAppearanceTables::GetArmorKind(std::uint32_t prototype) const {
    const auto* p = items_.Armors().At(static_cast<int>(prototype));
    // A null record gives kind -1, while the model lookup below gives 0.
    return p ? p->klass : -1;
}

int CItemAppearanceTables::GetArmorModel(std::uint32_t prototype) const {
    const auto* p = items_.Armors().At(static_cast<int>(prototype));
    return p ? p->modelNumber : 0;
}

std::uint32_t CItemAppearanceTables::GetWeaponPrototypeCount() const {
    return static_cast<std::uint32_t>(items_.Weapons().Size());
}

// The leading :: selects the item library's free function; the bare name would find this member
// instead.
void CItemAppearanceTables::GetWeaponPartNames(std::uint32_t prototype, std::vector<std::string>& out) const {
    // The item library's list replaces; the collector appends.
    std::vector<std::string> parts;
    ::GetWeaponPartNames(static_cast<int>(prototype), parts);
    out.insert(out.end(), parts.begin(), parts.end());
}

void CClientLookPreparer::PrepareFigure(const FigureAppearance& look) {
    if (!units_ || !loader_)
        return;
    const UnitPrototype* prototype = units_->GetPrototype(look.type);
    const UnitStatsRecord* stats = units_->GetStatsRecordOf(look.type);
    if (!prototype || !stats || stats->figureName.empty() || !IsPlainName(stats->figureName))
        return;
    std::vector<std::string> parts = look.partNames;
    // Listed parts are used as they stand. Only an empty list is collected from armour and
    // weapons, with the second list appended after the first.
    if (parts.empty()) {
        std::vector<std::string> rest;
        CollectFigurePartNames(prototype->hairNumber, tables_, look.armorIds, look.weaponIds, parts, rest);
        parts.insert(parts.end(), rest.begin(), rest.end());
    }
    loader_->GetFigure(stats->figureName, parts, look.morph[0], look.morph[1], look.morph[2], false);
    // Counts requests handed to the loader, so a repeated look counts again.
    ++loaded_;
}
