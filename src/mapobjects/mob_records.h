// The records of a zone's map-object file (".mob"): one per placed object,
// unit, fire, magic trap, lever, light, sound or particle source. Each reads
// itself from its chunk (it is a chunk cursor over its fields) and writes
// itself back in the same form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/chunk_file.h"
#include "foundation/vector_math.h"

class CMapObject;
class CMobRecord;

// What a zone editor's operations on records ask of the server world.
class IMobEditWorld {
public:
    virtual ~IMobEditWorld() = default;
    // Creates the record's object or effect as the loader does (the world
    // fills the record's id and created object); the key, or -1.
    virtual int AddMapRecordObject(CMobRecord& record) = 0;
    // Takes the map object of that key out of the world; an unknown key does nothing.
    virtual void RemoveObject(int key) = 0;
    virtual void BeginAIMapUpdate() = 0;
    virtual void EndAIMapUpdate() = 0;
    virtual void RemoveFromSectors(CMapObject& object) = 0;
    virtual void AddToSectors(CMapObject& object) = 0;
    // Moves an object of the sector grid to a new position.
    virtual void MoveInSectors(CMapObject& object, const Vector3& position) = 0;
    virtual float GetTerrainHeight(float x, float y) = 0;
    // Whether a transient effect of that key exists.
    virtual bool HasEffect(int key) = 0;
    // Updates an effect and marks it changed.
    virtual void UpdateLightEffect(int key, const Vector3& position, const Vector3& colour, float range) = 0;
    virtual void UpdateParticleEffect(int key, const Vector3& position, std::int32_t particleType,
                                      float strength) = 0;
    virtual void RemoveEffect(int key) = 0;
};

namespace mobchunk {
inline constexpr std::uint32_t kEnvironment = 0xABD0;
inline constexpr std::uint32_t kRecordList = 0xB000;
inline constexpr std::uint32_t kScript = 0xACCEECCA;
inline constexpr std::uint32_t kScrambledScript = 0xACCEECCB;
inline constexpr std::uint32_t kSideTable = 0xDDDDDDD1;
inline constexpr std::uint32_t kApplyRelations = 0xC000;
inline constexpr std::uint32_t kKeepRelations = 0xD000;

inline constexpr std::uint32_t kObject = 0xB001;
inline constexpr std::uint32_t kUnit = 0xBBBB0000;
inline constexpr std::uint32_t kFire = 0xBBBF0000;
inline constexpr std::uint32_t kMagicTrap = 0xBBAB0000;
inline constexpr std::uint32_t kLever = 0xBBAC0000;
inline constexpr std::uint32_t kLight = 0xAA01;
inline constexpr std::uint32_t kSound = 0xCC01;
inline constexpr std::uint32_t kParticleSource = 0xDD01;

inline constexpr std::uint32_t kBehaviour = 0xBBBC0000;
inline constexpr std::uint32_t kRouteGroup = 0xBBBD0000;
inline constexpr std::uint32_t kRouteEntry = 0xBBBE0000;
} // namespace mobchunk

// Type codes the server world switches on.
namespace mobrecordtype {
inline constexpr int kBase = 0;
inline constexpr int kObject = 1;
inline constexpr int kLight = 2;
inline constexpr int kSound = 3;
inline constexpr int kParticleSource = 4;
inline constexpr int kUnit = 5;
inline constexpr int kFire = 6;
inline constexpr int kMagicTrap = 7;
inline constexpr int kLever = 8;
inline constexpr int kPlacedTrap = 9;
} // namespace mobrecordtype

// Writes a float value chunk (the cursor has no float writer of its own).
void WriteFloatChunk(CChunk& cursor, std::uint32_t id, float value);
// A byte flag that counts only when it is exactly 1.
inline bool ByteAsFlag(std::uint8_t b) {
    return b == 1;
}

class CMobRecord : public CChunk {
public:
    CMobRecord(CChunk* parent, int typeCode) : CChunk(parent), typeCode_(typeCode) {}

    // Reads the fields of the chunk the parent cursor has just entered.
    void Read() { ReadChildren(); }
    // Writes the whole record chunk into `container`.
    void WriteTo(CChunk& container);
    virtual std::uint32_t GetChunkId() const = 0;
    virtual std::string GetTypeName() const { return "error"; }

    int GetTypeCode() const { return typeCode_; }

    // The editor's operations. Move adds to the position, then applies.
    virtual void MoveBy(const Vector3& delta, IMobEditWorld& world);
    // Object records take their object out of the world and forget it;
    // then every record applies (object records are thus made anew).
    virtual void Remove(IMobEditWorld& world) { Apply(world); }
    // Creates the record's object, or brings the existing one in line with
    // the record.
    virtual void Apply(IMobEditWorld& /*world*/) {}
    // Object records mark their object's placement changed; others apply.
    virtual void MarkMoved(IMobEditWorld& world) { Apply(world); }

    std::int32_t id = -1;
    Vector3 position{0.0f, 0.0f, 0.0f};
    Quaternion orientation{};
    std::string label1 = "none";
    std::string label2 = "none";
    std::int32_t spare = -1;
    // The world object made from the record (not owned).
    CMapObject* created = nullptr;

protected:
    void Handle() final;
    // One field sub-chunk; false when the id is not a field of this class.
    virtual bool ReadField(std::uint32_t /*id*/) { return false; }
    virtual void WriteFields(CChunk& out) = 0;

    int typeCode_;
};

class CMobObjectRecord : public CMobRecord {
public:
    explicit CMobObjectRecord(CChunk* parent, int typeCode = mobrecordtype::kObject)
        : CMobRecord(parent, typeCode) {}
    std::uint32_t GetChunkId() const override { return mobchunk::kObject; }
    std::string GetTypeName() const override { return std::to_string(typeNumber); }

    std::int32_t kind = 0;
    std::string modelName = "none";
    std::string primaryTextureSet = "none";
    std::string secondaryTextureSet = "none";
    // First, second, third.
    float morph[3] = {0.5f, 0.5f, 0.5f};
    std::vector<std::string> bodyparts;
    std::string prototypeName = "none";
    std::uint8_t side = 0;
    std::int32_t typeNumber = -1;
    bool dynamic = false;
    bool shown = true;
    std::string scriptName;

    void Remove(IMobEditWorld& world) override;
    void Apply(IMobEditWorld& world) override;
    void MarkMoved(IMobEditWorld& world) override;

protected:
    bool ReadField(std::uint32_t id) override;
    void WriteFields(CChunk& out) override;
    // The record's orientation, morph and shown flag on its object.
    void PlaceCreated();
    // Magic traps stay out of the sector grid.
    virtual bool InSectorGrid() const { return true; }
};

struct MobRouteEntry {
    Vector3 point{0.0f, 0.0f, 0.0f};
    std::int32_t value = 0;
    float amount = 0.0f;
    std::uint8_t flag = 0;
};

struct MobRouteGroup {
    Vector3 point{0.0f, 0.0f, 0.0f};
    std::vector<MobRouteEntry> entries;
};

// How a placed unit behaves; the unit's AI takes the five as they stand.
struct MobBehaviour {
    static constexpr std::uint32_t kOptionBit3 = 0x8;

    std::int32_t kind = 3;
    std::uint8_t option1 = 1;
    std::uint8_t mode = 0;
    float range1 = 10.0f;
    Vector3 home{0.0f, 0.0f, 0.0f};
    std::uint8_t option2 = 0;
    std::uint8_t option3 = 0;
    float range2 = -1.0f;
    std::uint8_t option4 = 0;
    float range3 = 10.0f;
    std::uint32_t optionWord = 0;
    std::vector<MobRouteGroup> groups;
    std::int32_t further = 75;
};

class CMobUnitRecord : public CMobObjectRecord {
public:
    static constexpr int kBehaviours = 5;
    static constexpr std::size_t kStatsSize = 172;

    explicit CMobUnitRecord(CChunk* parent);
    std::uint32_t GetChunkId() const override { return mobchunk::kUnit; }

    std::string unitPrototype = "none";
    std::array<std::uint8_t, kStatsSize> stats{};
    std::vector<std::string> backpack;
    std::vector<std::string> quickItems;
    std::vector<std::string> spells;
    std::vector<std::string> weapons;
    std::vector<std::string> armour;
    std::uint8_t customStats = 0;
    std::array<MobBehaviour, kBehaviours> behaviours;
    // Behaviour chunks the file held beyond the five (skipped).
    int extraBehaviours = 0;
    int behavioursRead = 0;

    void Apply(IMobEditWorld& world) override;

protected:
    bool ReadField(std::uint32_t id) override;
    void WriteFields(CChunk& out) override;
};

class CMobFireRecord : public CMobObjectRecord {
public:
    explicit CMobFireRecord(CChunk* parent) : CMobObjectRecord(parent, mobrecordtype::kFire) {}
    std::uint32_t GetChunkId() const override { return mobchunk::kFire; }

    float flameSize = 0.7f;
    Vector3 flameOffset{0.0f, 0.0f, 0.0f};
    std::string sound = "nature\\fire\\small.wav";

    // A fire is never updated in place: its object is made anew.
    void Apply(IMobEditWorld& world) override;

protected:
    bool ReadField(std::uint32_t id) override;
    void WriteFields(CChunk& out) override;
};

struct MobTrapZone {
    float x = 0.0f, y = 0.0f, radius = 0.0f;
};
struct MobTrapPoint {
    float x = 0.0f, y = 0.0f;
};

class CMobMagicTrapRecord : public CMobObjectRecord {
public:
    explicit CMobMagicTrapRecord(CChunk* parent) : CMobObjectRecord(parent, mobrecordtype::kMagicTrap) {}
    std::uint32_t GetChunkId() const override { return mobchunk::kMagicTrap; }
    std::string GetTypeName() const override { return "MagicTrap"; }

    std::int32_t targetSides = -1;
    std::string spell;
    std::vector<MobTrapZone> zones;
    std::vector<MobTrapPoint> points;
    std::int32_t period = 15;
    bool aimAtOne = false;
    Vector3 trapPosition{0.0f, 0.0f, 0.0f};

protected:
    bool ReadField(std::uint32_t id) override;
    void WriteFields(CChunk& out) override;
    bool InSectorGrid() const override { return false; }
};

class CMobLeverRecord : public CMobObjectRecord {
public:
    explicit CMobLeverRecord(CChunk* parent) : CMobObjectRecord(parent, mobrecordtype::kLever) {}
    std::uint32_t GetChunkId() const override { return mobchunk::kLever; }

    std::int32_t requirement[3] = {1, 0, 0};
    std::uint8_t state = 0;
    std::uint8_t states = 2;
    bool cycling = false;
    bool noScienceCursor = false;
    bool passability = false;

protected:
    bool ReadField(std::uint32_t id) override;
    void WriteFields(CChunk& out) override;
};

class CMobSourceRecord : public CMobRecord {
public:
    using CMobRecord::CMobRecord;
    // Also raises the source to the ground when it would sink below it.
    void MoveBy(const Vector3& delta, IMobEditWorld& world) override;

    // The source's effect is the world's effect keyed by the record id.
    bool editorMarker = true;
};

class CMobLightRecord : public CMobSourceRecord {
public:
    explicit CMobLightRecord(CChunk* parent) : CMobSourceRecord(parent, mobrecordtype::kLight) {}
    std::uint32_t GetChunkId() const override { return mobchunk::kLight; }
    std::string GetTypeName() const override { return "Light"; }

    Vector3 colour{1.0f, 1.0f, 1.0f};
    float range = 10.0f;
    bool switchedOn = true;

    void Apply(IMobEditWorld& world) override;

protected:
    bool ReadField(std::uint32_t id) override;
    void WriteFields(CChunk& out) override;
};

class CMobSoundRecord : public CMobSourceRecord {
public:
    explicit CMobSoundRecord(CChunk* parent) : CMobSourceRecord(parent, mobrecordtype::kSound) {}
    std::uint32_t GetChunkId() const override { return mobchunk::kSound; }
    std::string GetTypeName() const override { return "Sound"; }

    std::vector<std::string> waves;
    std::int32_t nearDistance = 10;
    std::int32_t farDistance = 15;
    std::int32_t interval1 = 1500;
    std::int32_t interval2 = 3000;
    bool ambient = false;
    bool secondFlag = false;

    // The effect is made anew, and only while there is a wave to play.
    void Apply(IMobEditWorld& world) override;

protected:
    bool ReadField(std::uint32_t id) override;
    void WriteFields(CChunk& out) override;
};

class CMobParticleSourceRecord : public CMobSourceRecord {
public:
    explicit CMobParticleSourceRecord(CChunk* parent)
        : CMobSourceRecord(parent, mobrecordtype::kParticleSource) {}
    std::uint32_t GetChunkId() const override { return mobchunk::kParticleSource; }
    std::string GetTypeName() const override { return "Particle source"; }

    std::int32_t particleType = 0;
    float strength = 1.0f;

    void Apply(IMobEditWorld& world) override;

protected:
    bool ReadField(std::uint32_t id) override;
    void WriteFields(CChunk& out) override;
};

// A new record of the class the chunk id selects, or none for another id.
std::unique_ptr<CMobRecord> MakeMobRecord(std::uint32_t chunkId, CChunk* parent);
