/*
 * Builds flat meshes for quads, grids, frames, discs, rings and triangles on the virtual screen,
 * and draws them through a device. A builder first checks its numbers, then sizes the arrays with
 * BeginMesh, fills in points, texture coordinates, corners and triangles, places and scales the
 * figure, and ends with CommitMeshArrays. Triangles index corners, and a corner pairs a point with
 * a texture coordinate, so one point can carry different coordinates in neighbouring cells. Draw
 * pushes placement and scale, sets the device colours and blending, draws once and then undoes its
 * pushes.
 */
#include "models/interface_figure.h"

#include <cmath>
#include <cstdint>

#include "foundation/error_report.h"
#include "platform/device_3d.h"
#include "render/visualizator.h"

namespace {

constexpr float kUnit = 0.0025f; // one virtual-screen unit of the half width 400
// Half a pixel of a 256-pixel picture: 0.5 / 256 = 1 / 512.
constexpr float kHalfTexel = 1.0f / 512.0f;
constexpr float kPi = 3.1415927f;

// The placement of (q, p) for the transform library's column vectors.
Matrix4 Placement(const Quaternion& q, const Vector3& p) {
    // The usual rotation matrix of a unit quaternion; one of another length would also distort the
    // mesh. The translation goes into column 3, as column vectors need, and row 3 stays as Matrix4
    // constructs it.
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    Matrix4 m;
    m(0, 0) = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m(1, 0) = 2.0f * x * y + 2.0f * w * z;
    m(2, 0) = 2.0f * x * z - 2.0f * w * y;
    m(0, 1) = 2.0f * x * y - 2.0f * w * z;
    m(1, 1) = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m(2, 1) = 2.0f * y * z + 2.0f * w * x;
    m(0, 2) = 2.0f * x * z + 2.0f * w * y;
    m(1, 2) = 2.0f * y * z - 2.0f * w * x;
    m(2, 2) = 1.0f - 2.0f * x * x - 2.0f * y * y;
    m(0, 3) = p.x;
    m(1, 3) = p.y;
    m(2, 3) = p.z;
    return m;
}

// The screen centre (400, 300) gives 400 / 400 - 1 = 0 and 300 / 400 - 0.75 = 0, so it lies on the
// camera axis at every depth. Both axes divide by 400, which keeps units square.
Vector3 ScreenToCamera(float x, float y, float z) {
    return Vector3{(x * kUnit - 1.0f) * kInterfaceViewFactor * z,
                   (y * kUnit - 0.75f) * kInterfaceViewFactor * z, z};
}

// Turns a colour part into a byte: 0.5 gives 127.5, which rounds to 128 in the default rounding
// mode.
std::uint32_t Channel(float c) {
    const float v = std::nearbyint(c * 255.0f);
    // Written as a negated comparison so that NaN, which fails every comparison, becomes 0 along
    // with the negatives.
    if (!(v > 0.0f))
        return 0;
    // The upper limit is tested before the cast, because converting a float beyond the integer's
    // range is undefined.
    return v >= 255.0f ? 255u : std::uint32_t(v);
}

// A usable divisor or depth: finite and not 0.
bool Usable(float v) {
    return std::isfinite(v) && v != 0.0f;
}

// Draw pushes on these in index order and pops in the reverse order.
constexpr int kStacks[3] = {kStackObjectToScreen, kStackObjectToClip, kStackObjectToWorld};

} // namespace

CI3DFigure::~CI3DFigure() {
    EmptyOwnArrays();
}

// Resets the drawing state and places the figure at depth 10 on the camera axis, where
// GetScreenPosition reports (400, 300, 10). The constant colours start as opaque black; `argb`
// reaches them only when Draw runs with the solid flag set.
int CI3DFigure::Init() {
    CFigure::Init();
    visible = 1;
    colour[0] = colour[1] = colour[2] = 1.0f;
    extra[0] = extra[1] = extra[2] = 0.0f;
    scale = Matrix4{};
    material = nullptr;
    texture = nullptr;
    argb = 0xFFFFFFFFu;
    additive = false;
    SetLocalPosition(Vector3{0.0f, 0.0f, 10.0f});
    SetLocalOrientation(kIdentityQuaternion);
    SetConstantColours(0xFF000000, 0xFF000000);
    return 1;
}

// Only the pointers are cleared: no reference is released here, so assigning `material` or
// `texture` must not hand one over.
void CI3DFigure::Done() {
    material = nullptr;
    texture = nullptr;
    CCopiedFigure::Done();
}

// ---- placement ----

void CI3DFigure::SetScreenPosition(float x, float y, float z) {
    SetLocalPosition(ScreenToCamera(x, y, z));
}

// Divides by the depth to undo ScreenToCamera. Null is accepted for any result the caller does not
// want.
void CI3DFigure::GetScreenPosition(float* x, float* y, float* z) const {
    const Vector3& p = GetLocalPosition();
    float sx = 0.0f, sy = 0.0f;
    // At depth 0 every point maps to the eye: there is no screen point.
    if (Usable(p.z)) {
        sx = (p.x / p.z / kInterfaceViewFactor + 1.0f) * 400.0f;
        sy = p.y / p.z / kInterfaceViewFactor * 400.0f + 300.0f;
    }
    if (x)
        *x = sx;
    if (y)
        *y = sy;
    if (z)
        *z = p.z;
}

// Writes the diagonal only. It also overwrites an earlier SetScaleY, so a separate height must be
// set after this call and after any builder, since builders end up here too.
void CI3DFigure::SetScale(float s) {
    scale(0, 0) = scale(1, 1) = scale(2, 2) = s;
}

// GetScale reads the x entry and therefore does not see this change.
void CI3DFigure::SetScaleY(float s) {
    scale(1, 1) = s;
}

// Pixel (0, 0) gives u = 1/512 and v = 511/512. The half texel is added to u but subtracted from
// v, because v runs against the row number.
FigureTexCoord CI3DFigure::TexturePoint(float px, float py) {
    return FigureTexCoord{px / 256.0f + kHalfTexel, 1.0f - py / 256.0f - kHalfTexel};
}

// ---- raw mesh ----

void CI3DFigure::PrepareMesh() {
    // One block whose four lanes all hold (0, 0, 1) serves the whole flat mesh, since corners
    // refer to normal 0.
    normals_.SetSize(1);
    PositionBlock& n = normals_[0];
    for (int i = 0; i < 4; ++i) {
        n.x[i] = 0.0f;
        n.y[i] = 0.0f;
        n.z[i] = 1.0f;
        n.w[i] = 1.0f;
    }
    colours_.SetSize(4);
    speculars_.SetSize(4);
}

// Each block holds four points. A count below zero is taken as zero, as in the other sizing
// methods.
void CI3DFigure::SetVertexBlockCount(int n) {
    positions_.SetSize(n > 0 ? n : 0);
    for (int b = 0; b < positions_.GetSize(); ++b)
        for (int i = 0; i < 4; ++i) {
            positions_[b].z[i] = 0.0f;
            positions_[b].w[i] = 1.0f;
        }
}

void CI3DFigure::SetTexCoordCount(int n) {
    texCoords_.SetSize(n > 0 ? n : 0);
}

void CI3DFigure::SetTriangleIndexCount(int n) {
    indices_.SetSize(n > 0 ? n : 0);
}

void CI3DFigure::SetCornerCount(int n) {
    wedges_.SetSize(n > 0 ? n : 0);
    for (int i = 0; i < wedges_.GetSize(); ++i)
        wedges_[i] = FigureWedge{0, 0, 0};
}

// Call this after the last change to the arrays: the bounds follow the positions as they stand at
// that moment.
void CI3DFigure::CommitMeshArrays() {
    UseOwnArrays();
    UpdateBounds();
}

void CI3DFigure::ClearMesh() {
    positions_.SetSize(0);
    normals_.SetSize(0);
    texCoords_.SetSize(0);
    wedges_.SetSize(0);
    indices_.SetSize(0);
    UseOwnArrays();
    // The bounds are set back by hand, since no positions remain to compute them from.
    bounds_ = BoundsRecord{};
}

void CI3DFigure::BeginMesh(int vertices, int texCoords, int corners, int indices) {
    PrepareMesh();
    // Rounds up to whole blocks: 5 vertices need (5 + 3) / 4 = 2 blocks, leaving three spare
    // lanes.
    SetVertexBlockCount((vertices + 3) / 4);
    // Lanes past the last vertex repeat the origin.
    for (int b = 0; b < positions_.GetSize(); ++b)
        for (int i = 0; i < 4; ++i)
            positions_[b].x[i] = positions_[b].y[i] = 0.0f;
    SetTexCoordCount(texCoords);
    SetCornerCount(corners);
    SetTriangleIndexCount(indices);
}

// Vertex 6 lies in block 1, lane 2. The index is not checked, so it must stay below the count
// given to BeginMesh.
void CI3DFigure::SetVertex(int i, float x, float y) {
    PositionBlock& b = positions_[i / 4];
    b.x[i % 4] = x;
    b.y[i % 4] = y;
}

// The casts to 16 bits keep their values because the builders refuse meshes beyond kMaxCorners
// before they get here.
void CI3DFigure::SetCorner(int i, int vertex, int texCoord) {
    wedges_[i] = FigureWedge{std::uint16_t(vertex), 0, std::uint16_t(texCoord)};
}

// Triangle t owns indices 3t to 3t + 2, so triangle 2 fills 6, 7 and 8. The numbers a, b and c
// name corners, not vertices.
void CI3DFigure::SetTriangle(int t, int a, int b, int c) {
    indices_[3 * t] = std::uint16_t(a);
    indices_[3 * t + 1] = std::uint16_t(b);
    indices_[3 * t + 2] = std::uint16_t(c);
}

// Brings mesh units back to screen units at depth z. With s = 2, a width of 100 units is stored as
// 50, and 50 * 2 * z * k / 400 equals 100 * z * k / 400, the camera-space width of 100 units.
void CI3DFigure::PlaceAndScale(float x, float y, float z, float s) {
    SetScreenPosition(x, y, z);
    SetScale(s * z * kInterfaceViewFactor * kUnit);
}

// ---- builders ----

bool CI3DFigure::BuildQuad(float z, float s, float x1, float y1, float x2, float y2, float tx1, float ty1,
                           float tx2, float ty2) {
    // A zero s would divide the mesh sizes by zero, and a zero z would collapse the scale, so both
    // are refused before any array is touched for the new mesh.
    if (!Usable(z) || !Usable(s)) {
        ClearMesh();
        return false;
    }
    // A picture mirrored left to right has both edges moved one pixel down: 64 to 0 becomes 63 to
    // -1.
    if (tx1 > tx2) {
        tx1 -= 1.0f;
        tx2 -= 1.0f;
    }
    BeginMesh(4, 4, 4, 6);
    // The mesh is centred on its own origin, so half sizes are stored and the figure is placed at
    // the rectangle's middle.
    const float hw = (x2 - x1) / 2.0f / s, hh = (y2 - y1) / 2.0f / s;
    SetVertex(0, -hw, -hh);
    SetVertex(1, -hw, hh);
    SetVertex(2, hw, -hh);
    SetVertex(3, hw, hh);
    texCoords_[0] = TexturePoint(tx1, ty1);
    texCoords_[1] = TexturePoint(tx1, ty2);
    texCoords_[2] = TexturePoint(tx2, ty1);
    texCoords_[3] = TexturePoint(tx2, ty2);
    for (int i = 0; i < 4; ++i)
        SetCorner(i, i, i);
    // Both triangles turn the same way round; the second runs 1, 3, 2 to match the first.
    SetTriangle(0, 0, 1, 2);
    SetTriangle(1, 1, 3, 2);
    // Here 0.00125 is half of kUnit, so the sum of two edges gives their middle: 300 and 500 make
    // 800 * 0.00125 - 1 = 0, the screen centre.
    SetLocalPosition(Vector3{((x1 + x2) * 0.00125f - 1.0f) * kInterfaceViewFactor * z,
                             ((y1 + y2) * 0.00125f - 0.75f) * kInterfaceViewFactor * z, z});
    SetScale(s * z * kInterfaceViewFactor * kUnit);
    CommitMeshArrays();
    return true;
}

bool CI3DFigure::BuildGrid(float z, float s, float x1, float y1, float x2, float y2, float tx1, float ty1,
                           float tx2, float ty2, int columns, int rows) {
    // Points and corners in 64 bits: the product of two large counts must
    // not wrap into a small one.
    const std::int64_t points = (std::int64_t(columns) + 1) * (std::int64_t(rows) + 1);
    const std::int64_t cells = std::int64_t(columns) * rows;
    // The order of these tests matters. Positive counts are settled first, and `4 * cells` is
    // computed only once `points` is known to be small, so it cannot overflow. A grid of 128 x 128
    // needs 65536 corners and is refused, while 127 x 128 needs 65024 and is built.
    if (!Usable(z) || !Usable(s) || columns <= 0 || rows <= 0 || points > kMaxCorners ||
        4 * cells > kMaxCorners) {
        ClearMesh();
        return false;
    }
    BeginMesh(int(points), 4, int(4 * cells), int(6 * cells));
    // The size of one cell in mesh units. The grid starts at its own origin, so it is placed by
    // (x1, y1) and not by its middle.
    const float w = (x2 - x1) / s / float(columns), h = (y2 - y1) / s / float(rows);
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            SetVertex(j * (columns + 1) + i, float(i) * w, float(j) * h);
    texCoords_[0] = TexturePoint(tx1, ty1);
    texCoords_[1] = TexturePoint(tx1, ty2);
    texCoords_[2] = TexturePoint(tx2, ty1);
    texCoords_[3] = TexturePoint(tx2, ty2);
    int c = 0;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // The cell's first point in row order. With 2 columns, the cell at i = 1, j = 1 has
            // top = 4, and its other points are 7, 5 and 8.
            const int top = j * (columns + 1) + i;
            // Each cell has four corners of its own, so the full texture rectangle repeats in
            // every cell although neighbours share points.
            SetCorner(c, top, 0);
            SetCorner(c + 1, top + columns + 1, 1);
            SetCorner(c + 2, top + 1, 2);
            SetCorner(c + 3, top + columns + 2, 3);
            // A cell uses four corners and two triangles, so c / 2 is its first triangle: the cell
            // with c = 12 writes triangles 6 and 7.
            SetTriangle(c / 2, c, c + 1, c + 2);
            SetTriangle(c / 2 + 1, c + 1, c + 3, c + 2);
            c += 4;
        }
    PlaceAndScale(x1, y1, z, s);
    CommitMeshArrays();
    return true;
}

bool CI3DFigure::BuildFrame(float z, float s, float x1, float y1, float x2, float y2, float border, float tx1,
                            float ty1, float tx2, float ty2) {
    if (!Usable(z) || !Usable(s)) {
        ClearMesh();
        return false;
    }
    BeginMesh(8, 4, 16, 24);
    const float W = (x2 - x1) / 2.0f, H = (y2 - y1) / 2.0f;
    // The border is in screen units and is taken off before the division by s. A 200 x 100
    // rectangle with border 10 has half sizes 100 and 50 outside, 90 and 40 inside.
    const float iw = W - border, ih = H - border;
    // Outer and inner points alternate around the frame, so any two neighbouring pairs bound one
    // side.
    const float v[8][2] = {{-W, -H}, {-iw, -ih}, {W, -H}, {iw, -ih}, {W, H}, {iw, ih}, {-W, H}, {-iw, ih}};
    for (int i = 0; i < 8; ++i)
        SetVertex(i, v[i][0] / s, v[i][1] / s);
    texCoords_[0] = TexturePoint(tx1, ty1);
    texCoords_[1] = TexturePoint(tx1, ty2);
    texCoords_[2] = TexturePoint(tx2, ty1);
    texCoords_[3] = TexturePoint(tx2, ty2);
    // Side t uses four points from 2t on, wrapping at the end: side 3 takes 6, 7, 0 and 1. Every
    // side shows the whole texture rectangle, with ty1 on the outer edge and ty2 on the inner.
    for (int t = 0; t < 4; ++t) {
        const int c = 4 * t;
        for (int k = 0; k < 4; ++k)
            SetCorner(c + k, (2 * t + k) % 8, k);
        SetTriangle(2 * t, c, c + 1, c + 2);
        SetTriangle(2 * t + 1, c + 1, c + 3, c + 2);
    }
    PlaceAndScale((x1 + x2) / 2.0f, (y1 + y2) / 2.0f, z, s);
    CommitMeshArrays();
    return true;
}

bool CI3DFigure::BuildPictureFrame(float z, float s, float x1, float y1, float x2, float y2, float border,
                                   float tx1, float ty1, float tx2, float ty2) {
    // The texture insets divide by the rectangle's sides.
    if (!Usable(z) || !Usable(s) || x2 == x1 || y2 == y1) {
        ClearMesh();
        return false;
    }
    BeginMesh(8, 8, 8, 24);
    const float W = (x2 - x1) / 2.0f, H = (y2 - y1) / 2.0f;
    const float iw = W - border, ih = H - border;
    const float v[8][2] = {{-W, -H}, {-W, H}, {W, -H}, {W, H}, {-iw, -ih}, {-iw, ih}, {iw, -ih}, {iw, ih}};
    for (int i = 0; i < 8; ++i)
        SetVertex(i, v[i][0] / s, v[i][1] / s);
    // The border's share of the picture, so that the frame shows the picture's own rim unstretched
    // by the hole. A border of 10 on a side of 200 covering 64 pixels gives 3.2 pixels.
    const float du = border * (tx2 - tx1) / (x2 - x1), dv = border * (ty2 - ty1) / (y2 - y1);
    const float t[8][2] = {{tx1, ty1},           {tx1, ty2},           {tx2, ty1},
                           {tx2, ty2},           {tx1 + du, ty1 + dv}, {tx1 + du, ty2 - dv},
                           {tx2 - du, ty1 + dv}, {tx2 - du, ty2 - dv}};
    for (int i = 0; i < 8; ++i) {
        texCoords_[i] = TexturePoint(t[i][0], t[i][1]);
        SetCorner(i, i, i);
    }
    // Points 0 to 3 are the outer rectangle and 4 to 7 the inner. Each pair of triangles covers
    // one side, and none covers the middle.
    const int tri[8][3] = {{0, 4, 2}, {4, 6, 2}, {2, 6, 3}, {6, 7, 3},
                           {3, 7, 1}, {7, 5, 1}, {1, 5, 0}, {5, 4, 0}};
    for (int i = 0; i < 8; ++i)
        SetTriangle(i, tri[i][0], tri[i][1], tri[i][2]);
    PlaceAndScale((x1 + x2) / 2.0f, (y1 + y2) / 2.0f, z, s);
    CommitMeshArrays();
    return true;
}

bool CI3DFigure::BuildDisc(float z, float s, float cx, float cy, float radius, int count, float tu, float tv,
                           float tr) {
    // Three rim points make the smallest disc. The upper limit also keeps the index count below
    // from overflowing.
    if (!Usable(z) || !Usable(s) || count < 3 || count > kMaxCorners) {
        ClearMesh();
        return false;
    }
    BeginMesh(count, count, count, 3 * (count - 2));
    for (int k = 0; k < count; ++k) {
        const float a = 2.0f * kPi * float(k) / float(count);
        const float c = std::cos(a), n = std::sin(a);
        SetVertex(k, radius * c / s, radius * n / s);
        texCoords_[k] = TexturePoint(tu + tr * c, tv + tr * n);
        SetCorner(k, k, k);
    }
    // A fan from rim point 0 without a centre point: 8 points give 6 triangles. Writing k + 1
    // before k makes it turn the same way as the quad.
    for (int k = 1; k <= count - 2; ++k)
        SetTriangle(k - 1, 0, k + 1, k);
    PlaceAndScale(cx, cy, z, s);
    CommitMeshArrays();
    return true;
}

bool CI3DFigure::BuildRing(float z, float s, float cx, float cy, float radius, int segments, float width,
                           float tx1, float ty1, float tx2, float ty2) {
    // Each segment needs four corners, so at most 16383 segments fit; the product is taken in 64
    // bits to keep it from wrapping.
    if (!Usable(z) || !Usable(s) || segments < 2 || std::int64_t(segments) * 4 > kMaxCorners) {
        ClearMesh();
        return false;
    }
    BeginMesh(2 * segments, 4, 4 * segments, 6 * segments);
    for (int k = 0; k < segments; ++k) {
        const float a = 2.0f * kPi * float(k) / float(segments);
        const float c = std::cos(a), n = std::sin(a);
        SetVertex(2 * k, radius * c / s, radius * n / s);
        // The width goes inwards from the radius, with outer points at even numbers and inner ones
        // at odd.
        SetVertex(2 * k + 1, (radius - width) * c / s, (radius - width) * n / s);
    }
    texCoords_[0] = TexturePoint(tx1, ty1);
    texCoords_[1] = TexturePoint(tx1, ty2);
    texCoords_[2] = TexturePoint(tx2, ty1);
    texCoords_[3] = TexturePoint(tx2, ty2);
    const int vertices = 2 * segments;
    for (int i = 0; i < segments; ++i) {
        const int c = 4 * i;
        // The remainder closes the ring: with 16 segments the last takes points 30, 31, 0 and 1.
        // Each segment repeats the texture rectangle.
        for (int k = 0; k < 4; ++k)
            SetCorner(c + k, (2 * i + k) % vertices, k);
        SetTriangle(2 * i, c, c + 1, c + 2);
        SetTriangle(2 * i + 1, c + 1, c + 3, c + 2);
    }
    PlaceAndScale(cx, cy, z, s);
    CommitMeshArrays();
    return true;
}

bool CI3DFigure::BuildTriangle(float z, float s, float x0, float y0, float x1, float y1, float x2, float y2,
                               float tu0, float tv0, float tu1, float tv1, float tu2, float tv2) {
    if (!Usable(z) || !Usable(s)) {
        ClearMesh();
        return false;
    }
    BeginMesh(4, 4, 4, 3);
    SetVertex(0, 0.0f, 0.0f);
    SetVertex(1, (x1 - x0) / s, (y1 - y0) / s);
    SetVertex(2, (x2 - x0) / s, (y2 - y0) / s);
    // Fills the block's last lane with the first point again; no triangle uses it.
    SetVertex(3, 0.0f, 0.0f);
    texCoords_[0] = TexturePoint(tu0, tv0);
    texCoords_[1] = TexturePoint(tu1, tv1);
    texCoords_[2] = TexturePoint(tu2, tv2);
    texCoords_[3] = TexturePoint(0.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        SetCorner(i, i, i);
    SetTriangle(0, 0, 1, 2);
    PlaceAndScale(x0, y0, z, s);
    CommitMeshArrays();
    return true;
}

// ---- drawing ----

int CI3DFigure::Draw(CVisualizator* device) {
    if (!visible || !device)
        return 1;
    const bool solid = (GetFlags() & kI3DSolidColour) != 0;
    if (!device->SetTexture(0, solid ? nullptr : texture))
        ReportError("CI3DFigure::Draw.\n SetTexture failed.\n");
    if (solid)
        SetConstantColours(argb, 0xFF000000u);

    CDXTransformLibrary* library = device->GetTransformLibrary();
    const Matrix4 placement = Placement(GetLocalOrientation(), GetLocalPosition());
    bool placed[3] = {false, false, false};
    bool scaled[3] = {false, false, false};
    if (library)
        for (int i = 0; i < 3; ++i) {
            // The scale is pushed only where the placement was, and each success is remembered, so
            // the pops below match the pushes exactly even when one fails.
            placed[i] = library->PushMatrix(placement, kStacks[i]);
            scaled[i] = placed[i] && library->PushMatrix(scale, kStacks[i]);
        }

    const std::uint32_t ambient = device->GetAmbientColor();
    // Colour (1, 0.5, 0) becomes 0xFFFF8000.
    device->SetAmbientColor(0xFF000000u | Channel(colour[0]) << 16 | Channel(colour[1]) << 8 |
                            Channel(colour[2]));
    if (additive)
        device->SetBlendModes(platform::rs::kBlendSrcAlpha, platform::rs::kBlendOne);
    const int drawn = device->DrawObject(this, 0, 0, 0, 0xFF, nullptr);
    // Sets the ordinary alpha blend instead of a saved one, so a caller that draws with another
    // blend must set it again afterwards.
    if (additive)
        device->SetBlendModes(platform::rs::kBlendSrcAlpha, platform::rs::kBlendInvSrcAlpha);
    device->SetAmbientColor(ambient);

    for (int i = 2; i >= 0; --i) {
        if (scaled[i])
            library->PopMatrix(kStacks[i]);
        if (placed[i])
            library->PopMatrix(kStacks[i]);
    }
    // Reported only now, after the device state has been put back, so a failed draw leaves the
    // stacks balanced as well.
    if (!drawn)
        ReportError("CI3DFigure::Draw.\n CFigure::Draw failed.\n");
    return 1;
}
