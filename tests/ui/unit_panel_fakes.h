// A recording fake of the client world as the unit panel reads it, and a
// figure state to find again after the panel's drawing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/ingame/unit_panel.h"

namespace unitpaneltest {

// The client world as the panel sees it; it records every figure call.
class FakePanelWorld : public IUnitPanelWorld {
public:
    // An unknown key returns false and leaves the caller's unit as it was, so a test makes a unit
    // vanish by not listing its key. The size and spell lookups below answer the same way.
    bool GetUnit(std::int32_t key, UnitPanelUnit& unit) override {
        auto it = units.find(key);
        if (it == units.end())
            return false;
        unit = it->second;
        return true;
    }
    bool GetFigureSize(std::int32_t key, float& height, float& centre) override {
        auto it = sizes.find(key);
        if (it == sizes.end())
            return false;
        height = it->second.first;
        centre = it->second.second;
        return true;
    }
    bool FindSpell(int type, UnitPanelSpell& spell) override {
        auto it = spells.find(type);
        if (it == spells.end())
            return false;
        spell = it->second;
        return true;
    }
    bool GetFigure(std::int32_t key, UnitFigureState& state) override {
        // The call is recorded before the lookup, so a get that finds no figure still appears in
        // the log.
        calls.push_back("get " + std::to_string(key));
        auto it = figures.find(key);
        if (it == figures.end())
            return false;
        state = it->second;
        return true;
    }
    void PoseFigure(std::int32_t key, const UnitFigurePose& pose) override {
        calls.push_back("pose " + std::to_string(key));
        // Indexing the map adds an entry for a key that has none, so posing an unlisted figure
        // creates it.
        UnitFigureState& f = figures[key];
        f.position = pose.position;
        f.orientation = pose.orientation;
        f.scale = Vector3{pose.scale, pose.scale, pose.scale};
        // Colours go in pairs, the even index taking the main colour and the odd one the second:
        // with four colours i is 0, then 2. Testing i + 1 against the size leaves an unpaired last
        // colour alone and skips an empty list.
        for (std::size_t i = 0; i + 1 < f.colours.size(); i += 2) {
            f.colours[i] = pose.colour;
            f.colours[i + 1] = pose.secondColour;
        }
        posed.push_back(pose);
    }
    void RestoreFigure(std::int32_t key, const UnitFigureState& state) override {
        calls.push_back("restore " + std::to_string(key));
        figures[key] = state;
    }
    void DrawFigure(std::int32_t key, CVisualizator*) override {
        calls.push_back("draw " + std::to_string(key));
    }
    std::string GetEntryLine(const std::string& entry) override {
        auto it = entries.find(entry);
        return it == entries.end() ? std::string() : it->second;
    }
    CTextManager* GetTextTable() override { return nullptr; }

    std::map<std::int32_t, UnitPanelUnit> units;
    std::map<std::int32_t, std::pair<float, float>> sizes;
    std::map<int, UnitPanelSpell> spells;
    std::map<std::string, std::string> entries;
    std::map<std::int32_t, UnitFigureState> figures;
    std::vector<std::string> calls;
    std::vector<UnitFigurePose> posed;
};

// The values are uneven on purpose of comparison: a turned, scaled figure with four different
// colours differs from a freshly posed one in many fields. Each call builds the same state, so a
// test can compare against a new copy.
inline UnitFigureState StandingFigure() {
    UnitFigureState s;
    s.position = Vector3{12.0f, -7.0f, 3.5f};
    QuaternionFromAngleAxis(s.orientation, 0.7f, Vector3{0.0f, 0.0f, 1.0f});
    s.scale = Vector3{1.25f, 1.25f, 1.25f};
    s.colours = {0xFF112233u, 0xFF000000u, 0xFF445566u, 0xFF010101u};
    return s;
}

// Floats are compared exactly, because a state that was saved and put back must return unchanged,
// not merely close. The colour lists must also agree in length.
inline bool SameFigure(const UnitFigureState& a, const UnitFigureState& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
           a.orientation.x == b.orientation.x && a.orientation.y == b.orientation.y &&
           a.orientation.z == b.orientation.z && a.orientation.w == b.orientation.w &&
           a.scale.x == b.scale.x && a.scale.y == b.scale.y && a.scale.z == b.scale.z &&
           a.colours == b.colours;
}

} // namespace unitpaneltest
