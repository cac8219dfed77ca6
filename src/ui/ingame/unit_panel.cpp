/*
 * Draws the unit panel and answers its mouse input. Init takes the pictures and builds hot areas,
 * sprites and a text surface, and Layout shifts them by the slide offset. Each Draw3D first hides
 * the mode-dependent sprites, picks the hovered unit or else the selected one, reads it afresh
 * from the world, and lets the current mode show its own sprites and write its text. Update
 * advances the slide, drops a dead hovered unit and hands mode and hidden state to the host.
 * Sprites and hot areas are addressed by number, so the order in which they are built must match
 * the constants.
 */
#include "ui/ingame/unit_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "models/interface_figure.h"
#include "render/texture.h"
#include "ui/depth_clip.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/ingame/items/item_descriptions.h"
#include "ui/interface3d.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kUnit = 100.0f;
// Number of the show/hide area, which holds only because BuildHotAreas creates that area first.
constexpr int kHotShowHide = 0;
constexpr int kFirstModeAction = 46;
constexpr int kFirstTip = 10100;
constexpr int kPanelFlags = CI3DSurface::kVisible | CI3DSurface::kTransparent;
// The figure stands this deep in camera space, its feet under this point.
constexpr float kFigureDepth = 9.0f;
// Given in 800 x 600 screen coordinates, which DrawUnitFigure converts to camera space.
constexpr float kFigureX = 100.0f;
constexpr float kFigureY = 200.0f;
constexpr std::uint32_t kGrey = 0xFF808080u;

// Where each hit location's bar and name stand, by location: head, body,
// left hand, right hand, left leg, right leg.
constexpr float kLocationPlaces[6][2] = {{50, 35}, {50, 105}, {95, 70}, {5, 70}, {95, 140}, {5, 140}};
// The six 64 x 64 cells of the shared texture the spell icons are painted into.
constexpr int kCells[6][2] = {{0, 128}, {0, 192}, {64, 0}, {64, 64}, {64, 128}, {64, 192}};

Quaternion Turn(float angle, const Vector3& axis) {
    Quaternion q;
    return QuaternionFromAngleAxis(q, angle, axis);
}

// left . right: right is applied first.
Quaternion Product(const Quaternion& left, const Quaternion& right) {
    Quaternion q = right;
    return QuaternionMultiply(q, left);
}

// Rounded to the nearest, ties away from zero; 0 for what is not a number,
// the int range's ends beyond it.
int Round(double v) {
    // NaN and out-of-range values are caught before the cast, because converting them to int is
    // undefined behaviour.
    if (std::isnan(v))
        return 0;
    const double r = std::round(v);
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

std::string Int(int v) {
    // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes are enough.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", v);
    return buffer;
}

// A bar's share: 0 when nothing is left or the maximum is 0, at most 1.
float Fraction(int value, int maximum) {
    // The zero test also avoids the division. 30 of 40 gives 0.75, and 50 of 40 is clamped to 1.
    if (maximum == 0 || value <= 0)
        return 0.0f;
    return std::clamp(static_cast<float>(value) / static_cast<float>(maximum), 0.0f, 1.0f);
}

} // namespace

CUnitInfoPanel::CUnitInfoPanel(CInterface3D* owner, IUnitPanelWorld& world, UnitPanelHost host, CTexture* hud,
                               CTexture* shared)
    : CInterfaceElement(owner), world_(world), host_(std::move(host)), hud_(hud), shared_(shared) {
    // -1 means empty or hidden. The zeros the arrays start with would read as a real icon, cell or
    // fraction.
    iconCells_.fill(-1);
    rowCells_.fill(-1);
    locationFraction_.fill(-1.0f);
}

// Gives null unless the complete set of sprites exists, so callers test the result and the panel
// still works before Init or after a failed build.
CI3DFigure* CUnitInfoPanel::Sprite(int index) const {
    const auto& sprites = GetSprites();
    if (index < 0 || static_cast<std::size_t>(index) >= sprites.size() ||
        sprites.size() != static_cast<std::size_t>(kSpriteCount))
        return nullptr;
    return sprites[static_cast<std::size_t>(index)];
}

void CUnitInfoPanel::HideSprite(int index) {
    if (CI3DFigure* s = Sprite(index))
        s->visible = 0;
}

void CUnitInfoPanel::ShowSprite(int index) {
    if (CI3DFigure* s = Sprite(index))
        s->visible = 1;
}

// Creates the sprites in the order of the k... numbers, then shapes them. The pictures must
// already be chosen, because each sprite stores its texture pointer here.
void CUnitInfoPanel::BuildSprites() {
    ClearSprites();
    // Every sprite is there or none is: the numbers below name them by place.
    // A missing arrow figure leaves an empty sprite in its place.
    std::vector<CI3DFigure*> made;
    for (int i = 0; i < kSpriteCount; ++i) {
        CI3DFigure* s = i == kArrow ? AddSprite("in25arrow") : nullptr;
        if (!s)
            s = AddSprite(nullptr);
        if (!s) {
            ClearSprites();
            return;
        }
        // The sprites cut their parts from the HUD picture (the icons from
        // the canvas, below), whatever the element's first picture is.
        s->texture = hudPicture_;
        made.push_back(s);
    }
    auto quad = [&](int i, float z, float unit, float x1, float y1, float x2, float y2, float tx1, float ty1,
                    float tx2, float ty2) {
        made[std::size_t(i)]->BuildQuad(z, unit, x1, y1, x2, y2, tx1, ty1, tx2, ty2);
    };
    // Hidden because Draw3D draws the backdrop by itself, ahead of everything else.
    quad(kBackdrop, 60.0f, kUnit, 20, 0, 180, 220, 0, 0, 1, 1);
    made[kBackdrop]->SetFlags(made[kBackdrop]->GetFlags() | kI3DSolidColour);
    made[kBackdrop]->argb = 0x50000000u;
    made[kBackdrop]->visible = 0;
    quad(kButtonBackdrop, 20.0f, kUnit, 0, 0, 20, 220, 0, 0, 1, 1);
    made[kButtonBackdrop]->SetFlags(made[kButtonBackdrop]->GetFlags() | kI3DSolidColour);
    made[kButtonBackdrop]->argb = 0xB4000000u;
    CI3DFigure* arrow = made[kArrow];
    arrow->SetScale(0.8f);
    arrow->SetTextureOffsets(57.0f / 256.0f, 36.0f / 256.0f);
    // Texture rectangles of the mode buttons, each 20 x 30 like the quad it fills.
    static const float kButtonTex[4][4] = {
        {47, 62, 67, 92}, {69, 62, 89, 92}, {3, 94, 23, 124}, {233, 112, 253, 142}};
    for (int m = 0; m < kModes; ++m) {
        const float* t = kButtonTex[m];
        quad(kModeButton0 + m, 10.0f, kUnit, 0, 100.0f + 30.0f * m, 20, 130.0f + 30.0f * m, t[0], t[1], t[2],
             t[3]);
    }
    made[kFrame]->BuildFrame(10.0f, kUnit, -5, -5, 185, 225, 5, 4, 55, 90, 60);
    made[kRuler]->BuildGrid(4.0f, kUnit, 20, 0, 25, 220, 85, 2, 90, 42, 1, 20);
    made[kRuler]->visible = 0;
    quad(kMoreSpells, 4.0f, kUnit, 164, 204, 180, 220, 211, 2, 227, 18);
    made[kMoreSpells]->visible = 0;
    quad(kHitBar, 4.0f, kUnit, 40, 190, 140, 195, 64, 154, 164, 159);
    quad(kHitBarFrame, 5.0f, kUnit, 35, 190, 145, 195, 59, 147, 169, 152);
    quad(kManaBar, 4.0f, kUnit, 40, 205, 140, 210, 64, 161, 164, 166);
    quad(kManaBarFrame, 5.0f, kUnit, 35, 205, 145, 210, 59, 147, 169, 152);
    // Each location owns two sprites, the bar at an even step and its frame right after it:
    // location 2 uses 18 and 19. Six pairs fill 14 to 25, and the spell icons start at 26.
    for (int i = 0; i < 6; ++i) {
        const float x = kLocationPlaces[i][0], y = kLocationPlaces[i][1];
        quad(kLocationBar0 + 2 * i, 4.0f, 50.0f, x + 25, y + 15, x + 75, y + 20, 64, 126, 114, 131);
        quad(kLocationBar0 + 2 * i + 1, 5.0f, 50.0f, x + 20, y + 15, x + 80, y + 20, 59, 119, 119, 124);
    }
    for (int k = 0; k < kIconCells; ++k) {
        // The texture rectangle is only a 64 x 64 placeholder; DrawSpells moves it to the cell
        // that holds the row's icon.
        quad(kSpellIcon0 + k, 5.0f, 30.0f, 28, 38.0f + 30.0f * k, 52, 62.0f + 30.0f * k, 0, 0, 64, 64);
        made[std::size_t(kSpellIcon0 + k)]->texture = iconCanvas_;
    }
}

// The order fixes the numbers OnLButtonUp relies on: 0 toggles the slide, 1 to 4 choose modes 0 to
// 3, and 5 covers the whole panel.
void CUnitInfoPanel::BuildHotAreas() {
    ClearHotAreas();
    CHotArea* toggle = NewHotArea();
    toggle->SetRect(0, 0, 20, 30);
    toggle->SetTip(kFirstTip, 1, 0);
    for (int m = 0; m < kModes; ++m) {
        CHotArea* a = NewHotArea();
        a->SetRect(0, 100 + 30 * m, 20, 130 + 30 * m);
        a->SetTip(kFirstTip + 1 + m, 1, kFirstModeAction + m);
    }
    // Covers the panel's full bounds, so mouse input between the buttons also counts as being on
    // the panel.
    NewHotArea()->SetRect(0, 0, 185, 225);
}

// The order matters: pictures come before the sprites that point at them, sprites before SetMode
// tints them, and all parts before Layout moves them. It also forgets both units.
void CUnitInfoPanel::Init(int mode, bool hidden) {
    slide_.Init(hidden, kSlideDistance);
    bounds = platform::PixelRect{0, 0, 185, 225};
    // Picture 0 is the HUD picture, picture 1 the canvas the spell icons are
    // painted into; either may be missing, and the panel keeps both by name.
    ClearTextures();
    hudPicture_ = hud_ ? AddTextureRef(hud_) : AddPicture("battle00", kPictureTextureType, nullptr);
    iconCanvas_ = shared_ ? AddTextureRef(shared_) : AddNewTexture(256, 256, 32);
    BuildHotAreas();
    BuildSprites();
    ClearSurfaces();
    // Text is drawn in this surface's own coordinates, so x = 0 there is x = 20 in the panel.
    AddSurface(CI3DSurface::CreateAtRect(interface_, platform::PixelRect{20, 0, 180, 220}, kPanelFlags));
    SetMode(mode);
    Layout();
    selected_ = ShownUnit{};
    hovered_ = ShownUnit{};
    for (int k = 0; k < kStatLabels; ++k)
        labels_[std::size_t(k)] = TextOf("infounit_" + Int(k));
    // Same order as the names DrawHitLocations compares with, since both are matched by index.
    static const char* const kLocationKeys[4] = {"hl_skull", "hl_torso", "hl_leg", "hl_arm"};
    for (int i = 0; i < 4; ++i)
        locationLabels_[std::size_t(i)] = TextOf(kLocationKeys[i]);
    // The canvas may be a new one, so no cell can be assumed to hold an icon and DrawSpells paints
    // them again.
    iconCells_.fill(-1);
}

void CUnitInfoPanel::SetMode(int mode) {
    // Keeps the mode within 0 to 3 whatever the caller passes: -1 becomes 0 and 9 becomes 3.
    // Draw3D's switch and the button tints depend on that range.
    mode_ = std::clamp(mode, 0, kModes - 1);
    ShowModeButtons();
}

void CUnitInfoPanel::ShowModeButtons() {
    for (int m = 0; m < kModes; ++m) {
        const float tint = m == mode_ ? 1.0f : 0.5f;
        tints_[std::size_t(m)] = tint;
        if (CI3DFigure* s = Sprite(kModeButton0 + m))
            s->colour[0] = s->colour[1] = s->colour[2] = tint;
    }
}

// Puts each part at the centre of the rectangle it was built with, moved left by the slide offset.
// The backdrop spans 20 to 180, so its centre is 100. It must run after each change of the offset.
// The ruler and partly filled bars get their positions while drawing.
void CUnitInfoPanel::Layout() {
    const float o = static_cast<float>(slide_.offset);
    auto place = [&](int i, float x, float y, float z) {
        if (CI3DFigure* s = Sprite(i))
            s->SetScreenPosition(x, y, z);
    };
    place(kBackdrop, 100 - o, 110, 60);
    place(kButtonBackdrop, 10 - o, 110, 20);
    for (int m = 0; m < kModes; ++m)
        place(kModeButton0 + m, 10 - o, 115.0f + 30.0f * m, 10);
    place(kFrame, 90 - o, 110, 10);
    place(kMoreSpells, 172 - o, 212, 4);
    place(kHitBar, 90 - o, 192.5f, 4);
    place(kHitBarFrame, 90 - o, 192.5f, 5);
    place(kManaBar, 90 - o, 207.5f, 4);
    place(kManaBarFrame, 90 - o, 207.5f, 5);
    for (int i = 0; i < 6; ++i) {
        const float x = kLocationPlaces[i][0], y = kLocationPlaces[i][1];
        place(kLocationBar0 + 2 * i, x + 50 - o, y + 17.5f, 4);
        place(kLocationBar0 + 2 * i + 1, x + 50 - o, y + 17.5f, 5);
    }
    for (int k = 0; k < kIconCells; ++k)
        place(kSpellIcon0 + k, 40 - o, 50.0f + 30.0f * k, 5);
    if (CI3DSurface* text = GetSurface(0))
        text->MoveTo(20 - slide_.offset, 0);
    // Starts at 1 so that the show/hide area stays in place; otherwise a panel that has slid away
    // could not be clicked back.
    for (std::size_t i = 1; i < GetHotAreaCount(); ++i)
        GetHotArea(i)->offsetX = -slide_.offset;
}

void CUnitInfoPanel::SetSelectedUnit(std::int32_t key, float height, float centre, const std::string& name) {
    // A negative key resets the whole record, so no old name or size outlives the unit.
    selected_ = key < 0 ? ShownUnit{} : ShownUnit{key, height, centre, name};
}

void CUnitInfoPanel::SetHoveredUnit(std::int32_t key, float height, float centre, const std::string& name) {
    hovered_ = key < 0 ? ShownUnit{} : ShownUnit{key, height, centre, name};
}

// Only reverses the direction; the movement itself happens step by step in Update.
void CUnitInfoPanel::ToggleSlide() {
    if (interface_)
        interface_->PlaySound("buttons\\battle\\sling.wav", false);
    slide_.Reverse();
}

std::string CUnitInfoPanel::TextOf(const std::string& key) const {
    std::string text = interface_ ? interface_->GetText(key) : std::string();
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

// Asks the host for the current heroes at each call. Without that callback no unit counts as a
// hero, which hides the mana bar and changes the statistics.
bool CUnitInfoPanel::IsHero(std::int32_t key) const {
    if (!host_.heroes)
        return false;
    const std::vector<std::int32_t> heroes = host_.heroes();
    return std::find(heroes.begin(), heroes.end(), key) != heroes.end();
}

void CUnitInfoPanel::Text(const std::string& text, const platform::PixelRect& r, int font,
                          std::uint32_t colour, int format) {
    // Recorded even when there is no surface to draw on, so GetTextLines reports the lines either
    // way.
    lines_.push_back(TextLine{text, r, font, colour});
    if (CI3DSurface* panel = GetSurface(0))
        panel->DrawText(text, r, font, colour, format, true);
}

void CUnitInfoPanel::SetBar(int sprite, float x1, float y1, float x2, float y2, float tx1, float ty1,
                            float tx2, float ty2, float fraction, float unit, float depth, float bandDown) {
    CI3DFigure* s = Sprite(sprite);
    if (!s)
        return;
    // Screen and texture are cut by the same fraction, so the strip is cropped, not squeezed. For
    // the hit bar at 0.25, right is 40 + 100 * 0.25 = 65 and cut is 64 + 100 * 0.25 = 89.
    const float right = x1 + (x2 - x1) * fraction;
    const float cut = tx1 + (tx2 - tx1) * fraction;
    s->BuildQuad(depth, unit, x1, y1, right, y2, tx1, ty1 + bandDown, cut, ty2 + bandDown);
    // The centre moves with the cut, which keeps the left edge at x1: at 0.25 the hit bar is
    // centred on 52.5, less the slide offset.
    s->SetScreenPosition((x1 + right) / 2.0f - static_cast<float>(slide_.offset), (y1 + y2) / 2.0f, depth);
    s->visible = 1;
}

// Resets the record of the last drawing, draws the backdrop, resolves the unit, lets the mode draw
// figure, bars and text, and leaves the remaining sprites to the base class.
int CUnitInfoPanel::Draw3D(CVisualizator* device) {
    lines_.clear();
    figureDrawn_ = false;
    hitFraction_ = manaFraction_ = -1.0f;
    locationFraction_.fill(-1.0f);
    locationBand_.fill(0);
    rulerScale_ = 0.0f;
    moreSpells_ = false;
    rowCells_.fill(-1);
    HideSprite(kRuler);
    HideSprite(kMoreSpells);
    // The backdrop has to be drawn before the unit's figure to lie behind it. It is visible just
    // for this call, so the base class's drawing at the end does not repeat it.
    if (CI3DFigure* backdrop = Sprite(kBackdrop)) {
        backdrop->visible = 1;
        if (device)
            backdrop->Draw(device);
        backdrop->visible = 0;
    }
    std::int32_t key = -1;
    float height = 0.0f, centre = 0.0f;
    std::string name;
    UnitPanelUnit unit;
    bool known = false;
    // At progress 1 no unit is looked up, so known stays false and the panel shows neither figure
    // nor text.
    if (slide_.progress < 1.0f) {
        const ShownUnit& shown = hovered_.key >= 0 ? hovered_ : selected_;
        key = shown.key;
        name = shown.name;
        centre = shown.centre;
        // When the mouse is over the selected unit itself, the height given with the selection
        // wins; name and centre still come from the hover.
        height = hovered_.key >= 0 && hovered_.key == selected_.key ? selected_.height : shown.height;
        known = key >= 0 && world_.GetUnit(key, unit);
        if (known)
            height *= unit.sizeScale;
    }
    // Covers the bars, their frames and the spell icons, so each mode starts from nothing and
    // shows only what it needs. Ruler and more-spells mark were hidden above.
    for (int i = kHitBar; i < kSpriteCount; ++i)
        HideSprite(i);
    CI3DSurface* panel = GetSurface(0);
    if (panel) {
        panel->GetDC();
        // Cleared even when there is no unit, or the text of the previous one would remain.
        panel->Clear();
    }
    if (known && unit.visual) {
        const float o = static_cast<float>(slide_.offset);
        // A figure without a usable height has no size to show: neither the
        // figure nor the ruler is drawn.
        const bool sized = std::isfinite(height) && height > 0.0f && std::isfinite(centre);
        if (mode_ != 2 && sized)
            DrawUnitFigure(device, key, height, centre);
        Text(name, platform::PixelRect{5, 5, 155, 20}, 2, kTextColour,
             static_cast<int>(platform::kTextCentre | platform::kTextWordBreak));
        switch (mode_) {
        case 0:
            DrawBars(key, unit);
            if (sized) {
                // The figure is scaled to the same size for any unit, so the ruler carries the
                // difference: the taller the unit, the shorter the strip. A height of 30 gives r =
                // 0.5, a strip 110 high centred at 220 - 55 = 165.
                const float r = 15.0f / height;
                if (CI3DFigure* ruler = Sprite(kRuler)) {
                    ruler->SetScaleY(ruler->GetScale() * r);
                    // The strip stands on the panel's bottom edge, 220·r high.
                    ruler->SetScreenPosition(22.5f - o, 220.0f - 110.0f * r, 4.0f);
                    ruler->visible = 1;
                }
                rulerScale_ = r;
            }
            break;
        case 1:
            DrawHitLocations(unit);
            DrawBars(key, unit);
            break;
        case 2:
            DrawStats(key, unit);
            break;
        // SetMode keeps the mode within 0 to 3, so this is mode 3.
        default:
            DrawSpells(unit);
            break;
        }
    }
    // Pairs with GetDC above; all text must be written before this point.
    if (panel)
        panel->ReleaseDC();
    return CInterfaceElement::Draw3D(device);
}

// Borrows the unit's own figure: saves its state, poses it in camera space, draws it clipped to
// the panel and restores it. An exit between PoseFigure and RestoreFigure would leave the unit
// displaced in the world. The caller guarantees a finite height above 0.
void CUnitInfoPanel::DrawUnitFigure(CVisualizator* device, std::int32_t key, float height, float centre) {
    UnitFigureState saved;
    if (!world_.GetFigure(key, saved))
        return;
    const float o = static_cast<float>(slide_.offset);
    UnitFigurePose pose;
    const float k = kInterfaceViewFactor * kFigureDepth;
    // Maps screen x 0 to 800 onto -1 to 1 and y 0 to 600 onto -0.75 to 0.75, then scales by k for
    // the depth. With no slide, (100, 200) becomes (-0.75, -0.25) times k. The centre is divided
    // by the height because the figure is shrunk by the same factor.
    pose.position = Vector3{((kFigureX - o) / 400.0f - 1.0f) * k,
                            (kFigureY / 400.0f - 0.75f) * k - centre / height, kFigureDepth};
    // Applied from the right: 36 degrees about z, then 103.5 about x, then 4.5 about z.
    pose.orientation =
        Product(Product(Turn(kPi / 40.0f, Vector3{0, 0, 1}), Turn(0.575f * kPi, Vector3{1, 0, 0})),
                Turn(kPi / 5.0f, Vector3{0, 0, 1}));
    pose.scale = 1.0f / height;
    pose.colour = mode_ == 0 ? 0xFFFFFFFFu : kGrey;
    pose.secondColour = 0xFF000000u;
    // Only the panel's own rectangle shows the figure.
    const platform::PixelRect inside{20 - slide_.offset, 0, 180 - slide_.offset, 220};
    world_.PoseFigure(key, pose);
    DrawDepthClipped(device, interface_, &inside, 1, [&] { world_.DrawFigure(key, device); });
    // Whatever happened in the drawing, the unit stands where it stood.
    world_.RestoreFigure(key, saved);
    figureDrawn_ = true;
    lastPose_ = pose;
}

void CUnitInfoPanel::DrawBars(std::int32_t key, const UnitPanelUnit& unit) {
    // The frame is shown even for a unit with no hit points; then the bar stays hidden and its
    // fraction stays -1.
    ShowSprite(kHitBarFrame);
    if (unit.maxHitPoints != 0 && unit.hitPoints > 0) {
        hitFraction_ = Fraction(unit.hitPoints, unit.maxHitPoints);
        SetBar(kHitBar, 40, 190, 140, 195, 64, 154, 164, 159, hitFraction_, kUnit, 4.0f);
    }
    // Negative hit points are written as 0.
    Text(Int(std::max(0, unit.hitPoints)), platform::PixelRect{130, 185, 160, 200}, 0, kTextColour,
         static_cast<int>(platform::kTextLeft));
    if (!IsHero(key))
        return;
    ShowSprite(kManaBarFrame);
    if (unit.maxMana != 0 && unit.mana != 0) {
        manaFraction_ = Fraction(unit.mana, unit.maxMana);
        SetBar(kManaBar, 40, 205, 140, 210, 64, 161, 164, 166, manaFraction_, kUnit, 4.0f);
    }
    Text(Int(unit.mana), platform::PixelRect{130, 200, 160, 215}, 0, kTextColour,
         static_cast<int>(platform::kTextLeft));
}

void CUnitInfoPanel::DrawHitLocations(const UnitPanelUnit& unit) {
    for (int i = 0; i < 6; ++i) {
        const UnitPanelLocation& at = unit.locations[std::size_t(i)];
        // A location in state 0 gets no frame, bar or label. The other states get frame and label,
        // but only a whole one (3) with hit points left gets a bar.
        if (at.state == 0)
            continue;
        const float x = kLocationPlaces[i][0], y = kLocationPlaces[i][1];
        ShowSprite(kLocationBar0 + 2 * i + 1);
        float f = 0.0f;
        const bool bar = at.state == 3 && at.maximum != 0 && at.hitPoints > 0;
        if (bar)
            f = Fraction(at.hitPoints, at.maximum);
        // Picks one of three strips lying 7 pixels apart in the texture: 0.8 gives 0, 0.5 gives 7
        // and 0.2 gives 14. Exactly two thirds falls into the middle band. Without a bar, f is 0
        // and the recorded band is 14.
        const int band = f > 2.0f / 3.0f ? 0 : (f > 1.0f / 3.0f ? 7 : 14);
        locationBand_[std::size_t(i)] = band;
        if (bar) {
            locationFraction_[std::size_t(i)] = f;
            SetBar(kLocationBar0 + 2 * i, x + 25, y + 15, x + 75, y + 20, 64, 126, 114, 131, f, 50.0f, 4.0f,
                   static_cast<float>(band));
        }
        // The four known names are replaced by the texts Init loaded; any other name is shown as
        // it stands.
        std::string label = at.name;
        static const char* const kNames[4] = {"skull", "torso", "leg", "arm"};
        for (int n = 0; n < 4; ++n)
            if (label == kNames[n])
                label = locationLabels_[std::size_t(n)];
        // These are surface coordinates. With the surface starting at panel x 20, the label spans
        // x + 20 to x + 80 in the panel, exactly the width of the frame below it.
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        Text(label, platform::PixelRect{ix, iy, ix + 60, iy + 15}, 0,
             at.state == 1 ? kCrippledColour : kTextColour, static_cast<int>(platform::kTextCentre));
    }
}

void CUnitInfoPanel::DrawStats(std::int32_t key, const UnitPanelUnit& unit) {
    int row = 0;
    auto line = [&](const std::string& text) {
        // Rows are 15 high from y = 35 and the counter moves only when a line is written, so
        // skipped lines leave no gap. The fourth line stands at 35 + 45 = 80.
        const int y = 35 + 15 * row++;
        Text(text, platform::PixelRect{5, y, 155, y + 15}, 0, kTextColour,
             static_cast<int>(platform::kTextLeft));
    };
    auto label = [&](int k) -> const std::string& { return labels_[std::size_t(k)]; };
    const bool hero = IsHero(key);
    line(label(0) + " " + Int(std::max(0, unit.hitPoints)) + "/" + Int(unit.maxHitPoints));
    line(label(1) + " " + Int(unit.mana) + "/" + Int(unit.maxMana));
    {
        // A hero shows its present speed, any other unit its speed in gait 3.
        const float speed = 7.5f * (hero ? unit.speed : unit.gaitSpeed);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.1f", std::isfinite(speed) ? static_cast<double>(speed) : 0.0);
        // Gaits 0 and 1 get no word; gait 3 reads the key move_2.
        const std::string gait = unit.gait > 1 ? TextOf("move_" + Int(unit.gait - 1)) : std::string();
        line(label(2) + " " + buffer + " " + gait);
    }
    line(label(6) + " " + Int(Round(unit.sightRange)) + label(13));
    line(label(3) + " " + Int(unit.attack));
    line(label(4) + " " + Int(unit.defence));
    {
        // Kinds 0 to 6 have a text; the default of 7 leaves the word empty.
        const std::string kind = unit.damageKind >= 0 && unit.damageKind < 7
                                     ? TextOf("dmg_" + Int(unit.damageKind))
                                     : std::string();
        line(label(9) + " " + Int(Round(unit.minDamage)) + "-" + Int(Round(unit.maxDamage)) + " " + kind);
    }
    line(label(15) + " " + Int(unit.actions));
    const ProtectionSummary summary = SummarizeProtection(unit.protection, true, world_.GetTextTable());
    line(label(10) + " " + summary.reference);
    if (!hero && !summary.above.empty())
        line(label(11) + " " + summary.above);
    if (hero && !summary.below.empty())
        line(label(12) + " " + summary.below);
    if (!hero) {
        if (unit.hasListedEntries)
            line(label(5));
        const std::vector<std::int32_t> heroes = host_.heroes ? host_.heroes() : std::vector<std::int32_t>{};
        UnitPanelUnit first;
        if (!heroes.empty() && world_.GetUnit(heroes.front(), first)) {
            // Compares the unit with the first hero in the list only. The subtraction is done in
            // long long so extreme levels cannot overflow, and the step is capped at 25: 30 levels
            // above reads consider_more25, 3 below reads consider_less3, equal levels read
            // consider_more0.
            const long long d = static_cast<long long>(unit.considerLevel) - first.considerLevel;
            const std::string text =
                d >= 0 ? TextOf("consider_more" + Int(static_cast<int>(std::min(d, 25LL))))
                       : TextOf("consider_less" + Int(static_cast<int>(std::min(-d, 25LL))));
            line(label(16) + " " + text);
        }
    }
    if (hero && host_.networkGame && host_.networkGame())
        line(TextOf("camp_current_exp") + " " + Int(unit.experience));
}

// Shows the first six effects. One pass writes the texts and looks up the icons, two more assign
// canvas cells, and the last points the sprites at them. iconCells_ survives between drawings, so
// an icon is painted only when it is not on the canvas yet.
void CUnitInfoPanel::DrawSpells(const UnitPanelUnit& unit) {
    if (unit.effects.size() > static_cast<std::size_t>(kIconCells)) {
        ShowSprite(kMoreSpells);
        moreSpells_ = true;
    }
    const int count = static_cast<int>(std::min(unit.effects.size(), static_cast<std::size_t>(kIconCells)));
    std::array<int, kIconCells> icons{};
    std::array<bool, kIconCells> known{};
    for (int k = 0; k < count; ++k) {
        const UnitPanelEffect& e = unit.effects[std::size_t(k)];
        UnitPanelSpell spell;
        // For a type outside the table the row keeps its remaining count but has an empty name and
        // no icon.
        known[std::size_t(k)] = world_.FindSpell(e.spellType, spell);
        icons[std::size_t(k)] = spell.icon;
        const std::string name =
            known[std::size_t(k)] ? world_.GetEntryLine("spell " + spell.name) : std::string();
        const int y = 35 + 30 * k;
        Text(name, platform::PixelRect{40, y, 155, y + 15}, 0, kTextColour,
             static_cast<int>(platform::kTextLeft));
        // Whole-number division drops the remainder: 44 left is written as 2.
        Text(Int(e.remaining / 15), platform::PixelRect{40, y + 15, 155, y + 30}, 0, kTextColour,
             static_cast<int>(platform::kTextLeft));
    }
    // Icons already painted keep their cells; the others take the first cell
    // this pass has not used. A spell type outside the table has no icon.
    std::array<bool, kIconCells> used{};
    // This pass must finish for all rows before any cell is given away. If cell 0 holds icon A and
    // the rows are now B, A, a single pass would paint B over A in cell 0 before row 1 could claim
    // it.
    for (int k = 0; k < count; ++k) {
        if (!known[std::size_t(k)])
            continue;
        for (int c = 0; c < kIconCells; ++c)
            if (iconCells_[std::size_t(c)] == icons[std::size_t(k)]) {
                rowCells_[std::size_t(k)] = c;
                used[std::size_t(c)] = true;
                break;
            }
    }
    for (int k = 0; k < count; ++k) {
        if (!known[std::size_t(k)] || rowCells_[std::size_t(k)] >= 0)
            continue;
        int cell = -1;
        // Another row of this pass may have painted the same icon already.
        for (int j = 0; j < k; ++j)
            if (rowCells_[std::size_t(j)] >= 0 && known[std::size_t(j)] &&
                icons[std::size_t(j)] == icons[std::size_t(k)])
                cell = rowCells_[std::size_t(j)];
        if (cell < 0) {
            // Takes the first unclaimed cell even if an old icon is in it, since no current row
            // needs that one. At most six rows share six cells, so one is free.
            for (int c = 0; c < kIconCells && cell < 0; ++c)
                if (!used[std::size_t(c)])
                    cell = c;
            if (cell < 0)
                continue;
            used[std::size_t(cell)] = true;
            iconCells_[std::size_t(cell)] = icons[std::size_t(k)];
            char picture[32];
            // The number is padded to four digits: icon 7 loads spell0007.
            std::snprintf(picture, sizeof picture, "spell%04d", icons[std::size_t(k)]);
            if (iconCanvas_)
                PaintPicture(iconCanvas_, picture, 64, 64, 64, 64, kCells[cell][0], kCells[cell][1]);
        }
        rowCells_[std::size_t(k)] = cell;
    }
    for (int k = 0; k < count; ++k) {
        const int cell = rowCells_[std::size_t(k)];
        if (cell < 0)
            continue;
        if (CI3DFigure* s = Sprite(kSpellIcon0 + k)) {
            // Passes the cell's left and bottom edges as fractions of the 256-pixel canvas. The
            // cell at (64, 128) gives 64 / 256 = 0.25 and 192 / 256 = 0.75.
            s->SetTextureOffsets(static_cast<float>(kCells[cell][0]) / 256.0f,
                                 static_cast<float>(kCells[cell][1] + 64) / 256.0f);
            s->visible = 1;
        }
    }
}

void CUnitInfoPanel::Update() {
    // Read before the slide advances, so that a step which ends the slide is still laid out and
    // the panel does not stop short of its final place.
    const bool moving = slide_.sliding;
    slide_.Update(GetInterfaceTime(interface_));
    if (moving) {
        Layout();
        if (CI3DFigure* arrow = Sprite(kArrow)) {
            // The arrow is not part of Layout; its place and its quarter turn depend on the
            // slide's direction alone.
            if (slide_.direction < 0) {
                arrow->SetScreenPosition(-50.0f, 20.0f, 8.106f);
                arrow->SetLocalOrientation(Turn(kPi / 2.0f, Vector3{0, 0, 1}));
            } else {
                arrow->SetScreenPosition(87.0f, 20.0f, 8.106f);
                arrow->SetLocalOrientation(Turn(-kPi / 2.0f, Vector3{0, 0, 1}));
            }
        }
    }
    // A hovered unit that died or left the client world is forgotten.
    if (hovered_.key >= 0) {
        UnitPanelUnit unit;
        if (!world_.GetUnit(hovered_.key, unit) || unit.dead)
            ClearHoveredUnit();
    }
    // Passed on at every update, so the host holds the current mode and hidden state whenever the
    // screen closes.
    if (host_.store)
        host_.store(mode_, slide_.IsHidden());
}

// ---- input ----

void CUnitInfoPanel::OnLButtonDown(int, int x, int y) {
    // A press anywhere on the panel only captures the mouse; the action follows on release.
    if (HotAreaAt(x, y) < 0)
        return;
    capture_ = true;
    if (interface_)
        interface_->SetCaptureHandler(this);
    handled = true;
}

void CUnitInfoPanel::OnLButtonUp(int, int x, int y) {
    // A release counts only if the press began on this panel. The area under the pointer now
    // decides, not the one pressed, so releasing outside the panel cancels the click.
    if (!capture_)
        return;
    capture_ = false;
    // Gives up the capture only while this panel still holds it, so another element's capture is
    // left alone.
    if (interface_ && interface_->GetCaptureHandler() == this)
        interface_->SetCaptureHandler(nullptr);
    const int area = HotAreaAt(x, y);
    if (area == kHotShowHide) {
        ToggleSlide();
    } else if (area >= 1 && area <= kModes) {
        if (interface_)
            interface_->PlaySound("buttons\\battle\\click.wav", false);
        // Areas 1 to 4 map to modes 0 to 3.
        SetMode(area - 1);
    }
    if (area >= 0)
        handled = true;
}

void CUnitInfoPanel::OnMouseMove(int, int x, int y) {
    if (HotAreaAt(x, y) >= 0)
        handled = true;
}

int CUnitInfoPanel::OnMouseWheel(int, int, int x, int y) {
    // The wheel does nothing here, but over the panel it is reported as used (1).
    if (HotAreaAt(x, y) < 0)
        return 0;
    handled = true;
    return 1;
}
