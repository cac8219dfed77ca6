// Drawing the prints: each is a projected mesh over the ground.
#include "render/d3d_visualizator.h"
#include "terrain/environment_draw.h"
#include "terrain/terrain_prints.h"

void CTerrainPrint::Draw(CD3DVisualizator& device, IGroundProjection& ground) {
    if (!visible_)
        return;
    // Comes after the visibility test, so a hidden footprint is not projected until it is
    // revealed.
    BuildMesh(ground);
    CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
    const int groups = mesh_.positions.GetSize();
    if (!d3d || groups == 0 || mesh_.indices.GetSize() == 0)
        return;
    if (!BindTextureReference(device, 0, texture_))
        return;
    d3d->ApplyStageZeroBlock(kBlockModulateDiffuse);
    ProjectedMeshParams mesh;
    mesh.positions = mesh_.positions.GetBlocks();
    mesh.texCoords = mesh_.uvs.GetData();
    mesh.blockCount = std::uint32_t(groups);
    mesh.indices = mesh_.indices.GetData();
    mesh.indexCount = std::uint32_t(mesh_.indices.GetSize());
    mesh.diffuse = DrawColour();
    // The fade sits in the top byte, so 255 gives 0xFF000000 and 128 gives 0x80000000.
    mesh.specular = std::uint32_t(s_.edgeFade) << 24;
    mesh.depthScale = 1.0f;
    d3d->DrawProjectedMesh(mesh);
}

void CTerrainPrints::Draw(CD3DVisualizator& device, IGroundProjection& ground) {
    CDXDirect3DDevice* d3d = device.GetDirect3DDevice();
    // A named object, so that it lasts until all three lists are drawn. Without a device it is
    // given null, and each print's own Draw then returns before drawing.
    CBlendedDrawState state(d3d ? d3d->GetDevice3D() : nullptr, false);
    if (bloodPrintsOn)
        for (CBloodPrint& p : blood_)
            p.Draw(device, ground);
    if (footPrintsOn)
        for (CFootPrint& p : foot_)
            p.Draw(device, ground);
    if (firePrintsOn)
        for (CFirePrint& p : fire_)
            p.Draw(device, ground);
}
