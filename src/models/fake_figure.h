// Node figures: the mesh of one mesh object of an exported scene, kept by a
// display-only unit. The reader fills the welded vertices, faces and material
// groups; the loader merges coincident vertices, moves the mesh into its
// object's local space and builds the arrays that a figure draws. A node
// figure itself is never drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/positioned_object.h"
#include "models/figure_file.h"
#include "models/typed_aligned_array.h"
#include "render/geometry_types.h"

struct AmfSceneObject;

// Every vertex number of a node figure, the padding of its lighting records
// included, must fit the 16-bit wedges, indices and lighting records.
inline constexpr std::uint32_t kMaxNodeVertices = 0xFFFC;

struct FakeFace {
    std::uint32_t position[3] = {0, 0, 0};
    std::uint32_t texCoord[3] = {0, 0, 0};
    std::uint32_t normal[3] = {0, 0, 0};
    Vector3 planeNormal;
    float planeDistance = 0.0f;
};

struct AmfMaterialGroup {
    std::string name;
    std::vector<std::uint32_t> faces;
};

class CFakeFigure : public CPositionedObject {
public:
    static constexpr int kClassCode = 71;

    int Init() override { return 1; }
    void Done() override {}
    int Segment() override { return 0; }
    const char* GetName() const override { return name.c_str(); }
    void Load(CStream&) override {}
    void Save(CStream&) override {}
    const char* GetClassName() const override { return "CFakeFigure"; }
    int GetClassCode() const override { return kClassCode; }
    void WritePosition(CStream&) override {}
    void ReadPosition(CStream&) override {}

    // Bounding box of the positions: centre, corners relative to it, radius.
    void ComputeBounds();

    std::string name;
    CTypedAlignedArray<PositionBlock> positionBlocks;
    CTypedAlignedArray<PositionBlock> normalBlocks;
    std::vector<Vector3> positions;
    CTypedAlignedArray<FigureTexCoord> texCoords;
    // One per position: a normal's number is its position's number.
    std::vector<Vector3> normals;
    CTypedAlignedArray<FigureWedge> wedges;
    CTypedAlignedArray<LightingRecord> lighting;
    CTypedAlignedArray<std::uint16_t> indices;
    std::vector<FakeFace> faces;
    std::vector<AmfMaterialGroup> groups;
    Vector3 centre;
    Vector3 lowerCorner;
    Vector3 upperCorner;
    float radius = 0.0f;
    std::int32_t materialType = 0;
    std::int32_t textureType = 0;
};

using CFakeFigureArray = std::vector<std::unique_ptr<CFakeFigure>>;

// Merges positions closer than 0.00001 into the first of them (morph frames
// follow the kept positions), then texture coordinates likewise, and renumbers
// the faces. Node figure i goes with scene object i.
void WeldVerticesAMF(CFakeFigureArray& figures, std::vector<AmfSceneObject>& objects);
// Positions in blocks of four; unused lanes repeat the first position.
void BuildPositionBlocksAMF(CFakeFigureArray& figures);
// Face planes, one normal per position (the normalised sum of the planes of
// the faces using it) and normal blocks.
void BuildNormalsAMF(CFakeFigureArray& figures);
// Sorted wedges, the indices into them and sorted, padded lighting records.
void BuildWedgesAMF(CFakeFigureArray& figures);

// The same for one node figure.
void WeldNodeFigure(CFakeFigure& figure, AmfSceneObject* object);
void BuildNodePositionBlocks(CFakeFigure& figure);
void BuildNodeNormals(CFakeFigure& figure);
void BuildNodeWedges(CFakeFigure& figure);
