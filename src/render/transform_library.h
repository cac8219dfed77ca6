// The transform library: the geometry processor, sixteen matrix stacks that
// the render device and the drawing code fill, the builders of the
// projection, flip, viewport, view and shadow matrices, and the frustum test
// of bounding volumes that chooses between the clipping and the plain
// transform.
#pragma once

#include <cstdint>

#include "foundation/vector_math.h"
#include "render/dx_object.h"
#include "render/geometry_processor.h"
#include "render/geometry_types.h"

class CPositionedObject;

// Stack roles.
inline constexpr int kStackViewportProjection = 0; // viewport x flip x projection
inline constexpr int kStackObjectToScreen = 1;
inline constexpr int kStackObjectToClip = 2;
inline constexpr int kStackObjectToWorld = 3;
inline constexpr int kStackViewToClip = 5; // flip x projection x view
inline constexpr int kStackProjection = 6;
inline constexpr int kStackFlip = 7;
inline constexpr int kStackViewport = 8;
inline constexpr int kStackView = 9;
inline constexpr int kStackShadow = 10;
inline constexpr int kStackDecal = 14;

// A screen rectangle in pixels.
struct ViewRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// The four words of the processor feature query (function 1), kept for the
// whole process.
struct CpuFeatureWords {
    std::uint32_t eax;
    std::uint32_t ebx;
    std::uint32_t ecx;
    std::uint32_t edx;
};
const CpuFeatureWords& QueryCpuFeatures();

class CDXTransformLibrary : public CDXObject {
public:
    static constexpr int kStackCount = 16;
    static constexpr int kStackDepth = 16;

    // The transform stage is linked in; processor null takes the process-wide
    // one. The work path is where the original looked for the stage's file.
    explicit CDXTransformLibrary(const char* workPath, CGeometryProcessor* processor = nullptr);
    ~CDXTransformLibrary() override;

    CGeometryProcessor* GetGeometryProcessor() const { return processor_; }

    // An empty stack takes a copy; otherwise the new top is old top x matrix.
    // A full stack refuses (false, with a trace).
    bool PushMatrix(const Matrix4& matrix, int stack);
    // Lowers the depth by one; an empty stack refuses (false, with a trace).
    bool PopMatrix(int stack);
    // The top matrix; an empty stack gives the identity (with a trace).
    const Matrix4& TopMatrix(int stack) const;
    int GetDepth(int stack) const;
    // Every depth back to 0, before the view is rebuilt.
    void ResetStacks();

    static Matrix4* Perspective(Matrix4* out, float fieldOfView, float aspect, float nearDistance,
                                float farDistance);
    static Matrix4* ViewMatrix(Matrix4* out, const CPositionedObject& object);
    static Matrix4* ViewMatrix(Matrix4* out, const Quaternion& orientation, const Vector3& position);
    static Matrix4* FlipMatrix(Matrix4* out);
    static Matrix4* ViewportMatrix(Matrix4* out, const ViewRect& rect);
    static Matrix4* ShadowMatrix(Matrix4* out, const Vector3& direction);
    // Turns the direction's horizontal part onto +x. A direction without a
    // horizontal part gives the identity.
    static Quaternion* HorizontalRotation(const Vector3& direction, Quaternion* out);

    // Against the top of stack 2: 0 inside, 1 crossing, 2 outside.
    int TestBounds(const BoundsRecord& bounds) const;
    int TransformWithBounds(const PositionBlock* blocks, PointRecord* out, std::uint8_t* codes,
                            std::uint32_t blockCount, const BoundsRecord* bounds);
    int TransformGridWithBounds(const PointRecord* points, PointRecord* out, std::uint8_t* codes,
                                std::uint32_t count, const BoundsRecord* bounds);

private:
    struct Stack {
        Matrix4* matrices = nullptr; // kStackDepth entries, 32-byte aligned
        std::int32_t depth = 0;
    };
    bool ValidStack(int stack, const char* operation) const;

    CGeometryProcessor* processor_;
    Stack stacks_[kStackCount];
};
