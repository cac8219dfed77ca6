// Lightning bolts: a table of 32 shape rows read from "lightning.dat", bolt
// segments whose sideways offsets are B-spline blends of those rows over
// random time knots, and the bolt of a main line and six branches drawn as
// textured ribbons with glow balls at the ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_manager.h"
#include "foundation/random.h"
#include "render/draw_helpers.h"
#include "render/geometry_types.h"

class CVisualizator;
class IEffectsWorld;

inline constexpr int kShapeRows = 32;
inline constexpr int kShapeColumns = 400;
inline constexpr std::size_t kShapeTableBytes = std::size_t(kShapeRows) * kShapeColumns * 4;

using ShapeTable = float[kShapeRows][kShapeColumns];
// The process-wide table, zero until loaded.
ShapeTable& LightningShapeTable();
// Reads the rows from the bytes of "lightning.dat" (little-endian floats,
// row by row). A short entry leaves the missing rows zero; bytes past the
// table are ignored. Answers the number of whole rows read.
int ParseLightningTable(const std::uint8_t* data, std::size_t size, ShapeTable& table);
// Loads "lightning.dat" of "gfx.res" in the resource path: 1, or 0 with a log
// line when the pack or the entry is missing (bolts are then straight).
int LoadLightningTable(const std::string& resourcePath);

struct BoltKnot {
    std::int32_t row0 = 0;
    std::int32_t row1 = 0;
    float amp0 = 0.0f;
    float amp1 = 0.0f;
    void Randomize(CRandom& random, float length);
    // Weights (c0, c1) scaled to the length; both 0 give a knot of no weight.
    void FromComponents(float c0, float c1, float length);
};

struct BoltSegment {
    Vector3 start;
    Vector3 dirU;
    Vector3 dirV;
    Vector3 step;
    BoltKnot knotsU[3];
    BoltKnot knotsV[3];
    float clock = 0.0f;
    std::vector<PointRecord> points;
    float width = 0.0f;

    int GetPointCount() const { return int(points.size()); }
    // False, nothing changed, for an end that is not finite.
    bool SetEnds(const Vector3& from, const Vector3& to);
    void EvaluateOffsets(CRandom& random, float now, float* curveU, float* curveV, float amplitude);
    void Build(CRandom& random, float now, float amplitude);
    void ExtendBounds(Vector3& lo, Vector3& hi) const;
    void RandomizeKnots(CRandom& random, float amplitude);
    Vector3 EndPoint() const;
};

class CLightningManager;

class CLightning : public CBaseObject {
public:
    static constexpr int kBranches = 6;

    explicit CLightning(CLightningManager* manager) : manager_(manager) {}
    ~CLightning() override;

    int Init() override;
    void Done() override;
    int Segment() override { return 0; }
    const char* GetClassName() const override { return "CLightning"; }
    int GetClassCode() const override { return 30; }

    void SetUp(const Vector3& start, const Vector3& end, float kind, bool demon);
    void MoveEnds(const Vector3& start, const Vector3& end);
    void UpdateShapes();
    void UpdateBounds();
    int Draw(CVisualizator& device);
    void DrawGlow(CVisualizator& device, const Vector3& point, float radius);

    bool IsSetUp() const { return setUp_; }
    float GetKind() const { return kind_; }
    float GetSway() const { return sway_; }
    const BoltSegment& GetMain() const { return main_; }
    const BoltSegment& GetBranch(int i) const { return branches_[i]; }
    const BoundsRecord& GetBounds() const { return bounds_; }
    float GetFraction(int i) const { return fractions_[i]; }

private:
    float Amplitude() const { return kind_ > 0.0f ? 1.5f : (kind_ < 0.0f ? 1.0f : 2.0f); }
    float BoltClock();
    CRandom& Random();
    void ReleaseTextures();
    Vector3 RandomOffset(float r);

    CLightningManager* manager_;
    TextureReference bolt_;
    TextureReference glow_;
    BoundsRecord bounds_{};
    BoltSegment main_;
    BoltSegment branches_[kBranches];
    float fractions_[kBranches] = {};
    float kind_ = 1.0f;
    float sway_ = 0.1f;
    bool setUp_ = false;
};

class CLightningManager : public CBaseManager {
public:
    CLightningManager() = default;
    ~CLightningManager() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CLightningManager"; }
    int GetClassCode() const override { return 45; }
    CBaseObject* CreateInstant(int type) override;

    // A registered bolt with one reference for the creator (and one the
    // manager holds until the next draw).
    CLightning* CreateBolt();
    // Draws every bolt, then lets go of the holds. 1.
    int DrawAll(CVisualizator& device);
    void Hold(CLightning* bolt);

    void SetEffectsWorld(IEffectsWorld* world) { world_ = world; }
    IEffectsWorld* GetEffectsWorld() const { return world_; }
    void SetResourcePath(const std::string& path) { resourcePath_ = path; }
    int GetHoldCount() const { return int(holds_.size()); }

private:
    IEffectsWorld* world_ = nullptr;
    std::string resourcePath_;
    std::vector<CLightning*> holds_;
};
