// Writes exported scene files (".amf") and the material descriptions (".reg")
// that go with them: little-endian records without padding, strings without
// terminators. Counts can be overridden to make damaged files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace amfwriter {

constexpr std::uint32_t kScaleKeyTag = 0x1468FCCA;

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Face {
    std::uint32_t position[3] = {0, 0, 0};
    std::uint32_t texVertex[3] = {0, 0, 0};
};

struct Group {
    std::string name;
    std::vector<std::uint32_t> faces;
};

struct PositionKey {
    std::int16_t frame = 0;
    Vec3 position;
};

struct RotationKey {
    std::int16_t frame = 0;
    Vec3 axis;
    float angle = 0.0f;
};

struct MorphFrame {
    std::uint32_t frameWord = 0;
    // As many as the object's vertex count (fewer are padded with zeros).
    std::vector<Vec3> positions;
};

struct Object {
    std::string name;
    std::string parent;
    Vec3 pivot;
    std::vector<Vec3> vertices;
    // u, v and a third value that readers ignore.
    std::vector<Vec3> texVertices;
    std::vector<Face> faces;
    std::vector<Group> groups;
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
    // Written in tagged files only, one per rotation key (missing ones are zero).
    std::vector<Vec3> scaleKeys;
    std::vector<MorphFrame> morphFrames;

    // Header values written in place of the true counts (damaged files).
    std::optional<std::uint32_t> vertexCount;
    std::optional<std::uint32_t> texVertexCount;
    std::optional<std::uint32_t> faceCount;
    std::optional<std::uint32_t> groupCount;
    std::optional<std::uint32_t> morphWord;
};

struct Material {
    Vec3 ambient;  // record bytes 0-11
    Vec3 diffuse;  // 12-23
    Vec3 specular; // 24-35
    float power = 0.0f;
    float alpha = 1.0f;
    std::string name;
    std::string texture;
    std::string secondTexture;
};

struct Scene {
    bool tagged = false;
    std::uint16_t frameCount = 1;
    std::vector<Object> meshes;
    // Only header, names, keys and morph frames are written for these.
    std::vector<Object> animations;
    std::vector<Material> materials;
};

std::vector<std::uint8_t> BuildScene(const Scene& scene);
void WriteSceneFile(const std::string& path, const Scene& scene);

// A texture's rectangle in the atlas; a missing value is left out of the
// section.
struct AtlasTexture {
    std::string section;
    std::optional<std::string> mainTextureName;
    std::optional<std::int32_t> x;
    std::optional<std::int32_t> y;
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
};

// The material description: "Dimentions" with the atlas size (left out when
// not given) and one section per texture.
std::vector<std::uint8_t> BuildSceneMaterials(std::optional<std::int32_t> atlasWidth,
                                              std::optional<std::int32_t> atlasHeight,
                                              const std::vector<AtlasTexture>& textures);
void WriteSceneMaterials(const std::string& path, std::optional<std::int32_t> atlasWidth,
                         std::optional<std::int32_t> atlasHeight, const std::vector<AtlasTexture>& textures);

} // namespace amfwriter
