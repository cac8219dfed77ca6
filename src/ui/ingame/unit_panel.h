// The unit panel in the HUD's top left corner: the unit under the mouse, else
// the selected one, with its name and, by mode, its own figure with its bars
// and a size ruler (0), the darkened figure with its six hit locations (1), a
// column of statistics (2) or the darkened figure with its active spells (3).
// A button slides the panel off the screen and back.
//
// Units are object keys resolved through the world at every use: a unit the
// client world has deleted no longer resolves and shows nothing. The panel
// reads the unit through a small interface and moves the unit's figure only
// for the time of its own drawing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "platform/pixel_surface.h"
#include "ui/ingame/battle_screen.h"
#include "ui/interface_element.h"

class CTextManager;
class CTexture;

// One hit location: state 0 none, 1 crippled, 2 dead, 3 whole.
struct UnitPanelLocation {
    int state = 0;
    int hitPoints = 0;
    int maximum = 0;
    // The location's name in the unit's stats record.
    std::string name;
};

// An entry of the unit's active-effect list: the spell type and what is left.
struct UnitPanelEffect {
    int spellType = 0;
    int remaining = 0;
};

// What the panel shows of a unit.
struct UnitPanelUnit {
    bool dead = false;
    // The unit has a figure in the client world.
    bool visual = false;
    float sizeScale = 1.0f;
    int hitPoints = 0;
    int maxHitPoints = 0;
    int mana = 0;
    int maxMana = 0;
    std::array<UnitPanelLocation, 6> locations{};
    // Its movement speed now, and in gait 3.
    float speed = 0.0f;
    float gaitSpeed = 0.0f;
    // The gait byte of its packed parameters.
    int gait = 0;
    // At the client world's current night level.
    float sightRange = 0.0f;
    int attack = 0;
    int defence = 0;
    float minDamage = 0.0f;
    float maxDamage = 0.0f;
    int damageKind = 7;
    int actions = 0;
    std::array<float, 7> protection{};
    // The prototype's list the consider label heads is not empty.
    bool hasListedEntries = false;
    int considerLevel = 0;
    int experience = 0;
    std::vector<UnitPanelEffect> effects;
};

struct UnitPanelSpell {
    std::string name;
    int icon = 0;
};

// A unit figure's placement and colours: what the panel saves before it
// moves the figure and puts back afterwards. `colours` holds the colour and
// second colour of each part, in part order.
struct UnitFigureState {
    Vector3 position;
    Quaternion orientation;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    std::vector<std::uint32_t> colours;
    // The object's flags word.
    std::int32_t flags = 0;
};

// Where the panel puts the figure: camera space, a uniform scale, and one
// colour and second colour for every part.
struct UnitFigurePose {
    Vector3 position;
    Quaternion orientation;
    float scale = 1.0f;
    std::uint32_t colour = 0xFFFFFFFFu;
    std::uint32_t secondColour = 0xFF000000u;
};

// What the panel asks of the client world.
class IUnitPanelWorld {
public:
    virtual ~IUnitPanelWorld() = default;
    // False when the key names no unit of the client world.
    virtual bool GetUnit(std::int32_t key, UnitPanelUnit& unit) = 0;
    // The prototype's figure height and centre; false without a prototype.
    virtual bool GetFigureSize(std::int32_t key, float& height, float& centre) = 0;
    // The spell table's prototype of a type; false outside the table.
    virtual bool FindSpell(int spellType, UnitPanelSpell& spell) = 0;
    // The unit's figure: its state, a new placement, and one draw with every
    // part in camera space. False from GetFigure without a figure.
    virtual bool GetFigure(std::int32_t key, UnitFigureState& state) = 0;
    virtual void PoseFigure(std::int32_t key, const UnitFigurePose& pose) = 0;
    virtual void RestoreFigure(std::int32_t key, const UnitFigureState& state) = 0;
    virtual void DrawFigure(std::int32_t key, CVisualizator* device) = 0;
    // The first line of a text entry ("spell " + a spell's name); empty when
    // there is none.
    virtual std::string GetEntryLine(const std::string& entry) = 0;
    // The text table the protection summary names damage kinds from (may be null).
    virtual CTextManager* GetTextTable() = 0;
};

// What the panel asks of the battle screen.
struct UnitPanelHost {
    std::function<std::vector<std::int32_t>()> heroes;
    std::function<bool()> networkGame;
    // The interface keeps the mode and hidden flag for the next battle screen.
    std::function<void(int mode, bool hidden)> store;
};

class CUnitInfoPanel : public CInterfaceElement {
public:
    static constexpr int kSlideDistance = 180;
    static constexpr int kModes = 4;
    static constexpr int kIconCells = 6;
    static constexpr int kStatLabels = 18;
    static constexpr std::uint32_t kTextColour = 0xA7D7E4;
    // Red as a GDI colour.
    static constexpr std::uint32_t kCrippledColour = 0x0000FF;
    // Sprite numbers.
    static constexpr int kBackdrop = 0;
    static constexpr int kButtonBackdrop = 1;
    static constexpr int kArrow = 2;
    static constexpr int kModeButton0 = 3;
    static constexpr int kFrame = 7;
    static constexpr int kRuler = 8;
    static constexpr int kMoreSpells = 9;
    static constexpr int kHitBar = 10;
    static constexpr int kHitBarFrame = 11;
    static constexpr int kManaBar = 12;
    static constexpr int kManaBarFrame = 13;
    static constexpr int kLocationBar0 = 14;
    static constexpr int kSpellIcon0 = 26;
    static constexpr int kSpriteCount = 32;

    // A line of text the last Draw3D wrote, in panel units.
    struct TextLine {
        std::string text;
        platform::PixelRect rect;
        int font = 0;
        std::uint32_t colour = 0;
    };

    // `hud` is the HUD picture and `shared` the screen's shared texture the
    // icons are painted into; either may be null (the panel then loads
    // "battle00" and makes its own canvas).
    CUnitInfoPanel(CInterface3D* owner, IUnitPanelWorld& world, UnitPanelHost host, CTexture* hud = nullptr,
                   CTexture* shared = nullptr);

    void Init(int mode, bool hidden);
    void Layout();
    int Draw3D(CVisualizator* device) override;
    void Update() override;
    void ShowModeButtons();
    // The tint the mode buttons were last given: 1 the current mode, 0.5 the others.
    float GetModeTint(int mode) const { return tints_[static_cast<std::size_t>(mode)]; }

    // ---- units ----
    // -1 for none. The battle screen gives the display height, vertical
    // centre and name with the unit.
    void SetSelectedUnit(std::int32_t key, float height, float centre, const std::string& name);
    void SetHoveredUnit(std::int32_t key, float height, float centre, const std::string& name);
    void ClearHoveredUnit() { SetHoveredUnit(-1, 0.0f, 0.0f, std::string()); }
    std::int32_t GetSelectedUnit() const { return selected_.key; }
    std::int32_t GetHoveredUnit() const { return hovered_.key; }

    // ---- mode and slide ----
    int GetMode() const { return mode_; }
    void SetMode(int mode);
    HudSlide& GetSlide() { return slide_; }
    const HudSlide& GetSlide() const { return slide_; }
    // Starts the slide the other way, with its sound.
    void ToggleSlide();

    // ---- what the last Draw3D showed ----
    const std::vector<TextLine>& GetTextLines() const { return lines_; }
    // The icon number painted in each cell, -1 empty.
    const std::array<int, kIconCells>& GetIconCells() const { return iconCells_; }
    // The icon cell each shown spell row took, -1 none.
    const std::array<int, kIconCells>& GetRowCells() const { return rowCells_; }
    // The figure drawn: with its pose; false when no figure was drawn.
    bool WasFigureDrawn() const { return figureDrawn_; }
    const UnitFigurePose& GetLastPose() const { return lastPose_; }
    // The fraction of the hit-point and mana bars and of each location bar
    // as last shown, -1 while hidden.
    float GetHitBarFraction() const { return hitFraction_; }
    float GetManaBarFraction() const { return manaFraction_; }
    float GetLocationFraction(int i) const { return locationFraction_[static_cast<std::size_t>(i)]; }
    // The colour band of each location bar: 0, 7 or 14 pixels down the strip.
    int GetLocationBand(int i) const { return locationBand_[static_cast<std::size_t>(i)]; }
    // The ruler's vertical scale as last shown, 0 while hidden.
    float GetRulerScale() const { return rulerScale_; }
    bool IsMoreSpellsShown() const { return moreSpells_; }
    const std::array<std::string, kStatLabels>& GetStatLabels() const { return labels_; }

    // ---- input ----
    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;
    int OnMouseWheel(int keys, int delta, int x, int y) override;

private:
    struct ShownUnit {
        std::int32_t key = -1;
        float height = 0.0f;
        float centre = 0.0f;
        std::string name;
    };

    CI3DFigure* Sprite(int index) const;
    void HideSprite(int index);
    void ShowSprite(int index);
    void BuildSprites();
    void BuildHotAreas();
    void Text(const std::string& text, const platform::PixelRect& r, int font, std::uint32_t colour,
              int format);
    void DrawUnitFigure(CVisualizator* device, std::int32_t key, float height, float centre);
    void DrawBars(std::int32_t key, const UnitPanelUnit& unit);
    void DrawHitLocations(const UnitPanelUnit& unit);
    void DrawStats(std::int32_t key, const UnitPanelUnit& unit);
    void DrawSpells(const UnitPanelUnit& unit);
    bool IsHero(std::int32_t key) const;
    // The text of a key: the first line of a text-table entry, empty when none.
    std::string TextOf(const std::string& key) const;
    // Cuts the texture strip of a bar sprite at a fraction of its width.
    void SetBar(int sprite, float x1, float y1, float x2, float y2, float tx1, float ty1, float tx2,
                float ty2, float fraction, float unit, float depth, float bandDown = 0.0f);

    IUnitPanelWorld& world_;
    UnitPanelHost host_;
    CTexture* hud_ = nullptr;
    CTexture* shared_ = nullptr;
    // The pictures Init took: null when missing.
    CTexture* hudPicture_ = nullptr;
    CTexture* iconCanvas_ = nullptr;
    ShownUnit selected_;
    ShownUnit hovered_;
    int mode_ = 0;
    HudSlide slide_;
    std::array<int, kIconCells> iconCells_{};
    std::array<int, kIconCells> rowCells_{};
    std::array<std::string, kStatLabels> labels_;
    std::array<std::string, 4> locationLabels_;
    bool capture_ = false;
    // What the last drawing showed.
    std::vector<TextLine> lines_;
    bool figureDrawn_ = false;
    UnitFigurePose lastPose_;
    float hitFraction_ = -1.0f;
    float manaFraction_ = -1.0f;
    std::array<float, 6> locationFraction_{};
    std::array<int, 6> locationBand_{};
    float rulerScale_ = 0.0f;
    bool moreSpells_ = false;
    std::array<float, kModes> tints_{};
};
