// Lays a rectangle of texture projected along a direction onto the surface
// triangles under it: each triangle is clipped to the projector's unit square
// of texture coordinates and to the far side of a near plane, and what is left
// is emitted as separate triangles into three caller-owned arrays (positions
// four to a group, uv pairs, 16-bit indices) ready for the projected-mesh draw.
#pragma once

#include <cstdint>

#include "foundation/aligned_array.h"
#include "foundation/vector_math.h"
#include "render/draw_helpers.h"
#include "render/geometry_types.h"
#include "terrain/terrain_services.h"

// (u, v) pairs, one per vertex.
class CUvPairArray : public CAlignedArrayCore {
public:
    CUvPairArray() : CAlignedArrayCore(2 * sizeof(float)) {}
    float* GetData() { return static_cast<float*>(data_); }
    const float* GetData() const { return static_cast<const float*>(data_); }
};

// The three arrays of one projected mesh.
struct CDecalMesh {
    CPositionBlockArray positions;
    CUvPairArray uvs;
    CAlignedWordArray indices;
};

class DecalBuilder : public IDecalBuilder {
public:
    // The most vertices a mesh may hold: vertex numbers are 16-bit.
    static constexpr int kMaxVertices = 65536;

    // Starts a mesh (the arrays keep their storage) and sets up the
    // projector from its rectangle: corner 3 maps to (u, v) = (0, 0), corner 2
    // to (1, 0), corner 0 to (0, 1), measured across the direction. Only what
    // lies beyond 0.33 x depth before the origin along the direction stays.
    void Begin(CDecalMesh& mesh, const PositionBlock& rectangle, const Vector3& direction,
               const Vector3& origin, float depth);
    Vector3 GetProjectionDirection() override { return inputDirection_; }
    // Makes room for that many more output triangles.
    void Reserve(int triangles) override;
    // Clips one surface triangle and emits what is left, growing the arrays
    // when the reserved room is used up. Once a vertex number would pass
    // 65,535 the mesh takes no more triangles (logged once per mesh).
    void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) override;
    // False when the sphere lies wholly outside the u range or the v range.
    bool SphereInside(const Vector3& centre, float radius) const;
    // Trims the arrays to what was emitted: spare lanes of the last group
    // repeat vertex 0's position, and the uv array holds a pair for every lane
    // of every group. Lets go of the mesh.
    void End();

    int GetVertexCount() const { return vertexCount_; }
    int GetIndexCount() const { return indexCount_; }
    bool IsFull() const { return full_; }

    // A point being clipped: position and texture coordinates.
    struct ClipVertex {
        float x, y, z, u, v;
    };

private:
    void Clip(int stage, const ClipVertex& p, const ClipVertex& q, const ClipVertex& r);
    float Distance(int stage, const ClipVertex& p) const;
    void Emit(const ClipVertex& p, const ClipVertex& q, const ClipVertex& r);
    void Grow(int vertices);

    CDecalMesh* mesh_ = nullptr;
    Vector3 uAxis_{};
    Vector3 vAxis_{};
    Vector3 direction_{};
    Vector3 corner_{};
    Vector3 stepDirection_{};
    Vector3 inputDirection_{};
    Vector3 origin_{};
    float uOffset_ = 0.0f;
    float vOffset_ = 0.0f;
    float nearOffset_ = 0.0f;
    float uScale_ = 0.0f;
    float vScale_ = 0.0f;
    int vertexCount_ = 0;
    int indexCount_ = 0;
    bool full_ = false;
};

// The clip of one triangle against one stage (distances a, b, c of P, Q, R;
// inside is >= 0): 0, 1 or 2 triangles, winding kept. Exposed for tests.
int ClipTriangle(const DecalBuilder::ClipVertex& p, const DecalBuilder::ClipVertex& q,
                 const DecalBuilder::ClipVertex& r, float a, float b, float c,
                 DecalBuilder::ClipVertex out[2][3]);
