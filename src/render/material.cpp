/*
 * Fills a map from material number to surface description out of a resource file, then copies
 * descriptions into material objects. The manager's Init walks a fixed table and falls back to a
 * default for an entry it cannot use. CreateMaterial and InitMaterial both copy from
 * DescriptionOf, so changing one material leaves the map and other materials alone.
 * SetResourcesPath has to come before Init, which builds the file name from that path.
 */
#include "render/material.h"

#include <cstring>

#include "foundation/error_report.h"
#include "foundation/little_endian.h"

namespace {

struct TableRow {
    std::uint32_t number;
    const char* entry;
};

// Read in this order; 24 has no row, 25 gets its own copy of "metal.mat".
constexpr TableRow kMaterialTable[] = {{17, "leather.mat"}, {18, "wood.mat"}, {19, "metal.mat"},
                                       {20, "cloth.mat"},   {21, "skin.mat"}, {22, "stone.mat"},
                                       {23, "magic.mat"},   {25, "metal.mat"}};
constexpr std::uint32_t kMagicMaterial = 23;

} // namespace

CMaterial::CMaterial() {
    Init();
}

CMaterial::~CMaterial() = default;

int CMaterial::Init() {
    name_ = "none";
    // Only the diffuse alpha is set; the other 16 floats keep their values, which are zero when
    // the constructor calls this.
    description_.diffuse[3] = 1.0f;
    textureName_ = "none";
    secondTextureName_ = "none";
    textureWord_ = 0;
    secondTextureWord_ = 0;
    records_.clear();
    return 1;
}

CMaterialManager::CMaterialManager() = default;

CMaterialManager::~CMaterialManager() {
    descriptions_.clear();
}

MaterialDescription CMaterialManager::DefaultDescription() {
    MaterialDescription d{};
    const float diffuse[4] = {0.3f, 0.3f, 0.3f, 1.0f}, ambient[4] = {0.7f, 0.7f, 0.7f, 0.0f},
                specular[4] = {0.2f, 0.2f, 0.2f, 0.0f};
    std::memcpy(d.diffuse, diffuse, sizeof diffuse);
    std::memcpy(d.ambient, ambient, sizeof ambient);
    std::memcpy(d.specular, specular, sizeof specular);
    d.power = 5.0f;
    return d;
}

int CMaterialManager::Init() {
    if (!CBaseManager::Init())
        return 0;
    OpenResource((resourcesPath_ + "materials.res").c_str());
    for (const TableRow& row : kMaterialTable) {
        MaterialDescription d{};
        int size = 0;
        const void* data = OpenFile(row.entry, &size);
        if (data) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            // An entry is a two-byte little-endian name length, the name, then 17 floats. Bytes 05
            // 00 give a length of 5, so the entry needs 2 + 5 + 68 = 75 bytes and its floats start
            // at byte 7.
            const std::int64_t nameLength = size >= 2 ? (bytes[0] | bytes[1] << 8) : 0;
            if (size >= 2 &&
                std::int64_t(size) >= 2 + nameLength + std::int64_t(sizeof(MaterialDescription))) {
                float words[17];
                for (int i = 0; i < 17; ++i)
                    words[i] = GetF32LE(bytes + 2 + nameLength + 4 * i);
                std::memcpy(&d, words, sizeof d);
            } else {
                // A cut entry must not be read past its end; it counts as missing.
                DebugTrace("CMaterialManager::Init.\n Material \"%s\" is too short (%d bytes).\n", row.entry,
                           size);
                d = DefaultDescription();
            }
        } else {
            d = DefaultDescription();
        }
        CloseFile(data);
        // Comes after the read so that it overrides the stored and the default emissive colour
        // alike; emissive alpha is left as it was.
        if (row.number == kMagicMaterial)
            d.emissive[0] = d.emissive[1] = d.emissive[2] = 1.0f;
        descriptions_[row.number] = d;
    }
    return 1;
}

CBaseObject* CMaterialManager::CreateInstant(int type) {
    CMaterial* material = new CMaterial();
    material->SetTypeCode(type);
    return material;
}

MaterialDescription& CMaterialManager::DescriptionOf(std::uint32_t number) {
    // The returned reference survives later insertions, because unordered_map does not move its
    // elements when it grows.
    return descriptions_.try_emplace(number, MaterialDescription{}).first->second;
}

CMaterial* CMaterialManager::CreateMaterial(int number) {
    // The cast relies on CreateInstant making only CMaterial objects.
    auto* material = static_cast<CMaterial*>(RegisterInstant(number, -1));
    if (!material)
        return nullptr;
    material->SetFlags(material->GetFlags() | CMaterial::kFlagDescribed);
    material->Description() = DescriptionOf(static_cast<std::uint32_t>(number));
    return material;
}

int CMaterialManager::InitMaterial(CMaterial* material, int number) {
    if (!material)
        return 0;
    // Unlike CreateMaterial, this does not set kFlagDescribed.
    material->Description() = DescriptionOf(static_cast<std::uint32_t>(number));
    return 1;
}
