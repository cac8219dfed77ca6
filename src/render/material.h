// Materials: how a surface answers light, and the manager that reads the
// game's material kinds from "materials.res".
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include <unordered_map>

#include "foundation/base_object.h"
#include "foundation/resource_manager.h"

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

// The material kinds of the game, read once from "materials.res", handed out
// as CMaterial objects keyed by material number.
class CMaterialManager : public CResourceManager {
public:
    CMaterialManager();
    ~CMaterialManager() override;

    int Init() override;
    void Done() override { CResourceManager::Done(); }
    const char* GetClassName() const override { return "CMaterialManager"; }
    int GetClassCode() const override { return 39; }
    // Any type: a new material with that type code.
    CBaseObject* CreateInstant(int type) override;
    const char* GetResourceName() const override { return "materials"; }

    // A new (or pooled) material of that number with the number's description.
    CMaterial* CreateMaterial(int number);
    // Copies the number's description into an existing material; 0 for none.
    int InitMaterial(CMaterial* material, int number);

    // The world's copy of the resources path (ends with a separator).
    void SetResourcesPath(const std::string& path) { resourcesPath_ = path; }

    // The stored description of a number; an unknown number is added with all
    // zeros and stays.
    MaterialDescription& DescriptionOf(std::uint32_t number);
    bool HasDescription(std::uint32_t number) const { return descriptions_.count(number) != 0; }

    // The description used for a table row whose entry is missing.
    static MaterialDescription DefaultDescription();

private:
    std::unordered_map<std::uint32_t, MaterialDescription> descriptions_;
    std::string resourcesPath_;
};
