// The party's heroes as client-only units: screens that show the heroes
// while no server sends them (the camp, the settlement, the exchange) build
// units from the party's hero records and take them out again.
#include <cstdio>

#include "foundation/string_helpers.h"
#include "gamedata/item.h"
#include "mapobjects/object3d_client.h"
#include "models/figure_manager.h"
#include "models/model_set.h"
#include "players/party.h"
#include "services/log_channels.h"
#include "units/unit.h"
#include "units/unit_halves.h"
#include "units/unit_prototype_source.h"
#include "units/units_database.h"
#include "world/world_client.h"

namespace {

constexpr int kHumanKind = 50;

const char* const kBodyParts[] = {"hd",  "bd",  "hp",  "hr",  "lh1", "lh2", "lh3", "rh1",
                                  "rh2", "rh3", "ll1", "ll2", "ll3", "rl1", "rl2", "rl3"};

// Whether the figure manager has the figure's link table, which building
// the figure cannot do without (its absence is fatal there).
bool HasSkeleton(CFigureManager* figures, const std::string& name) {
    if (!figures)
        return false;
    if (CModelSet* set = figures->LoadModelSet(name)) {
        int size = 0;
        const void* data = set->GetParts().OpenFile(name.c_str(), &size);
        if (!data)
            return false;
        set->GetParts().CloseFile(data);
        return true;
    }
    return figures->HasFile((name + ".lnk").c_str()) != 0;
}

} // namespace

std::vector<std::string> CWorldClient::PartyUnitParts(const std::string& prototype) const {
    auto* source = dynamic_cast<CUnitPrototypeSource*>(prototypes_);
    const UnitPrototype* record = source ? source->GetDatabase().FindPrototype(prototype) : nullptr;
    std::vector<std::string> parts;
    for (const char* part : kBodyParts) {
        if (std::string(part) != "hr") {
            parts.push_back(part);
        } else if (record && record->hairNumber != -1) {
            // A prototype the database does not have gives no hair number.
            char name[32];
            std::snprintf(name, sizeof name, "hr.%.2d", static_cast<int>(record->hairNumber));
            parts.push_back(name);
        }
    }
    return parts;
}

int CWorldClient::CreatePartyUnits(const std::vector<CHeroRecord*>& records, bool equipAll) {
    CMapObjectManager* manager = GetMapObjectManager();
    if (!manager)
        return 0;
    auto* source = dynamic_cast<CUnitPrototypeSource*>(prototypes_);
    int built = 0;
    for (CHeroRecord* record : records) {
        if (!record)
            continue;
        // The figure name comes from a party file: a plain name only.
        if (!IsPlainName(record->figureText)) {
            EventLog << "CWorldClient::CreatePartyUnits().\nFigure name \"" << record->figureText
                     << "\" is not a plain name.\n"
                     << std::flush;
            break;
        }
        if (!HasSkeleton(graphics_.GetFigureManager(), record->figureText)) {
            EventLog << "CWorldClient::CreatePartyUnits().\nNo figure \"" << record->figureText << "\".\n"
                     << std::flush;
            break;
        }
        const std::vector<std::string> parts = PartyUnitParts(record->unitType);
        // A key already in the world would leave two units under one key.
        if (FindObject(record->unitId))
            break;
        auto* unit = dynamic_cast<CUnit*>(manager->RegisterInstant(kHumanKind, record->unitId));
        if (!unit)
            break;
        unit->AddRef();
        const CUnitsDatabase* units = source ? &source->GetDatabase() : nullptr;
        unit->SetPrototypeIndex(units ? units->FindPrototypeIndex(record->unitType) : -1);
        unit->SetTemplatePrototype(
            units ? static_cast<int>(units->FindPrototypeIndex(record->equippedUnitType)) : -1);
        unit->SetFlags(unit->GetFlags() | kFlagPartyUnit);
        if (!unit->CreateFigure(record->figureText, parts, true)) {
            unit->Release();
            break;
        }
        // The parts take their materials, the figure plays the animation
        // named like it from its start, and the skin is the record's set
        // over a primary set the composed skin fills.
        auto* look = dynamic_cast<CObject3DClientSpecific*>(unit->CObject3D::GetHalf());
        if (look)
            look->ApplyMaterials();
        if (unit->GetAnimationSystem()) {
            unit->PlayAnimation(record->figureText.c_str());
            unit->RestartAnimation();
        }
        if (look)
            look->SetTextureSets("none", record->appearance1.empty() ? std::string("none") : record->appearance1);
        unit->ResetStateBaseline();
        unit->SetMorphCoefficients(record->build[0], record->build[1], record->build[2]);
        unit->SetBaseMorph(record->build[0], record->build[1], record->build[2]);
        unit->ResetMorph();

        unit->RemoveAllItems();
        for (CBaseObject* weapon : record->weapons)
            if (weapon)
                unit->AddWeapon(weapon);
        CUnitSpecific* half = unit->GetHalf();
        if (!record->weapons.empty() && half)
            half->SelectWeapon(0);
        for (CBaseObject* armour : record->armour) {
            const auto* item = dynamic_cast<CItemArmor*>(armour);
            if (item && (equipAll || item->GetBodySlot() != 0))
                unit->EquipArmor(armour);
        }
        for (CBaseObject* quick : record->quickItems)
            if (quick)
                unit->AddQuickItem(quick);
        if (half)
            half->UpdateSkin();
        unit->SetName(record->name);
        AddObject(unit);
        unit->Release();
        ++built;
    }
    return built;
}

int CWorldClient::RemovePartyUnits(const std::vector<CHeroRecord*>& records) {
    for (CHeroRecord* record : records)
        if (record)
            RemoveObject(record->unitId);
    return static_cast<int>(records.size());
}
