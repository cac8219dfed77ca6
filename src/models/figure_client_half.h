// The client half of a figure: draws it. The simple draw uses the figure's
// colours as they are; the full draw lights the figure first (or gives it
// constant colours), can draw with two textures, and can hand the work to the
// shared figure mesh of the figure's owner. Both animate textures, cull by
// the figure's bounds, add animation offsets and report the screen rectangle.
#pragma once

#include <cstdint>

#include "models/figure_half.h"
#include "render/transform_library.h"
#include "render/visualizator.h"

class CFigure;
class CFigureMesh;
class CMaterial;
class CTexture;
class CVisualizator;
class IFigureDrawDevice;

// What drawing reads of the client world: its time in ticks (tick count plus
// the main loop's interpolation fraction), its flags word (0x4000 shows the
// bounds boxes) and the render device (current light, polylines). None
// installed: time 0, flags 0, no render device.
class IFigureDrawEnvironment {
public:
    virtual ~IFigureDrawEnvironment() = default;
    virtual float GetClientTime() = 0;
    virtual std::int32_t GetWorldFlags() = 0;
    virtual CVisualizator* GetRenderDevice() = 0;
};
IFigureDrawEnvironment* SetFigureDrawEnvironment(IFigureDrawEnvironment* environment);

// An object that owns figures as parts. A figure's figure owner, when set,
// is one of these; the full draw then uses the owner's shared mesh.
class CFigureOwner {
public:
    virtual ~CFigureOwner() = default;
    // The shared render mesh, or none.
    virtual CFigureMesh* GetFigureMesh() = 0;
};

// World flag that shows every drawn figure's bounds box.
inline constexpr std::int32_t kWorldShowBounds = 0x4000;
// Half flag: the figure has an animated texture.
inline constexpr std::int32_t kHalfAnimatedTexture = 0x200;

class CFigureClientSpecific : public CFigureSpecific {
public:
    static constexpr int kKind = 69;
    static constexpr int kClassCode = 54;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CFigureClientSpecific"; }
    int GetClassCode() const override { return kClassCode; }

    // Always 1; a culled or hidden figure simply stays without flag 0x40.
    int Draw(IFigureDrawDevice& device, std::int32_t unused0, std::int32_t unused1, std::int32_t unused2,
             std::uint8_t fog, ViewRect* rect);
    int DrawFull(IFigureDrawDevice& device, const LightList& lights, CMaterial* material, std::uint8_t fog,
                 ViewRect* rect, CTexture* first, CTexture* second);
    // Texture offsets of the animated texture types at time t (ticks).
    void SetTextureFrame(float time);
    void DrawBoundsBox(CVisualizator* renderDevice);

    const ViewRect& GetScreenRect() const { return rect_; }
    const float* GetColourFactors() const { return factors_; }

private:
    // False when the figure's arrays do not hold together (topology shared
    // by a copy outliving the positions it was made for).
    bool CheckArrays();
    int TestBounds(IFigureDrawDevice& device);
    void AnimateTexture();
    void LightFigure(IFigureDrawDevice& device, const LightList& lights, CMaterial* material,
                     std::uint8_t fog, CFigureMesh* mesh);
    void ReportRect(ViewRect* rect, int result, const ViewRect& drawn);

    ViewRect rect_{0, 0, 0, 0};
    float factors_[3] = {1.0f, 1.0f, 1.0f};
    // The arrays last found sound.
    const void* checkedKey_[6] = {};
    std::uint32_t checkedCounts_[6] = {};
    bool checked_ = false;
};

// Installs the figure client half's maker (kind 69) in the client-half factory.
void RegisterFigureClientHalf();

// For callers that see the figure only as declared: its flags, its half and
// its managed-object side.
std::int32_t GetFigureFlags(const CFigure* figure);
CFigureClientSpecific* GetFigureClientHalf(const CFigure* figure);
CBaseObject* GetFigureObject(CFigure* figure);

// The client world's figure-half source for the figure manager: registers
// kind-69 halves with the client-half factory.
class CClientFigureHalfFactory final : public CFigureHalfFactory {
public:
    explicit CClientFigureHalfFactory(CBaseManager* halves) : halves_(halves) {}
    CFigureSpecific* RegisterFigureHalf() override;

private:
    CBaseManager* halves_;
};

// Inverts an object-to-world matrix (column vectors, translation in the
// fourth column): the 3 x 3 part by cofactors over the determinant, the
// translation by the negated product. False for a singular matrix.
bool InvertObjectMatrix(const Matrix4& m, Matrix4& out);
