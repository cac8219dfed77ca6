// IUnitPanelWorld over the program's client world: a unit's packed values,
// its prototype and stats record, its active effects by the spell table, and
// its own figure moved into camera space for the unit panel's one draw.
#pragma once

#include <functional>

#include "ui/ingame/unit_panel.h"

class CTextManager;
class CUnit;
class CWorldClient;

class CClientUnitPanelWorld final : public IUnitPanelWorld {
public:
    CClientUnitPanelWorld(CWorldClient& world, std::function<CTextManager*()> texts)
        : world_(world), texts_(std::move(texts)) {}

    bool GetUnit(std::int32_t key, UnitPanelUnit& unit) override;
    bool GetFigureSize(std::int32_t key, float& height, float& centre) override;
    bool FindSpell(int spellType, UnitPanelSpell& spell) override;
    bool GetFigure(std::int32_t key, UnitFigureState& state) override;
    void PoseFigure(std::int32_t key, const UnitFigurePose& pose) override;
    void RestoreFigure(std::int32_t key, const UnitFigureState& state) override;
    void DrawFigure(std::int32_t key, CVisualizator* device) override;
    std::string GetEntryLine(const std::string& entry) override;
    CTextManager* GetTextTable() override { return texts_ ? texts_() : nullptr; }

private:
    // Only a unit of this client world: never the server's copy.
    CUnit* Unit(std::int32_t key) const;

    CWorldClient& world_;
    std::function<CTextManager*()> texts_;
};
