/*
 * Gathers the distinct looks of units, stores them as a binary table and reads that table back for
 * a preparer. Build enters one unit in two tables: figures, told apart by type, item ids and morph
 * key, and units, told apart by type and item ids alone. Write emits both tables and Read takes
 * them in the same field order, so the two must change together. Read checks counts against the
 * bytes left before it allocates. LoadSnapshotLooks hands the result on, and
 * CollectFigurePartNames separately turns item ids into part names.
 */
#include "units/unit_appearance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/stream.h"
#include "gamedata/items_database.h"
#include "mapobjects/map_object.h"
#include "mapobjects/morph_clustering.h"
#include "mapobjects/server_halves.h"
#include "models/scene_loader.h"
#include "units/unit.h"

namespace {

constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;
// Read accepts a list of exactly this size or an empty one, so the slots Build walks must agree
// with these two sizes.
constexpr std::uint32_t kArmorListSize = 7;
constexpr std::uint32_t kWeaponListSize = 4;
// type, two counts, weapon index, unit key.
constexpr std::int64_t kUnitRecordMin = 2 + 4 + 4 + 1 + 4;
// ... then three coefficients and the name count.
constexpr std::int64_t kFigureRecordMin = kUnitRecordMin + 12 + 4;

// A type code holds the prototype in its high 16 bits and the material in its low 16. 0x00050002
// is prototype 5, material 2, and passes only with at least 6 prototypes and 3 materials. An empty
// slot or an index out of range gives kNoItem, so the slot keeps its place in the list.
std::uint32_t ItemLook(IUnitItem* item, std::uint32_t prototypes, std::uint32_t materials) {
    if (!item)
        return kNoItem;
    const std::uint32_t code = item->GetTypeCode();
    if ((code >> 16) >= prototypes || (code & 0xFFFFu) >= materials)
        return kNoItem;
    return code;
}

void WriteUnitRecord(CStream& stream, const UnitAppearance& look) {
    stream.WriteUInt16(look.type);
    stream.WriteUInt32(static_cast<std::uint32_t>(look.armorIds.size()));
    for (std::uint32_t id : look.armorIds)
        stream.WriteUInt32(id);
    stream.WriteUInt32(static_cast<std::uint32_t>(look.weaponIds.size()));
    for (std::uint32_t id : look.weaponIds)
        stream.WriteUInt32(id);
    stream.WriteUInt8(look.weaponIndex);
    stream.WriteInt32(look.unitKey);
}

// Reads a counted id list. The count is checked before the resize, and the product is taken in 64
// bits so that a huge count cannot wrap past the test.
bool ReadIdList(CStream& stream, std::vector<std::uint32_t>& out, std::uint32_t fullSize) {
    const std::uint32_t count = stream.ReadUInt32();
    if (!stream.IsGood() || (count != 0 && count != fullSize) ||
        static_cast<std::int64_t>(count) * 4 > stream.GetRemaining())
        return false;
    out.resize(count);
    for (std::uint32_t& id : out)
        id = stream.ReadUInt32();
    return stream.IsGood();
}

bool ReadUnitRecord(CStream& stream, UnitAppearance& look) {
    look.type = stream.ReadUInt16();
    if (!stream.IsGood() || !ReadIdList(stream, look.armorIds, kArmorListSize) ||
        !ReadIdList(stream, look.weaponIds, kWeaponListSize))
        return false;
    look.weaponIndex = stream.ReadUInt8();
    look.unitKey = stream.ReadInt32();
    return stream.IsGood();
}

} // namespace

std::uint32_t PackMorphKey(float m0, float m1, float m2) {
    return QuantiseMorphTriple(MorphTriple{m0, m1, m2});
}

void UnitAppearanceRegistry::Build(CUnit& unit) {
    FigureAppearance look;
    // The type is cut to 16 bits because that is its width in the record; it is also the key of
    // both maps.
    look.type = static_cast<std::uint16_t>(unit.GetPrototypeIndex() & 0xFFFF);
    const bool humanoid = unit.GetType() == kKindUnit;
    // Other kinds keep both lists empty, so among them only type and morph key separate the
    // figures, and type alone the units.
    if (humanoid) {
        for (int i = 0; i < CUnit::kArmorSlots; ++i)
            look.armorIds.push_back(ItemLook(unit.GetArmor(i), limits_.armorPrototypes, limits_.materials));
        for (int i = 0; i < CUnit::kWeaponSlots; ++i)
            look.weaponIds.push_back(
                ItemLook(unit.GetWeapon(i), limits_.weaponPrototypes, limits_.materials));
        // The mask turns -1 into 0xFF, the same value a non-humanoid keeps by default. Matches
        // ignores this index, so a merged record keeps that of the first unit entered.
        look.weaponIndex = static_cast<std::uint8_t>(unit.GetCurrentWeapon() & 0xFF);
    }
    const float* m = unit.GetMorphCoefficients();
    std::copy(m, m + 3, look.morph);
    // Figures are compared by the quantised key, not by the floats: 0.5 and 0.501 both give 63
    // after x 127 and truncation, so they share an entry. That entry stores the first unit's exact
    // coefficients.
    const std::uint32_t key = PackMorphKey(m[0], m[1], m[2]);

    std::vector<FigureEntry>& figures = figures_[look.type];
    auto found = std::find_if(figures.begin(), figures.end(), [&](const FigureEntry& e) {
        return e.morphKey == key && e.look.Matches(look);
    });
    if (found != figures.end()) {
        // A shared look no longer belongs to one unit. Identity is not checked, so entering the
        // same unit twice also ends here.
        found->look.unitKey = -1;
    } else {
        FigureEntry entry;
        entry.morphKey = key;
        // Copied, not moved: the unit table below still needs the lists in look.
        entry.look = look;
        if (!humanoid)
            if (const CMapObjectServer* server = unit.GetServerHalf())
                entry.look.partNames = server->GetPartNames();
        entry.look.unitKey = unit.GetKey();
        figures.push_back(std::move(entry));
    }

    std::vector<UnitAppearance>& units = units_[look.type];
    // Morph is left out here. Two units with equal type and items but different morph keys make
    // two figure entries and one unit record, whose key becomes -1.
    auto same =
        std::find_if(units.begin(), units.end(), [&](const UnitAppearance& u) { return u.Matches(look); });
    if (same != units.end()) {
        same->unitKey = -1;
        return;
    }
    // The cast slices off morph and part names, which the unit table does not carry.
    UnitAppearance plain = static_cast<const UnitAppearance&>(look);
    plain.unitKey = unit.GetKey();
    units.push_back(std::move(plain));
}

std::size_t UnitAppearanceRegistry::GetFigureCount() const {
    std::size_t n = 0;
    for (const auto& [type, entries] : figures_)
        n += entries.size();
    return n;
}

std::size_t UnitAppearanceRegistry::GetUnitCount() const {
    std::size_t n = 0;
    for (const auto& [type, entries] : units_)
        n += entries.size();
    return n;
}

void UnitAppearanceRegistry::Write(CStream& stream) const {
    // One total stands before the records of all types; there is no header per type, since each
    // record carries its own.
    stream.WriteUInt32(static_cast<std::uint32_t>(GetFigureCount()));
    for (const auto& [type, entries] : figures_) {
        // Entries stand in order of entry; a stable sort by key keeps it
        // among equal keys.
        std::vector<const FigureEntry*> order;
        for (const FigureEntry& e : entries)
            order.push_back(&e);
        std::stable_sort(order.begin(), order.end(), [](const FigureEntry* x, const FigureEntry* y) {
            return x->morphKey < y->morphKey;
        });
        for (const FigureEntry* e : order) {
            WriteUnitRecord(stream, e->look);
            for (float c : e->look.morph)
                stream.WriteFloat(c);
            stream.WriteUInt32(static_cast<std::uint32_t>(e->look.partNames.size()));
            for (const std::string& name : e->look.partNames)
                stream.WriteCString(name.c_str());
        }
    }
    stream.WriteUInt32(static_cast<std::uint32_t>(GetUnitCount()));
    for (const auto& [type, entries] : units_)
        for (const UnitAppearance& u : entries)
            WriteUnitRecord(stream, u);
}

bool UnitAppearanceRegistry::Read(CStream& stream, std::vector<FigureAppearance>& figures,
                                  std::vector<UnitAppearance>& units) {
    figures.clear();
    units.clear();
    // Filled locally and moved out only at the end, so a failure at any point leaves the caller's
    // arrays empty.
    std::vector<FigureAppearance> readFigures;
    std::vector<UnitAppearance> readUnits;
    const std::uint32_t n1 = stream.ReadUInt32();
    // The smallest figure record has empty lists and no names and takes 31 bytes, so a count of 10
    // needs at least 310 bytes left.
    if (!stream.IsGood() || static_cast<std::int64_t>(n1) * kFigureRecordMin > stream.GetRemaining())
        return false;
    readFigures.resize(n1);
    for (FigureAppearance& f : readFigures) {
        if (!ReadUnitRecord(stream, f))
            return false;
        for (float& c : f.morph)
            c = stream.ReadFloat();
        const std::uint32_t names = stream.ReadUInt32();
        // Each name takes at least two bytes: one character and its zero.
        if (!stream.IsGood() || static_cast<std::int64_t>(names) * 2 > stream.GetRemaining())
            return false;
        f.partNames.resize(names);
        for (std::string& name : f.partNames)
            if (!ReadSavedText(stream, name) || !IsPlainName(name))
                return false;
    }
    const std::uint32_t n2 = stream.ReadUInt32();
    if (!stream.IsGood() || static_cast<std::int64_t>(n2) * kUnitRecordMin > stream.GetRemaining())
        return false;
    readUnits.resize(n2);
    for (UnitAppearance& u : readUnits)
        if (!ReadUnitRecord(stream, u))
            return false;
    figures = std::move(readFigures);
    units = std::move(readUnits);
    return true;
}

// Appends to both outputs without clearing them. Names in `a` follow the order of the ids, armour
// first; `b` always gets the body, legs and head rows, 16 names, or 15 without hair.
void CollectFigurePartNames(int hairNumber, const IAppearanceItemTables& tables,
                            const std::vector<std::uint32_t>& armorIds,
                            const std::vector<std::uint32_t>& weaponIds, std::vector<std::string>& a,
                            std::vector<std::string>& b) {
    static const std::vector<std::string> kBody = {"bd", "rh1", "rh2", "rh3", "lh1", "lh2", "lh3"};
    static const std::vector<std::string> kLegs = {"hp", "rl1", "rl2", "rl3", "ll1", "ll2", "ll3"};
    static const std::vector<std::string> kHead = {"hr", "hd"};
    char text[64];
    for (std::uint32_t id : armorIds) {
        const std::uint32_t prototype = id >> 16;
        // An id of kNoItem gives prototype 0xFFFF, which this test skips as long as the table
        // holds no more than 65535 prototypes.
        if (prototype >= tables.GetArmorPrototypeCount())
            continue;
        const int kind = tables.GetArmorKind(prototype);
        const std::vector<std::string>* row = kind == 0   ? &kHead
                                              : kind == 1 ? &kBody
                                              : kind == 2 ? &kLegs
                                                          : nullptr;
        if (!row)
            continue;
        const int model = tables.GetArmorModel(prototype);
        for (const std::string& n : *row) {
            if (n == "hr") {
                if (hairNumber == -1)
                    continue;
                // Numbers are padded to at least two digits: hair 3 with model 12 gives
                // "hr.03.armor12".
                std::snprintf(text, sizeof text, "hr.%.2d.armor%.2d", hairNumber, model);
            } else {
                std::snprintf(text, sizeof text, "%s.armor%.2d", n.c_str(), model);
            }
            a.emplace_back(text);
        }
    }
    for (std::uint32_t id : weaponIds) {
        const std::uint32_t prototype = id >> 16;
        if (prototype >= tables.GetWeaponPrototypeCount())
            continue;
        // Receives `a` with the armour names already in it, so an implementation must append and
        // not clear.
        tables.GetWeaponPartNames(prototype, a);
    }
    for (const auto* row : {&kBody, &kLegs, &kHead})
        for (const std::string& n : *row) {
            if (n == "hr") {
                if (hairNumber == -1)
                    continue;
                std::snprintf(text, sizeof text, "hr.%.2d", hairNumber);
                b.emplace_back(text);
            } else {
                b.push_back(n);
            }
        }
}

// The limits are table sizes, so a valid index lies strictly below them. Default limits of zero
// would turn every item into kNoItem.
AppearanceItemLimits GetAppearanceItemLimits(const ItemsDatabase& items) {
    AppearanceItemLimits limits;
    limits.armorPrototypes = static_cast<std::uint32_t>(items.Armors().Size());
    limits.weaponPrototypes = static_cast<std::uint32_t>(items.Weapons().Size());
    limits.materials = static_cast<std::uint32_t>(items.Materials().Size());
    return limits;
}

bool LoadSnapshotLooks(CStream& stream, IUnitLookPreparer& preparer) {
    std::vector<FigureAppearance> figures;
    std::vector<UnitAppearance> units;
    // The whole table is read before the first look is prepared, so a fault in its last record
    // still prepares nothing.
    if (!UnitAppearanceRegistry::Read(stream, figures, units))
        return false;
    // The looks live in local vectors, so a preparer that needs one after its call must copy it.
    for (const FigureAppearance& look : figures)
        preparer.PrepareFigure(look);
    for (const UnitAppearance& look : units)
        preparer.PrepareUnit(look);
    return true;
}
