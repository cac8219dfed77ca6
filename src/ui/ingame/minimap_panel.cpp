/*
 * Draws the sliding minimap and turns clicks on it into camera moves. Three spaces meet here:
 * world units, map units in which the square map reaches from -1 to 1 around the camera's target,
 * and virtual pixels. Init works out the zone's size and scale, then makes hot areas and sprites,
 * and only then builds the meshes that are written into those sprites. On each Update BuildMapView
 * reads the camera and rewrites both maps, and BuildMarkers follows because it places its markers
 * around the centre found there. Layout shifts sprites and hot areas by the slide offset, while
 * the meshes stay relative to the map's centre.
 */
#include "ui/ingame/minimap_panel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "models/interface_figure.h"
#include "render/camera.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr const char* kHudPicture = "battle00";
constexpr const char* kArrowFigure = "in25arrow";
constexpr const char* kClickSound = "buttons\\battle\\click.wav";
constexpr const char* kSlideSound = "buttons\\battle\\sling.wav";
// The unit that counts as hostile in that one zone.
constexpr std::int32_t kSpecialUnit = 666666;
constexpr const char* kSpecialZone = "gz20g";

constexpr float kArrowDepth = 8.106f;
constexpr float kArrowScale = 0.8f;
constexpr float kArrowU = 57.0f / 256.0f;
constexpr float kArrowV = 36.0f / 256.0f;
constexpr float kDimTint = 0.5f;
constexpr float kLitTint = 1.0f;

// Radii (squared) and reaches in map units.
constexpr float kUnitReach2 = 0.56f;
// Compared with squared distances, so the reaches are the roots: 0.56 is about 0.75, 0.6 about
// 0.77 and 0.68 about 0.82, around a disc whose rim is at 0.8. The square reach of 0.97 plus a
// square marker's half side of 0.03 ends at 1, the edge of the square map.
constexpr float kCircleReach2 = 0.6f;
constexpr float kCornerReach2 = 0.68f;
constexpr float kSquareReach = 0.97f;
constexpr float kArrowTip = 0.07f;
constexpr float kArrowBack = 0.04f;
constexpr float kSquareHalf = 0.03f;
constexpr float kDiamondHalf = 0.04f;

// The four marker colours: texture points of the HUD picture.
constexpr FigureTexCoord kMarkerColours[4] = {
    {240.0f / 256.0f, 1.0f - 4.0f / 256.0f},
    {244.0f / 256.0f, 1.0f - 4.0f / 256.0f},
    {248.0f / 256.0f, 1.0f - 4.0f / 256.0f},
    {252.0f / 256.0f, 1.0f - 4.0f / 256.0f},
};

bool IsNoneName(const std::string& name) {
    static const char kNone[] = "none";
    if (name.size() != 4)
        return false;
    // The cast keeps characters above 127 from reaching tolower as negative numbers, for which it
    // is not defined.
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kNone[i])
            return false;
    return true;
}

// The map's scale divides by the size; a zone the list gives no positive
// size (a downloaded map pack can say anything) gets the fallback.
float SectorsToSize(std::int32_t sectors) {
    // A zone 4 sectors wide is 128 world units wide.
    return sectors > 0 ? 32.0f * static_cast<float>(sectors) : CMinimapPanel::kFallbackSize;
}

void Tint(CI3DFigure* sprite, float t) {
    if (sprite != nullptr)
        sprite->colour[0] = sprite->colour[1] = sprite->colour[2] = t;
}

void TurnInScreen(CI3DFigure* sprite, float angle) {
    if (sprite == nullptr)
        return;
    Quaternion q;
    QuaternionFromAxisAngle(q, Vector3{0.0f, 0.0f, 1.0f}, angle);
    sprite->SetLocalOrientation(q);
}

// The scale that makes one mesh unit `unit` virtual pixels at depth z.
float UnitScale(float unit, float z) {
    return unit * z * kInterfaceViewFactor * 0.0025f;
}

} // namespace

CMinimapPanel::CMinimapPanel(CInterface3D* owner, CBattleScreen* screen, IMinimapWorld* world)
    : CInterfaceElement(owner), screen_(screen), world_(world) {}

// The interface keeps a plain pointer to the element that captured the mouse. If the panel goes
// away during a press, that pointer has to be cleared, but only when it is still this panel's.
CMinimapPanel::~CMinimapPanel() {
    if (captured_ && interface_ != nullptr && interface_->GetCaptureHandler() == this)
        interface_->SetCaptureHandler(nullptr);
}

void CMinimapPanel::Init(float startZoom, bool hidden) {
    bounds = platform::PixelRect{615, 0, 800, 165};
    zoneName_ = world_ != nullptr ? world_->GetZoneName() : std::string();
    MinimapZone zone;
    if (world_ != nullptr && world_->FindZone(zoneName_, zone)) {
        width_ = SectorsToSize(zone.widthSectors);
        height_ = SectorsToSize(zone.heightSectors);
        mapPicture_ = zone.picture;
    } else {
        width_ = height_ = kFallbackSize;
        mapPicture_ = kHudPicture;
    }
    // The longer side sets the scale, so a zone that is not square keeps its proportions. For 128
    // by 256 units the size is 256, the scale 2 / 256 and the highest zoom 12.8. At that highest
    // zoom the product of zoom and scale is 0.1 for a zone of any size, so one map unit always
    // covers 10 world units.
    size_ = std::max(width_, height_);
    scale_ = 2.0f / size_;
    maxZoom_ = 0.05f * size_;
    // A saved zoom is outside data: anything not within the limits is brought there.
    zoom_ = 1.0f;
    // std::clamp hands a NaN back unchanged because its comparisons fail, so a start value that is
    // not finite is replaced by 1 first. SetZoom needs the highest zoom worked out above.
    SetZoom(std::isfinite(startZoom) ? startZoom : 1.0f);
    cx_ = cy_ = dx_ = dy_ = 0.0f;
    slide_.Init(hidden, kSlideDistance);

    MakeHotAreas();
    MakeSprites();
    for (int k = 0; k < kOutlinePoints; ++k) {
        // The rim of the circular map's disc: radius 64 of 80 pixels.
        const float a = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(kOutlinePoints);
        outline_[static_cast<std::size_t>(2 * k)] = 0.8f * std::cos(a);
        outline_[static_cast<std::size_t>(2 * k + 1)] = 0.8f * std::sin(a);
    }
    BuildMapView();
    BuildMarkers();
    zoomHeld_ = kZoomNone;
    Tint(GetSprite(kZoomIn), kDimTint);
    Tint(GetSprite(kZoomOut), kDimTint);
    Layout();
    northHighlight_ = 0.0f;
    Tint(GetSprite(kNorthButton), kDimTint);
}

// The order of creation gives the areas their indexes: slide button, circle, square, zoom in, zoom
// out, north and the whole panel. The kArea constants used by Layout and the mouse handlers have
// to follow the same order.
void CMinimapPanel::MakeHotAreas() {
    ClearHotAreas();
    CHotArea* slide = NewHotArea();
    slide->SetRect(780, 0, 800, 30);
    slide->SetTip(10300, 1, 52);
    CHotArea* circle = NewHotArea();
    for (int k = 0; k < kOutlinePoints; ++k) {
        // Each step is a sixteenth of a turn, starting straight below the centre and passing the
        // left side at step 4. The radius of 65 is one pixel more than that of the drawn disc.
        const float a = static_cast<float>(k) * kPi / 8.0f;
        circle->AddPoint(static_cast<int>(std::lround(kCentreX - 65.0f * std::sin(a))),
                         static_cast<int>(std::lround(kCentreY + 65.0f * std::cos(a))));
    }
    NewHotArea()->SetRect(620, 0, 780, 160);
    CHotArea* in = NewHotArea();
    in->SetRect(780, 100, 800, 130);
    in->SetTip(10301, 1, 0);
    CHotArea* out = NewHotArea();
    out->SetRect(780, 130, 800, 160);
    out->SetTip(10302, 1, 0);
    CHotArea* north = NewHotArea();
    north->SetRect(780, 70, 800, 100);
    north->SetTip(10303, 1, 12);
    NewHotArea()->SetRect(615, 0, 800, 165);
}

void CMinimapPanel::MakeSprites() {
    ClearSprites();
    ClearSurfaces();
    // Roles whose figure cannot be made stay null, so code that fetches a sprite by role has to
    // test it.
    sprites_.fill(nullptr);
    CTexture* hud = GetPictures().empty() ? nullptr : GetPictures().front();
    CTexture* map = AddPicture(mapPicture_, kPictureTextureType, nullptr);

    auto quad = [&](Sprite role, float z, float x1, float y1, float x2, float y2, float tx1, float ty1,
                    float tx2, float ty2) {
        CI3DFigure* s = AddSprite(nullptr);
        if (s != nullptr)
            s->BuildQuad(z, kUnit, x1, y1, x2, y2, tx1, ty1, tx2, ty2);
        sprites_[static_cast<std::size_t>(role)] = s;
        return s;
    };
    auto arrow = [&](Sprite role) {
        CI3DFigure* s = AddSprite(kArrowFigure);
        if (s != nullptr) {
            s->SetScale(kArrowScale);
        } else if ((s = AddSprite(nullptr)) != nullptr) {
            // Without the arrow figure: a plain triangle pointing down, as the figure does.
            s->BuildTriangle(kArrowDepth, 1.0f, 0.0f, 8.0f, -6.0f, -6.0f, 6.0f, -6.0f, 60.0f, 40.0f, 54.0f,
                             30.0f, 66.0f, 30.0f);
        }
        if (s != nullptr)
            s->SetTextureOffsets(kArrowU, kArrowV);
        sprites_[static_cast<std::size_t>(role)] = s;
    };

    if (CI3DFigure* square = quad(kSquareMap, 18.0f, 620, 0, 780, 160, 0, 0, 256, 256)) {
        square->texture = map;
        Tint(square, 0.8f);
    }
    if (CI3DFigure* circle = AddSprite(nullptr)) {
        circle->BuildDisc(14.0f, kUnit, kCentreX, kCentreY, 64.0f, kOutlinePoints, 128.0f, 128.0f, 128.0f);
        // Sized once for the largest clipped polygon: later frames only
        // shrink and regrow the arrays within their storage.
        circle->SetVertexBlockCount(kMaxPolygon / 4);
        circle->SetTexCoordCount(kMaxPolygon);
        circle->SetCornerCount(kMaxPolygon);
        // A polygon of n corners drawn as a fan has n - 2 triangles of three indexes each.
        circle->SetTriangleIndexCount(3 * (kMaxPolygon - 2));
        circle->texture = map;
        sprites_[kCircularMap] = circle;
    }
    if (CI3DFigure* markers = AddSprite(nullptr)) {
        markers->PrepareMesh();
        // These four texture points never change afterwards. A marker gets its colour by pointing
        // its corners at one of them, so markers of every colour share one mesh and one texture.
        markers->SetTexCoordCount(4);
        for (int i = 0; i < 4; ++i)
            markers->GetTexCoordArray()[i] = kMarkerColours[i];
        markers->SetVertexBlockCount(1);
        markers->SetCornerCount(4);
        markers->SetTriangleIndexCount(6);
        markers->SetScreenPosition(kCentreX, kCentreY, 12.0f);
        markers->SetScale(UnitScale(kUnit, 12.0f));
        markers->texture = hud;
        sprites_[kMarkers] = markers;
    }
    if (CI3DFigure* backdrop = quad(kBackdrop, 20.0f, 620, 0, 780, 160, 0, 0, 256, 256)) {
        backdrop->SetFlags(backdrop->GetFlags() | kI3DSolidColour);
        backdrop->argb = 0x50000000u;
    }
    if (CI3DFigure* column = quad(kButtonBackdrop, 20.0f, 780, 0, 800, 160, 0, 0, 256, 256)) {
        column->SetFlags(column->GetFlags() | kI3DSolidColour);
        column->argb = 0xB4000000u;
    }
    arrow(kSlideArrow);
    quad(kZoomIn, 10.0f, 780, 100, 800, 130, 25, 62, 45, 92);
    quad(kZoomOut, 10.0f, 780, 130, 800, 160, 3, 62, 23, 92);
    if (CI3DFigure* ring = AddSprite(nullptr)) {
        ring->BuildRing(10.0f, kUnit, kCentreX, kCentreY, 66.0f, kOutlinePoints, 3.0f, 27, 107, 91, 112);
        sprites_[kRing] = ring;
    }
    if (CI3DFigure* frame = AddSprite(nullptr)) {
        frame->BuildFrame(10.0f, kUnit, 615, -5, 805, 165, 5, 4, 55, 90, 60);
        sprites_[kFrame] = frame;
    }
    arrow(kHeadingArrow);
    if (CI3DFigure* heading = GetSprite(kHeadingArrow))
        heading->SetScreenPosition(694.0f, 84.0f, kArrowDepth);
    quad(kNorthButton, 10.0f, 780, 70, 800, 100, 34, 118, 54, 148);
    // Figures that brought no texture take the HUD picture. The two maps are passed over, so with
    // no map picture to be had they are not given the HUD picture here.
    for (CI3DFigure* s : sprites_)
        if (s != nullptr && s->texture == nullptr && s != GetSprite(kSquareMap) &&
            s != GetSprite(kCircularMap))
            s->texture = hud;

    // The centre dot: one white pixel at the panel's top left.
    centreDot_ = AddSurface(std::make_unique<CI3DSurface>(
        interface_, 700, 80, 705, 85, CI3DSurface::kVisible | CI3DSurface::kTransparent, true));
    if (centreDot_ != nullptr && centreDot_->GetDC() != nullptr) {
        centreDot_->Clear();
        centreDot_->FrameRect(platform::PixelRect{0, 0, 1, 1}, 0xFFFFFFu);
        centreDot_->ReleaseDC();
    }
}

void CMinimapPanel::Layout() {
    const float off = static_cast<float>(slide_.offset);
    // The first four roles are the square map, the circular map, the markers and the backdrop.
    // They share one centre, and the depths repeat those they were made with; a change to the
    // order of the roles must be made here too.
    const float depths[4] = {18.0f, 14.0f, 12.0f, 20.0f};
    for (int i = 0; i < 4; ++i)
        if (CI3DFigure* s = sprites_[static_cast<std::size_t>(i)])
            s->SetScreenPosition(kCentreX + off, kCentreY, depths[i]);
    auto place = [&](Sprite role, float x, float y, float z) {
        if (CI3DFigure* s = GetSprite(role))
            s->SetScreenPosition(x, y, z);
    };
    place(kButtonBackdrop, 790.0f + off, 80.0f, 20.0f);
    place(kZoomIn, 790.0f + off, 115.0f, 10.0f);
    place(kZoomOut, 790.0f + off, 145.0f, 10.0f);
    place(kRing, kCentreX + off, kCentreY, 10.0f);
    place(kFrame, 710.0f + off, 80.0f, 10.0f);
    place(kHeadingArrow, 694.0f + off, 84.0f, kArrowDepth);
    place(kNorthButton, 790.0f + off, 85.0f, 10.0f);
    if (centreDot_ != nullptr)
        centreDot_->MoveTo(static_cast<int>(kCentreX) + slide_.offset, static_cast<int>(kCentreY));
    // The loop starts after the slide button's area, which stays in place so that a hidden panel
    // can be brought back. The slide arrow is not placed here either; Update does that.
    for (std::size_t i = kAreaCircle; i < GetHotAreaCount(); ++i)
        GetHotArea(i)->offsetX = slide_.offset;
}

void CMinimapPanel::SetZoom(float z) {
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    zoom_ = std::clamp(z, 1.0f, std::max(1.0f, maxZoom_));
}

// ---- the map view ----

void CMinimapPanel::ClipAgainst(int axis, float bound, bool keepAbove) {
    // Cuts the polygon along one line, x for axis 0 and y for axis 1, and keeps the points on the
    // wanted side, those on the line included. The result is gathered in the scratch array and
    // copied back, because the loop still needs the old points. An empty polygon stays empty.
    const int n = polygonSize_;
    int out = 0;
    auto inside = [&](int i) {
        const float v = polygon_[static_cast<std::size_t>(2 * i + axis)];
        return keepAbove ? v >= bound : v <= bound;
    };
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const bool a = inside(i), b = inside(j);
        const float ax = polygon_[static_cast<std::size_t>(2 * i)],
                    ay = polygon_[static_cast<std::size_t>(2 * i + 1)];
        const float bx = polygon_[static_cast<std::size_t>(2 * j)],
                    by = polygon_[static_cast<std::size_t>(2 * j + 1)];
        if (a) {
            scratch_[static_cast<std::size_t>(2 * out)] = ax;
            scratch_[static_cast<std::size_t>(2 * out + 1)] = ay;
            ++out;
        }
        if (a != b) {
            // The crossing of the edge with the bound.
            const float av = axis == 0 ? ax : ay, bv = axis == 0 ? bx : by;
            // For an edge from (-10, 20) to (30, 40) cut at x = 0 this is 10 / 40 = 0.25, which
            // gives y = 25. The divisor is not zero, since one end lies inside and the other
            // outside. The cut coordinate is then set to the bound itself, so rounding cannot
            // leave the point slightly beyond it.
            const float t = (bound - av) / (bv - av);
            float x = ax + (bx - ax) * t, y = ay + (by - ay) * t;
            if (axis == 0)
                x = bound;
            else
                y = bound;
            scratch_[static_cast<std::size_t>(2 * out)] = x;
            scratch_[static_cast<std::size_t>(2 * out + 1)] = y;
            ++out;
        }
    }
    // Each edge gives at most two points: out <= 2n, within the array for
    // the four passes over the outline.
    std::copy_n(scratch_.begin(), 2 * out, polygon_.begin());
    polygonSize_ = out;
}

// Works out which part of the zone both maps show. Without a camera the last centre and heading
// stay as they are, which after Init means the zone's origin.
void CMinimapPanel::BuildMapView() {
    CCamera* camera = world_ != nullptr ? world_->GetCamera() : nullptr;
    if (camera != nullptr) {
        cx_ = camera->GetTarget().x;
        cy_ = camera->GetTarget().y;
        Vector3 axis;
        QuaternionAxisZ(axis, camera->GetLocalOrientation());
        // Only the ground part of the camera's z axis counts as a heading. When the axis is almost
        // vertical that part is too short to normalise, and (0, 1) is used in its place.
        const float len2 = axis.x * axis.x + axis.y * axis.y;
        if (len2 < 1e-6f) {
            dx_ = 0.0f;
            dy_ = 1.0f;
        } else {
            const float len = std::sqrt(len2);
            dx_ = axis.x / len;
            dy_ = axis.y / len;
        }
        // An axis of (0, -1) leaves the arrow unturned, and (-1, 0) turns it by a quarter turn.
        TurnInScreen(GetSprite(kHeadingArrow), std::atan2(-dx_, -dy_));
    }
    // Map units per world unit inside the circle. Dividing the outline by it gives the rim in
    // world coordinates; y changes sign because world y grows up the screen and map y grows down
    // it.
    const float k = zoom_ * scale_;
    polygonSize_ = kOutlinePoints;
    for (int i = 0; i < kOutlinePoints; ++i) {
        polygon_[static_cast<std::size_t>(2 * i)] = cx_ + outline_[static_cast<std::size_t>(2 * i)] / k;
        polygon_[static_cast<std::size_t>(2 * i + 1)] =
            cy_ - outline_[static_cast<std::size_t>(2 * i + 1)] / k;
    }
    // Four passes cut the rim to the zone, x and y from 0 to its width and height. Near a border
    // the disc therefore ends at the zone's edge.
    ClipAgainst(0, 0.0f, true);
    ClipAgainst(1, 0.0f, true);
    ClipAgainst(0, width_, false);
    ClipAgainst(1, height_, false);
    WriteCircleMesh();

    // The square map: the whole zone at zoom 1, cut to the square.
    float left = std::clamp(-cx_ * scale_, -1.0f, 1.0f);
    // This is the edge where world y is 0. As map y grows down the screen it is the larger of the
    // two values, and for that reason the square is shown when bottom is below top in number.
    float top = std::clamp(cy_ * scale_, -1.0f, 1.0f);
    float right = std::clamp((width_ - cx_) * scale_, -1.0f, 1.0f);
    float bottom = std::clamp(-(height_ - cy_) * scale_, -1.0f, 1.0f);
    square_ = {left, top, right, bottom};
    squareShown_ = left < right && bottom < top;
    WriteSquareMesh();
}

void CMinimapPanel::WriteCircleMesh() {
    CI3DFigure* circle = GetSprite(kCircularMap);
    if (circle == nullptr)
        return;
    const int n = polygonSize_;
    // Fewer than three points enclose no area. The old mesh is left in place and only hidden.
    if (n < 3) {
        // Nothing of the zone inside the circle.
        circle->visible = 0;
        return;
    }
    circle->visible = 1;
    const float k = scale_ * zoom_;
    // Positions are stored four to a block, so the count is rounded up: 18 points need 5 blocks,
    // and the last 2 of their 20 lanes are filled below.
    circle->SetVertexBlockCount((n + 3) / 4);
    circle->SetTexCoordCount(n);
    circle->SetCornerCount(n);
    circle->SetTriangleIndexCount(3 * (n - 2));
    CTypedAlignedArray<PositionBlock>& positions = circle->GetPositionArray();
    CTypedAlignedArray<FigureTexCoord>& tex = circle->GetTexCoordArray();
    CTypedAlignedArray<FigureWedge>& wedges = circle->GetWedgeArray();
    CTypedAlignedArray<std::uint16_t>& indices = circle->GetIndexArray();
    for (int i = 0; i < 4 * ((n + 3) / 4); ++i) {
        // Lanes past the last point repeat the first.
        const int p = i < n ? i : 0;
        const float X = polygon_[static_cast<std::size_t>(2 * p)],
                    Y = polygon_[static_cast<std::size_t>(2 * p + 1)];
        positions[i / 4].x[i % 4] = (X - cx_) * k;
        positions[i / 4].y[i % 4] = -(Y - cy_) * k;
        if (i < n) {
            // Both texture coordinates divide by the longer side, so the picture stands for a
            // square of that side, and a narrower zone uses only part of it.
            tex[i] = FigureTexCoord{X / size_, Y / size_};
            wedges[i] = FigureWedge{static_cast<std::uint16_t>(i), 0, static_cast<std::uint16_t>(i)};
        }
    }
    // The fan turns about point 0. Five points give (0, 2, 1), (0, 3, 2) and (0, 4, 3).
    for (int t = 0; t < n - 2; ++t) {
        indices[3 * t] = 0;
        indices[3 * t + 1] = static_cast<std::uint16_t>(t + 2);
        indices[3 * t + 2] = static_cast<std::uint16_t>(t + 1);
    }
    circle->CommitMeshArrays();
}

void CMinimapPanel::WriteSquareMesh() {
    CI3DFigure* square = GetSprite(kSquareMap);
    if (square == nullptr)
        return;
    square->visible = squareShown_ ? 1 : 0;
    if (!squareShown_)
        return;
    const auto [left, top, right, bottom] = square_;
    CTypedAlignedArray<PositionBlock>& positions = square->GetPositionArray();
    CTypedAlignedArray<FigureTexCoord>& tex = square->GetTexCoordArray();
    // The square reuses the storage of its quad, one block and four texture points, and is left as
    // it was if that storage is not there.
    if (positions.GetSize() < 1 || tex.GetSize() < 4)
        return;
    // Corners as the quad has them: top left, bottom left, top right, bottom right.
    const float xs[4] = {left, left, right, right};
    const float ys[4] = {bottom, top, bottom, top};
    for (int i = 0; i < 4; ++i) {
        positions[0].x[i] = xs[i];
        positions[0].y[i] = ys[i];
        // Turns a map position back into world units and then into a share of the picture. With a
        // size of 1024 and the camera at x = 256 the left edge is -0.5 and gives 0; the right
        // edge, clamped to 1, gives (512 + 256) / 1024 = 0.75.
        tex[i] = FigureTexCoord{(xs[i] / scale_ + cx_) / size_, (cy_ - ys[i] / scale_) / size_};
    }
    square->CommitMeshArrays();
}

// ---- markers ----

CMinimapPanel::Marker& CMinimapPanel::NextMarker() {
    // Slots are kept from frame to frame and only the count starts again, so a slot may hold an
    // older marker and is emptied below. Growing may move the storage: a reference from this
    // method must not be used after the next call. A marker left at zero corners has no area and
    // does not show.
    if (static_cast<std::size_t>(markerCount_) >= markers_.size())
        markers_.resize(std::max<std::size_t>(64, 2 * markers_.size()));
    Marker& m = markers_[static_cast<std::size_t>(markerCount_++)];
    m.corners.fill(0.0f);
    m.colour = 0;
    m.shown = false;
    return m;
}

bool CMinimapPanel::IsHeroKey(std::int32_t key) const {
    if (screen_ == nullptr)
        return false;
    const std::vector<std::int32_t>& heroes = screen_->GetHeroes();
    return std::find(heroes.begin(), heroes.end(), key) != heroes.end();
}

int CMinimapPanel::LocalSide() {
    if (screen_ == nullptr || world_ == nullptr)
        return 0;
    // The first hero that the world can find decides the side; with none found it is 0.
    MinimapUnit unit;
    for (std::int32_t key : screen_->GetHeroes())
        if (world_->FindUnit(key, unit))
            return unit.side;
    return 0;
}

// Tries the point in the zoomed circle, then in the corners of the unzoomed square around it. At
// zoom 2 an unzoomed position of (0.6, 0.6) is outside the circle, but its 0.72 is past the corner
// reach, so it shows in a corner. (0.5, 0) is outside the circle too, yet its 0.25 falls under the
// disc, so it is not shown.
void CMinimapPanel::AddPointMarker(const Vector3& p, bool diamond, int colour) {
    Marker& m = NextMarker();
    m.colour = colour;
    const float zx = (p.x - cx_) * scale_ * zoom_, zy = -(p.y - cy_) * scale_ * zoom_;
    const float ux = (p.x - cx_) * scale_, uy = -(p.y - cy_) * scale_;
    float x = 0.0f, y = 0.0f;
    if (zx * zx + zy * zy <= kCircleReach2) {
        x = zx;
        y = zy;
    } else if (ux * ux + uy * uy >= kCornerReach2 && std::fabs(ux) <= kSquareReach &&
               std::fabs(uy) <= kSquareReach) {
        x = ux;
        y = uy;
    } else {
        return;
    }
    m.shown = true;
    if (diamond) {
        const float h = kDiamondHalf;
        // The corners go top, left, right, bottom, to suit the two triangles of WriteMarkerMesh,
        // which share the second and third corner. The square below keeps to the same scheme.
        m.corners = {x, y - h, x - h, y, x + h, y, x, y + h};
    } else {
        const float h = kSquareHalf;
        m.corners = {x - h, y - h, x - h, y + h, x + h, y - h, x + h, y + h};
    }
}

void CMinimapPanel::BuildMarkers() {
    markerCount_ = 0;
    if (world_ != nullptr) {
        // Sides are bits in the units' masks, so side 3 is 8. The mask of 31 keeps the shift
        // within the 32 bits of the number.
        const std::uint32_t side = 1u << (static_cast<unsigned>(LocalSide()) & 31u);
        const bool specialZone = zoneName_ == kSpecialZone;
        keys_.clear();
        world_->GetVisibleUnits(keys_);
        MinimapUnit unit;
        for (std::int32_t key : keys_) {
            // The slot is taken before the tests, so a unit that is dead, not found or out of
            // reach still uses one, which stays empty.
            Marker& m = NextMarker();
            if (!world_->FindUnit(key, unit) || unit.dead)
                continue;
            const float x = (unit.position.x - cx_) * scale_ * zoom_,
                        y = -(unit.position.y - cy_) * scale_ * zoom_;
            if (x * x + y * y > kUnitReach2)
                continue;
            // The heading is the reverse of the unit's y axis. In map units y changes sign once
            // more, so only x is negated here.
            float fx = -unit.yAxis.x, fy = unit.yAxis.y;
            const float len2 = fx * fx + fy * fy;
            if (len2 < 1e-6f) {
                fx = 0.0f;
                fy = 1.0f;
            } else {
                const float len = std::sqrt(len2);
                fx /= len;
                fy /= len;
            }
            // The back corners: the heading turned by +135 and -135 degrees.
            const float c = -0.70710678f, s = 0.70710678f;
            // Heading (0, 1) gives back directions of about (-0.71, -0.71) and (0.71, -0.71). With
            // the reaches of 0.07 and 0.04 the tip lies 0.07 ahead of the unit and the back
            // corners about 0.03 behind it and to either side.
            const float b1x = fx * c - fy * s, b1y = fx * s + fy * c;
            const float b2x = fx * c + fy * s, b2y = -fx * s + fy * c;
            const float tipX = x + kArrowTip * fx, tipY = y + kArrowTip * fy;
            const float b2X = x + kArrowBack * b2x, b2Y = y + kArrowBack * b2y;
            // The fourth corner repeats the third: the second triangle has no area.
            m.corners = {tipX, tipY, x + kArrowBack * b1x, y + kArrowBack * b1y, b2X, b2Y, b2X, b2Y};
            m.shown = true;
            // A unit is an enemy only when both of its masks hold the bit of the local side. The
            // hero test below comes first, so a hero of the party keeps colour 0 whatever the
            // masks say.
            const bool enemy = (unit.enemySides & side) != 0 && (unit.targetMask & side) != 0;
            if (IsHeroKey(key))
                m.colour = 0;
            else if ((specialZone && key == kSpecialUnit) || enemy)
                m.colour = 2;
            else
                m.colour = 1;
        }
        lights_.clear();
        world_->GetLights(lights_);
        for (const Vector3& light : lights_)
            AddPointMarker(light, false, 3);
        // Exits share colour 1 with units that are neither heroes nor hostile, but are drawn as
        // squares. One named "none", in upper or lower case, takes no slot.
        exits_.clear();
        world_->GetExits(exits_);
        for (const MinimapExit& exit : exits_)
            if (!IsNoneName(exit.name))
                AddPointMarker(exit.position, false, 1);
        if (world_->IsNetworkGame()) {
            // The list of unit keys is finished with by now, so its storage serves the listed
            // objects as well.
            keys_.clear();
            world_->GetListedObjects(keys_);
            Vector3 p;
            for (std::int32_t key : keys_) {
                if (world_->FindObjectPosition(key, p))
                    AddPointMarker(p, true, 0);
                else
                    NextMarker();
            }
        }
    }
    WriteMarkerMesh();
}

void CMinimapPanel::WriteMarkerMesh() {
    CI3DFigure* sprite = GetSprite(kMarkers);
    if (sprite == nullptr)
        return;
    // At least one (hidden) marker: an empty array would give its storage back.
    const int count = std::max(markerCount_, 1);
    sprite->SetVertexBlockCount(count);
    sprite->SetCornerCount(4 * count);
    sprite->SetTriangleIndexCount(6 * count);
    CTypedAlignedArray<PositionBlock>& positions = sprite->GetPositionArray();
    CTypedAlignedArray<FigureWedge>& wedges = sprite->GetWedgeArray();
    CTypedAlignedArray<std::uint16_t>& indices = sprite->GetIndexArray();
    for (int i = 0; i < count; ++i) {
        const bool real = i < markerCount_;
        const Marker* m = real ? &markers_[static_cast<std::size_t>(i)] : nullptr;
        // The three values of a corner are its position index, 0 and its texture point, and the
        // last of these is the marker's colour.
        for (int c = 0; c < 4; ++c) {
            positions[i].x[c] = m != nullptr ? m->corners[static_cast<std::size_t>(2 * c)] : 0.0f;
            positions[i].y[c] = m != nullptr ? m->corners[static_cast<std::size_t>(2 * c + 1)] : 0.0f;
            wedges[4 * i + c] = FigureWedge{static_cast<std::uint16_t>(4 * i + c), 0,
                                            static_cast<std::uint16_t>(m != nullptr ? m->colour : 0)};
        }
        const std::uint16_t b = static_cast<std::uint16_t>(4 * i);
        // Two triangles make up the marker, corners 0, 1, 2 and 1, 3, 2. For the second marker the
        // base is 4, which gives 4, 5, 6 and 5, 7, 6.
        const std::uint16_t tri[6] = {b,
                                      static_cast<std::uint16_t>(b + 1),
                                      static_cast<std::uint16_t>(b + 2),
                                      static_cast<std::uint16_t>(b + 1),
                                      static_cast<std::uint16_t>(b + 3),
                                      static_cast<std::uint16_t>(b + 2)};
        for (int t = 0; t < 6; ++t)
            indices[6 * i + t] = tri[t];
    }
    sprite->CommitMeshArrays();
}

// ---- per frame ----

void CMinimapPanel::Update() {
    const float t = GetInterfaceTime(interface_);
    // A time that is not finite or not above 0 counts as no time at all: the zoom factor is then 1
    // and the slide and the highlight stand still.
    const float dt = std::isfinite(t) && t > 0.0f ? t : 0.0f;
    // The zoom grows by a power of the elapsed time, so two frames of 0.05 have the same effect as
    // one of 0.1, and the speed does not depend on the frame rate.
    if (zoomHeld_ == kZoomInHeld)
        zoom_ = std::min(maxZoom_, zoom_ * std::pow(kZoomRate, dt));
    else if (zoomHeld_ == kZoomOutHeld)
        zoom_ = std::max(1.0f, zoom_ / std::pow(kZoomRate, dt));
    BuildMapView();
    BuildMarkers();
    if (slide_.sliding) {
        slide_.Update(dt);
        Layout();
        if (CI3DFigure* arrow = GetSprite(kSlideArrow)) {
            // While the panel slides out the arrow stands at 713 and is turned one way; on the way
            // back it stands at 850, turned the other way.
            const bool hiding = slide_.direction > 0;
            arrow->SetScreenPosition(hiding ? 713.0f : 850.0f, 20.0f, kArrowDepth);
            TurnInScreen(arrow, hiding ? kPi / 2.0f : -kPi / 2.0f);
        }
    }
    if (interface_ != nullptr)
        interface_->hudPanelOpen[kHudSlot] = slide_.IsHidden();
    // Counts down to exactly 0. The north button stays lit while time is left and is dimmed in the
    // same update in which it runs out.
    if (northHighlight_ > 0.0f)
        northHighlight_ = std::max(0.0f, northHighlight_ - dt);
    Tint(GetSprite(kNorthButton), northHighlight_ > 0.0f ? kLitTint : kDimTint);
}

void CMinimapPanel::ToggleSlide() {
    // Only the direction changes here; the movement itself is done by Update.
    slide_.Reverse();
    if (interface_ != nullptr)
        interface_->hudPanelOpen[kHudSlot] = slide_.IsHidden();
}

// ---- input ----

int CMinimapPanel::AreaAt(int x, int y) const {
    return HotAreaAt(x, y);
}

void CMinimapPanel::OnLButtonDown(int /*buttons*/, int x, int y) {
    const int area = AreaAt(x, y);
    if (area < 0)
        return;
    handled = true;
    // Capturing the mouse brings the release to this panel even when the pointer has left it. The
    // flag records that the press began here.
    if (interface_ != nullptr) {
        interface_->SetCaptureHandler(this);
        captured_ = true;
    }
    if (area == kAreaZoomIn || area == kAreaZoomOut) {
        if (interface_ != nullptr)
            interface_->PlaySound(kClickSound, false);
        // A press only records which button is held. Update does the zooming, frame by frame,
        // until the release.
        zoomHeld_ = area == kAreaZoomIn ? kZoomInHeld : kZoomOutHeld;
        Tint(GetSprite(area == kAreaZoomIn ? kZoomIn : kZoomOut), kLitTint);
    }
}

void CMinimapPanel::OnLButtonUp(int /*buttons*/, int x, int y) {
    // Without a press of its own the panel leaves a release alone. The flag is cleared before
    // anything else, so one press is answered once.
    if (!captured_)
        return;
    captured_ = false;
    if (interface_ != nullptr && interface_->GetCaptureHandler() == this)
        interface_->SetCaptureHandler(nullptr);
    handled = true;
    // This comes before the area is looked up: letting go ends the zoom wherever the pointer is,
    // and the release does not count as a click on what lies below it.
    if (zoomHeld_ != kZoomNone) {
        zoomHeld_ = kZoomNone;
        Tint(GetSprite(kZoomIn), kDimTint);
        Tint(GetSprite(kZoomOut), kDimTint);
        return;
    }
    const int area = AreaAt(x, y);
    if (area < 0) {
        handled = false;
        return;
    }
    // Areas are looked up with the raw point, but the map's centre and unit are in virtual pixels,
    // so the sums below need the scaled point.
    int mx = x, my = y;
    if (interface_ != nullptr)
        interface_->ScalePointToVirtual(mx, my);
    if (area == kAreaSlide) {
        if (interface_ != nullptr)
            interface_->PlaySound(kSlideSound, false);
        ToggleSlide();
    } else if (area == kAreaCircle || area == kAreaSquare) {
        // The circle is zoomed and the square is not, so the same distance means different
        // lengths. For a size of 1024 at zoom 2, half a map unit to the right of the centre is 128
        // world units in the circle and 256 in the square.
        const float k = area == kAreaCircle ? zoom_ * scale_ : scale_;
        const float X = cx_ + ((static_cast<float>(mx) - kCentreX) / kUnit) / k;
        const float Y = cy_ - ((static_cast<float>(my) - kCentreY) / kUnit) / k;
        CCamera* camera = world_ != nullptr ? world_->GetCamera() : nullptr;
        // A click beyond the zone's edges leaves the camera alone. Otherwise following is switched
        // off before the target is set, and the target keeps its height.
        if (camera != nullptr && X > 0.0f && X < width_ && Y > 0.0f && Y < height_) {
            camera->SetFollowView(false);
            camera->FollowKey(-1);
            camera->SetTarget(Vector3{X, Y, camera->GetTarget().z});
        }
    } else if (area == kAreaNorth) {
        if (interface_ != nullptr)
            interface_->PlaySound(kClickSound, false);
        if (CCamera* camera = world_ != nullptr ? world_->GetCamera() : nullptr)
            camera->SetYaw(0.0f);
        HighlightNorth();
    }
}

void CMinimapPanel::OnMouseMove(int /*buttons*/, int x, int y) {
    if (AreaAt(x, y) >= 0)
        handled = true;
}

// Returns 1 over any of the panel's areas and 0 elsewhere. The delta is an exponent: 120
// multiplies the zoom by kZoomRate to the power 0.1, and -120 takes it back, as long as neither
// limit of SetZoom is met.
int CMinimapPanel::OnMouseWheel(int /*keys*/, int delta, int x, int y) {
    const int area = AreaAt(x, y);
    if (area < 0)
        return 0;
    handled = true;
    if (area == kAreaSlide)
        SetZoom(zoom_ * std::pow(kZoomRate, static_cast<float>(delta) / 1200.0f));
    return 1;
}
