// The client world's ground as shadows and prints are laid on it: the
// terrain's triangles and the meshes of the objects that carry bridge
// surfaces, clipped to a projection volume.
#pragma once

#include <cstddef>
#include <vector>

#include "terrain/decal_builder.h"
#include "terrain/terrain_prints.h"

class CMapObject;
class CWorldClient;

class CWorldGroundProjection : public IGroundProjection {
public:
    explicit CWorldGroundProjection(CWorldClient& world) : world_(world) {}

    // Heights over bridges.
    float GetGroundHeight(float x, float y) override;
    // The prints' form: terrain under bridges skipped, bridges included.
    void ProjectOntoGround(CDecalMesh& mesh, const PositionBlock& rectangle, const Vector3& direction,
                           const Vector3& origin, float depth) override;
    void Project(CDecalMesh& mesh, const PositionBlock& rectangle, const Vector3& direction,
                 const Vector3& origin, float depth, bool skipTerrainUnderBridges, bool includeBridges);

    // The transformed vertices of one part, kept from call to call. The
    // capacity always covers the mesh; it grows by an eighth of itself, at
    // least 4 and at most 1024 more, or to what is needed when that is more.
    std::size_t GetScratchCapacity() const { return scratch_.capacity(); }
    static std::size_t GrownCapacity(std::size_t capacity, std::size_t needed);

private:
    void AddObjectMeshes(CMapObject& object);

    CWorldClient& world_;
    DecalBuilder builder_;
    std::vector<Vector3> scratch_;
};
