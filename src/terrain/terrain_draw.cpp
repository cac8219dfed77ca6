// Drawing the terrain: the view range, detail levels by distance, culling of
// sectors and quarters, the stitched triangle lists of each texture column
// and the draw through the render device as pre-transformed vertices.
#include <algorithm>
#include <cmath>

#include "platform/device_3d.h"
#include "render/d3d_visualizator.h"
#include "render/transform_library.h"
#include "terrain/environment_draw.h"
#include "terrain/terrain.h"

namespace {

// One way of cutting a tile into triangles; corners are the tile's nine
// vertex positions (rows of three from the lower left).
struct TilePattern {
    int triangles;
    // Rows past the pattern's triangle count are zero-filled, so loops must stop at the count and
    // not at eight. Every pattern turns its corners the same way round, and a new one has to match
    // or its triangles would face the other way.
    std::uint8_t corner[8][3];
};

// Detail 0: every vertex; below a detail-1 neighbour the bottom edge loses
// its middle vertex, above one the top edge does.
constexpr TilePattern kFull = {
    8, {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {3, 4, 7}, {3, 7, 6}, {4, 5, 8}, {4, 8, 7}}};
// Corner 1 appears in no triangle here, so the bottom edge runs straight from corner 0 to corner
// 2, just like the coarser tile it touches. kFullUpper does the same with corner 7 on the top
// edge.
constexpr TilePattern kFullLower = {
    7, {{0, 2, 4}, {0, 4, 3}, {2, 5, 4}, {3, 4, 7}, {3, 7, 6}, {4, 5, 8}, {4, 8, 7}}};
constexpr TilePattern kFullUpper = {
    7, {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {3, 4, 6}, {4, 8, 6}, {4, 5, 8}}};
// Detail 1: the tile's columns 0 and 2; next to a detail-2 neighbour the
// left or right edge loses its middle vertex.
constexpr TilePattern kHalf = {4, {{0, 2, 5}, {0, 5, 3}, {3, 5, 8}, {3, 8, 6}}};
// At this detail the dropped vertex lies on a side edge: corner 3 on the left here, corner 5 on
// the right in kHalfUpper. The lower and upper edges need no such change, because details 1 and 2
// both use columns 0 and 2 there.
constexpr TilePattern kHalfLower = {3, {{0, 2, 5}, {0, 5, 6}, {5, 8, 6}}};
constexpr TilePattern kHalfUpper = {3, {{0, 2, 3}, {2, 8, 3}, {3, 8, 6}}};
// Detail 2: the four corners.
constexpr TilePattern kCorners = {2, {{0, 2, 8}, {0, 8, 6}}};

// Picks the triangles for one tile from its sector's detail, the sector's two stitch flags and the
// tile's edge bits. Bits 1 and 2 go with the lower and upper sector edges and count at detail 0;
// bits 4 and 8 go with the left and right edges and count at detail 1. A tile off those edges gets
// the plain pattern even when its sector is stitched.
const TilePattern& PatternFor(int detail, const int stitch[2], std::uint8_t edges) {
    if (detail == 0) {
        if (stitch[0] && (edges & 1))
            return kFullLower;
        if (stitch[1] && (edges & 2))
            return kFullUpper;
        return kFull;
    }
    if (detail == 1) {
        if (stitch[0] && (edges & 4))
            return kHalfLower;
        if (stitch[1] && (edges & 8))
            return kHalfUpper;
        return kHalf;
    }
    return kCorners;
}

// Describes a box both as a sphere and as two opposite corners relative to the centre. The radius
// is half the box diagonal, so the sphere encloses the box: half sizes 8, 8 and 4 give the square
// root of 144, which is 12.
BoundsRecord BoxBounds(const SectorBox& box) {
    BoundsRecord b{};
    b.flags = kBoundsBox;
    b.centre[0] = box.centre.x;
    b.centre[1] = box.centre.y;
    b.centre[2] = box.centre.z;
    b.radius = std::sqrt(box.half.x * box.half.x + box.half.y * box.half.y + box.half.z * box.half.z);
    b.first[0] = -box.half.x;
    b.first[1] = -box.half.y;
    b.first[2] = -box.half.z;
    b.second[0] = box.half.x;
    b.second[1] = box.half.y;
    b.second[2] = box.half.z;
    return b;
}

// A bounds test that answers something else counts as outside.
int Cull(CDXTransformLibrary& library, const SectorBox& box) {
    const int r = library.TestBounds(BoxBounds(box));
    return r == kClipInside || r == kClipCrossing ? r : kClipOutside;
}

// Sets render state 29 (specular colour added) for one quarter's draw and
// puts it back to 0 however the draw ends.
class CSpecularScope {
public:
    explicit CSpecularScope(CD3DVisualizator& device) {
        CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
        device_ = d3d ? d3d->GetDevice3D() : nullptr;
        // Without a device both the constructor and the destructor do nothing, so the scope can be
        // opened unconditionally.
        if (device_)
            device_->SetRenderState(platform::RenderState::SpecularEnable, 1);
    }
    ~CSpecularScope() {
        if (device_)
            device_->SetRenderState(platform::RenderState::SpecularEnable, 0);
    }
    // A copy would switch the state off a second time when it is destroyed, possibly before the
    // draw that still needs it.
    CSpecularScope(const CSpecularScope&) = delete;
    CSpecularScope& operator=(const CSpecularScope&) = delete;

private:
    platform::Device3D* device_ = nullptr;
};

// The ground is opaque whatever the draws before it left: blending off,
// depth writes on, for one scope; the states met are put back at its end.
class COpaqueDrawState {
public:
    explicit COpaqueDrawState(CD3DVisualizator& device) {
        CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
        device_ = d3d ? d3d->GetDevice3D() : nullptr;
        if (!device_)
            return;
        // Both states have to be read before they are overwritten, since the destructor writes
        // these saved values back.
        device_->GetRenderState(platform::RenderState::AlphaBlend, &blend_);
        device_->GetRenderState(platform::RenderState::ZWrite, &zwrite_);
        device_->SetRenderState(platform::RenderState::AlphaBlend, 0);
        device_->SetRenderState(platform::RenderState::ZWrite, 1);
    }
    ~COpaqueDrawState() {
        if (!device_)
            return;
        device_->SetRenderState(platform::RenderState::AlphaBlend, blend_);
        device_->SetRenderState(platform::RenderState::ZWrite, zwrite_);
    }
    COpaqueDrawState(const COpaqueDrawState&) = delete;
    COpaqueDrawState& operator=(const COpaqueDrawState&) = delete;

private:
    platform::Device3D* device_ = nullptr;
    // These starting values are what the destructor would write if the device left the queried
    // variables untouched.
    std::uint32_t blend_ = 0;
    std::uint32_t zwrite_ = 1;
};

} // namespace

// ---- the terrain ----

void CTerrain::SetViewRange(float x, float y, float radius) {
    // An unloaded or empty terrain, or a number that is not finite, becomes an empty list of rows
    // instead of reaching the index arithmetic below.
    if (!loaded_ || width_ <= 0 || height_ <= 0 || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(radius)) {
        SetViewRange(0, {});
        return;
    }
    // Whole numbers far outside the map clamp the same as the map's edge.
    auto index = [](float v, int count) {
        // The clamp comes before the conversion to int, because converting a value outside int's
        // range is undefined. It also absorbs an infinity produced when x + radius overflows.
        const double n = std::nearbyint(std::clamp(double(v), -1.0e6, 1.0e6));
        // Sectors are 32 units wide. With x 100.5 and radius 50 the two ends become 50 and 150,
        // which give columns 1 and 4; on a map four sectors wide the 4 is held to 3.
        return std::clamp(int(n) / 32, 0, count - 1);
    };
    const int c0 = index(x - radius - 0.5f, width_);
    const int c1 = index(x + radius - 0.5f, width_);
    const int r0 = index(y - radius - 0.5f, height_);
    const int r1 = index(y + radius - 0.5f, height_);
    std::vector<std::pair<int, int>> rows;
    // Each row gets the same column span, so the range is the rectangle around the circle. Its
    // corner sectors are left for culling to reject.
    for (int r = r0; r <= r1; ++r)
        rows.emplace_back(c0, c1);
    SetViewRange(r0, std::move(rows));
}

// Measures from the eye to the middle of the sector, taking x and y from the grid and z from the
// sector's box. Sector column 2 has its middle at (2 + 0.5) * 32 = 80 before the terrain's own
// position is added.
int CTerrain::SelectSectorDetail(const CTerrainSector& sector) const {
    const Vector3& p = GetWorldPosition();
    const float cx = (float(sector.GetX()) + 0.5f) * 32.0f + p.x - eye_.x;
    const float cy = (float(sector.GetY()) + 0.5f) * 32.0f + p.y - eye_.y;
    const float cz = sector.GetBox().centre.z + p.z - eye_.z;
    const float d2 = cx * cx + cy * cy + cz * cz;
    // Squared distances are compared to avoid a square root. The test is strict, so a sector
    // exactly lod1_ away already gets detail 1.
    if (d2 < lod1_ * lod1_)
        return 0;
    if (d2 < lod2_ * lod2_)
        return 1;
    return 2;
}

// Finds a neighbour for stitching. Positions off the map give null, and so does a sector whose
// stamp is from another pass, because its detail and culling results were not set for the current
// one.
CTerrainSector* CTerrain::FindDrawnSector(int sx, int sy) const {
    if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_)
        return nullptr;
    // The table is stored row by row: on a map 10 sectors wide, sector (3, 2) is entry 23.
    CTerrainSector* s = table_[std::size_t(sy) * std::size_t(width_) + std::size_t(sx)];
    return s && s->drawPass == drawPass_ ? s : nullptr;
}

// Draws the ground columns, 0 to pageCount_ + 1, with the terrain's world matrix pushed on both
// the clip and the screen stack. Returns 0 when there is no transform library, no loaded terrain
// or a draw fails, and 1 otherwise.
int CTerrain::DrawGround(CD3DVisualizator& device) {
    CDXTransformLibrary* library = device.GetTransformLibrary();
    if (!library || !loaded_)
        return 0;
    Matrix4 world;
    const Matrix4 m = Transposed(GetWorldMatrix(world));
    // Each push reports whether it succeeded, and only a successful one is popped below. An
    // unmatched pop would remove a matrix that belongs to somebody else.
    const bool clip = library->PushMatrix(m, kStackObjectToClip);
    const bool screen = library->PushMatrix(m, kStackObjectToScreen);
    int result = 0;
    {
        CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
        if (d3d)
            d3d->ApplyStageZeroBlock(kBlockModulateDiffuse);
        // Constructed after the stage block is applied, so the states it saves are those in force
        // at that point. The inner braces make it restore them before the matrices are popped.
        COpaqueDrawState state(device);
        result = DrawLayer(device, 0, pageCount_ + 1);
    }
    if (screen)
        library->PopMatrix(kStackObjectToScreen);
    if (clip)
        library->PopMatrix(kStackObjectToClip);
    return result;
}

// Follows the same push, draw and pop order as DrawGround, but for the second half of the columns
// and with blending. With three pages the ground has columns 0 to 4 and the water columns 5 to 9.
int CTerrain::DrawWater(CD3DVisualizator& device) {
    CDXTransformLibrary* library = device.GetTransformLibrary();
    if (!library || !loaded_)
        return 0;
    Matrix4 world;
    const Matrix4 m = Transposed(GetWorldMatrix(world));
    const bool clip = library->PushMatrix(m, kStackObjectToClip);
    const bool screen = library->PushMatrix(m, kStackObjectToScreen);
    int result = 0;
    {
        // The water's vertex alpha lets the ground show through.
        CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
        if (d3d)
            d3d->ApplyStageZeroBlock(kBlockModulateDiffuse);
        CBlendedDrawState state(d3d ? d3d->GetDevice3D() : nullptr, false);
        result = DrawLayer(device, pageCount_ + 2, 2 * pageCount_ + 3);
    }
    if (screen)
        library->PopMatrix(kStackObjectToScreen);
    if (clip)
        library->PopMatrix(kStackObjectToClip);
    return result;
}

// Works in three passes over the view range: choose and cull the sectors, stitch and transform the
// visible ones, then draw column by column. Returns 0 at the first failed draw and skips whatever
// is left.
int CTerrain::DrawLayer(CD3DVisualizator& device, int firstColumn, int lastColumn) {
    if (!loaded_)
        return 0;
    CDXTransformLibrary* library = device.GetTransformLibrary();
    if (!library)
        return 0;
    // The new number makes the stamps of earlier passes out of date at once, so no sector needs
    // resetting. Ground and water each get their own pass.
    ++drawPass_;
    drawn_.clear();
    for (std::size_t row = 0; row < viewRows_.size(); ++row) {
        const int sy = viewFirstRow_ + int(row);
        for (int sx = viewRows_[row].first; sx <= viewRows_[row].second; ++sx) {
            CTerrainSector* s = GetSector(sx, sy, kSectorLit, true);
            if (!s)
                continue;
            s->detail = SelectSectorDetail(*s);
            s->CullQuarters(*library);
            // The stamp is set after detail and culling are known, and this loop finishes before
            // any stitching starts. Stitching inside the same loop would miss neighbours that come
            // later in the range.
            s->drawPass = drawPass_;
            drawn_.push_back(s);
        }
    }
    for (CTerrainSector* s : drawn_) {
        if (!s->IsVisible())
            continue;
        // Water levels that changed since the last frame move the water's
        // vertices before they are transformed, so this frame shows them.
        s->ApplyWaterOffsets();
        s->UpdateStitching(*this);
        s->TransformVertices(*library, scratch_);
    }
    // Each page index occurs twice, once for ground and once for water. This limit keeps a
    // caller's range inside the batches that exist.
    const int columns = 2 * (pageCount_ + 2);
    firstColumn = std::max(firstColumn, 0);
    lastColumn = std::min(lastColumn, columns - 1);
    // Columns form the outer loop so that a texture is set once for all the sectors that use it.
    for (int k = firstColumn; k <= lastColumn; ++k) {
        bool bound = false;
        for (CTerrainSector* s : drawn_) {
            if (!s->IsVisible() || !s->HasColumnTiles(k))
                continue;
            if (!bound) {
                // Ground and water columns share their pages through the remainder: with three
                // pages, columns 1 and 6 both take page 1. The texture is set at the first sector
                // that has tiles, so an unused column changes nothing.
                device.SetTexture(0, tilePages_ ? tilePages_->GetPageTexture(k % (pageCount_ + 2)) : nullptr);
                bound = true;
            }
            if (!s->DrawColumn(device, k, scratch_))
                return 0;
        }
    }
    return 1;
}

// ---- the sector ----

void CTerrainSector::CullQuarters(CDXTransformLibrary& library) {
    if (!(flags_ & kSectorBuilt)) {
        cull = kClipOutside;
        for (SectorBox& q : quarters_)
            q.cull = kClipOutside;
        return;
    }
    cull = box_.cull = Cull(library, box_);
    // Quarters of a sector that is outside take over its answer without tests of their own.
    // Otherwise each is tested, since one may lie outside while the sector crosses the view's
    // edge.
    for (SectorBox& q : quarters_)
        q.cull = cull == kClipOutside ? kClipOutside : Cull(library, q);
}

// Decides which two edges must drop vertices to meet a coarser neighbour without cracks. The finer
// side adapts, so a sector at detail 2 keeps both flags at 0. It relies on DrawLayer having set
// the detail of every drawn sector beforehand.
void CTerrainSector::UpdateStitching(CTerrain& terrain) {
    stitch[0] = stitch[1] = 0;
    auto neighbour = [&](int dx, int dy, int level) {
        const CTerrainSector* n = terrain.FindDrawnSector(x_ + dx, y_ + dy);
        return n && n->detail == level && n->IsVisible() ? 1 : 0;
    };
    if (detail == 0) {
        // Detail 1 skips every second column but keeps all rows, so detail 0 differs from it along
        // the lower and upper edges and agrees along the sides.
        stitch[0] = neighbour(0, -1, 1);
        stitch[1] = neighbour(0, 1, 1);
    } else if (detail == 1) {
        // Detail 2 also skips every second row, which leaves a mismatch with detail 1 along the
        // left and right edges.
        stitch[0] = neighbour(-1, 0, 2);
        stitch[1] = neighbour(1, 0, 2);
    }
}

// Transforms the points of each quarter that the current detail needs and stores them, with their
// clip codes, at their full-detail positions. DrawColumn can then use the same index arithmetic at
// every detail.
void CTerrainSector::TransformVertices(CDXTransformLibrary& library, TerrainDrawScratch& scratch) {
    const int layers = hasWater_ ? 2 : 1;
    const int stepX = detail >= 1 ? 2 : 1;
    const int stepY = detail >= 2 ? 2 : 1;
    for (int q = 0; q < 4; ++q) {
        SectorBox& box = quarters_[std::size_t(q)];
        if (box.cull == kClipOutside)
            continue;
        // Quarters are numbered from the lower left, row by row: quarter 1 starts at column 16,
        // row 0, and quarter 2 at column 0, row 16.
        const int c0 = 16 * (q % 2), r0 = 16 * (q / 2);
        scratch.points.clear();
        scratch.grid.clear();
        for (int layer = 0; layer < layers; ++layer)
            for (int r = 0; r < kQuarterSide; r += stepY)
                for (int c = 0; c < kQuarterSide; c += stepX) {
                    const Vector3& p = positions_[std::size_t(layer) * kSectorVertexCount +
                                                  std::size_t(r0 + r) * kSectorSide + std::size_t(c0 + c)];
                    scratch.points.push_back(PointRecord{p.x, p.y, p.z, 1.0f});
                    // Remembers where each packed point belongs in the full layout, because the
                    // library receives the points without the gaps that the steps leave.
                    scratch.grid.push_back(layer * kQuarterLayerPoints + r * kQuarterSide + c);
                }
        const std::size_t n = scratch.points.size();
        scratch.transformed.resize(n);
        scratch.codes.assign(n, 0);
        const BoundsRecord bounds = BoxBounds(box);
        const int result = library.TransformGridWithBounds(scratch.points.data(), scratch.transformed.data(),
                                                           scratch.codes.data(), std::uint32_t(n), &bounds);
        // The library's answer replaces the earlier one from CullQuarters. Anything but inside or
        // crossing hides the quarter, and DrawColumn then passes over it.
        if (result != kClipInside && result != kClipCrossing) {
            box.cull = kClipOutside;
            continue;
        }
        box.cull = result;
        std::vector<PointRecord>& out = drawPoints_[std::size_t(q)];
        std::vector<std::uint8_t>& codes = drawCodes_[std::size_t(q)];
        // Room for both layers is kept even without water, so an index into either layer stays
        // within the arrays. Slots skipped at this detail may hold old points, and the patterns
        // for the same detail leave those corners out.
        out.resize(std::size_t(2 * kQuarterLayerPoints));
        codes.resize(std::size_t(2 * kQuarterLayerPoints));
        for (std::size_t i = 0; i < n; ++i) {
            out[std::size_t(scratch.grid[i])] = scratch.transformed[i];
            // A quarter wholly inside needs no clipping, so its codes are stored as 0.
            codes[std::size_t(scratch.grid[i])] = result == kClipInside ? 0 : scratch.codes[i];
        }
    }
}

// Looks at the tile lists alone and ignores culling, so a column may pass here and still draw
// nothing. The four quarters of a column lie side by side: column 5, quarter 2 is entry 22.
bool CTerrainSector::HasColumnTiles(int column) const {
    if (column < 0 || column >= GetBatchColumns())
        return false;
    for (int q = 0; q < 4; ++q)
        if (!batches_[std::size_t(column) * 4 + std::size_t(q)].empty())
            return true;
    return false;
}

// Builds one vertex and index list per quarter from the transformed points, the lit colours and
// the tile's texture coordinates, clips it where needed and draws it. Having nothing to draw
// counts as success; a missing geometry processor or a failed draw returns 0, which ends
// DrawLayer.
int CTerrainSector::DrawColumn(CD3DVisualizator& device, int column, TerrainDrawScratch& scratch) {
    if (column < 0 || column >= GetBatchColumns())
        return 1;
    CDXTransformLibrary* library = device.GetTransformLibrary();
    CGeometryProcessor* gp = library ? library->GetGeometryProcessor() : nullptr;
    if (!gp)
        return 0;
    for (int q = 0; q < 4; ++q) {
        const SectorBox& box = quarters_[std::size_t(q)];
        const std::vector<TileBatchEntry>& batch = batches_[std::size_t(column) * 4 + std::size_t(q)];
        if (box.cull == kClipOutside || batch.empty())
            continue;
        const std::vector<PointRecord>& points = drawPoints_[std::size_t(q)];
        const std::vector<std::uint8_t>& pointCodes = drawCodes_[std::size_t(q)];
        // A quarter that has not been transformed yet has no stored points to index.
        if (points.size() < std::size_t(2 * kQuarterLayerPoints))
            continue;
        const int c0 = 16 * (q % 2), r0 = 16 * (q / 2);
        scratch.vertices.clear();
        scratch.vertexCodes.clear();
        scratch.indices.clear();
        for (const TileBatchEntry& e : batch) {
            const TilePattern& pattern = PatternFor(detail, stitch, e.edges);
            // Where each of the tile's nine positions went in this draw.
            int slot[9];
            std::fill(std::begin(slot), std::end(slot), -1);
            int local[9];
            bool valid = true;
            for (int i = 0; i < 9 && valid; ++i) {
                const int ref = e.vertex[i];
                const int layer = ref / kSectorVertexCount;
                // A tile's reference packs layer, row and column into one number. They are
                // unpacked here and shifted to the quarter's own origin to match the layout
                // written by TransformVertices.
                const int within = ref % kSectorVertexCount;
                const int r = within / kSectorSide - r0, c = within % kSectorSide - c0;
                valid = layer < 2 && r >= 0 && r < kQuarterSide && c >= 0 && c < kQuarterSide;
                local[i] = layer * kQuarterLayerPoints + r * kQuarterSide + c;
            }
            // One position outside the quarter drops the whole tile, since its local index would
            // point at another vertex or past the array.
            if (!valid)
                continue;
            for (int t = 0; t < pattern.triangles; ++t)
                for (int j = 0; j < 3; ++j) {
                    const int corner = pattern.corner[t][j];
                    // A corner is added on first use and reused afterwards, so a plain detail-0
                    // tile has 24 indices but 9 vertices. Tiles do not share vertices with each
                    // other, because each brings its own texture coordinates.
                    if (slot[corner] < 0) {
                        slot[corner] = int(scratch.vertices.size());
                        const PointRecord& p = points[std::size_t(local[corner])];
                        const TerrainVertex& tv = vertices_[e.vertex[corner]];
                        scratch.vertices.push_back(TexturedVertex{p.x, p.y, p.z, p.w, tv.diffuse, tv.specular,
                                                                  e.u[corner], e.v[corner]});
                        scratch.vertexCodes.push_back(pointCodes[std::size_t(local[corner])]);
                    }
                    scratch.indices.push_back(std::uint16_t(slot[corner]));
                }
        }
        if (scratch.indices.empty())
            continue;
        std::uint32_t vertexCount = std::uint32_t(scratch.vertices.size());
        std::uint16_t* indices = scratch.indices.data();
        std::uint32_t indexCount = std::uint32_t(scratch.indices.size());
        if (box.cull == kClipCrossing) {
            const std::uint32_t triangles = indexCount / 3;
            // Clipping can add vertices, so space for the largest growth per triangle is reserved
            // first. The cap of 65536 is the number of vertices a 16-bit index can address.
            const std::uint64_t room = std::min<std::uint64_t>(
                std::uint64_t(vertexCount) + std::uint64_t(triangles) * kClipNewVerticesPerTriangle, 65536);
            scratch.vertices.resize(std::size_t(room));
            scratch.vertexCodes.resize(std::size_t(room));
            scratch.clipped.resize(std::size_t(triangles) * kClipIndicesPerTriangle);
            // vertexCount goes in as the number of filled vertices and comes back as the number
            // after clipping. The new indices go to a separate buffer, which is why the pointer is
            // switched below.
            indexCount =
                gp->ClipTriangles(scratch.vertices.data(), scratch.vertexCodes.data(), &vertexCount,
                                  std::uint32_t(room), scratch.indices.data(), indexCount,
                                  scratch.clipped.data(), std::uint32_t(scratch.clipped.size()), nullptr);
            // Everything was clipped away, which is no error, so the next quarter follows.
            if (vertexCount == 0 || indexCount == 0)
                continue;
            gp->ProjectClipped(scratch.vertices.data(), vertexCount);
            indices = scratch.clipped.data();
        }
        CSpecularScope specular(device);
        if (!device.DrawTransformed(scratch.vertices.data(), vertexCount, indices, indexCount))
            return 0;
    }
    return 1;
}
