/*
 * Keeps stacks of accumulated matrices, builds the matrices that go on them, and sends points to
 * the geometry processor by the cheapest path their bounds allow. Points are column vectors and
 * translation sits in the fourth column, so the matrix pushed last acts on a point first. The
 * drawing code must fill the object-to-clip and object-to-screen stacks before a transform call,
 * because the bounds test and the transforms read the tops of those stacks. An empty stack yields
 * the identity instead of stopping the draw.
 */
#include "render/transform_library.h"

#include <cmath>
#include <cpuid.h>
#include <new>

#include "foundation/aligned_array.h"
#include "foundation/error_report.h"
#include "foundation/positioned_object.h"
#include "render/draw_helpers.h"

namespace {

const Matrix4 kIdentity{};

// Takes the point with a fourth coordinate of 1 and returns x, y, z undivided; the clip code needs
// them together with w.
Vector3 Apply(const Matrix4& m, const Vector3& p, float& w) {
    const float* a = m.m;
    w = ((a[12] * p.x + a[13] * p.y) + a[14] * p.z) + a[15];
    return {((a[0] * p.x + a[1] * p.y) + a[2] * p.z) + a[3], ((a[4] * p.x + a[5] * p.y) + a[6] * p.z) + a[7],
            ((a[8] * p.x + a[9] * p.y) + a[10] * p.z) + a[11]};
}

// 0 inside, 2 outside, 1 undecided for eight corners.
int TestCorners(const Matrix4& m, const Vector3 (&corners)[8]) {
    // A bit left in all marks a plane that every corner is beyond, which proves the volume
    // outside. Corners with codes 1 and 2 give all = 0 and any = 3, so the answer is crossing even
    // where the volume misses the frustum.
    std::uint32_t all = kClipAll, any = 0;
    for (const Vector3& corner : corners) {
        float w;
        const Vector3 c = Apply(m, corner, w);
        const std::uint8_t code = ComputeClipCode(c.x, c.y, c.z, w);
        all &= code;
        any |= code;
    }
    if (all != 0)
        return kClipOutside;
    return any == 0 ? kClipInside : kClipCrossing;
}

} // namespace

const CpuFeatureWords& QueryCpuFeatures() {
    // The static initialiser runs once, on the first call. If the processor lacks the query, the
    // words stay zero and read as no features.
    static const CpuFeatureWords words = [] {
        CpuFeatureWords w{};
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d))
            w = {a, b, c, d};
        return w;
    }();
    return words;
}

CDXTransformLibrary::CDXTransformLibrary(const char* workPath, CGeometryProcessor* processor) {
    (void)workPath;
    for (Stack& stack : stacks_) {
        void* storage = AllocAligned(sizeof(Matrix4) * kStackDepth);
        if (!storage)
            throw std::bad_alloc();
        stack.matrices = static_cast<Matrix4*>(storage);
        for (int i = 0; i < kStackDepth; ++i)
            new (&stack.matrices[i]) Matrix4();
    }
    QueryCpuFeatures();
    DebugTrace("Acquiring geometry processor from transform library.\n");
    processor_ = processor ? processor : GetTLPipeline();
}

CDXTransformLibrary::~CDXTransformLibrary() {
    // The processor is borrowed, so it is let go here and not deleted.
    processor_ = nullptr;
    for (Stack& stack : stacks_) {
        FreeAligned(stack.matrices);
        stack.matrices = nullptr;
    }
}

bool CDXTransformLibrary::ValidStack(int stack, const char* operation) const {
    if (stack >= 0 && stack < kStackCount)
        return true;
    DebugTrace("CDXTransformLibrary::%s.\nNo matrix stack %d.\n", operation, stack);
    return false;
}

bool CDXTransformLibrary::PushMatrix(const Matrix4& matrix, int stack) {
    if (!ValidStack(stack, "PushMatrix"))
        return false;
    Stack& s = stacks_[stack];
    if (s.depth >= kStackDepth) {
        DebugTrace("CDXTransformLibrary::PushMatrix.\nMatrix stack %d is full.\n", stack);
        return false;
    }
    // Each entry holds the whole product so far: pushing A, B, C stores A, AB, ABC. PopMatrix
    // therefore only lowers the depth to bring the earlier product back.
    if (s.depth == 0)
        s.matrices[0] = matrix;
    else
        Matrix4Multiply(&s.matrices[s.depth], s.matrices[s.depth - 1], matrix);
    ++s.depth;
    return true;
}

bool CDXTransformLibrary::PopMatrix(int stack) {
    if (!ValidStack(stack, "PopMatrix"))
        return false;
    Stack& s = stacks_[stack];
    if (s.depth <= 0) {
        DebugTrace("CDXTransformLibrary::PopMatrix.\nMatrix stack %d is empty.\n", stack);
        return false;
    }
    --s.depth;
    return true;
}

// The reference points into the stack's own storage, so a pop followed by a push on the same stack
// overwrites what the caller sees. Copy the matrix if it must outlast that.
const Matrix4& CDXTransformLibrary::TopMatrix(int stack) const {
    if (!ValidStack(stack, "TopMatrix"))
        return kIdentity;
    const Stack& s = stacks_[stack];
    if (s.depth <= 0) {
        DebugTrace("CDXTransformLibrary::TopMatrix.\nMatrix stack %d is empty.\n", stack);
        return kIdentity;
    }
    return s.matrices[s.depth - 1];
}

int CDXTransformLibrary::GetDepth(int stack) const {
    return ValidStack(stack, "GetDepth") ? stacks_[stack].depth : 0;
}

void CDXTransformLibrary::ResetStacks() {
    for (Stack& s : stacks_)
        s.depth = 0;
}

// The field of view is the full horizontal angle in radians. The usual cotangent form is
// multiplied through by sin(a), so w is z * sin(a) and the divide cancels the factor. With near 1
// and far 101, z = 1 gives depth 0 and z = 101 gives 101s / 101s = 1. Near and far must differ.
Matrix4* CDXTransformLibrary::Perspective(Matrix4* out, float fieldOfView, float aspect, float nearDistance,
                                          float farDistance) {
    Matrix4& m = *out;
    std::fill(m.m, m.m + 16, 0.0f);
    const float a = fieldOfView / 2.0f;
    const float c = std::cos(a), s = std::sin(a);
    m(0, 0) = c;
    m(1, 1) = c * aspect;
    m(2, 2) = s * farDistance / (farDistance - nearDistance);
    m(2, 3) = -nearDistance * m(2, 2);
    m(3, 2) = s;
    return out;
}

Matrix4* CDXTransformLibrary::ViewMatrix(Matrix4* out, const CPositionedObject& object) {
    return ViewMatrix(out, object.GetLocalOrientation(), object.GetLocalPosition());
}

Matrix4* CDXTransformLibrary::ViewMatrix(Matrix4* out, const Quaternion& orientation,
                                         const Vector3& position) {
    Vector3 axes[3];
    QuaternionAxisX(axes[0], orientation);
    QuaternionAxisY(axes[1], orientation);
    QuaternionAxisZ(axes[2], orientation);
    Matrix4& m = *out;
    for (int r = 0; r < 3; ++r) {
        m(r, 0) = axes[r].x;
        m(r, 1) = axes[r].y;
        m(r, 2) = axes[r].z;
        // Moves the viewer to the origin: with unturned axes and position (5, 0, 0) the fourth
        // column starts with -5, so the point (5, 0, 0) maps to 0.
        m(r, 3) = -VectorDot(axes[r], position);
    }
    m(3, 0) = 0.0f;
    m(3, 1) = 0.0f;
    m(3, 2) = 0.0f;
    m(3, 3) = 1.0f;
    return out;
}

// ViewportMatrix negates y as well, so in viewport x flip x projection the two signs cancel and a
// larger view y gives a larger pixel y.
Matrix4* CDXTransformLibrary::FlipMatrix(Matrix4* out) {
    *out = Matrix4{};
    (*out)(1, 1) = -1.0f;
    return out;
}

// For 640 x 480, e = 320 and f = 240: after the divide, x from -1 to 1 covers 0 to 640 and y = 1
// lands on 0. The rectangle's left and top do not enter the result.
Matrix4* CDXTransformLibrary::ViewportMatrix(Matrix4* out, const ViewRect& rect) {
    // Odd sizes lose their half pixel.
    const float e = static_cast<float>((std::int64_t(rect.right) - rect.left) >> 1);
    const float f = static_cast<float>((std::int64_t(rect.bottom) - rect.top) >> 1);
    Matrix4& m = *out;
    std::fill(m.m, m.m + 16, 0.0f);
    m(0, 0) = e;
    m(0, 3) = e;
    m(1, 1) = -f;
    m(1, 3) = f;
    m(2, 2) = 1.0f;
    m(3, 3) = 1.0f;
    return out;
}

Quaternion* CDXTransformLibrary::HorizontalRotation(const Vector3& d, Quaternion* out) {
    const float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
    // Written as a negated comparison so that a NaN length also takes the identity branch.
    if (!(horizontal > 0.0f)) {
        DebugTrace("CDXTransformLibrary::HorizontalRotation.\nDirection has no horizontal part.\n");
        *out = kIdentityQuaternion;
        return out;
    }
    const float s = 1.0f / horizontal;
    const float c = ClampUnit(d.x * s);
    const float angle = std::acos(c);
    // acos gives only 0 to pi, so the sign of y picks the way to turn. Direction (0, 2, 5) has c =
    // 0, hence 90 degrees about -z, which takes +y onto +x.
    const Vector3 axis{0.0f, 0.0f, d.y * s > 0.0f ? -1.0f : 1.0f};
    QuaternionFromAxisAngle(*out, axis, angle);
    return out;
}

// Flattens points onto z = 0 along the turned direction, which needs a z part because both shears
// divide by it. Direction (3, 4, -5) turns to (5, 0, -5), so the x shear is 1 and a point at
// height 2 moves by 2 in x.
Matrix4* CDXTransformLibrary::ShadowMatrix(Matrix4* out, const Vector3& direction) {
    Quaternion q;
    HorizontalRotation(direction, &q);
    Vector3 turned;
    QuaternionRotateVector(turned, q, direction);
    *out = Matrix4{};
    (*out)(0, 2) = -turned.x / turned.z;
    (*out)(1, 2) = -turned.y / turned.z;
    (*out)(2, 2) = 0.0f;
    return out;
}

// The cube is tried first, and the box only if the cube leaves the matter open. Bounds with
// neither flag count as crossing, which costs clipping but drops nothing.
int CDXTransformLibrary::TestBounds(const BoundsRecord& b) const {
    const Matrix4& m = TopMatrix(kStackObjectToClip);
    const Vector3 centre{b.centre[0], b.centre[1], b.centre[2]};
    if (b.flags & kBoundsCube) {
        const float r = b.radius;
        Vector3 corners[8];
        // Bits 0, 1 and 2 of i choose the side in x, y and z: i = 5 gives +r, -r, +r.
        for (int i = 0; i < 8; ++i)
            corners[i] = {centre.x + ((i & 1) ? r : -r), centre.y + ((i & 2) ? r : -r),
                          centre.z + ((i & 4) ? r : -r)};
        const int result = TestCorners(m, corners);
        if (result != kClipCrossing)
            return result;
    }
    if (b.flags & kBoundsBox) {
        Vector3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = {centre.x + ((i & 1) ? b.second[0] : b.first[0]),
                          centre.y + ((i & 2) ? b.second[1] : b.first[1]),
                          centre.z + ((i & 4) ? b.second[2] : b.first[2])};
        const int result = TestCorners(m, corners);
        if (result != kClipCrossing)
            return result;
    }
    return kClipCrossing;
}

// On kClipOutside neither out nor codes is written, so the caller must test the result before
// reading them. Null bounds take the clipping path.
int CDXTransformLibrary::TransformWithBounds(const PositionBlock* blocks, PointRecord* out,
                                             std::uint8_t* codes, std::uint32_t blockCount,
                                             const BoundsRecord* bounds) {
    const int r = bounds ? TestBounds(*bounds) : kClipCrossing;
    if (r == kClipInside) {
        processor_->TransformScreen(TopMatrix(kStackObjectToScreen), blocks, out, blockCount);
        // The screen transform is not given codes, so they are cleared here, four per block: 3
        // blocks clear 12.
        std::fill(codes, codes + 4ull * blockCount, std::uint8_t{0});
        return kClipInside;
    }
    if (r == kClipCrossing)
        return processor_->TransformClip(TopMatrix(kStackObjectToClip), blocks, out, codes, blockCount);
    return kClipOutside;
}

// Unlike TransformWithBounds, both paths use the object-to-clip matrix, and there is one code per
// point instead of four per block.
int CDXTransformLibrary::TransformGridWithBounds(const PointRecord* points, PointRecord* out,
                                                 std::uint8_t* codes, std::uint32_t count,
                                                 const BoundsRecord* bounds) {
    const int r = bounds ? TestBounds(*bounds) : kClipCrossing;
    if (r == kClipInside) {
        processor_->TransformGrid(TopMatrix(kStackObjectToClip), points, out, count);
        std::fill(codes, codes + count, std::uint8_t{0});
        return kClipInside;
    }
    if (r == kClipCrossing)
        return processor_->TransformGridClip(TopMatrix(kStackObjectToClip), points, out, codes, count);
    return kClipOutside;
}
