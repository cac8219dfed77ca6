// Materials: how a surface answers light, and the manager that reads the
// game's material kinds from "materials.res".
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "foundation/base_object.h"

// 17 floats in the order of the 3D interface's material record.
struct MaterialDescription {
    float diffuse[4];
    float ambient[4];
    float specular[4];
    float emissive[4];
    float power;
};
static_assert(sizeof(MaterialDescription) == 68);

// An entry of a material's record queue (kept for its users).
struct MaterialRecord {
    std::uint32_t words[4];
};

class CMaterial : public CBaseObject {
public:
    static constexpr std::int32_t kFlagDescribed = 0x08;

    CMaterial();
    ~CMaterial() override;

    int Init() override;
    void Done() override { records_.clear(); }
    void Detach() override {}
    const char* GetName() const override { return name_.c_str(); }
    void Load(CStream&) override {}
    void Save(CStream&) override {}
    const char* GetClassName() const override { return "CMaterial"; }
    int GetClassCode() const override { return 5; }

    void SetName(const std::string& name) { name_ = name; }
    MaterialDescription& Description() { return description_; }
    const MaterialDescription& Description() const { return description_; }
    std::deque<MaterialRecord>& Records() { return records_; }

    const std::string& GetTextureName() const { return textureName_; }
    void SetTextureName(const std::string& name) { textureName_ = name; }
    std::int32_t GetTextureWord() const { return textureWord_; }
    void SetTextureWord(std::int32_t word) { textureWord_ = word; }
    const std::string& GetSecondTextureName() const { return secondTextureName_; }
    void SetSecondTextureName(const std::string& name) { secondTextureName_ = name; }
    std::int32_t GetSecondTextureWord() const { return secondTextureWord_; }
    void SetSecondTextureWord(std::int32_t word) { secondTextureWord_ = word; }

    // Only the material manager keys the object by its number.
    void SetTypeCode(std::int32_t type) { type_ = type; }

private:
    std::string name_;
    MaterialDescription description_{};
    std::deque<MaterialRecord> records_;
    std::string textureName_;
    std::int32_t textureWord_ = 0;
    std::string secondTextureName_;
    std::int32_t secondTextureWord_ = 0;
};
