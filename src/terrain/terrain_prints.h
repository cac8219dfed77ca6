// Short-lived marks on the ground of the client world: blood under wounded
// units, footprints under walking ones and scorch marks of fire. Each print is
// a textured rectangle whose opacity falls to zero over its lifetime; how long
// and how strongly it shows comes from the prints database by the ground's
// surface kind and the weather.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "foundation/vector_math.h"
#include "render/draw_helpers.h"
#include "terrain/decal_builder.h"

class CStream;
class CPrintsDatabase;
class CD3DVisualizator;

// A full turn and a quarter turn as the prints use them.
constexpr float kPrintFullTurn = 6.2831855f;
constexpr float kPrintQuarterTurn = 1.5707964f;
// The texture type the print atlases are made with.
constexpr int kPrintTextureType = 6;

// What the prints ask of the client world.
class IPrintsHost {
public:
    virtual ~IPrintsHost() = default;
    // The surface kind under the point (the terrain's material there).
    virtual int GetMaterialAt(float x, float y) = 0;
    // The terrain's edge fade at the point, 255 away from the map border.
    virtual std::uint8_t GetEdgeFade(float x, float y) = 0;
    // True while the weather rains or snows.
    virtual bool IsWeatherWet() = 0;
    // The world's current light colour, each component 0..1.
    virtual Vector3 GetLightColour() = 0;
};

// The client world's ground as the prints lay their mesh on it.
class IGroundProjection {
public:
    virtual ~IGroundProjection() = default;
    // The ground height at the point (clamped into the map), raised to the
    // highest bridge surface there.
    virtual float GetGroundHeight(float x, float y) = 0;
    // Projects the rectangle along the direction from the origin onto the
    // terrain and the bridges below it, into the mesh (through a decal builder).
    virtual void ProjectOntoGround(CDecalMesh& mesh, const PositionBlock& rectangle, const Vector3& direction,
                                   const Vector3& origin, float depth) = 0;
};

// The four corners of a print's rectangle around (x, y) at height z, in the
// order the projected mesh expects: local (L,-W), (-L,-W), (-L,W), (L,W)
// turned by the direction.
void PrintCorners(float x, float y, float z, float halfLength, float halfWidth, float direction,
                  Vector3 out[4]);

// Where a uv pair of the projected mesh lands in the atlas: turned about
// (0.5, 0.5) by `turn`, then scaled into the cell.
void PlacePrintUv(float& u, float& v, float turn, float cellU, float cellV, float cellWidth,
                  float cellHeight);

class CTerrainPrint {
public:
    CTerrainPrint() = default;
    virtual ~CTerrainPrint();
    CTerrainPrint(const CTerrainPrint&) = delete;
    CTerrainPrint& operator=(const CTerrainPrint&) = delete;

    // One client tick: counts down, grows, fades. Answers the ticks left; the
    // owner removes the print at 0 or below.
    virtual int Segment();
    // Refuses (false, the print unchanged) a stream cut short, a texture name
    // that is not a plain name, or a lifetime below 1.
    virtual bool Load(CStream& in);
    virtual void Save(CStream& out) const;

    // The saved part of every print.
    struct State {
        float x = 0.0f;
        float y = 0.0f;
        float halfLength = 0.0f;
        float halfWidth = 0.0f;
        float growth = 0.0f;
        std::int16_t ticksLeft = 0;
        std::string textureName;
        float cellU = 0.0f;
        float cellV = 0.0f;
        float cellWidth = 0.0f;
        float cellHeight = 0.0f;
        float textureTurn = 0.0f;
        float direction = 0.0f;
        std::uint8_t edgeFade = 255;
        float baseOpacity = 0.0f;
        std::int32_t lifetime = 1;
        std::uint32_t colour = 0xFFFFFFFF;
    };

    // Lays the mesh on the ground when it is not built: the rectangle at the
    // ground height projected straight down, every lane's uv pair turned and
    // placed in the cell, every vertex lifted by 0.01.
    void BuildMesh(IGroundProjection& ground);
    const CDecalMesh& GetMesh() const { return mesh_; }
    // Draws the print when it is visible: its mesh laid first when not
    // built, the texture on stage 0, the colour with the opacity as alpha
    // and the edge fade as the fog factor.
    void Draw(CD3DVisualizator& device, IGroundProjection& ground);

    const State& GetState() const { return s_; }
    bool IsBuilt() const { return built_ != 0; }
    bool IsVisible() const { return visible_ != 0; }
    float GetOpacity() const { return opacity_; }
    const TextureReference& GetTexture() const { return texture_; }
    // The colour with its alpha byte taken from the opacity, as drawn.
    std::uint32_t DrawColour() const;

protected:
    static bool ReadState(CStream& in, State& s);
    static void WriteState(CStream& out, const State& s);
    // Takes the loaded state, finds its texture and asks for a new projection.
    void ApplyLoaded(State s);
    void SetTexture(const char* name);

    std::uint8_t built_ = 0;
    std::uint8_t visible_ = 1;
    State s_;
    TextureReference texture_;
    float opacity_ = 1.0f;
    CDecalMesh mesh_;
};

class CBloodPrint : public CTerrainPrint {
public:
    CBloodPrint() = default;
    // A blood print spreading from `size` to `finalSize` over its first
    // min(ticks / 2, 45) ticks and turning 30 degrees over its ticks. The
    // cell code's high half is the blood kind.
    CBloodPrint(float x, float y, float size, float finalSize, float opacity, int ticks, int lifetime,
                std::uint32_t cellCode, std::uint32_t colour, bool noTracks, std::uint8_t edgeFade);

    int Segment() override;
    bool Load(CStream& in) override;
    void Save(CStream& out) const override;

    float GetTurnPerTick() const { return turnPerTick_; }
    std::int16_t GetGrowthTicksLeft() const { return growthTicksLeft_; }
    std::uint32_t GetBloodKind() const { return bloodKind_; }
    bool HasNoTracks() const { return noTracks_ != 0; }
    // The light-dependent colour, alpha kept.
    void SetColour(std::uint32_t colour) { s_.colour = colour; }

private:
    float turnPerTick_ = 0.0f;
    std::int16_t growthTicksLeft_ = 0;
    std::uint32_t bloodKind_ = 0;
    std::uint8_t noTracks_ = 0;
};

class CFootPrint : public CTerrainPrint {
public:
    CFootPrint() = default;
    // `bloodKind` -1 makes a plain footprint.
    CFootPrint(float x, float y, float halfLength, float halfWidth, float direction, float opacity, int ticks,
               int lifetime, std::uint32_t cellCode, float extraValue, bool visible, std::int32_t bloodKind,
               std::uint8_t edgeFade);

    bool Load(CStream& in) override;
    void Save(CStream& out) const override;

    float GetExtraValue() const { return extraValue_; }
    // The step's size is the distance, in units of the viewer's sight, from
    // which a hero sees the print.
    float GetRadius() const { return extraValue_; }
    std::int32_t GetBloodKind() const { return bloodKind_; }
    // Once seen, a print stays shown until it fades.
    void Reveal() { visible_ = 1; }

private:
    float extraValue_ = 0.0f;
    std::int32_t bloodKind_ = -1;
};

class CFirePrint : public CTerrainPrint {
public:
    CFirePrint() = default;
    // One quarter of the scorch atlas, picked at random.
    CFirePrint(float x, float y, float halfLength, float halfWidth, float direction, float opacity, int ticks,
               int lifetime, std::uint8_t edgeFade);
};

// The three print lists of the client world and the operations that make
// prints. Each kind has a setting; a kind switched off makes no prints.
class CTerrainPrints {
public:
    CTerrainPrints(IPrintsHost& host, const CPrintsDatabase* database) : host_(host), database_(database) {}

    void SetDatabase(const CPrintsDatabase* database) { database_ = database; }
    const CPrintsDatabase* GetDatabase() const { return database_; }

    void AddBloodPrint(float x, float y, float size, float finalSize, std::uint32_t cellCode, bool noTracks);
    // Answers the blood kind picked up from a blood print under the step, else
    // -1, whether or not a print was made.
    int AddFootPrint(float x, float y, float halfLength, float halfWidth, float direction,
                     std::uint32_t cellCode, float extraValue, bool visible, int bloodKind);
    void AddFirePrint(float x, float y, float halfLength, float halfWidth, float direction, float opacity);
    // Shows every footprint whose horizontal distance from (x, y) is at most
    // `factor` times its radius; answers how many were hidden before.
    int RevealFootprints(float x, float y, float factor);

    // One client tick of every print; a print whose ticks ran out goes.
    void Segment();
    // Blood prints, then footprints, then scorch prints, each kind only when
    // its setting is on, blended over the ground with depth writes and alpha
    // testing off.
    void Draw(CD3DVisualizator& device, IGroundProjection& ground);
    void Clear();

    std::list<CBloodPrint>& BloodPrints() { return blood_; }
    std::list<CFootPrint>& FootPrints() { return foot_; }
    std::list<CFirePrint>& FirePrints() { return fire_; }

    bool bloodPrintsOn = true;
    bool footPrintsOn = true;
    bool firePrintsOn = true;

private:
    IPrintsHost& host_;
    const CPrintsDatabase* database_;
    std::list<CBloodPrint> blood_;
    std::list<CFootPrint> foot_;
    std::list<CFirePrint> fire_;
};
