// Figures: one placed mesh each (a part of a unit or map object, the sky
// dome, an interface picture), blended once at load by the owner's three
// build coefficients, with a world matrix, bounds for culling, per-vertex
// offsets from animation and per-normal colours from lighting.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/positioned_object.h"
#include "models/figure_file.h"
#include "models/typed_aligned_array.h"
#include "render/figure_flags.h"
#include "render/geometry_types.h"

class CFigureOwner;
class CFigureSpecific;
class CDXTransformLibrary;
class CGeometryProcessor;
class IGraphicsProcessor;
struct CTriangleRecord;

// What the drawing half reads: every array with its count.
using FigureDrawDescription = FigurePartArrays;

// The transform stage figures hand their bounds to when they load; the
// process-wide one unless replaced (tests).
CGeometryProcessor* SetFigureGeometryProcessor(CGeometryProcessor* processor);
CGeometryProcessor* GetFigureGeometryProcessor();

class CFigure : public CPositionedObject {
public:
    static constexpr int kClassCode = 68;

    CFigure() = default;
    ~CFigure() override;

    int Init() override;
    void Done() override;
    const char* GetName() const override { return name_.c_str(); }
    const char* GetClassName() const override { return "CFigure"; }
    int GetClassCode() const override { return kClassCode; }

    void TransformBy(const Quaternion& q, const Vector3& offset) override;
    // The figure's stream form (geometry, file bounds, material and texture type).
    void WritePosition(CStream& file) override;

    // Copies placement, name, the topology pointers and counts (shared, not
    // duplicated), file bounds, material number and texture type.
    virtual void Copy(const CFigure& other);
    // Reads a figure image at the position and advances it. 1 when the figure
    // is loaded (also when it already was), 0 when the image was refused (the
    // reason goes to the trace and the figure stays unloaded). The base only
    // marks the figure loaded.
    virtual int LoadImage(ImageCursor& position, float a, float b, float c);

    // The current-layout bounds block at the position, into the file bounds
    // and the bounds record. The image must already be measured.
    void ReadBounds(const std::uint8_t* image, const FigureLayout& layout, float a, float b, float c);

    void SetName(const std::string& name) { name_ = name; }
    const std::string& GetFolder() const { return folder_; }
    void SetFolder(const std::string& folder) { folder_ = folder; }
    // The object the figure is a part of, for its own use; the figure never
    // looks at it.
    void* GetOwnerData() const { return ownerData_; }
    void SetOwnerData(void* owner) { ownerData_ = owner; }
    // The owner whose shared mesh the full draw uses, or none. Kept apart from
    // the owner data, which map objects and interface elements point at
    // themselves.
    CFigureOwner* GetFigureOwner() const { return figureOwner_; }
    void SetFigureOwner(CFigureOwner* owner) { figureOwner_ = owner; }

    // Releases the current half after clearing its link, then holds the new one.
    CFigureSpecific* SetClientHalf(CFigureSpecific* half);
    CFigureSpecific* GetClientHalf() const { return clientHalf_; }

    const FigureDrawDescription& GetDrawDescription() const { return draw_; }
    FigureDrawDescription& GetDrawDescription() { return draw_; }
    std::uint32_t GetVertexCount() const { return 4 * draw_.positionCount; }

    // The offsets become a copy of the given ones (same count).
    void SetVertexOffsets(const Vector3* offsets, int count);
    int GetVertexOffsetCount() const { return offsets_.GetSize(); }
    const Vector3* GetVertexOffsets() const { return offsets_.GetData(); }
    // The offsets that may be applied: never more than the figure's vertices.
    int GetUsableOffsetCount() const;
    // Copies the position blocks to `out` (room for positionCount blocks) and
    // adds the usable offsets. Shared by every path that draws with offsets.
    void CopyOffsetPositions(PositionBlock* out) const;

    void UpdateBounds();
    // Widens (max x, y, z, min x, y, z) by the figure's box under its placement.
    void ExpandExtent(float extent[6]) const;
    // One projected point per vertex through the transform stage; 4 x blocks.
    int ProjectVertices(CGeometryProcessor& geometry, const Matrix4& matrix, ProjectedPoint* out,
                        const PixelMapping* mapping);
    // The same through the transform library's stage.
    int ProjectVertices(const CDXTransformLibrary& library, const Matrix4& matrix, ProjectedPoint* out,
                        const PixelMapping* mapping);
    // Every triangle with its texture coordinates to the shadow rasteriser; 4 x blocks.
    int RasterizeTriangles(IGraphicsProcessor& rasteriser, const ProjectedPoint* points,
                           CTriangleRecord& record);

    float GetTextureOffsetU() const { return textureU_; }
    float GetTextureOffsetV() const { return textureV_; }
    void SetTextureOffsets(float u, float v) {
        textureU_ = u;
        textureV_ = v;
    }
    std::uint32_t GetConstantColour() const { return constantColour_; }
    std::uint32_t GetConstantSpecular() const { return constantSpecular_; }
    void SetConstantColours(std::uint32_t colour, std::uint32_t specular) {
        constantColour_ = colour;
        constantSpecular_ = specular;
    }
    const Matrix4& GetFigureWorldMatrix() const { return worldMatrix_; }
    std::uint32_t GetMaterialNumber() const { return material_; }
    std::uint32_t GetTextureType() const { return textureType_; }
    // What a model set's entry gives a part before its image loads (the image
    // then holds the same two words).
    void SetTextureSet(std::uint32_t textureType, std::uint32_t material) {
        textureType_ = textureType;
        material_ = material;
    }
    const FigureFileBounds& GetFileBounds() const { return fileBounds_; }
    const BoundsRecord& GetBoundsRecord() const { return bounds_; }
    BoundsRecord& GetBoundsRecord() { return bounds_; }
    CTypedAlignedArray<std::uint32_t>& GetColours() { return colours_; }
    CTypedAlignedArray<std::uint32_t>& GetSpeculars() { return speculars_; }

protected:
    // Common tail of every reader: draw description counts, colour arrays, loaded flag.
    void SizeColourArrays();
    void TraceRefusal(const char* reader, const std::string& reason) const;
    // The start of reading an image, alike for both kinds: measures it (a
    // refusal goes to the trace under `reader`), takes material, texture type
    // and bounds, blends the positions, copies the normals and sizes the
    // colour arrays. 0 when refused.
    int ReadImageGeometry(const std::uint8_t* image, std::uint64_t size, float a, float b, float c,
                          bool current, const char* reader, FigureLayout& layout,
                          CTypedAlignedArray<PositionBlock>& positions,
                          CTypedAlignedArray<PositionBlock>& normals);

    CFigureSpecific* clientHalf_ = nullptr;
    void* ownerData_ = nullptr;
    CFigureOwner* figureOwner_ = nullptr;
    FigureDrawDescription draw_;
    float textureU_ = 0.0f;
    float textureV_ = 0.0f;
    std::uint32_t constantColour_ = 0xFFFFFFFF;
    std::uint32_t constantSpecular_ = 0xFFFFFFFF;
    Matrix4 worldMatrix_;
    std::string name_;
    std::string folder_;
    CTypedAlignedArray<Vector3> offsets_;
    CTypedAlignedArray<std::uint32_t> colours_;
    CTypedAlignedArray<std::uint32_t> speculars_;
    std::uint32_t material_ = 0;
    std::uint32_t textureType_ = 0;
    FigureFileBounds fileBounds_;
    BoundsRecord bounds_{};
};

// Owns every array it draws.
class CCopiedFigure : public CFigure {
public:
    static constexpr int kKind = 66;

    ~CCopiedFigure() override;

    void Done() override;
    void ReadPosition(CStream& file) override;
    int LoadImage(ImageCursor& position, float a, float b, float c) override;
    virtual int ReadFig(ImageCursor& position, float a, float b, float c);
    virtual int ReadFigOld(ImageCursor& position, float a, float b, float c);
    void MirrorX();
    void MirrorY();

    // Points the draw description at the six own arrays and sizes the colour
    // arrays to the normals (after a mesh was built into the arrays).
    void UseOwnArrays();

    CTypedAlignedArray<PositionBlock>& GetPositionArray() { return positions_; }
    CTypedAlignedArray<PositionBlock>& GetNormalArray() { return normals_; }
    CTypedAlignedArray<FigureWedge>& GetWedgeArray() { return wedges_; }
    CTypedAlignedArray<LightingRecord>& GetLightingArray() { return lighting_; }
    CTypedAlignedArray<std::uint16_t>& GetIndexArray() { return indices_; }
    CTypedAlignedArray<FigureTexCoord>& GetTexCoordArray() { return texCoords_; }

protected:
    void EmptyOwnArrays();
    void ForgetOwnArrays();
    int ReadImage(ImageCursor& position, float a, float b, float c, bool current);

    CTypedAlignedArray<PositionBlock> positions_;
    CTypedAlignedArray<PositionBlock> normals_;
    CTypedAlignedArray<FigureWedge> wedges_;
    CTypedAlignedArray<LightingRecord> lighting_;
    CTypedAlignedArray<std::uint16_t> indices_;
    CTypedAlignedArray<FigureTexCoord> texCoords_;
};

// Copies and blends positions and normals; the topology stays in the pack
// image, which must stay mapped while the figure lives.
class CMappedFigure : public CFigure {
public:
    static constexpr int kKind = 65;

    ~CMappedFigure() override;

    void Done() override;
    int LoadImage(ImageCursor& position, float a, float b, float c) override;
    virtual int ReadFig(ImageCursor& position, float a, float b, float c);
    virtual int ReadFigOld(ImageCursor& position, float a, float b, float c);

    // True when the topology is used in place (not copied for alignment).
    bool UsesImageInPlace() const { return inPlace_; }

protected:
    void EmptyOwnArrays();
    int ReadImage(ImageCursor& position, float a, float b, float c, bool current);

    CTypedAlignedArray<PositionBlock> positions_;
    CTypedAlignedArray<PositionBlock> normals_;
    // Used only when an image's arrays do not lie on their elements' alignment.
    CTypedAlignedArray<FigureWedge> wedges_;
    CTypedAlignedArray<LightingRecord> lighting_;
    CTypedAlignedArray<std::uint16_t> indices_;
    CTypedAlignedArray<FigureTexCoord> texCoords_;
    bool inPlace_ = true;
};
