// The distinct looks of a zone's units. The server enters every unit of a
// zone into a registry and writes its table into the zone snapshot; the
// client reads the table during its map load and prepares each look once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CStream;
class CUnit;
class ItemsDatabase;

struct UnitAppearance {
    std::uint16_t type = 0;
    std::vector<std::uint32_t> armorIds;
    std::vector<std::uint32_t> weaponIds;
    std::uint8_t weaponIndex = 0xFF;
    // The one unit with this look; -1 once a second unit has it.
    std::int32_t unitKey = -1;

    bool Matches(const UnitAppearance& other) const {
        return armorIds == other.armorIds && weaponIds == other.weaponIds;
    }
};

struct FigureAppearance : UnitAppearance {
    float morph[3] = {0, 0, 0};
    std::vector<std::string> partNames;
};

// How many armour prototypes, weapon prototypes and materials the item
// tables hold: ids outside them name no look.
struct AppearanceItemLimits {
    std::uint32_t armorPrototypes = 0;
    std::uint32_t weaponPrototypes = 0;
    std::uint32_t materials = 0;
};

// The limits of the item tables as loaded.
AppearanceItemLimits GetAppearanceItemLimits(const ItemsDatabase& items);

// The morph key of three coefficients: ten bits each of m x 127 truncated.
// A coefficient that is not finite, or whose product leaves the 32-bit
// range, counts as 0.
std::uint32_t PackMorphKey(float m0, float m1, float m2);

class UnitAppearanceRegistry {
public:
    explicit UnitAppearanceRegistry(const AppearanceItemLimits& limits) : limits_(limits) {}

    void Build(CUnit& unit);
    // Records by type, then morph key, then order of entry: equal zones give
    // equal bytes.
    void Write(CStream& stream) const;
    // False, with both arrays emptied, when the table is cut short, a count
    // cannot be backed by the bytes left, a list count is not 0 or the full
    // list (7 armour, 4 weapons), or a part name is not a plain name.
    static bool Read(CStream& stream, std::vector<FigureAppearance>& figures,
                     std::vector<UnitAppearance>& units);

    std::size_t GetFigureCount() const;
    std::size_t GetUnitCount() const;

private:
    struct FigureEntry {
        std::uint32_t morphKey = 0;
        FigureAppearance look;
    };

    AppearanceItemLimits limits_;
    std::map<std::uint16_t, std::vector<FigureEntry>> figures_;
    std::map<std::uint16_t, std::vector<UnitAppearance>> units_;
};

// What a client prepares of each look its map load reads.
class IUnitLookPreparer {
public:
    virtual ~IUnitLookPreparer() = default;
    virtual void PrepareFigure(const FigureAppearance& look) = 0;
    virtual void PrepareUnit(const UnitAppearance& look) = 0;
};

// The client's map load of the snapshot's table of looks: every figure look,
// then every unit look, goes to the preparer. False, and nothing prepared,
// when the table is refused.
bool LoadSnapshotLooks(CStream& stream, IUnitLookPreparer& preparer);

// The item tables as the part-name collector reads them.
class IAppearanceItemTables {
public:
    virtual ~IAppearanceItemTables() = default;
    virtual std::uint32_t GetArmorPrototypeCount() const = 0;
    // The armour kind (0 head, 1 body, 2 legs, others wear no figure part)
    // and the model number of an armour prototype below the count.
    virtual int GetArmorKind(std::uint32_t prototype) const = 0;
    virtual int GetArmorModel(std::uint32_t prototype) const = 0;
    virtual std::uint32_t GetWeaponPrototypeCount() const = 0;
    virtual void GetWeaponPartNames(std::uint32_t prototype, std::vector<std::string>& out) const = 0;
};

// Appends the figure part names of a humanoid look to `a` (armour and
// weapon parts) and `b` (the bare body rows). A hair number of -1 means no
// hair.
void CollectFigurePartNames(int hairNumber, const IAppearanceItemTables& tables,
                            const std::vector<std::uint32_t>& armorIds,
                            const std::vector<std::uint32_t>& weaponIds, std::vector<std::string>& a,
                            std::vector<std::string>& b);
