/*
 * Holds a drawable mesh as a description of pointers and counts into geometry arrays, together
 * with placement, bounds and colour arrays. The base class projects, draws and saves through that
 * description without knowing who owns the arrays. One subclass keeps copies of all the geometry;
 * the other uses the image bytes in place where alignment allows. Both load an image in the same
 * order: check the layout, blend positions and bounds by three weights, load normals, fill the
 * description, advance the cursor. Projection comes before rasterising, because the triangles take
 * their screen corners from the projected points.
 */
#include "models/figure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/error_report.h"
#include "foundation/stream.h"
#include "models/figure_half.h"
#include "render/geometry_processor.h"
#include "render/graphics_processor.h"
#include "render/transform_library.h"

namespace {

// Nothing here deletes the processor. While this is null, GetFigureGeometryProcessor() falls back
// to GetTLPipeline().
CGeometryProcessor* g_figureGeometry = nullptr;

// Scratch of the shadow helpers: grown to the largest figure, never shrunk.
CTypedAlignedArray<PositionBlock>& OffsetScratch() {
    // One array serves all figures, so its contents last only until the next figure with offsets
    // is projected.
    static CTypedAlignedArray<PositionBlock> scratch;
    return scratch;
}
CTypedAlignedArray<CTriangleCorner>& TexCoordScratch() {
    static CTypedAlignedArray<CTriangleCorner> scratch;
    return scratch;
}

template <typename T> bool IsAligned(const std::uint8_t* p) {
    // The address is tested as an integer: for a two-byte element 0x1002 passes and 0x1001 does
    // not.
    return reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0;
}

// Row-vector placement matrix of an orientation and a position.
void PlacementMatrix(const Quaternion& q, const Vector3& p, Matrix4& m) {
    // Expects a unit quaternion, since nothing is normalised here. A quarter turn about z has w =
    // z = 0.7071, which makes row 0 (0, 1, 0): the x axis lands on the y axis.
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    m(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    m(0, 1) = 2.0f * (x * y + z * w);
    m(0, 2) = 2.0f * (x * z - y * w);
    m(0, 3) = 0.0f;
    m(1, 0) = 2.0f * (x * y - z * w);
    m(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    m(1, 2) = 2.0f * (y * z + x * w);
    m(1, 3) = 0.0f;
    m(2, 0) = 2.0f * (x * z + y * w);
    m(2, 1) = 2.0f * (y * z - x * w);
    m(2, 2) = 1.0f - 2.0f * (x * x + y * y);
    m(2, 3) = 0.0f;
    // With row vectors the translation sits in the last row, which is why ExpandExtent() adds m(3,
    // column) without a factor.
    m(3, 0) = p.x;
    m(3, 1) = p.y;
    m(3, 2) = p.z;
    m(3, 3) = 1.0f;
}

void WriteBlock(CStream& file, const PositionBlock& block) {
    // Relies on the block being sixteen consecutive floats that start with the x lane. That makes
    // 64 bytes in the stream, the element size that ReadPosition() checks against.
    const float* f = &block.x[0];
    for (int i = 0; i < 16; ++i)
        file.WriteFloat(f[i]);
}

void ReadBlock(CStream& file, PositionBlock& block) {
    // Must fill the floats in the same order in which WriteBlock() wrote them.
    float* f = &block.x[0];
    for (int i = 0; i < 16; ++i)
        f[i] = file.ReadFloat();
}

// Reads a count and checks that count * each bytes follow.
bool ReadCount(CStream& file, std::uint64_t each, std::uint32_t& count) {
    count = file.ReadUInt32();
    if (!file.IsGood())
        return false;
    // The product is taken in 64 bits so that a huge count cannot wrap: 0x04000000 blocks of 64
    // bytes would come to 0 in 32 bits and pass the test.
    return std::uint64_t(count) * each <= std::uint64_t(file.GetRemaining());
}

} // namespace

CGeometryProcessor* SetFigureGeometryProcessor(CGeometryProcessor* processor) {
    // The returned processor is the one in effect, not the raw pointer. If none was set, the
    // caller gets the fallback pipeline, and handing that back later sets it explicitly.
    CGeometryProcessor* previous = GetFigureGeometryProcessor();
    g_figureGeometry = processor;
    return previous;
}

CGeometryProcessor* GetFigureGeometryProcessor() {
    return g_figureGeometry ? g_figureGeometry : GetTLPipeline();
}

// ---- CFigure ----

CFigure::~CFigure() {
    SetClientHalf(nullptr);
}

int CFigure::Init() {
    flags_ = 0;
    // Overwrites the pointer without releasing anything, so Init() belongs before a half is
    // attached or after Done() has let it go.
    clientHalf_ = nullptr;
    textureU_ = textureV_ = 0.0f;
    material_ = 0;
    textureType_ = 0;
    fileBounds_.radius = 0.0f;
    draw_ = FigureDrawDescription{};
    constantColour_ = 0xFFFFFFFF;
    constantSpecular_ = 0xFFFFFFFF;
    bounds_ = BoundsRecord{};
    return 1;
}

void CFigure::Done() {
    name_.clear();
    folder_.clear();
    offsets_.Free();
    colours_.Free();
    speculars_.Free();
    draw_ = FigureDrawDescription{};
    material_ = 0;
    textureType_ = 0;
    ownerData_ = nullptr;
    figureOwner_ = nullptr;
    SetClientHalf(nullptr);
    // Clearing the loaded flag lets the figure be loaded again; while it is set, the subclass
    // readers return at once.
    flags_ = 0;
}

CFigureSpecific* CFigure::SetClientHalf(CFigureSpecific* half) {
    // Setting the same half again must not go through the release below: if this figure held the
    // last reference, the half could be gone before AddRef().
    if (clientHalf_ == half)
        return half;
    if (CFigureSpecific* old = clientHalf_) {
        // Cleared before the calls, so that a call back into this figure from the old half finds
        // nothing to release a second time.
        clientHalf_ = nullptr;
        old->SetFigure(nullptr);
        old->Release();
    }
    clientHalf_ = half;
    if (half) {
        half->SetFigure(this);
        // The figure holds one counted reference for as long as the half is attached; replacing
        // the half, Done() or the destructor gives it back.
        half->AddRef();
    }
    return half;
}

void CFigure::TransformBy(const Quaternion& q, const Vector3& offset) {
    CPositionedObject::TransformBy(q, offset);
    // The matrix is derived from the world orientation and position, so it is rebuilt after the
    // base class has handled them.
    PlacementMatrix(worldOrientation_, worldPosition_, worldMatrix_);
}

void CFigure::Copy(const CFigure& other) {
    CopyPlacement(other);
    name_ = other.name_;
    // Only pointers and counts are taken over, so the source's arrays must outlive their use here.
    // Positions and normals are not shared: this figure keeps its own and combines them with the
    // other's topology.
    draw_.texCoords = other.draw_.texCoords;
    draw_.texCoordCount = other.draw_.texCoordCount;
    draw_.wedges = other.draw_.wedges;
    draw_.wedgeCount = other.draw_.wedgeCount;
    draw_.lighting = other.draw_.lighting;
    draw_.lightingCount = other.draw_.lightingCount;
    draw_.indices = other.draw_.indices;
    draw_.indexCount = other.draw_.indexCount;
    fileBounds_ = other.fileBounds_;
    material_ = other.material_;
    textureType_ = other.textureType_;
    textureU_ = textureV_ = 0.0f;
}

int CFigure::LoadImage(ImageCursor&, float, float, float) {
    // The base class reads nothing and leaves the cursor where it is; it just marks the figure as
    // loaded.
    flags_ |= kFigureLoaded;
    return 1;
}

void CFigure::ReadBounds(const std::uint8_t* image, const FigureLayout& layout, float a, float b, float c) {
    BlendFigureBounds(image, layout, a, b, c, bounds_, &fileBounds_);
}

void CFigure::SetVertexOffsets(const Vector3* offsets, int count) {
    offsets_.SetSize(count);
    // An empty array may have no storage, and memcpy() must not be given a null pointer even for
    // zero bytes.
    if (count > 0)
        std::memcpy(offsets_.GetData(), offsets, sizeof(Vector3) * std::size_t(count));
}

int CFigure::GetUsableOffsetCount() const {
    // The offset list and the mesh may differ in length. Ten offsets on eight vertices use the
    // first eight; with fewer offsets than vertices, the remaining vertices stay where they are.
    return static_cast<int>(std::min<std::uint64_t>(std::uint64_t(offsets_.GetSize()), GetVertexCount()));
}

void CFigure::CopyOffsetPositions(PositionBlock* out) const {
    // The caller must provide room for positionCount blocks. All blocks are copied first, since
    // the loop below only adds to the lanes that have an offset.
    if (draw_.positionCount)
        std::memcpy(out, draw_.positions, sizeof(PositionBlock) * draw_.positionCount);
    const int count = GetUsableOffsetCount();
    const Vector3* offsets = offsets_.GetData();
    for (int i = 0; i < count; ++i) {
        // Vertices are stored four to a block, one per lane: offset 6 goes to block 1, lane 2.
        PositionBlock& block = out[i / 4];
        const int column = i % 4;
        block.x[column] += offsets[i].x;
        block.y[column] += offsets[i].y;
        block.z[column] += offsets[i].z;
    }
}

void CFigure::UpdateBounds() {
    // Measures the stored positions without the vertex offsets. A figure with no positions keeps
    // the bounds it has.
    if (draw_.positionCount)
        GetFigureGeometryProcessor()->ComputeBounds(&bounds_, draw_.positions, draw_.positionCount);
}

void CFigure::ExpandExtent(float extent[6]) const {
    // Measured in double: a part 1e4 away with a small sideways step must
    // count as beyond the limit.
    const double x = localPosition_.x, y = localPosition_.y, z = localPosition_.z;
    // Compares squares, so 1e8 stands for a distance of 10000. For (10000, 1, 0) the sum is
    // 100000001, which is beyond the limit; in float it would round back to 100000000 and count as
    // within it.
    if (x * x + y * y + z * z > 1e8)
        return;
    Matrix4 m;
    PlacementMatrix(localOrientation_, localPosition_, m);
    for (int corner = 0; corner < 8; ++corner) {
        float v[3];
        // The three bits of the corner number choose between the two corner vectors, one bit per
        // axis. Corner 5, binary 101, takes second for x and z and first for y. Both vectors are
        // relative to the centre, hence the addition.
        for (int axis = 0; axis < 3; ++axis)
            v[axis] =
                bounds_.centre[axis] + ((corner >> axis) & 1 ? bounds_.second[axis] : bounds_.first[axis]);
        for (int column = 0; column < 3; ++column) {
            const float w = v[0] * m(0, column) + v[1] * m(1, column) + v[2] * m(2, column) + m(3, column);
            // The first three entries hold maxima and the last three minima. They are only
            // widened, so the caller has to start them off, and several figures can be gathered
            // into one extent.
            extent[column] = std::max(extent[column], w);
            extent[3 + column] = std::min(extent[3 + column], w);
        }
    }
}

int CFigure::ProjectVertices(CGeometryProcessor& geometry, const Matrix4& matrix, ProjectedPoint* out,
                             const PixelMapping* mapping) {
    const PositionBlock* blocks = draw_.positions;
    if (offsets_.GetSize() > 0 && draw_.positionCount > 0) {
        // Offsets are added in a scratch copy, so the stored positions stay as loaded and the
        // offsets can change between calls without adding up.
        CTypedAlignedArray<PositionBlock>& scratch = OffsetScratch();
        if (scratch.GetSize() < int(draw_.positionCount))
            scratch.SetSize(int(draw_.positionCount));
        CopyOffsetPositions(scratch.GetData());
        blocks = scratch.GetData();
    }
    if (draw_.positionCount)
        geometry.ProcessPartPositions(matrix, blocks, out, draw_.positionCount, mapping);
    return int(GetVertexCount());
}

int CFigure::ProjectVertices(const CDXTransformLibrary& library, const Matrix4& matrix, ProjectedPoint* out,
                             const PixelMapping* mapping) {
    CGeometryProcessor* geometry = library.GetGeometryProcessor();
    // A library without a processor leads straight to GetTLPipeline(), not to the one set with
    // SetFigureGeometryProcessor().
    return ProjectVertices(geometry ? *geometry : *GetTLPipeline(), matrix, out, mapping);
}

int CFigure::RasterizeTriangles(IGraphicsProcessor& rasteriser, const ProjectedPoint* points,
                                CTriangleRecord& record) {
    CTypedAlignedArray<CTriangleCorner>& coords = TexCoordScratch();
    if (coords.GetSize() < int(draw_.texCoordCount))
        coords.SetSize(int(draw_.texCoordCount));
    for (std::uint32_t i = 0; i < draw_.texCoordCount; ++i) {
        // Scales 0..1 to 0..255 and rounds to nearest, so 0.5 gives 127.5 and then 128.
        // Coordinates outside that range are not wrapped or clamped: 2.0 becomes 510.
        coords[int(i)].u = static_cast<std::int32_t>(std::lrint(draw_.texCoords[i].u * 255.0f));
        coords[int(i)].v = static_cast<std::int32_t>(std::lrint(draw_.texCoords[i].v * 255.0f));
    }
    const std::uint32_t vertices = GetVertexCount();
    // Written as t + 3 <= count so that an incomplete last triangle is left out: eight indices
    // give two triangles. It also holds for a count below 3, where count - 3 would wrap around.
    for (std::uint32_t t = 0; t + 3 <= draw_.indexCount; t += 3) {
        bool usable = true;
        for (int k = 0; k < 3 && usable; ++k) {
            const std::uint16_t index = draw_.indices[t + std::uint32_t(k)];
            // An index names a wedge, and the wedge names a position and a texture coordinate.
            // Both steps are checked before use, and one bad corner drops the whole triangle while
            // the others are still drawn.
            if (index >= draw_.wedgeCount) {
                usable = false;
                break;
            }
            const FigureWedge& wedge = draw_.wedges[index];
            // Topology shared by Copy may outlive the positions it was made for.
            if (wedge.position >= vertices || wedge.texCoord >= draw_.texCoordCount) {
                usable = false;
                break;
            }
            // The caller's record is reused for all triangles. A dropped triangle may leave some
            // corners filled in, but the next one drawn overwrites all three.
            CTriangleCorner& corner = record.corners[k];
            corner.x = points[wedge.position].x;
            corner.y = points[wedge.position].y;
            corner.u = coords[wedge.texCoord].u;
            corner.v = coords[wedge.texCoord].v;
        }
        if (!usable)
            continue;
        // The selector is set by the caller and not changed here, so all triangles of one call go
        // the same way.
        if (record.selector)
            rasteriser.DrawTriangleRecordAlt(record);
        else
            rasteriser.DrawTriangleRecord(record);
    }
    return int(vertices);
}

void CFigure::WritePosition(CStream& file) {
    // The stream form is a row of sections, each a 32-bit count followed by its elements, written
    // field by field so that structure padding stays out. ReadPosition() expects exactly this
    // order. Because it goes through the description, shared or in-place arrays are saved in full
    // too.
    file.WriteUInt32(static_cast<std::uint32_t>(name_.size()));
    file.Write(name_.data(), static_cast<int>(name_.size()));
    file.WriteUInt32(draw_.positionCount);
    for (std::uint32_t i = 0; i < draw_.positionCount; ++i)
        WriteBlock(file, draw_.positions[i]);
    file.WriteUInt32(draw_.normalCount);
    for (std::uint32_t i = 0; i < draw_.normalCount; ++i)
        WriteBlock(file, draw_.normals[i]);
    file.WriteUInt32(draw_.texCoordCount);
    for (std::uint32_t i = 0; i < draw_.texCoordCount; ++i) {
        file.WriteFloat(draw_.texCoords[i].u);
        file.WriteFloat(draw_.texCoords[i].v);
    }
    // Count of a section that is always empty. It has to stay, because the reader takes one word
    // here before the wedges.
    file.WriteUInt32(0);
    file.WriteUInt32(draw_.wedgeCount);
    for (std::uint32_t i = 0; i < draw_.wedgeCount; ++i) {
        file.WriteUInt16(draw_.wedges[i].position);
        file.WriteUInt16(draw_.wedges[i].normal);
        file.WriteUInt16(draw_.wedges[i].texCoord);
    }
    file.WriteUInt32(draw_.lightingCount);
    for (std::uint32_t i = 0; i < draw_.lightingCount; ++i) {
        // The normal goes before the position here, the reverse of the wedges above; the reader
        // follows the same order.
        file.WriteUInt16(draw_.lighting[i].normal);
        file.WriteUInt16(draw_.lighting[i].position);
    }
    file.WriteUInt32(draw_.indexCount);
    for (std::uint32_t i = 0; i < draw_.indexCount; ++i)
        file.WriteUInt16(draw_.indices[i]);
    // The closing part has a fixed size and no count: ten floats of bounds and two 32-bit numbers.
    const Vector3* vectors[3] = {&fileBounds_.centre, &fileBounds_.first, &fileBounds_.second};
    for (const Vector3* v : vectors) {
        file.WriteFloat(v->x);
        file.WriteFloat(v->y);
        file.WriteFloat(v->z);
    }
    file.WriteFloat(fileBounds_.radius);
    file.WriteUInt32(material_);
    file.WriteUInt32(textureType_);
}

void CFigure::SizeColourArrays() {
    // A normal block has four lanes and each lane gets its own colour entry, so 25 blocks need 100
    // entries. The normal count must be set before this is called.
    colours_.SetSize(int(4 * draw_.normalCount));
    speculars_.SetSize(int(4 * draw_.normalCount));
}

void CFigure::TraceRefusal(const char* reader, const std::string& reason) const {
    DebugTrace("%s.\nRefused figure image \"%s%s\": %s.\n", reader, folder_.c_str(), name_.c_str(),
               reason.c_str());
}

int CFigure::ReadImageGeometry(const std::uint8_t* image, std::uint64_t size, float a, float b, float c,
                               bool current, const char* reader, FigureLayout& l,
                               CTypedAlignedArray<PositionBlock>& positions,
                               CTypedAlignedArray<PositionBlock>& normals) {
    std::string reason;
    // The layout is checked before the figure is touched, so both refusals leave its material,
    // bounds and arrays as they were.
    if (!ParseFigureLayout(image, size, l, reason)) {
        TraceRefusal(reader, reason);
        return 0;
    }
    // LoadImage() has already chosen by layout, but ReadFig() and ReadFigOld() state the layout
    // they expect themselves, and the image must agree.
    if (l.current != current) {
        TraceRefusal(reader, "the image has the other layout");
        return 0;
    }
    material_ = l.material;
    textureType_ = l.textureType;
    // The current layout also fills fileBounds_. The older one passes null for it, so fileBounds_
    // keeps its earlier values.
    if (current)
        ReadBounds(image, l, a, b, c);
    else
        BlendFigureBounds(image, l, a, b, c, bounds_, nullptr);

    BlendFigurePositions(image, l, a, b, c, positions);
    // Has to follow the blend, because it measures the blended positions. With no position blocks,
    // the bounds blended from the image stand.
    if (l.positionBlocks)
        GetFigureGeometryProcessor()->ComputeBounds(&bounds_, positions.GetData(), l.positionBlocks);

    LoadFigureNormals(image, l, normals);
    colours_.SetSize(int(4 * l.normalBlocks));
    speculars_.SetSize(int(4 * l.normalBlocks));
    // Only the older layout gives the speculars a starting value here.
    if (!current)
        for (int i = 0; i < speculars_.GetSize(); ++i)
            speculars_[i] = 0xFF000000;
    return 1;
}

// ---- CCopiedFigure ----

CCopiedFigure::~CCopiedFigure() {
    EmptyOwnArrays();
}

void CCopiedFigure::EmptyOwnArrays() {
    positions_.Free();
    normals_.Free();
    wedges_.Free();
    lighting_.Free();
    indices_.Free();
    texCoords_.Free();
}

// Compares addresses because Copy() can leave the description pointing at another figure's arrays;
// such entries are kept, and only those that refer to this figure's own storage are cleared.
void CCopiedFigure::ForgetOwnArrays() {
    // The arrays are about to be replaced; the description must not keep
    // pointing at their old storage.
    if (draw_.positions && draw_.positions == positions_.GetData()) {
        draw_.positions = nullptr;
        draw_.positionCount = 0;
    }
    if (draw_.normals && draw_.normals == normals_.GetData()) {
        draw_.normals = nullptr;
        draw_.normalCount = 0;
    }
    if (draw_.texCoords && draw_.texCoords == texCoords_.GetData()) {
        draw_.texCoords = nullptr;
        draw_.texCoordCount = 0;
    }
    if (draw_.wedges && draw_.wedges == wedges_.GetData()) {
        draw_.wedges = nullptr;
        draw_.wedgeCount = 0;
    }
    if (draw_.lighting && draw_.lighting == lighting_.GetData()) {
        draw_.lighting = nullptr;
        draw_.lightingCount = 0;
    }
    if (draw_.indices && draw_.indices == indices_.GetData()) {
        draw_.indices = nullptr;
        draw_.indexCount = 0;
    }
}

void CCopiedFigure::Done() {
    EmptyOwnArrays();
    // The base class resets the description afterwards, so it does not go on pointing at the
    // arrays just freed.
    CFigure::Done();
}

void CCopiedFigure::UseOwnArrays() {
    // Pointers and counts are taken as they are now, so this has to run again after an array is
    // replaced or resized.
    draw_.positions = positions_.GetData();
    draw_.positionCount = std::uint32_t(positions_.GetSize());
    draw_.normals = normals_.GetData();
    draw_.normalCount = std::uint32_t(normals_.GetSize());
    draw_.texCoords = texCoords_.GetData();
    draw_.texCoordCount = std::uint32_t(texCoords_.GetSize());
    draw_.wedges = wedges_.GetData();
    draw_.wedgeCount = std::uint32_t(wedges_.GetSize());
    draw_.lighting = lighting_.GetData();
    draw_.lightingCount = std::uint32_t(lighting_.GetSize());
    draw_.indices = indices_.GetData();
    draw_.indexCount = std::uint32_t(indices_.GetSize());
    SizeColourArrays();
}

int CCopiedFigure::LoadImage(ImageCursor& position, float a, float b, float c) {
    // A figure that is already loaded reports success without reading, and the cursor does not
    // move.
    if (flags_ & kFigureLoaded)
        return 1;
    // The first word decides which of the two layouts is read, so four bytes must be there before
    // it is looked at.
    if (position.Remaining() < 4) {
        TraceRefusal("CCopiedFigure::LoadImage()", "the image is shorter than its first word");
        return 0;
    }
    return IsCurrentFigureLayout(LoadU32(position.cursor)) ? ReadFig(position, a, b, c)
                                                           : ReadFigOld(position, a, b, c);
}

int CCopiedFigure::ReadFig(ImageCursor& position, float a, float b, float c) {
    return ReadImage(position, a, b, c, true);
}

int CCopiedFigure::ReadFigOld(ImageCursor& position, float a, float b, float c) {
    return ReadImage(position, a, b, c, false);
}

int CCopiedFigure::ReadImage(ImageCursor& position, float a, float b, float c, bool current) {
    if (flags_ & kFigureLoaded)
        return 1;
    const char* reader = current ? "CCopiedFigure::ReadFig()" : "CCopiedFigure::ReadFigOld()";
    FigureLayout l;
    // The layout's offsets count from the start of this figure, so the start is kept until all
    // arrays are loaded.
    const std::uint8_t* image = position.cursor;
    if (!ReadImageGeometry(image, position.Remaining(), a, b, c, current, reader, l, positions_, normals_))
        return 0;

    LoadFigureTexCoords(image, l, texCoords_);
    LoadFigureIndices(image, l, indices_);
    LoadFigureWedges(image, l, wedges_);
    LoadFigureLighting(image, l, lighting_);
    // Comes after all six arrays are filled, since it records their final addresses and sizes.
    UseOwnArrays();
    flags_ |= kFigureLoaded;
    // Moves past the whole figure, ready for whatever follows it in the image. After a refusal the
    // cursor stays at the figure's start.
    position.cursor += l.totalSize;
    return 1;
}

void CCopiedFigure::MirrorX() {
    // Works on this figure's own arrays only. The bounds are not measured again here;
    // UpdateBounds() does that.
    for (int i = 0; i < positions_.GetSize(); ++i)
        for (float& x : positions_[i].x)
            x = -x;
    for (int i = 0; i < normals_.GetSize(); ++i)
        for (float& x : normals_[i].x)
            x = -x;
    // Negating one axis turns the triangles inside out, so two corners of each are swapped to
    // restore the winding: (0, 1, 2) becomes (1, 0, 2).
    for (int t = 0; t + 3 <= indices_.GetSize(); t += 3)
        std::swap(indices_[t], indices_[t + 1]);
}

void CCopiedFigure::MirrorY() {
    for (int i = 0; i < positions_.GetSize(); ++i)
        for (float& y : positions_[i].y)
            y = -y;
    for (int i = 0; i < normals_.GetSize(); ++i)
        for (float& y : normals_[i].y)
            y = -y;
    // The winding is swapped as in MirrorX(). Mirroring on both axes swaps twice and brings back
    // the first order, as fits a half turn about z.
    for (int t = 0; t + 3 <= indices_.GetSize(); t += 3)
        std::swap(indices_[t], indices_[t + 1]);
}

void CCopiedFigure::ReadPosition(CStream& file) {
    // Saved figures are outside data: each count is checked against the bytes
    // left before anything is sized by it.
    ForgetOwnArrays();
    // Must follow ForgetOwnArrays(), which recognises the arrays by the addresses that are given
    // up here.
    EmptyOwnArrays();
    std::uint32_t count = 0;
    bool good = ReadCount(file, 1, count);
    if (good) {
        name_.assign(count, '\0');
        good = file.Read(name_.data(), int(count)) == int(count);
    }
    // Once good is false it stays false, so the first failure skips all later sections. A block
    // takes 64 bytes: with 130 bytes left a count of 2 passes, while 3 would need 192 and is
    // refused.
    if (good && (good = ReadCount(file, 64, count))) {
        positions_.SetSize(int(count));
        for (std::uint32_t i = 0; i < count; ++i)
            ReadBlock(file, positions_[int(i)]);
    }
    if (good && (good = ReadCount(file, 64, count))) {
        normals_.SetSize(int(count));
        for (std::uint32_t i = 0; i < count; ++i)
            ReadBlock(file, normals_[int(i)]);
    }
    if (good && (good = ReadCount(file, 8, count))) {
        texCoords_.SetSize(int(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            texCoords_[int(i)].u = file.ReadFloat();
            texCoords_[int(i)].v = file.ReadFloat();
        }
    }
    if (good) {
        file.ReadUInt32(); // an empty count
        good = file.IsGood();
    }
    // Six bytes are the three 16-bit numbers of a wedge as stored, whatever size the structure has
    // in memory.
    if (good && (good = ReadCount(file, 6, count))) {
        wedges_.SetSize(int(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            wedges_[int(i)].position = file.ReadUInt16();
            wedges_[int(i)].normal = file.ReadUInt16();
            wedges_[int(i)].texCoord = file.ReadUInt16();
        }
    }
    if (good && (good = ReadCount(file, 4, count))) {
        lighting_.SetSize(int(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            lighting_[int(i)].normal = file.ReadUInt16();
            lighting_[int(i)].position = file.ReadUInt16();
        }
    }
    if (good && (good = ReadCount(file, 2, count))) {
        indices_.SetSize(int(count));
        for (std::uint32_t i = 0; i < count; ++i)
            indices_[int(i)] = file.ReadUInt16();
    }
    if (good) {
        Vector3* vectors[3] = {&fileBounds_.centre, &fileBounds_.first, &fileBounds_.second};
        for (Vector3* v : vectors) {
            v->x = file.ReadFloat();
            v->y = file.ReadFloat();
            v->z = file.ReadFloat();
        }
        fileBounds_.radius = file.ReadFloat();
        material_ = file.ReadUInt32();
        textureType_ = file.ReadUInt32();
        // The closing part has no count to test against the bytes left, so the stream's state is
        // asked after its last read.
        good = file.IsGood();
    }
    if (!good) {
        EmptyOwnArrays();
        // The method returns nothing, so the stream's state tells the caller that reading failed.
        // The arrays are emptied first, so no partly read mesh remains in them.
        file.SetGood(false);
        DebugTrace("CCopiedFigure::ReadPosition().\nThe figure's stream form is cut short or damaged.\n");
    }
}

// ---- CMappedFigure ----

CMappedFigure::~CMappedFigure() {
    EmptyOwnArrays();
}

void CMappedFigure::EmptyOwnArrays() {
    positions_.Free();
    normals_.Free();
    wedges_.Free();
    lighting_.Free();
    indices_.Free();
    texCoords_.Free();
    // With no copied arrays left, the flag goes back to the in-place state; the next ReadImage()
    // sets it from the alignment it finds.
    inPlace_ = true;
}

void CMappedFigure::Done() {
    EmptyOwnArrays();
    // Resetting the description in the base class also drops its pointers into the image.
    CFigure::Done();
}

int CMappedFigure::LoadImage(ImageCursor& position, float a, float b, float c) {
    if (flags_ & kFigureLoaded)
        return 1;
    if (position.Remaining() < 4) {
        TraceRefusal("CMappedFigure::LoadImage()", "the image is shorter than its first word");
        return 0;
    }
    return IsCurrentFigureLayout(LoadU32(position.cursor)) ? ReadFig(position, a, b, c)
                                                           : ReadFigOld(position, a, b, c);
}

int CMappedFigure::ReadFig(ImageCursor& position, float a, float b, float c) {
    return ReadImage(position, a, b, c, true);
}

int CMappedFigure::ReadFigOld(ImageCursor& position, float a, float b, float c) {
    return ReadImage(position, a, b, c, false);
}

int CMappedFigure::ReadImage(ImageCursor& position, float a, float b, float c, bool current) {
    if (flags_ & kFigureLoaded)
        return 1;
    const char* reader = current ? "CMappedFigure::ReadFig()" : "CMappedFigure::ReadFigOld()";
    FigureLayout l;
    const std::uint8_t* image = position.cursor;
    // Positions and normals go into the figure's own arrays whatever the alignment; only the four
    // arrays below can stay in the image.
    if (!ReadImageGeometry(image, position.Remaining(), a, b, c, current, reader, l, positions_, normals_))
        return 0;

    const std::uint8_t* tex = image + l.texCoordsOffset;
    const std::uint8_t* idx = image + l.indicesOffset;
    const std::uint8_t* wed = image + l.wedgesOffset;
    const std::uint8_t* lit = image + l.lightingOffset;
    // Entries of a pack lie wherever the pack put them; arrays that do not sit
    // on their elements' alignment are copied instead of used in place.
    inPlace_ = IsAligned<FigureTexCoord>(tex) && IsAligned<std::uint16_t>(idx) &&
               IsAligned<FigureWedge>(wed) && IsAligned<LightingRecord>(lit);
    // It is all four or none: indices at an odd address make the other three be copied too. When
    // used in place, the image must stay in memory, unmoved, for as long as the figure uses these
    // pointers.
    if (inPlace_) {
        draw_.texCoords = reinterpret_cast<const FigureTexCoord*>(tex);
        draw_.indices = reinterpret_cast<const std::uint16_t*>(idx);
        draw_.wedges = reinterpret_cast<const FigureWedge*>(wed);
        draw_.lighting = reinterpret_cast<const LightingRecord*>(lit);
    } else {
        // The description then points at the figure's own copies, so it no longer depends on the
        // image.
        LoadFigureTexCoords(image, l, texCoords_);
        LoadFigureIndices(image, l, indices_);
        LoadFigureWedges(image, l, wedges_);
        LoadFigureLighting(image, l, lighting_);
        draw_.texCoords = texCoords_.GetData();
        draw_.indices = indices_.GetData();
        draw_.wedges = wedges_.GetData();
        draw_.lighting = lighting_.GetData();
    }
    // The counts come from the layout, because arrays used in place leave the figure's own arrays
    // empty.
    draw_.texCoordCount = l.texCoords;
    draw_.indexCount = l.indices;
    draw_.wedgeCount = l.wedges;
    draw_.lightingCount = l.lightingRecords;
    draw_.positions = positions_.GetData();
    draw_.positionCount = l.positionBlocks;
    draw_.normals = normals_.GetData();
    draw_.normalCount = l.normalBlocks;
    // Reads the normal count, so it has to come after the description is filled.
    SizeColourArrays();
    flags_ |= kFigureLoaded;
    position.cursor += l.totalSize;
    return 1;
}
