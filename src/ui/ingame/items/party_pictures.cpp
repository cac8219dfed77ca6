/*
 * Draws item pictures, hero heads and whole hero figures for a party screen. Items and heads take
 * their figure and texture by name from the two caches. A cached figure can serve several
 * pictures, so a draw writes its texture, place, scale, orientation and colour before drawing.
 * What belongs to a single item, its spin and glow, lives in its display state instead.
 * CreateFrame has to run first, because the slot square and rune marks fetch their textures by
 * position in the screen's picture list.
 */
#include "ui/ingame/items/party_pictures.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "foundation/string_helpers.h"
#include "gamedata/item.h"
#include "models/figure_manager.h"
#include "models/interface_figure.h"
#include "render/geometry_processor.h"
#include "render/texture.h"
#include "render/texture_manager.h"
#include "render/visualizator.h"
#include "ui/depth_clip.h"
#include "ui/ingame/items/item_display_state.h"
#include "ui/ingame/items/item_picture_rules.h"
#include "ui/ingame/items/party_frame.h"
#include "ui/ingame/items/picture_texture.h"
#include "ui/interface3d.h"
#include "ui/interface_screen.h"
#include "units/units_database.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Scale of a picture of size 1 per unit of depth.
constexpr float kPictureScale = kInterfaceViewFactor * 0.0009375f;
constexpr float kInfoPanelScale = kInterfaceViewFactor * 0.00125f;
constexpr float kQuadDivisor = 100.0f;
constexpr std::uint32_t kNotUsableColour = 0x82804040u;
// These positions follow from the order of the AddPicture calls in CreateFrame, after the screen's
// own picture 0. Change them together.
constexpr int kRunePicture = 1;
constexpr int kSlotPicture = 2;

Quaternion Turn(float angle, const Vector3& axis) {
    Quaternion q;
    return QuaternionFromAngleAxis(q, angle, axis);
}

// left . right: right is applied first.
Quaternion Product(const Quaternion& left, const Quaternion& right) {
    Quaternion q = right;
    return QuaternionMultiply(q, left);
}

// The sign is tested before the cast, as a negative index would become a huge unsigned one. A
// missing picture gives null.
CTexture* PictureOf(const CInterfaceElement& element, int index) {
    const auto& pictures = element.GetPictures();
    return index >= 0 && static_cast<std::size_t>(index) < pictures.size()
               ? pictures[static_cast<std::size_t>(index)]
               : nullptr;
}

// The figure's offset from its centre on the two screen axes and the larger
// of its two half extents, from the box of its figure file.
void FigureExtents(const CI3DFigure& figure, float* ex, float* ey, float* m) {
    const FigureFileBounds& b = figure.GetFileBounds();
    *ex = b.centre.x;
    *ey = b.centre.y;
    // The mean of the absolute corner values: corners at -2 and 4 give 3.
    const float hx = (std::fabs(b.first.x) + std::fabs(b.second.x)) * 0.5f;
    const float hy = (std::fabs(b.first.y) + std::fabs(b.second.y)) * 0.5f;
    *m = std::max(hx, hy);
}

} // namespace

// The screen is held by reference and must outlive this object. Either callback may be empty:
// DrawItemPicture then draws no refusal square or treats no item as hovered.
CPartyPictures::CPartyPictures(CInterfaceScreen& screen, AcceptTest accept, HoverQuery hovered)
    : screen_(screen), accept_(std::move(accept)), hovered_(std::move(hovered)) {}

CPartyFrame* CPartyPictures::CreateFrame(bool lowTextureMemory) {
    CInterface3D* ui = screen_.GetInterface();
    auto frame = std::make_unique<CPartyFrame>(ui);
    if (CTexture* main = PictureOf(screen_, 0))
        frame->AddTextureRef(main);
    frame->Build();
    // The screen owns the frame from here on, and frame_ only borrows it. The local pointer is
    // empty after the move, so Build has to come before.
    frame_ = static_cast<CPartyFrame*>(screen_.AddChild(std::move(frame)));
    screen_.AddPicture("modifiers2", CInterfaceElement::kPictureTextureType, nullptr);
    screen_.AddPicture("campslots", CInterfaceElement::kPictureTextureType, nullptr);
    if (CVisualizator* device = ui ? ui->graphics.device : nullptr) {
        // The fog starts at 99, far behind the frame's depths of about 8, so it does not tint the
        // pieces.
        device->SetClearColor(0);
        if (CDXTransformLibrary* library = device->GetTransformLibrary())
            if (CGeometryProcessor* geometry = library->GetGeometryProcessor())
                geometry->SetFogRange(99.0f, 100.0f);
    }
    const unsigned limit = lowTextureMemory ? kLowMemoryCacheLimit : kCacheLimit;
    pictures_.SetLimit(limit);
    pictures_.Trim();
    figures_.SetLimit(limit);
    figures_.Trim();
    return frame_;
}

CI3DFigure* CPartyPictures::LoadItemFigure(const std::string& name) {
    CInterface3D* ui = screen_.GetInterface();
    CFigureManager* figures = ui ? ui->graphics.figures : nullptr;
    if (!figures)
        return nullptr;
    // Names come from item and unit data: only plain names reach the packs.
    CI3DFigure* figure = IsPlainName(name) ? figures->LoadFigureFile(name.c_str()) : nullptr;
    // Reached for a name that is not plain as well as for a file that does not load. Both get a
    // flat quad built into an empty figure, so the item still shows its texture.
    if (!figure) {
        figure = figures->LoadFigureFile(nullptr);
        if (!figure)
            return nullptr;
        figure->BuildQuad(10.0f, 70.0f, 0.0f, 100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 128.0f, 128.0f);
    }
    figure->material = screen_.GetBlackMaterial();
    // This is the reference handed to the caller, who has to release it.
    figure->AddRef();
    return figure;
}

// The cast relies on this cache holding nothing but CI3DFigure objects. Another kind of object put
// in through GetFigureCache would be misread as a figure.
CI3DFigure* CPartyPictures::Figure(const std::string& name) {
    return static_cast<CI3DFigure*>(
        figures_.Get(name, [this](const std::string& n) -> CBaseObject* { return LoadItemFigure(n); }));
}

CTexture* CPartyPictures::Picture(const std::string& name) {
    CInterface3D* ui = screen_.GetInterface();
    CTextureManager* textures = ui ? ui->graphics.textures : nullptr;
    if (!textures)
        return nullptr;
    return static_cast<CTexture*>(pictures_.Get(
        name, [textures](const std::string& n) -> CBaseObject* { return LoadPictureTexture(*textures, n); }));
}

// The sprite is removed whether or not the quad could be built, so no helper quad stays on the
// screen. argb counts only when solid is set.
void CPartyPictures::DrawQuad(CVisualizator* target, float depth, float x1, float y1, float x2, float y2,
                              float tx1, float ty1, float tx2, float ty2, CTexture* texture, bool solid,
                              std::uint32_t argb) {
    CI3DFigure* quad = screen_.AddSprite(nullptr);
    if (!quad)
        return;
    if (quad->BuildQuad(depth, kQuadDivisor, x1, y1, x2, y2, tx1, ty1, tx2, ty2)) {
        quad->texture = texture;
        if (solid) {
            quad->SetFlags(quad->GetFlags() | kI3DSolidColour);
            quad->argb = argb;
        }
        quad->Draw(target);
    }
    screen_.RemoveSprite(quad);
}

void CPartyPictures::DrawSlotSquare(CVisualizator* target, float x, float y, float depth) {
    DrawQuad(target, depth * 1.3f, x - 35.0f, y - 35.0f, x + 35.0f, y + 35.0f, 157, 157, 227, 227,
             PictureOf(screen_, kSlotPicture), false, 0);
}

// One sprite serves all the marks: it is rebuilt, moved and drawn for each in turn. The figure
// must already have its position and scale, since the marks are placed from them.
void CPartyPictures::DrawRuneMarks(CVisualizator* target, CItem& item, CI3DFigure& figure, float grey) {
    std::array<std::uint8_t, kMaxRuneMarks> runes{};
    const int count = GetRuneMarks(item, runes);
    if (count == 0)
        return;
    float x = 0, y = 0, z = 0;
    figure.GetScreenPosition(&x, &y, &z);
    // z is a divisor below; the negated test also rejects NaN.
    if (!(z > 0.0f))
        return;
    // The figure's scale carries a factor of its depth, and dividing by z takes it out again, so
    // the marks keep their distance on the screen at any depth.
    const float k = figure.GetScale() * 550.0f / z;
    CI3DFigure* mark = screen_.AddSprite(nullptr);
    if (!mark)
        return;
    mark->texture = PictureOf(screen_, kRunePicture);
    mark->colour[0] = mark->colour[1] = mark->colour[2] = grey;
    for (int i = 0; i < count; ++i) {
        float u = 0, v = 0;
        // A byte outside the 8 x 8 grid names no rune: its place stays empty.
        if (!GetRuneMarkCell(runes[static_cast<std::size_t>(i)], &u, &v))
            continue;
        // Turns the offsets into units of a 256-wide picture with cells of 32. Rune byte 10 has u
        // 0.125 and v -0.125, so its cell starts at 32, 32.
        const float tx = u * 256.0f, ty = -v * 256.0f;
        // Leaves the loop rather than the method, so that the sprite is still removed below.
        if (!mark->BuildQuad(z * 0.9f, kQuadDivisor, 0, 0, 35, 35, tx, ty, tx + 32.0f, ty + 32.0f))
            break;
        float dx = 0, dy = 0;
        // The place follows the slot number i, not the number of marks drawn, so a skipped rune
        // does not shift the later ones.
        GetRuneMarkOffset(i, k, &dx, &dy);
        mark->SetScale(figure.GetScale());
        mark->SetScreenPosition(x + dx, y + dy, z * 0.9f);
        mark->Draw(target);
    }
    screen_.RemoveSprite(mark);
}

// Sets up the shared figure, then draws slot square, figure, rune marks and refusal square in that
// order. Nothing is drawn when the item, its figure or its texture is missing. In the information
// panel the item stands still, and spin and glow are not advanced.
void CPartyPictures::DrawItemPicture(CVisualizator* target, const ItemPictureRequest& r) {
    if (!r.item)
        return;
    CItem& item = *r.item;
    CI3DFigure* figure = Figure(item.GetPictureFigure());
    CTexture* picture = figure ? Picture(item.GetPictureTexture()) : nullptr;
    if (!figure || !picture)
        return;
    figure->texture = picture;
    figure->SetScreenPosition(r.x, r.y, r.depth);
    // The scale grows with the depth to offset the shrinking by distance, so size alone decides
    // how large the picture looks.
    figure->SetScale(r.size * kPictureScale * r.depth);
    CItemDisplayState& state = *EnsureItemDisplayState(item, random_);
    const ItemPictureShape shape = ClassifyItemPicture(item);
    const bool infoPanel = r.mode == kInfoPanelPictureMode;
    float grey = 1.0f;
    std::uint32_t specular = 0xFF000000u;
    if (infoPanel) {
        grey = 0.5f;
        figure->SetLocalOrientation(ItemPictureOrientation(shape, 0.0f, true));
        float ex = 0, ey = 0, m = 0;
        FigureExtents(*figure, &ex, &ey, &m);
        // Shifts the figure so that the centre of its box lands on the requested point. With ex
        // 0.2 and size 50 it moves 5 units to the left.
        figure->SetScreenPosition(r.x - ex * r.size * 0.5f, r.y + ey * r.size * 0.5f, r.depth);
        // Dividing by the larger half extent brings big and small figures to a like size: an
        // extent of 2 halves the scale. UsableExtent keeps the divisor from being 0.
        figure->SetScale(r.size * kInfoPanelScale * r.depth / UsableExtent(m));
    } else {
        const float dt = GetInterfaceTime(screen_.GetInterface());
        // Without a spell, or with one that has no glow colour, specular keeps its black start
        // value.
        if ((item.GetType() == kItemKindWeapon || item.GetType() == kItemKindArmor) && item.GetSpell())
            AdvanceGlow(state, GetItemGlowIndex(item), dt, &specular);
        const CItem* hovered = hovered_ ? hovered_() : nullptr;
        // Compares addresses, so an equal item in another slot does not spin along. The step comes
        // before the orientation, which then shows this frame's angle.
        AdvanceSpin(state, hovered == &item, dt);
        figure->SetLocalOrientation(ItemPictureOrientation(shape, state.angle, false));
    }
    // Written on every draw, because the shared figure would otherwise keep the grey or glow of
    // the item drawn before.
    figure->colour[0] = figure->colour[1] = figure->colour[2] = grey;
    figure->SetConstantColours(0xFF000000u, specular);

    if (!infoPanel)
        DrawSlotSquare(target, r.x, r.y, r.depth);
    figure->Draw(target);
    if (item.GetType() == kItemKindSpell)
        DrawRuneMarks(target, item, *figure, grey);
    if (!infoPanel && accept_ && !accept_(&item, r.mode)) {
        // For a flat picture the square goes in front of the figure and its marks; for the others
        // it goes behind the figure but before the slot square. At depth 10 the slot lies at 13,
        // the square at 12.5 or 8, and the marks at 9.
        const float depth = r.depth * (shape == ItemPictureShape::kFlat ? 0.8f : 1.25f);
        DrawQuad(target, depth, r.x - 35.0f, r.y - 35.0f, r.x + 35.0f, r.y + 35.0f, 0, 0, 256, 256, nullptr,
                 true, kNotUsableColour);
    }
}

// Goes from the hero's name to a preset, from there to a unit prototype, and builds the figure and
// texture names from its numbers. An unknown hero, or a missing figure or texture, draws nothing.
void CPartyPictures::DrawPortrait(CVisualizator* target, const PortraitRequest& r) {
    const CUnitsDatabase& units = GetUnitsDatabase();
    const HeroPresetRecord* preset = units.FindHeroPreset(r.heroName);
    const UnitPrototype* prototype = preset ? units.FindPrototype(preset->name) : nullptr;
    if (!prototype)
        return;
    const UnitStatsRecord* stats = units.GetStatsRecord(static_cast<std::size_t>(prototype->statsIndex));
    const std::string model = stats ? stats->figureName : std::string();
    // Any other model gets no letter, so its texture name is just "face" and the number.
    const char* gender = model == "unhuma" ? "m" : (model == "unhufe" ? "f" : "");
    char figureName[96], pictureName[48];
    // With model "unhuma" and hair number 0 this gives "infaunhumame1face"; head number 3 then
    // gives "facem03". snprintf cuts a name that is too long for its buffer.
    std::snprintf(figureName, sizeof figureName, "infa%sme%dface", model.c_str(), prototype->hairNumber + 1);
    std::snprintf(pictureName, sizeof pictureName, "face%s%02d", gender, prototype->headNumber);
    CI3DFigure* head = Figure(figureName);
    CTexture* face = head ? Picture(pictureName) : nullptr;
    if (!head || !face)
        return;
    head->texture = face;
    head->SetScreenPosition(r.x, r.y, r.depth);
    head->SetScale(r.size * r.depth * kPictureScale);
    head->colour[0] = head->colour[1] = head->colour[2] = 1.0f;
    // After the half turn the head tilts with its height on the screen: none at y 300, 0.1 rad at
    // y 400.
    head->SetLocalOrientation(Product(Turn((r.y - 300.0f) * 0.001f, Vector3{-1.0f, 0.0f, 0.0f}),
                                      Turn(kPi, Vector3{1.0f, 0.0f, 0.0f})));
    DrawSlotSquare(target, r.x, r.y, r.depth);
    head->Draw(target);
}

// Draws the caller's figure inside the panel's rectangles, borrowing its pose and the device's
// ambient colour for the time of the draw.
void CPartyPictures::DrawHeroFigure(CVisualizator* target, const HeroFigureRequest& r) {
    if (!r.figure || !target)
        return;
    static const platform::PixelRect kFullPanel[] = {{290, 100, 510, 500}, {272, 190, 290, 260},
                                                     {272, 340, 290, 410}, {510, 190, 528, 210},
                                                     {510, 290, 528, 310}, {510, 390, 528, 410}};
    static const platform::PixelRect kRightPanel[] = {{410, 100, 700, 500}};
    static const platform::PixelRect kMiddlePanel[] = {{200, 100, 600, 500}};
    const platform::PixelRect* rects = r.fullPanel ? kFullPanel : (r.x > 400.0f ? kRightPanel : kMiddlePanel);
    // Must match the number of rectangles in the chosen table: six for the full panel, one for the
    // others.
    const std::size_t count = r.fullPanel ? 6 : 1;
    CFigure& figure = *r.figure;
    DrawDepthClipped(target, screen_.GetInterface(), rects, count, [&] {
        // Pose and ambient colour are saved here and put back after the draw, so the caller finds
        // the figure and the device as they were.
        const Vector3 position = figure.GetLocalPosition();
        const Quaternion orientation = figure.GetLocalOrientation();
        const std::uint32_t ambient = target->GetAmbientColor();
        target->SetAmbientColor(0xFFFFFFFFu);
        // x 400 is the middle of the screen and gives 0; x 600 gives half of 6 times the view
        // factor.
        figure.SetLocalPosition(
            Vector3{(r.x * 0.0025f - 1.0f) * kInterfaceViewFactor * 6.0f, kInterfaceViewFactor * 2.1f, 6.0f});
        // The quarter turn about x is applied first, then the facing about z.
        Quaternion q =
            Product(Turn(r.facing, Vector3{0.0f, 0.0f, 1.0f}), Turn(kPi / 2.0f, Vector3{1.0f, 0.0f, 0.0f}));
        // Right of the middle the figure gets a further 13.5 degrees, 0.15 of a quarter turn. As
        // the right factor it is applied before the other two turns.
        if (r.x > 400.0f)
            q = Product(q, Turn(0.15f * kPi / 2.0f, Vector3{0.0f, 0.0f, -1.0f}));
        figure.SetLocalOrientation(q);
        // An interface figure places itself in camera space; any other
        // figure goes to the device as it is.
        if (auto* flat = dynamic_cast<CI3DFigure*>(&figure))
            flat->Draw(target);
        else
            target->DrawObject(&figure, 0, 0, 0, 0xFF, nullptr);
        figure.SetLocalPosition(position);
        figure.SetLocalOrientation(orientation);
        target->SetAmbientColor(ambient);
    });
}
