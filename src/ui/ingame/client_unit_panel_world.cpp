/*
 * Copies a unit's state into plain structs for the unit panel and lends it the unit's own figure
 * to draw. GetUnit unpacks values for display, while the figure calls form a sequence: GetFigure
 * saves the state, PoseFigure overwrites it, DrawFigure draws, and RestoreFigure puts it back. The
 * unit in the world is changed in between, so a pose without its restore would leave it displaced
 * and recoloured. Each call finds the unit again by key and does nothing if it is gone.
 */
#include "ui/ingame/client_unit_panel_world.h"

#include <cmath>

#include "foundation/little_endian.h"
#include "foundation/text_manager.h"
#include "gamedata/spells_database.h"
#include "mapobjects/object3d_client.h"
#include "units/combat_rules.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/units_database.h"
#include "world/world_client.h"

namespace {

// The packed parameters: [0][hit points][maximum][mana][maximum mana][seven protections].
std::int16_t PackedI16(const PackedParameters& packed, std::size_t at) {
    // Low byte first, then read as signed: the bytes FF FF give -1, not 65535.
    return static_cast<std::int16_t>(GetU16LE(packed.data() + at));
}

// Mana is read unsigned, so the same bytes FF FF give 65535 here.
std::uint16_t PackedU16(const PackedParameters& packed, std::size_t at) {
    return GetU16LE(packed.data() + at);
}

// The cast to CObject3D selects that class's GetHalf; called on the unit directly, GetHalf gives
// the CUnitSpecific half used in GetUnit. Null means there is no figure to draw.
CObject3DClientSpecific* FigureHalf(CUnit& unit) {
    return dynamic_cast<CObject3DClientSpecific*>(static_cast<CObject3D&>(unit).GetHalf());
}

// The unit takes no colour from the lights of the world around the panel's
// camera-space place, and its cached lighting is worked out anew afterwards.
constexpr std::int32_t kFullLight = 0x800;

} // namespace

// Negative keys are turned away before the lookup. Null also covers an object that is not a unit.
CUnit* CClientUnitPanelWorld::Unit(std::int32_t key) const {
    if (key < 0)
        return nullptr;
    return dynamic_cast<CUnit*>(world_.FindObject(key));
}

bool CClientUnitPanelWorld::GetUnit(std::int32_t key, UnitPanelUnit& out) {
    CUnit* unit = Unit(key);
    if (!unit)
        return false;
    // Clears whatever a reused struct held, so fields skipped below, such as combat values or
    // location names, keep defaults and not another unit's data.
    out = UnitPanelUnit{};
    out.dead = unit->IsDead();
    out.visual = FigureHalf(*unit) != nullptr;
    const float ratio = unit->GetSizeRatio();
    out.sizeScale = std::isfinite(ratio) ? ratio : 1.0f;
    const PackedParameters& packed = unit->GetPackedParameters();
    out.hitPoints = PackedI16(packed, 2);
    out.maxHitPoints = PackedI16(packed, 4);
    out.mana = PackedU16(packed, 6);
    out.maxMana = PackedU16(packed, 8);
    // Two bytes each from offset 10: entry 0 is at 10, entry 1 at 12, and a seventh at 22.
    for (std::size_t k = 0; k < out.protection.size(); ++k)
        out.protection[k] = static_cast<float>(PackedI16(packed, 10 + 2 * k));
    const PackedUnitStats& stats = unit->GetPackedStats();
    const UnitStatsRecord* record = unit->GetStatsRecord();
    for (std::size_t i = 0; i < out.locations.size(); ++i) {
        const PackedLocation& at = stats.locations[i];
        out.locations[i].state = at.state;
        out.locations[i].hitPoints = at.hitPoints;
        out.locations[i].maximum = at.maximum;
        if (record)
            out.locations[i].name = record->hitLocations[i].armorName;
    }
    out.speed = unit->GetMoveSpeed();
    out.gaitSpeed = unit->GetMoveSpeedInPosture(3);
    out.gait = unit->GetPosture();
    out.sightRange = stats.GetSightRange(world_.GetNightLevel());
    if (CUnitSpecific* half = unit->GetHalf()) {
        CombatParams combat;
        // Combat values are copied only if the half can supply them; otherwise the defaults from
        // the reset stay.
        if (half->GetCombatParams(combat)) {
            out.attack = combat.attack;
            out.defence = combat.defence;
            out.minDamage = combat.damageMin;
            out.maxDamage = combat.damageMax;
            out.damageKind = combat.damageKind;
        }
    }
    out.actions = stats.actions;
    const UnitPrototype* prototype = unit->GetPrototypeRecord();
    out.hasListedEntries = prototype && !prototype->spells.empty();
    out.considerLevel = unit->GetConsiderLevel();
    out.experience = stats.experience;
    for (const EffectRecord& e : unit->GetEffects())
        out.effects.push_back(UnitPanelEffect{e.code, e.ticksLeft});
    return true;
}

bool CClientUnitPanelWorld::GetFigureSize(std::int32_t key, float& height, float& centre) {
    CUnit* unit = Unit(key);
    if (!unit)
        return false;
    // The figure's height at its model's standard size: the panel scales it
    // by the unit's own size.
    const float ratio = unit->GetSizeRatio();
    const float body = unit->GetBodyHeight();
    // Divides out the unit's own size: a body height of 3 at ratio 1.5 gives 2. A zero, negative
    // or non-finite ratio would spoil the division, so the body height is then used as it is.
    height = std::isfinite(ratio) && ratio > 0.0f ? body / ratio : body;
    centre = height / 2.0f;
    return true;
}

bool CClientUnitPanelWorld::FindSpell(int spellType, UnitPanelSpell& spell) {
    const SpellPrototype* p = GetSpellsDatabase().GetSpellPrototypeByIndex(spellType);
    if (!p)
        return false;
    spell.name = p->name;
    spell.icon = p->field18;
    return true;
}

bool CClientUnitPanelWorld::GetFigure(std::int32_t key, UnitFigureState& state) {
    CUnit* unit = Unit(key);
    CObject3DClientSpecific* half = unit ? FigureHalf(*unit) : nullptr;
    if (!half)
        return false;
    state.position = unit->GetLocalPosition();
    state.orientation = unit->GetLocalOrientation();
    half->GetScale(state.scale.x, state.scale.y, state.scale.z);
    // Two entries are stored per part, constant colour then specular, in part order. RestoreFigure
    // depends on this layout.
    state.colours.clear();
    for (CFigure* part : unit->GetParts()) {
        state.colours.push_back(part->GetConstantColour());
        state.colours.push_back(part->GetConstantSpecular());
    }
    state.flags = unit->GetFlags();
    return true;
}

void CClientUnitPanelWorld::PoseFigure(std::int32_t key, const UnitFigurePose& pose) {
    CUnit* unit = Unit(key);
    CObject3DClientSpecific* half = unit ? FigureHalf(*unit) : nullptr;
    if (!half)
        return;
    // Overwrites the live unit, so GetFigure must have saved its state before this.
    unit->SetLocalPosition(pose.position);
    unit->SetLocalOrientation(pose.orientation);
    half->SetScale(Vector3{pose.scale, pose.scale, pose.scale});
    unit->SetPartsColour(pose.colour);
    unit->SetPartsSecondColour(pose.secondColour);
    unit->SetFlags((unit->GetFlags() | kFullLight) & ~kObjectLightingSettled);
}

void CClientUnitPanelWorld::RestoreFigure(std::int32_t key, const UnitFigureState& state) {
    CUnit* unit = Unit(key);
    CObject3DClientSpecific* half = unit ? FigureHalf(*unit) : nullptr;
    if (!half)
        return;
    unit->SetLocalPosition(state.position);
    unit->SetLocalOrientation(state.orientation);
    half->SetScale(state.scale);
    const std::vector<CFigure*>& parts = unit->GetParts();
    // Part i uses entries 2i and 2i+1, and the bound stops at the shorter list: with 6 saved
    // colours and 5 parts, only parts 0 to 2 are restored.
    for (std::size_t i = 0; i < parts.size() && 2 * i + 1 < state.colours.size(); ++i)
        parts[i]->SetConstantColours(state.colours[2 * i], state.colours[2 * i + 1]);
    // The lighting the panel's draw cached belongs to no place in the world.
    unit->SetFlags(state.flags & ~kObjectLightingSettled);
}

void CClientUnitPanelWorld::DrawFigure(std::int32_t key, CVisualizator*) {
    CUnit* unit = Unit(key);
    if (CObject3DClientSpecific* half = unit ? FigureHalf(*unit) : nullptr)
        half->Draw(0, nullptr);
}

std::string CClientUnitPanelWorld::GetEntryLine(const std::string& entry) {
    CTextManager* texts = GetTextTable();
    std::string line;
    if (texts == nullptr || !texts->OpenEntry(entry.c_str()))
        return line;
    texts->ReadLine(line, true);
    // Closes only an entry that was opened; the early return above leaves with an empty line and
    // nothing to close.
    texts->CloseEntry();
    return line;
}
