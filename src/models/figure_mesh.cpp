/*
 * Keeps many named parts end to end in six arrays, with a record per name giving the part's start
 * and count in each. AddPart checks a part's indices once, so drawing and rasterising can follow
 * them without testing again. Indices stay relative to their own part, which lets RemovePart slide
 * the data and correct only the records. Colours belong to the caller: FillColours or LightPart
 * writes them, and a draw call then takes the same arrays. Drawing stores a rectangle per part,
 * which ComputeScreenRect joins afterwards. ProjectVertices yields the points that
 * RasterizeTriangles expects.
 */
#include "models/figure_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/error_report.h"
#include "models/figure_draw_device.h"
// The mesh and its loader are one unit: the loader builds, caches and re-blends
// meshes, and a mesh registers with its loader so that the cache can drop it and
// a loader that goes first can let go of the meshes still alive.
#include "models/figure_loader.h"
#include "render/geometry_processor.h"
#include "render/graphics_processor.h"
#include "render/light.h"
#include "render/material.h"

namespace {

// Shared by every mesh: the offset copy and the integer texture coordinates.
CTypedAlignedArray<PositionBlock>& OffsetScratch() {
    static CTypedAlignedArray<PositionBlock> scratch;
    return scratch;
}
CTypedAlignedArray<CTriangleCorner>& TexCoordScratch() {
    static CTypedAlignedArray<CTriangleCorner> scratch;
    return scratch;
}

// Grows an array by `count` elements and copies them behind the old end.
template <typename T> std::int32_t Append(CTypedAlignedArray<T>& array, const T* items, std::uint32_t count) {
    // The old size is the index of the first new element, which AddPart stores as the part's
    // start. An empty range returns before the copy, so `items` may be null then. Growing relies
    // on SetSize keeping the elements already there.
    const std::int32_t start = array.GetSize();
    if (count == 0)
        return start;
    array.SetSize(start + static_cast<std::int32_t>(count));
    std::memcpy(array.GetData() + start, items, sizeof(T) * count);
    return start;
}

// Moves the elements behind [start, start + count) down over it.
template <typename T> void Cut(CTypedAlignedArray<T>& array, std::int32_t start, std::int32_t count) {
    if (count <= 0)
        return;
    // With size 10, start 2 and count 3 the tail is 5: elements 5 to 9 move to 2 to 6 and the size
    // becomes 7. Source and target can overlap, hence memmove. The move must come before the
    // shrink, which gives up the end of the array.
    const std::int32_t size = array.GetSize();
    const std::int32_t tail = size - (start + count);
    if (tail > 0)
        std::memmove(array.GetData() + start, array.GetData() + start + count, sizeof(T) * std::size_t(tail));
    array.SetSize(size - count);
}

// The caller's colour arrays must cover every normal of the part.
void Cover(FigureColourArray& colours, std::int32_t entries) {
    if (colours.GetSize() < entries)
        colours.SetSize(entries);
}

std::uint32_t SpecularByte(float value) {
    // Truncated toward zero; values outside a byte are kept within it.
    const float scaled = value * 255.0f;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0. In range, 0.5 gives 127.5 and so 127.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<std::uint32_t>(scaled);
}

// Nearest integer, ties to even; NaN and values beyond the integers are kept within them.
std::int32_t RoundToInt(float value) {
    // nearbyint follows the current rounding mode, whose default sends ties to even: 2.5 becomes 2
    // and 3.5 becomes 4.
    const double r = std::nearbyint(static_cast<double>(value));
    if (!(r == r))
        return 0;
    // Clamped before the cast, because converting a value outside the integer range is undefined.
    // It is done in double, which holds both limits exactly; float cannot represent 2147483647.
    return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Four zeros are the mark for "nothing on screen", the value a fresh draw record has and DrawPart
// writes back. Only that exact value counts: a rectangle without area elsewhere, such as 5, 5, 5,
// 5, is not empty here.
bool RectEmpty(const ViewRect& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

} // namespace

// The geometry processor is fetched once and kept, while the device is asked for again on each
// use. Without a loader both are absent, and the methods that need them skip that work.
CFigureMesh::CFigureMesh(CFigureLoader* loader, const std::string& name, float a, float b, float c)
    : IFigureMesh(name), a_(a), b_(b), c_(c), loader_(loader),
      geometry_(loader ? loader->GetGeometryProcessor() : nullptr) {
    if (loader_)
        loader_->TrackMesh(this, true);
}

// Undoes the registration made in the constructor. After DetachLoader the pointer is null and the
// loader is not called.
CFigureMesh::~CFigureMesh() {
    if (loader_)
        loader_->TrackMesh(this, false);
}

// Both pointers must go together, since the geometry processor belongs to the loader's device.
// Afterwards draws return kFigureDrawOutside and lighting and projection skip their calculation,
// while part queries and edits work as before.
void CFigureMesh::DetachLoader() {
    loader_ = nullptr;
    geometry_ = nullptr;
}

IFigureDrawDevice* CFigureMesh::Device() const {
    return loader_ ? loader_->GetDrawDevice() : nullptr;
}

int CFigureMesh::AddPart(const std::string& part, const FigurePartArrays& in) {
    if (parts_.count(part))
        return 0;
    // Every index the draw paths follow must stay inside this part's arrays.
    const std::uint64_t vertices = 4ull * in.positionCount, normals = 4ull * in.normalCount;
    // All checks run before the first Append, so a refused part leaves the arrays and records
    // untouched. The flag also stops each loop at the first failure.
    bool sound = in.indexCount % 3 == 0;
    for (std::uint32_t i = 0; sound && i < in.indexCount; ++i)
        sound = in.indices[i] < in.wedgeCount;
    // Wedges name single vertices, while positions and normals are counted in blocks of four, so a
    // part with 2 position blocks accepts positions 0 to 7. The limits are 64-bit so that
    // multiplying by four cannot wrap.
    for (std::uint32_t w = 0; sound && w < in.wedgeCount; ++w)
        sound = in.wedges[w].position < vertices && in.wedges[w].normal < normals &&
                in.wedges[w].texCoord < in.texCoordCount;
    // Both tables must follow the order of FigureMeshArray, because they are compared pairwise
    // below and the counts are copied into the record by the same index.
    const std::uint64_t counts[kMeshArrayCount] = {in.positionCount, in.normalCount,   in.texCoordCount,
                                                   in.wedgeCount,    in.lightingCount, in.indexCount};
    const std::int32_t sizes[kMeshArrayCount] = {positions_.GetSize(), normals_.GetSize(),
                                                 texCoords_.GetSize(), wedges_.GetSize(),
                                                 lighting_.GetSize(),  indices_.GetSize()};
    // Starts and sizes are signed 32-bit, so no array may grow past 2147483647 elements. The sum
    // is formed in 64 bits to keep the test itself from overflowing.
    for (int k = 0; sound && k < kMeshArrayCount; ++k)
        sound = std::uint64_t(sizes[k]) + counts[k] <= 0x7FFFFFFFull;
    if (!sound) {
        DebugTrace("CFigureMesh::AddPart.\nPart \"%s\" of \"%s\" does not hold together.\n", part.c_str(),
                   name_.c_str());
        return 0;
    }
    // Indices and wedges are stored as given, without adding the part's start. Readers must
    // therefore begin from the part's own start in each array.
    FigurePartRecord record;
    record.start[kMeshPositions] = Append(positions_, in.positions, in.positionCount);
    record.start[kMeshNormals] = Append(normals_, in.normals, in.normalCount);
    record.start[kMeshTexCoords] = Append(texCoords_, in.texCoords, in.texCoordCount);
    record.start[kMeshWedges] = Append(wedges_, in.wedges, in.wedgeCount);
    record.start[kMeshLighting] = Append(lighting_, in.lighting, in.lightingCount);
    record.start[kMeshIndices] = Append(indices_, in.indices, in.indexCount);
    for (int k = 0; k < kMeshArrayCount; ++k)
        record.count[k] = static_cast<std::int32_t>(counts[k]);
    parts_[part] = record;
    return 1;
}

int CFigureMesh::SetPartPositions(const std::string& part, const PositionBlock* blocks, std::uint32_t count) {
    const FigurePartRecord* record = FindPart(part);
    if (!record)
        return 0;
    // A shorter input leaves the remaining blocks as they were, and a longer one is cut off so
    // that it cannot run into the next part. With nothing to copy, `blocks` is not read.
    const std::uint32_t n = std::min<std::uint32_t>(count, std::uint32_t(record->count[kMeshPositions]));
    if (n)
        std::memcpy(positions_.GetData() + record->start[kMeshPositions], blocks, sizeof(PositionBlock) * n);
    return 1;
}

void CFigureMesh::SetCoefficients(float a, float b, float c) {
    a_ = a;
    b_ = b;
    c_ = c;
}

// An estimate from element counts; draw records and the characters of names are left out. One part
// with 10 position and 10 normal blocks, 30 texture coordinates, 40 wedges, 10 lighting records
// and 120 indices gives 176 + 1280 + 240 + 240 + 40 + 240 + 48 = 2264.
std::uint64_t CFigureMesh::GetMemorySize() const {
    return 176 + 64 * (std::uint64_t(positions_.GetSize()) + std::uint64_t(normals_.GetSize())) +
           8 * std::uint64_t(texCoords_.GetSize()) + 6 * std::uint64_t(wedges_.GetSize()) +
           4 * std::uint64_t(lighting_.GetSize()) + 2 * std::uint64_t(indices_.GetSize()) +
           48 * std::uint64_t(parts_.size());
}

void CFigureMesh::ComputeScreenRect() {
    // Starts inside out so that the first real rectangle replaces all four sides. If no part has
    // one, the result stays inverted, with left greater than right.
    ViewRect r{2000000000, 2000000000, -2000000000, -2000000000};
    for (const auto& [name, record] : drawRecords_) {
        // An all-zero rectangle would otherwise pull the union to the screen's origin.
        if (RectEmpty(record.rect))
            continue;
        r.left = std::min(r.left, record.rect.left);
        r.top = std::min(r.top, record.rect.top);
        r.right = std::max(r.right, record.rect.right);
        r.bottom = std::max(r.bottom, record.rect.bottom);
    }
    rect_ = r;
}

bool CFigureMesh::HasPart(const std::string& part) const {
    return parts_.count(part) != 0;
}

// Names are added behind whatever `out` already holds, in the map's sorted order.
void CFigureMesh::ListParts(std::vector<std::string>& out) const {
    for (const auto& entry : parts_)
        out.push_back(entry.first);
}

// A part already present costs only the lookup. Otherwise the loader is asked to add it to this
// mesh and its result is passed on; without a loader the answer is 0.
int CFigureMesh::EnsurePart(const std::string& part) {
    if (HasPart(part))
        return 1;
    return loader_ ? loader_->LoadPartInto(this, part) : 0;
}

// The pointer leads into the map and stays valid while other parts come and go, until this part
// itself is removed.
const FigurePartRecord* CFigureMesh::FindPart(const std::string& part) const {
    auto it = parts_.find(part);
    return it == parts_.end() ? nullptr : &it->second;
}

int CFigureMesh::RemovePart(const std::string& part) {
    auto it = parts_.find(part);
    if (it == parts_.end())
        return 0;
    // Copied because erasing the entry destroys the record, and its ranges are still needed for
    // the cuts and the shifts below.
    const FigurePartRecord removed = it->second;
    parts_.erase(it);
    Cut(positions_, removed.start[kMeshPositions], removed.count[kMeshPositions]);
    Cut(normals_, removed.start[kMeshNormals], removed.count[kMeshNormals]);
    Cut(texCoords_, removed.start[kMeshTexCoords], removed.count[kMeshTexCoords]);
    Cut(wedges_, removed.start[kMeshWedges], removed.count[kMeshWedges]);
    Cut(lighting_, removed.start[kMeshLighting], removed.count[kMeshLighting]);
    Cut(indices_, removed.start[kMeshIndices], removed.count[kMeshIndices]);
    // Per array, whatever lay behind the removed range moves down by its
    // length; this also holds for parts with empty ranges (no triangles).
    for (auto& [name, record] : parts_)
        for (int k = 0; k < kMeshArrayCount; ++k)
            if (removed.count[k] > 0 && record.start[k] >= removed.start[k] + removed.count[k])
                record.start[k] -= removed.count[k];
    return 1;
}

// Each output is optional. The pointers lead straight into the shared arrays, so they must not be
// kept across AddPart or RemovePart, which resize the arrays and can move what lies in them.
int CFigureMesh::GetPart(const std::string& part, const PositionBlock** positions, const FigureWedge** wedges,
                         const std::uint16_t** indices, std::int32_t* positionCount,
                         std::int32_t* indexCount) const {
    const FigurePartRecord* record = FindPart(part);
    if (!record)
        return 0;
    if (positions)
        *positions = positions_.GetData() + record->start[kMeshPositions];
    if (wedges)
        *wedges = wedges_.GetData() + record->start[kMeshWedges];
    if (indices)
        *indices = indices_.GetData() + record->start[kMeshIndices];
    if (positionCount)
        *positionCount = record->count[kMeshPositions];
    if (indexCount)
        *indexCount = record->count[kMeshIndices];
    return 1;
}

int CFigureMesh::FillColours(const std::string& part, std::uint32_t colour, std::uint32_t specular,
                             FigureColourArray& colours, FigureColourArray& speculars) {
    const FigurePartRecord* record = FindPart(part);
    if (!record)
        return 0;
    // One entry per vertex of each normal block, so 3 blocks take 12 entries. They are written
    // from index 0, not from the part's start: the arrays describe one part at a time, and entries
    // beyond its own keep their values.
    const std::int32_t n = 4 * record->count[kMeshNormals];
    Cover(colours, n);
    Cover(speculars, n);
    for (std::int32_t i = 0; i < n; ++i) {
        colours[i] = colour;
        speculars[i] = specular;
    }
    return 1;
}

int CFigureMesh::LightPart(const std::string& part, CLight* const* lights, std::uint32_t lightCount,
                           const CMaterial* material, std::uint8_t alpha, FigureColourArray& colours,
                           FigureColourArray& speculars) {
    const FigurePartRecord* record = FindPart(part);
    if (!record || !material)
        return 0;
    const std::int32_t n = 4 * record->count[kMeshNormals];
    Cover(colours, n);
    Cover(speculars, n);
    const MaterialDescription& m = material->Description();
    // Without a geometry processor the diffuse colours are not computed, yet the specular array is
    // still filled and the result is still 1.
    if (geometry_ && n > 0) {
        const float colour[3] = {m.ambient[0], m.ambient[1], m.ambient[2]};
        geometry_->LightPart(positions_.GetData() + record->start[kMeshPositions],
                             std::uint32_t(record->count[kMeshPositions]),
                             normals_.GetData() + record->start[kMeshNormals],
                             std::uint32_t(record->count[kMeshNormals]), colours.GetData(),
                             lighting_.GetData() + record->start[kMeshLighting],
                             std::uint32_t(record->count[kMeshLighting]), lights, lightCount, colour);
    }
    // Alpha takes the top byte, and the material's specular colour joins it only if the flag is
    // set. Alpha 128 with specular 0.5, 0.25, 1.0 gives 0x807F3FFF; without the flag it is
    // 0x80000000.
    std::uint32_t specular = std::uint32_t(alpha) << 24;
    if (material->GetFlags() & 0x10)
        specular |= SpecularByte(m.specular[0]) << 16 | SpecularByte(m.specular[1]) << 8 |
                    SpecularByte(m.specular[2]);
    for (std::int32_t i = 0; i < n; ++i)
        speculars[i] = specular;
    return 1;
}

const PositionBlock* CFigureMesh::OffsetPositions(const FigurePartRecord& record, const Vector3* offsets,
                                                  int offsetCount) {
    const std::int32_t blocks = record.count[kMeshPositions];
    const PositionBlock* own = positions_.GetData() + record.start[kMeshPositions];
    // With nothing to add, the mesh's own data is returned uncopied, so callers must treat the
    // result as read-only.
    if (!offsets || offsetCount <= 0 || blocks == 0)
        return own;
    CTypedAlignedArray<PositionBlock>& scratch = OffsetScratch();
    if (scratch.GetSize() < blocks)
        scratch.SetSize(blocks);
    // The offsets go onto a copy because the stored positions are shared by everyone drawing this
    // mesh and must not build up changes from call to call.
    PositionBlock* out = scratch.GetData();
    std::memcpy(out, own, sizeof(PositionBlock) * std::size_t(blocks));
    // Offsets beyond the part's vertices are ignored.
    const std::int64_t n = std::min<std::int64_t>(offsetCount, 4ll * blocks);
    for (std::int64_t v = 0; v < n; ++v) {
        // Each block holds four vertices with their x, y and z in separate rows: vertex 6 is
        // column 2 of block 1.
        PositionBlock& block = out[v / 4];
        const int column = int(v % 4);
        block.x[column] += offsets[v].x;
        block.y[column] += offsets[v].y;
        block.z[column] += offsets[v].z;
    }
    return out;
}

int CFigureMesh::DrawPart(const std::string& part, std::uint32_t flags, bool overlay,
                          CDXDirectDrawSurface* first, CDXDirectDrawSurface* second,
                          FigureColourArray& colours, FigureColourArray& speculars, const Vector3* offsets,
                          int offsetCount, float u, float v) {
    const FigurePartRecord* record = FindPart(part);
    IFigureDrawDevice* device = Device();
    if (!record || !device)
        return kFigureDrawOutside;
    FigureDrawRecord& drawRecord = GetDrawRecord(part);
    const std::int32_t n = 4 * record->count[kMeshNormals];
    // Growing comes before the pointers are taken below, as resizing can move the data. It only
    // secures the length; the colours themselves must already have been written by FillColours or
    // LightPart.
    Cover(colours, n);
    Cover(speculars, n);

    MeshDrawParams mesh;
    mesh.positions = OffsetPositions(*record, offsets, offsetCount);
    mesh.blockCount = std::uint32_t(record->count[kMeshPositions]);
    mesh.normals = normals_.GetData() + record->start[kMeshNormals];
    mesh.colourBlockCount = std::uint32_t(record->count[kMeshNormals]);
    mesh.diffuse = colours.GetData();
    mesh.specular = speculars.GetData();
    // The cast relies on a texture coordinate being nothing but consecutive floats. The count
    // passed with it is in coordinates, not in floats.
    mesh.texCoords = reinterpret_cast<const float*>(texCoords_.GetData() + record->start[kMeshTexCoords]);
    mesh.texCoordCount = std::uint32_t(record->count[kMeshTexCoords]);
    // Wedges are handed over as a plain run of 16-bit numbers, but cornerCount still counts whole
    // wedges.
    mesh.corners = reinterpret_cast<const std::uint16_t*>(wedges_.GetData() + record->start[kMeshWedges]);
    mesh.cornerCount = std::uint32_t(record->count[kMeshWedges]);
    mesh.extra = lighting_.GetData() + record->start[kMeshLighting];
    mesh.extraCount = std::uint32_t(record->count[kMeshLighting]);
    mesh.indices = indices_.GetData() + record->start[kMeshIndices];
    mesh.indexCount = std::uint32_t(record->count[kMeshIndices]);
    mesh.uOffset = u;
    mesh.vOffset = v;
    mesh.fog = 255;
    mesh.flags = flags;

    int result;
    if (overlay) {
        result = device->DrawTransformedMesh2(first, second, mesh);
    } else {
        // Specular is switched on for this one draw and off again whatever the result, so it does
        // not carry over to later draws. The overlay path leaves that state alone.
        const bool specular = (flags & kFigureDrawSpecular) != 0;
        if (specular)
            device->SetSpecularEnable(true);
        result = device->DrawTransformedMesh(mesh);
        if (specular)
            device->SetSpecularEnable(false);
    }
    // Without the flag, or when the part was outside, the previous rectangle is overwritten with
    // zeros so that ComputeScreenRect does not join a stale one.
    if ((flags & kFigureDrawScreenRect) && result != kFigureDrawOutside)
        drawRecord.rect = device->GetScreenRect();
    else
        drawRecord.rect = ViewRect{0, 0, 0, 0};
    return result;
}

int CFigureMesh::DrawMorphed(const std::string& part, std::uint32_t flags, FigureColourArray& colours,
                             FigureColourArray& speculars, const Vector3* offsets, int offsetCount, float u,
                             float v) {
    return DrawPart(part, flags, false, nullptr, nullptr, colours, speculars, offsets, offsetCount, u, v);
}

// Null offsets make OffsetPositions return the stored positions directly, so this route avoids the
// copy that DrawMorphed may need.
int CFigureMesh::Draw(const std::string& part, std::uint32_t flags, FigureColourArray& colours,
                      FigureColourArray& speculars, float u, float v) {
    return DrawPart(part, flags, false, nullptr, nullptr, colours, speculars, nullptr, 0, u, v);
}

int CFigureMesh::DrawOverlayMorphed(const std::string& part, std::uint32_t flags, CDXDirectDrawSurface* first,
                                    CDXDirectDrawSurface* second, FigureColourArray& colours,
                                    FigureColourArray& speculars, const Vector3* offsets, int offsetCount,
                                    float u, float v) {
    return DrawPart(part, flags, true, first, second, colours, speculars, offsets, offsetCount, u, v);
}

int CFigureMesh::DrawOverlay(const std::string& part, std::uint32_t flags, CDXDirectDrawSurface* first,
                             CDXDirectDrawSurface* second, FigureColourArray& colours,
                             FigureColourArray& speculars, float u, float v) {
    return DrawPart(part, flags, true, first, second, colours, speculars, nullptr, 0, u, v);
}

// `out` needs room for four points per position block. The return value is that number even when
// nothing is written, so a call with a null `out` tells the size required. Points come in vertex
// order, matching the position numbers in the wedges.
int CFigureMesh::ProjectVertices(const std::string& part, const Vector3* offsets, int offsetCount,
                                 const Matrix4& matrix, ProjectedPoint* out, const PixelMapping* mapping) {
    const FigurePartRecord* record = FindPart(part);
    if (!record)
        return 0;
    const std::int32_t blocks = record->count[kMeshPositions];
    if (geometry_ && blocks > 0 && out)
        geometry_->ProcessPartPositions(matrix, OffsetPositions(*record, offsets, offsetCount), out,
                                        std::uint32_t(blocks), mapping);
    return 4 * blocks;
}

int CFigureMesh::RasterizeTriangles(const std::string& part, const ProjectedPoint* points,
                                    CTriangleRecord& record) {
    const FigurePartRecord* found = FindPart(part);
    if (!found)
        return 0;
    const std::int32_t blocks = found->count[kMeshPositions];
    IFigureDrawDevice* device = Device();
    IGraphicsProcessor* rasteriser = device ? device->GetGraphicsProcessor() : nullptr;
    // The vertex count is returned even though nothing is drawn, so a result above 0 does not
    // prove that triangles were sent.
    if (!rasteriser || !points)
        return 4 * blocks;
    const std::int32_t texCount = found->count[kMeshTexCoords];
    // Converted once per coordinate up front, since several wedges may share one. Values beyond 0
    // to 1 are not wrapped: 2.0 becomes 510.
    CTypedAlignedArray<CTriangleCorner>& coords = TexCoordScratch();
    if (coords.GetSize() < texCount)
        coords.SetSize(texCount);
    const FigureTexCoord* tex = texCoords_.GetData() + found->start[kMeshTexCoords];
    for (std::int32_t i = 0; i < texCount; ++i) {
        // Nearest integer, ties to even (0.5 becomes 128).
        coords[i].u = RoundToInt(tex[i].u * 255.0f);
        coords[i].v = RoundToInt(tex[i].v * 255.0f);
    }
    const FigureWedge* wedges = wedges_.GetData() + found->start[kMeshWedges];
    const std::uint16_t* indices = indices_.GetData() + found->start[kMeshIndices];
    const std::int32_t indexCount = found->count[kMeshIndices];
    for (std::int32_t t = 0; t + 3 <= indexCount; t += 3) {
        for (int k = 0; k < 3; ++k) {
            // Two steps lead to a corner: the index picks a wedge, and the wedge names the point
            // and the texture coordinate. All of these numbers count from the part's start, so
            // `points` must be the projection of this same part.
            const FigureWedge& wedge = wedges[indices[t + k]];
            // Only x, y, u and v are replaced for each triangle. Whatever else the caller has set
            // in the record goes unchanged to every draw.
            CTriangleCorner& corner = record.corners[k];
            corner.x = points[wedge.position].x;
            corner.y = points[wedge.position].y;
            corner.u = coords[wedge.texCoord].u;
            corner.v = coords[wedge.texCoord].v;
        }
        rasteriser->DrawTriangleRecord(record);
    }
    return 4 * blocks;
}
