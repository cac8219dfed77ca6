// Figure meshes: the client's shared render geometry of one model at one set
// of build coefficients. Every loaded part lives in six arrays common to all
// parts, with a record per part saying where its pieces lie; parts are
// coloured, lit, drawn and projected from here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/ref_counted.h"
#include "foundation/vector_math.h"
#include "models/figure_file.h"
#include "models/typed_aligned_array.h"
#include "render/geometry_types.h"
#include "render/transform_library.h"

class CDXDirectDrawSurface;
class CFigureLoader;
class CGeometryProcessor;
class CLight;
class CMaterial;
class IFigureDrawDevice;
struct CTriangleRecord;

using FigureColourArray = CTypedAlignedArray<std::uint32_t>;

// The six arrays of a mesh, in the order the part records list them.
enum FigureMeshArray {
    kMeshPositions = 0,
    kMeshNormals,
    kMeshTexCoords,
    kMeshWedges,
    kMeshLighting,
    kMeshIndices,
    kMeshArrayCount
};

// Where one part lies in the six arrays (starts and counts in elements;
// positions and normals in blocks).
struct FigurePartRecord {
    std::int32_t start[kMeshArrayCount] = {};
    std::int32_t count[kMeshArrayCount] = {};
};

// What drawing keeps per part name: the file header's texture type and
// material number, the blended bounds, and the last draw's screen rectangle.
struct FigureDrawRecord {
    std::uint32_t textureType = 0;
    std::uint32_t material = 0;
    BoundsRecord bounds{};
    ViewRect rect{0, 0, 0, 0};
};

// The operations every figure mesh offers, with its name and draw records.
class IFigureMesh : public CRefCounted {
public:
    explicit IFigureMesh(std::string name) : name_(std::move(name)) {}

    const std::string& GetName() const { return name_; }
    // The part's draw record (made empty on first use).
    FigureDrawRecord& GetDrawRecord(const std::string& part) { return drawRecords_[part]; }
    const std::map<std::string, FigureDrawRecord>& GetDrawRecords() const { return drawRecords_; }

    virtual void ComputeScreenRect() = 0;
    virtual bool HasPart(const std::string& part) const = 0;
    virtual void ListParts(std::vector<std::string>& out) const = 0;
    virtual int EnsurePart(const std::string& part) = 0;
    virtual int RemovePart(const std::string& part) = 0;
    virtual int GetPart(const std::string& part, const PositionBlock** positions, const FigureWedge** wedges,
                        const std::uint16_t** indices, std::int32_t* positionCount,
                        std::int32_t* indexCount) const = 0;
    virtual int FillColours(const std::string& part, std::uint32_t colour, std::uint32_t specular,
                            FigureColourArray& colours, FigureColourArray& speculars) = 0;
    virtual int LightPart(const std::string& part, CLight* const* lights, std::uint32_t lightCount,
                          const CMaterial* material, std::uint8_t alpha, FigureColourArray& colours,
                          FigureColourArray& speculars) = 0;
    virtual int DrawMorphed(const std::string& part, std::uint32_t flags, FigureColourArray& colours,
                            FigureColourArray& speculars, const Vector3* offsets, int offsetCount, float u,
                            float v) = 0;
    virtual int Draw(const std::string& part, std::uint32_t flags, FigureColourArray& colours,
                     FigureColourArray& speculars, float u, float v) = 0;
    virtual int DrawOverlayMorphed(const std::string& part, std::uint32_t flags, CDXDirectDrawSurface* first,
                                   CDXDirectDrawSurface* second, FigureColourArray& colours,
                                   FigureColourArray& speculars, const Vector3* offsets, int offsetCount,
                                   float u, float v) = 0;
    virtual int DrawOverlay(const std::string& part, std::uint32_t flags, CDXDirectDrawSurface* first,
                            CDXDirectDrawSurface* second, FigureColourArray& colours,
                            FigureColourArray& speculars, float u, float v) = 0;
    virtual int ProjectVertices(const std::string& part, const Vector3* offsets, int offsetCount,
                                const Matrix4& matrix, ProjectedPoint* out, const PixelMapping* mapping) = 0;
    virtual int RasterizeTriangles(const std::string& part, const ProjectedPoint* points,
                                   CTriangleRecord& record) = 0;

protected:
    std::string name_;
    std::map<std::string, FigureDrawRecord> drawRecords_;
};

class CFigureMesh : public IFigureMesh {
public:
    // The loader supplies the device and the geometry processor; it may be
    // none (a mesh that only holds geometry).
    CFigureMesh(CFigureLoader* loader, const std::string& name, float a, float b, float c);
    ~CFigureMesh() override;

    // ---- building ----
    // 1, or 0 when a part of that name exists or the arrays do not hold
    // together (an index naming an element the part does not have); then
    // nothing changes.
    int AddPart(const std::string& part, const FigurePartArrays& arrays);
    // Copies min(count, the part's blocks) blocks over the part's positions.
    int SetPartPositions(const std::string& part, const PositionBlock* blocks, std::uint32_t count);
    void SetCoefficients(float a, float b, float c);
    void GetCoefficients(float& a, float& b, float& c) const {
        a = a_;
        b = b_;
        c = c_;
    }
    std::uint64_t GetMemorySize() const;

    // ---- queries and editing ----
    void ComputeScreenRect() override;
    bool HasPart(const std::string& part) const override;
    void ListParts(std::vector<std::string>& out) const override;
    int EnsurePart(const std::string& part) override;
    int RemovePart(const std::string& part) override;
    int GetPart(const std::string& part, const PositionBlock** positions, const FigureWedge** wedges,
                const std::uint16_t** indices, std::int32_t* positionCount,
                std::int32_t* indexCount) const override;
    const FigurePartRecord* FindPart(const std::string& part) const;
    std::size_t GetPartCount() const { return parts_.size(); }

    // ---- colouring and lighting (the arrays grow to 4 x the part's normal blocks) ----
    int FillColours(const std::string& part, std::uint32_t colour, std::uint32_t specular,
                    FigureColourArray& colours, FigureColourArray& speculars) override;
    int LightPart(const std::string& part, CLight* const* lights, std::uint32_t lightCount,
                  const CMaterial* material, std::uint8_t alpha, FigureColourArray& colours,
                  FigureColourArray& speculars) override;

    // ---- drawing: the mesh path's result, 2 for a missing part ----
    int DrawMorphed(const std::string& part, std::uint32_t flags, FigureColourArray& colours,
                    FigureColourArray& speculars, const Vector3* offsets, int offsetCount, float u,
                    float v) override;
    int Draw(const std::string& part, std::uint32_t flags, FigureColourArray& colours,
             FigureColourArray& speculars, float u, float v) override;
    int DrawOverlayMorphed(const std::string& part, std::uint32_t flags, CDXDirectDrawSurface* first,
                           CDXDirectDrawSurface* second, FigureColourArray& colours,
                           FigureColourArray& speculars, const Vector3* offsets, int offsetCount, float u,
                           float v) override;
    int DrawOverlay(const std::string& part, std::uint32_t flags, CDXDirectDrawSurface* first,
                    CDXDirectDrawSurface* second, FigureColourArray& colours, FigureColourArray& speculars,
                    float u, float v) override;

    // ---- shadows: 4 x the part's blocks, 0 for a missing part ----
    int ProjectVertices(const std::string& part, const Vector3* offsets, int offsetCount,
                        const Matrix4& matrix, ProjectedPoint* out, const PixelMapping* mapping) override;
    int RasterizeTriangles(const std::string& part, const ProjectedPoint* points,
                           CTriangleRecord& record) override;

    const ViewRect& GetScreenRect() const { return rect_; }
    CFigureLoader* GetLoader() const { return loader_; }
    // The loader is going away before this mesh: keep the geometry, draw nothing.
    void DetachLoader();

    // The shared arrays (read by tests and by ground projection).
    const CTypedAlignedArray<PositionBlock>& GetPositions() const { return positions_; }
    const CTypedAlignedArray<PositionBlock>& GetNormals() const { return normals_; }
    const CTypedAlignedArray<FigureTexCoord>& GetTexCoords() const { return texCoords_; }
    const CTypedAlignedArray<FigureWedge>& GetWedges() const { return wedges_; }
    const CTypedAlignedArray<LightingRecord>& GetLighting() const { return lighting_; }
    const CTypedAlignedArray<std::uint16_t>& GetIndices() const { return indices_; }

private:
    int DrawPart(const std::string& part, std::uint32_t flags, bool overlay, CDXDirectDrawSurface* first,
                 CDXDirectDrawSurface* second, FigureColourArray& colours, FigureColourArray& speculars,
                 const Vector3* offsets, int offsetCount, float u, float v);
    // Positions of a part with the offsets added (a shared scratch array).
    const PositionBlock* OffsetPositions(const FigurePartRecord& record, const Vector3* offsets,
                                         int offsetCount);
    IFigureDrawDevice* Device() const;

    ViewRect rect_{0, 0, 0, 0};
    float a_, b_, c_;
    CTypedAlignedArray<PositionBlock> positions_;
    CTypedAlignedArray<PositionBlock> normals_;
    CTypedAlignedArray<FigureTexCoord> texCoords_;
    CTypedAlignedArray<FigureWedge> wedges_;
    CTypedAlignedArray<LightingRecord> lighting_;
    CTypedAlignedArray<std::uint16_t> indices_;
    std::map<std::string, FigurePartRecord> parts_;
    CFigureLoader* loader_;        // not counted
    CGeometryProcessor* geometry_; // the loader's device's
};
