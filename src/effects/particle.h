// One particle emitter of the client world: it follows a carrier or stands
// alone, emits, moves and kills small camera-facing sprites once per tick
// through the three callbacks its effect type chose, and draws them as one
// batch per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "mapobjects/particle_services.h"
#include "render/draw_helpers.h"
#include "render/geometry_types.h"

class CObject3D;
class CParticleManager;
class CVisualizator;
class IEffectsWorld;

// One sprite. The pool hands records out zero-filled the first time.
struct ParticleRecord {
    Vector3 position;
    float size;
    Vector3 prevPosition;
    float prevSize;
    Vector3 velocity;
    Vector3 vecA;
    Vector3 vecB;
    std::int32_t frame;
    std::int32_t prevFrame;
    std::int32_t frameTimer;
    std::int32_t life;
    std::int32_t state;
    std::uint32_t colour;
    std::uint32_t prevColour;
    std::int32_t dead;
};

// Fourteen words each effect type gives its own meaning.
struct ParticleSource {
    union Word {
        float f;
        std::int32_t i;
    } w[14];
};
static_assert(sizeof(ParticleSource) == 56);

// Texture rectangle of one atlas frame: u0, v0, u1, v1.
struct FrameRect {
    float r[4];
};

// Effect type ids.
inline constexpr int kFirstEffectType = 8192;
inline constexpr int kLastEffectType = 8274;

class CParticle : public CParticleEmitter {
public:
    using EmitCallback = int (*)(CParticle&, ParticleRecord&, int);
    using UpdateCallback = int (*)(CParticle&, ParticleRecord&);
    using SourceCallback = void (*)(CParticle&, ParticleSource&);

    static constexpr std::int32_t kEmitting = 0x01;
    static constexpr std::int32_t kCarrierOnly = 0x02;
    static constexpr std::int32_t kKeepAlive = 0x04;
    static constexpr std::int32_t kPauseProof = 0x08;
    static constexpr std::int32_t kBodyAnchor = 0x10;
    static constexpr std::int32_t kMaySleep = 0x20;
    static constexpr std::int32_t kHidden = 0x40;
    // Draw passes out of view after which a sleeping emitter stops ticking.
    static constexpr int kSleepAfter = 56;
    // Emission attempts one tick makes at most.
    static constexpr int kMaxAttempts = 65536;

    explicit CParticle(CParticleManager* manager);
    ~CParticle() override;

    // CBaseObject: registration runs Create.
    int Init() override { return Create(); }
    void Done() override;
    int Segment() override;
    const char* GetClassName() const override { return "CParticle"; }
    int GetClassCode() const override { return 12; }

    // Set-up by effect type id (particle_types.cpp). 0 for an unknown id.
    int Create();
    void Reset();

    // The carrier interface of the map objects.
    void SetCarrier(CObject3D* carrier) override;
    CObject3D* GetCarrier() const override { return carrier_; }
    void SetPosition(const Vector3& position) override { localPosition = position; }
    void ScaleSize(float factor) override;
    void StopEmitting() override { StopAndDetach(); }
    void ResumeEmitting() override { Resume(); }
    void Advance(int steps) override;
    // The two values a creator hands over: the first is held in the half
    // width, the second in the half depth, which the types read as theirs.
    void SetTypeParameters(float first, float second) override {
        areaHalfWidth = first;
        areaHalfDepth = second;
    }
    void SetAnchor(int code) override { anchor = code; }
    float GetBaseSize() const override { return baseSize; }

    void StopAndDetach();
    void Kill();
    void Pause();
    void Resume();
    Vector3 GetWorldPosition();
    Vector3 GetAnchorPoint(CObject3D* carrier);
    Vector3 GetPartPoint(CObject3D& carrier, const char* prefix);
    void GetCarrierSize(Vector3& centre, float& size);
    void AddParticle(ParticleRecord& record);
    int Draw(CVisualizator& device);

    CParticleManager* GetManager() const { return manager_; }
    IEffectsWorld* GetEffectsWorld() const;
    // Next word of the client world's generator.
    std::uint32_t Random();
    int GetLiveCount() const { return int(particles.size()); }
    bool HasFlag(std::int32_t flag) const { return (flags_ & flag) != 0; }
    void SetFlag(std::int32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    std::int32_t GetTypeId() const { return type_; }

    // The fields the effect types read and write.
    CObject3D* carrier_ = nullptr;
    Vector3 localPosition;
    Vector3 worldPosition;
    Vector3 motion;
    Vector3 sideAxis;
    Vector3 upAxis;
    float moveDistance = 0.0f;
    std::int32_t emitChance = 0;
    std::int32_t baseEmissions = 0;
    float emitSpacing = 1000.0f;
    std::int32_t maxParticles = 500;
    std::int32_t frameCount = 1;
    std::int32_t atlasColumns = 1;
    std::int32_t ticksPerFrame = 10000;
    std::int32_t unseenDraws = 0;
    std::int32_t particleLife = -1;
    Vector3 spreadMin;
    Vector3 spreadMax;
    float size = 1.0f;
    float auxLength = 0.0f;
    float growth = 0.0f;
    float areaHalfWidth = 1.0f;
    float areaHalfDepth = 1.0f;
    float areaCos = 0.0f;
    float areaSin = 0.0f;
    float sizeScale = 1.0f;
    float auxValue = 0.0f;
    Vector3 auxVector;
    std::int32_t anchor = 0;
    Vector3 windDirection;
    float windStrength = 0.0f;
    std::int32_t additive = 0;
    std::vector<ParticleSource> sources;
    Vector3 boundsMin;
    Vector3 boundsMax;
    BoundsRecord cullVolume{};
    std::vector<ParticleRecord*> particles;
    std::vector<FrameRect> frames;
    EmitCallback onEmit = nullptr;
    UpdateCallback onUpdate = nullptr;
    SourceCallback onSource = nullptr;
    TextureReference texture;
    const char* textureName = nullptr;
    // The size the type draws at scale 1 (spell visuals rescale by it).
    float baseSize = 1.0f;

private:
    void ReleaseTexture();
    void ReturnParticles();
    void BuildFrames();

    CParticleManager* manager_;
};

// Random helpers of the particle callbacks.
inline float UnitFromRandom(std::uint32_t r) { return float(double(r) * 2.3283064370807974e-10); }
inline float SignedFromRandom(std::uint32_t r) { return float(double(r) * 4.656612874161595e-10 - 1.0); }
// lo + (hi - lo) * u.
float RandomRange(CParticle& emitter, float lo, float hi);
// Saturating conversion: NaN gives 0.
std::int32_t SaturateToInt(double value);
// Nearest integer, ties to even, saturating; NaN gives 0.
std::int32_t RoundToInt(double value);
