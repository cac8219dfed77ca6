// Torches and the fires of zone files: a map object with a flame, a light
// and a looping sound, whose settings live in a torch half (kind 75). The
// server's half only stores the settings and sends them in state block 4;
// the client's half turns them into effects.
#pragma once

#include <string>

#include "foundation/base_object.h"
#include "foundation/vector_math.h"
#include "mapobjects/map_object.h"

class CStream;
class CTorchObject;

class CTorchObjectSpecific : public CBaseObject {
public:
    static constexpr int kClassCode = 66;
    static constexpr int kHalfKind = 75;

    int Init() override;
    void Done() override;
    int Segment() override { return 1; }
    void Load(CStream& stream) override { ReadSaved(stream); }
    void Save(CStream& stream) override;
    const char* GetClassName() const override { return "CTorchObjectSpecific"; }
    int GetClassCode() const override { return kClassCode; }

    // Effects: nothing on the server.
    virtual void LightUp() {}
    virtual void PutOut() {}
    virtual void PreWarm() {}
    virtual void SetFlame(std::int32_t particleType, const Vector3& offset, float size);
    virtual void SetLight(const Vector3& offset, float range, const float colour[4]);
    virtual void SetSound(const std::string& name);

    // False (nothing changed) when the saved settings are cut short.
    bool ReadSaved(CStream& stream);
    // Block 4: the settings in block order.
    void WriteBlock(CDeltaStateBlock& block) const;
    // Reads block 4 and hands the settings to the three setters, then lights
    // up and pre-warms. False when a value is not finite.
    bool ReadBlock(CDeltaStateBlock& block);

    CTorchObject* GetTorch() const { return torch_; }
    void SetTorch(CTorchObject* torch) { torch_ = torch; }

    std::int32_t flameType = 0;
    std::string soundName;
    float flameSize = 1.0f;
    float lightRange = 10.0f;
    float lightColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Vector3 flameOffset{0.0f, 0.0f, 0.0f};
    Vector3 lightOffset{0.0f, 0.0f, 0.0f};

private:
    CTorchObject* torch_ = nullptr;
};

class CTorchObject : public CMapObject {
public:
    static constexpr int kClassCode = 87;
    static constexpr int kStateBlocks = 5;

    ~CTorchObject() override;
    int Init() override;
    void Done() override;
    int Segment() override { return 1; }
    void Load(CStream& stream) override { LoadTorch(stream); }
    void Save(CStream& stream) override;
    const char* GetClassName() const override { return "CTorchObject"; }
    int GetClassCode() const override { return kClassCode; }
    void AttachHalf(CBaseObject* half) override;
    bool IsDynamic() const override { return true; }
    bool ReadStateBlocks(bool isUpdate) override;
    void WriteStateBlocks() override;

    // False when the map-object data or the half's settings are cut short.
    bool LoadTorch(CStream& stream);
    CTorchObjectSpecific* GetTorchHalf() const { return torchHalf_; }

private:
    void SetTorchHalf(CTorchObjectSpecific* half);
    CTorchObjectSpecific* torchHalf_ = nullptr;
};

// Installs the server's torch half maker (kind 75); the manager does it when
// it starts.
void InstallTorchServerHalf();
