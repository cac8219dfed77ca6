/*
 * Does the arithmetic and bookkeeping around drawing: matrix products, rotations from quaternions,
 * face planes, growable aligned arrays and counted texture references. The pieces are largely
 * independent of each other. The texture functions share one file-wide catalog pointer, so
 * SetTextureCatalog has to run before a name can be resolved or an unloaded texture loaded.
 */
#include "render/draw_helpers.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/error_report.h"

namespace {

ITextureCatalog* g_textureCatalog = nullptr;

Vector3 Sub(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float SquaredLength(const Vector3& v) {
    return (v.x * v.x + v.y * v.y) + v.z * v.z;
}

void NormaliseIfLong(Vector3& v) {
    const float q = SquaredLength(v);
    // Lengths up to about 1e-5 leave the vector as it is, which keeps the division away from zero.
    if (q > 1e-10f) {
        const float length = std::sqrt(q);
        v = {v.x / length, v.y / length, v.z / length};
    }
}

} // namespace

Matrix4* Matrix4Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b) {
    Matrix4 product;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            product(r, c) = ((a(r, 0) * b(0, c) + a(r, 1) * b(1, c)) + a(r, 2) * b(2, c)) + a(r, 3) * b(3, c);
    *out = product;
    return out;
}

Matrix4* QuaternionToMatrix(const Quaternion& q, Matrix4* out) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    Matrix4& m = *out;
    // The formulas give a pure rotation only for a unit quaternion; q is not normalised here. With
    // w = z = 0.7071 and x = y = 0, m(0, 1) is -1 and m(1, 0) is 1, a quarter turn from x to y.
    m(0, 0) = (1.0f - 2.0f * y * y) - 2.0f * z * z;
    m(0, 1) = 2.0f * x * y - 2.0f * w * z;
    m(0, 2) = 2.0f * x * z + 2.0f * w * y;
    m(1, 0) = 2.0f * x * y + 2.0f * w * z;
    m(1, 1) = (1.0f - 2.0f * x * x) - 2.0f * z * z;
    m(1, 2) = 2.0f * y * z - 2.0f * w * x;
    m(2, 0) = 2.0f * x * z - 2.0f * w * y;
    m(2, 1) = 2.0f * y * z + 2.0f * w * x;
    m(2, 2) = (1.0f - 2.0f * x * x) - 2.0f * y * y;
    return out;
}

bool ComputeFacePlane(FaceTriangle& triangle, const Vector3* points, std::size_t pointCount) {
    for (std::int32_t index : triangle.index)
        if (index < 0 || static_cast<std::size_t>(index) >= pointCount) {
            DebugTrace("ComputeFacePlane.\n Vertex index %d outside %zu points.\n", index, pointCount);
            triangle.normal = kZeroVector;
            triangle.distance = 0.0f;
            return false;
        }
    const Vector3& p = points[triangle.index[0]];
    const Vector3& q = points[triangle.index[1]];
    const Vector3& r = points[triangle.index[2]];
    Vector3 e1 = Sub(p, q), e2 = Sub(r, q);
    NormaliseIfLong(e1);
    NormaliseIfLong(e2);
    // This is e2 x e1, so the corner order decides the side: p = (1,0,0), q = (0,0,0), r = (0,1,0)
    // gives (0,0,-1).
    Vector3 n{e2.y * e1.z - e2.z * e1.y, e2.z * e1.x - e2.x * e1.z, e2.x * e1.y - e2.y * e1.x};
    const float length = std::sqrt(SquaredLength(n));
    if (length != 0.0f)
        n = {n.x / length, n.y / length, n.z / length};
    else
        n = kZeroVector;
    triangle.normal = n;
    // Points on the plane satisfy normal . point = distance. Corners in one line give a zero
    // normal and distance 0, yet the result is still true.
    triangle.distance = (n.x * q.x + n.y * q.y) + n.z * q.z;
    return true;
}

void* AlignedAllocBytes(std::size_t n) {
    return AllocAligned(n);
}

void AlignedFreeBytes(void* data) {
    FreeAligned(data);
}

int CPositionBlockArray::AddPoint(const Vector3& point) {
    if (static_cast<std::int64_t>(pointCount_) == 4ll * size_)
        SetSize(size_ + 1);
    PositionBlock& block = GetBlocks()[pointCount_ / 4];
    // The fifth point lands in lanes 0 to 3 of block 1; the sixth then overwrites lanes 1 to 3,
    // which keeps the padding equal to the last point.
    for (int lane = pointCount_ % 4; lane < 4; ++lane) {
        block.x[lane] = point.x;
        block.y[lane] = point.y;
        block.z[lane] = point.z;
        block.w[lane] = 1.0f;
    }
    return ++pointCount_;
}

void CPositionBlockArray::Clear() {
    SetSize(0);
    // Must go back to 0 together with the size, because AddPoint derives both the block index and
    // the need to grow from this count.
    pointCount_ = 0;
}

int CAlignedWordArray::Add(std::uint16_t value) {
    const int at = size_;
    SetSize(at + 1);
    GetData()[at] = value;
    return at;
}

void CAlignedVertexArray::SetSizeDiscard(int n, int growBy) {
    // -1 keeps the current step; other negative values become 0, which selects the automatic step
    // below.
    if (growBy != -1)
        growBy_ = std::max(growBy, 0);
    if (n < 0) {
        DebugTrace("CAlignedVertexArray::SetSizeDiscard.\n Negative size %d.\n", n);
        n = 0;
    }
    if (n <= capacity_) {
        size_ = n;
        return;
    }
    std::int32_t capacity = n;
    if (data_) {
        // With size and capacity 100 and n = 101, the automatic step is 12 and the new capacity
        // 112. A first allocation takes exactly n.
        std::int64_t step = growBy_;
        if (step == 0)
            step = std::clamp<std::int64_t>(size_ / 8, 4, 1024);
        const std::int64_t grown =
            std::min<std::int64_t>(static_cast<std::int64_t>(capacity_) + step, INT_MAX);
        capacity = static_cast<std::int32_t>(std::max<std::int64_t>(grown, n));
    }
    FreeAligned(data_);
    data_ = AllocAligned(static_cast<std::size_t>(capacity) * sizeof(TexturedVertex));
    capacity_ = capacity;
    size_ = n;
}

void SetTextureCatalog(ITextureCatalog* catalog) {
    g_textureCatalog = catalog;
}

ITextureCatalog* GetTextureCatalog() {
    return g_textureCatalog;
}

void SetTextureByName(TextureReference& reference, int type, const char* name) {
    if (reference.texture) {
        reference.texture->Release();
        reference.texture = nullptr;
    }
    if (!g_textureCatalog) {
        DebugTrace("SetTextureByName.\n No texture manager for \"%s\".\n", name);
        return;
    }
    ITextureHandle* texture = g_textureCatalog->FindTexture(type, name);
    if (!texture)
        texture = g_textureCatalog->RegisterTexture(type);
    if (!texture)
        return;
    texture->SetName(name);
    // The reference holds its own count, given back by the Release at the top of the next call.
    texture->AddRef();
    reference.texture = texture;
}

int FinishTextureLoad(TextureReference& reference) {
    if (!reference.texture)
        ReportError("Final loading data to NULL texture!\n");
    if (reference.texture->IsLoaded())
        return 1;
    if (!g_textureCatalog) {
        DebugTrace("FinishTextureLoad.\n No texture manager.\n");
        return 0;
    }
    return g_textureCatalog->LoadTexture(reference.texture);
}
