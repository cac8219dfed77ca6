// The zone snapshot's looks, prepared on the client before the objects come:
// every figure look is loaded into the figure loader's cache (its figure
// from the unit-stats record of its prototype, its parts as listed or, for
// a humanoid look, collected from its armour and weapons), so the units that
// wear it find it there.
#pragma once

#include "units/unit_appearance.h"

class CUnitsDatabase;
class IFigureLoader;
class ItemsDatabase;

// The item tables as the part-name collector reads them.
class CItemAppearanceTables : public IAppearanceItemTables {
public:
    explicit CItemAppearanceTables(const ItemsDatabase& items) : items_(items) {}
    std::uint32_t GetArmorPrototypeCount() const override;
    int GetArmorKind(std::uint32_t prototype) const override;
    int GetArmorModel(std::uint32_t prototype) const override;
    std::uint32_t GetWeaponPrototypeCount() const override;
    void GetWeaponPartNames(std::uint32_t prototype, std::vector<std::string>& out) const override;

private:
    const ItemsDatabase& items_;
};

class CClientLookPreparer : public IUnitLookPreparer {
public:
    // Without a units database or a loader (no display yet) nothing is loaded.
    CClientLookPreparer(const CUnitsDatabase* units, const ItemsDatabase& items, IFigureLoader* loader)
        : units_(units), tables_(items), loader_(loader) {}

    // A look whose prototype is outside the table, or whose figure name is
    // not a plain name, loads nothing.
    void PrepareFigure(const FigureAppearance& look) override;
    // The composed skins come with the texture composition of the drawing
    // halves; the looks are read and nothing is made for them yet.
    void PrepareUnit(const UnitAppearance&) override {}

    int GetLoadedFigures() const { return loaded_; }

private:
    const CUnitsDatabase* units_;
    CItemAppearanceTables tables_;
    IFigureLoader* loader_;
    int loaded_ = 0;
};
