// Loading an exported scene into a display-only unit: reading and checking
// the scene, fitting texture coordinates into the shared texture atlas named
// by the material description, building node meshes, the node tree and one
// figure per node, binding textures and materials, and posing at frame 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/string_helpers.h"

class ISceneUnit;

// Folder of the scene files and of their material descriptions.
inline constexpr const char* kSceneFolder = "scenes\\";
inline constexpr const char* kSceneMaterialFolder = "Ini's\\";

struct SceneTypePair {
    std::int32_t textureType;
    std::int32_t materialType;
};

struct SceneTextureFile {
    std::int32_t textureType;
    std::string mainTextureName;
};

// 1 when the scene was loaded, 0 when it was refused: the file could not be
// opened or read (a box says so), or its contents or its material description
// do not make a scene (the reason goes to the console log). A refused scene
// leaves the unit with no figures, parts, materials or tree.
int LoadSceneAMF(ISceneUnit& unit, const char* path, const char* materialPath = nullptr);

// Corrects the texture coordinates of every node figure of the unit into its
// texture's rectangle of the atlas and gives each node its types. 1, or 0
// when the section names could not be listed, or when the description cannot
// be opened or a group name is not a known material name (then `error`, when
// given, receives the reason).
int CorrectMappings(ISceneUnit& unit, const char* path, std::vector<SceneTypePair>& typePairs,
                    std::vector<SceneTextureFile>& textureFiles, std::string* error = nullptr);

// "base.texturekeyword.materialkeyword"; a name of another shape gives 1 and
// 21. 1, or 0 for an unknown keyword (the types are left as they were and
// `error`, when given, receives the reason).
int ParseMaterialName(const std::string& name, std::int32_t& textureType, std::int32_t& materialType,
                      std::string* error = nullptr);

// The material description of a scene path: the given one when there is one;
// else the scene path with a leading "scenes\" made "Ini's\" and its first
// ".amf" and what follows made ".reg". Empty when the path has no ".amf".
std::string DeriveMaterialPath(const std::string& scenePath, const char* materialPath);

