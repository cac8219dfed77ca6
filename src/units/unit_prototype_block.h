// The unit parameter block a unit starts with: the unit defaults, the block
// built from a unit prototype (with the hero preset of the same name when
// there is one), a new hero's block, and a zone file's 172-byte stats block
// laid over a unit's block. Database values are narrowed with saturation:
// data never wraps into a different skill or layer.
#pragma once

#include <cstdint>
#include <string>

#include "mapobjects/map_object_manager.h"
#include "mapobjects/map_object_parameters.h"
#include "units/unit_stats.h"

class CUnitsDatabase;

// Nearest integer (ties to even), held at 0..255; NaN gives 0.
std::uint8_t RoundToSkillByte(float value);
// Toward zero, held at 0..255; NaN gives 0.
std::uint8_t TruncateToSkillByte(float value);
// Held at 0..65535.
std::uint16_t NarrowToLayerCode(std::int32_t value);

// The unit defaults; the caller resets the block first.
void FillDefaultUnitStats(CUnitStats& stats);

// How a block is built from a prototype.
enum class UnitBlockMode {
    kPrototype, // a placed unit: base values of speed and Actions only
    kHero,      // a new hero: base and current values, then recalculated and healed
};

// What building a block reads besides the units database.
struct UnitBlockContext {
    const CUnitsDatabase* database = nullptr;
    const IPerkSource* perks = nullptr; // none: no perk is learnt
    const RulesConfig* rules = nullptr; // none: the program's rules
    bool usePreset = true;              // take the hero preset of the same name when there is one
};

// Builds the unit block of the named prototype into `out` (reset first, its
// flags' bit 0 set). False, with `out` unchanged, when the database has no
// prototype of that name. A prototype whose unit-stats record is missing
// keeps the reset values for everything the record would give.
bool BuildPrototypeUnitStats(const UnitBlockContext& context, const std::string& prototypeName,
                             UnitBlockMode mode, CUnitStats& out);

// Lays a zone file's 172-byte stats block over `stats`: the hit locations
// rescaled to the block's maximum and healed, the stored maximum, offsets
// 16 to 111, the two perception groups (both values of each pair) and the
// three action skills. False, with `stats` unchanged, when a value the block
// gives is not a finite number.
bool ApplyRecordStatsBlock(const std::uint8_t* block, CUnitStats& stats);

// The server map half's 88-byte parameter block and the rules' view of it
// (ObjectParams) are one image: word 0 flags, word 1 the tick counter, hit
// points, maximum and rate, mana, maximum and rate, then (base, current)
// per damage kind. These convert through that image. A block with a value
// that is not a number is refused (false, `out` unchanged).
bool ObjectParamsFromBlock(const CMapObjectParameters& block, ObjectParams& out);
CMapObjectParameters BlockFromObjectParams(const ObjectParams& params);

// A new hero's unit block, built for the map-object manager's CreateHero.
class CHeroStatsBuilder : public IHeroBlockBuilder {
public:
    explicit CHeroStatsBuilder(const UnitBlockContext& context) : context_(context) {}
    void BuildHeroBlock(const std::string& prototypeName, bool withPreset) override;

    bool IsBuilt() const { return built_; }
    const CUnitStats& GetStats() const { return stats_; }

private:
    UnitBlockContext context_;
    CUnitStats stats_;
    bool built_ = false;
};
