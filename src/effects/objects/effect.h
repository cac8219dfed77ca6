// The replicated effect objects: the server world makes and ticks them, and
// every client that sees one holds a mirror fed by the effect messages. An
// effect writes its state field by field into one delta-coded block against
// two baselines (the created state and the last state sent), reads it back
// on the client and plays it through the client's sound, emitters, bolts
// and lights.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/objects/effect_host.h"
#include "foundation/base_manager.h"
#include "foundation/delta_state.h"
#include "foundation/positioned_object.h"
#include "foundation/stream.h"


// Class codes of the effects: the factory code, the type field and the class code at once.
namespace effectclass {
inline constexpr int kSound = 'H';
inline constexpr int kAmbientSound = 'I';
inline constexpr int kParticle = 'J';
inline constexpr int kPointLight = 'K';
inline constexpr int kLightning = 'M';
inline constexpr int kArrow = 'N';
inline constexpr int kWall = 'Z';
inline constexpr int kArrowFigure = '[';
inline constexpr int kShowVisibility = '^';
inline constexpr int kSoundSeq = 'c';
inline constexpr int kMoshka = 'd';
inline constexpr int kTornado = 'e';
} // namespace effectclass

// Stream versions from which the saved records carry their later fields.
namespace effectversion {
inline constexpr std::int32_t kShooter = 67;
inline constexpr std::int32_t kParticleParams = 88;
inline constexpr std::int32_t kSoundLoop = 92;
inline constexpr std::int32_t kDemon = 100;
inline constexpr std::int32_t kLightFlags = 103;
inline constexpr std::int32_t kHighPriority = 109;
} // namespace effectversion

// Vector sums and scaling of the effects.
inline Vector3 VecAdd(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 VecSub(const Vector3& a, const Vector3& b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 VecScale(const Vector3& a, float f) { return Vector3{a.x * f, a.y * f, a.z * f}; }

// The box a coordinate of the effect payloads can carry.
inline constexpr float kCoordMinXY = -16.0f;
inline constexpr float kCoordMaxXY = 528.0f;
inline constexpr float kCoordMinZ = -32.0f;
inline constexpr float kCoordMaxZ = 160.0f;
// The nearest point of that box (NaN stays NaN, which the coder sends as 0).
inline Vector3 ClampToCoordBox(const Vector3& v) {
    const auto clamp = [](float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); };
    return Vector3{clamp(v.x, kCoordMinXY, kCoordMaxXY), clamp(v.y, kCoordMinXY, kCoordMaxXY),
                   clamp(v.z, kCoordMinZ, kCoordMaxZ)};
}

// Flag bits of an effect.
inline constexpr std::int32_t kEffectRemoved = 0x1;
inline constexpr std::int32_t kEffectChanged = 0x2;

// Read modes: after a create message, after an update message.
inline constexpr int kEffectCreateMode = 0;
inline constexpr int kEffectUpdateMode = 1;

class CEffect : public CPositionedObject {
public:
    CEffect() = default;
    ~CEffect() override;

    // Reset, then the default state written as both baselines.
    int Init() override;
    void Done() override { Reset(); }

    // Gives back what the effect started on the client and puts every field
    // to its default.
    virtual void Reset();
    // The planar distance within which a player sees the effect.
    virtual float GetRange() const { return 100.0f; }
    // Where the viewer with the sorted list of seen objects finds the effect.
    virtual Vector3 GetPosition(const std::vector<std::int32_t>& seen);
    // Reads the class's payload from the block begun for reading and plays
    // it; 0 when the payload does not fit (nothing is applied then).
    virtual int ReadState(int mode) = 0;
    virtual void WriteState() = 0;
    // Client-side playing of the state just read.
    virtual void Start(int mode) = 0;

    void MarkChanged();
    void SetVelocity(const Vector3& v);
    // Writes the current state into both change streams and clears the changed flag.
    void WriteUpdate();
    // A create (mode 0) or update (mode 1) payload; ReadState's result.
    int ReadMessage(int mode, CMemoryStream& in);
    // The change stream a create (creation) or update message carries.
    CDeltaBytes& GetChanges(bool creation) {
        return creation ? state.GetCreationChanges() : state.GetUpdateChanges();
    }

    IEffectHost* GetHost() const { return host_; }
    void SetHost(IEffectHost* host) { host_ = host; }
    void SetType(std::int32_t type) { type_ = type; }
    bool IsServerSide() const { return host_ && host_->IsServer(); }

    Vector3 position;
    std::int32_t birthTick = 0;
    Vector3 velocity;
    std::int32_t moving = 0;
    CDeltaStateBlock state;
    std::int32_t changeTick = -1;

protected:
    static bool IsMoving(const Vector3& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }
    // Payload helpers over the state block.
    template <typename T> void WriteWord(const T& value) { state.Write(&value, sizeof(T)); }
    template <typename T> void ReadWord(T& value) { state.Read(&value, sizeof(T)); }
    // A coordinate carries x and y within [-16, 528] and z within [-32, 160];
    // a point beyond would wrap round to the far side of the map on every
    // client, so it goes as the nearest point of that box.
    void WriteCoord(const Vector3& v) {
        const Vector3 c = ClampToCoordBox(v);
        state.WriteCoord(c.x, c.y, c.z);
    }
    void ReadCoord(Vector3& v) { state.ReadCoord(v.x, v.y, v.z); }
    void WriteVec3(const Vector3& v) { state.WriteVec3Float16(v.x, v.y, v.z); }
    void ReadVec3(Vector3& v) { state.ReadVec3Float16(v.x, v.y, v.z); }
    // A text of the payload, read within the bytes left.
    std::string ReadText() { return state.ReadString(); }
    // Clears the fields of the base.
    void ResetBase();

    IEffectHost* host_ = nullptr;
};

// Reading and writing of the saved records: fixed-width fields, each read
// checked against the bytes left.
namespace effectsave {
void WriteVector(CStream& out, const Vector3& v);
bool ReadVector(CStream& in, Vector3& v);
bool ReadInt(CStream& in, std::int32_t& v);
bool ReadFloat(CStream& in, float& v);
bool ReadByte(CStream& in, std::uint8_t& v);
// A zero-terminated text that must end within the stream.
bool ReadText(CStream& in, std::string& text);
// A count of zero-terminated texts, each at least one byte of what is left.
bool ReadTextList(CStream& in, std::vector<std::string>& list);
void WriteTextList(CStream& out, const std::vector<std::string>& list);
} // namespace effectsave

// Every world's maker of effects by class code.
class CEffectManager : public CBaseManager {
public:
    explicit CEffectManager(IEffectHost* host = nullptr) : host_(host) {}
    using CBaseManager::Create;
    const char* GetClassName() const override { return "CEffectManager"; }
    int GetClassCode() const override { return 0; }
    // The effect of the class code, unregistered, or none for any other code.
    CBaseObject* CreateInstant(int type) override;
    // Pooled objects come back with the host they were made with.
    CBaseObject* RegisterInstant(int type, int key) override;
    // The new effect of the class code with the manager's host, or none for
    // any other code. A world may make its own forms of the classes.
    virtual CEffect* Create(int classCode);
    void SetHost(IEffectHost* host) { host_ = host; }
    IEffectHost* GetHost() const { return host_; }

private:
    IEffectHost* host_ = nullptr;
};

// Whether the class code is one of the twelve.
bool IsEffectClassCode(int code);
