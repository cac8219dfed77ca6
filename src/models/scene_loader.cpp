/*
 * Turns a scene file on disk into the drawn figures, node tree and bound materials of a unit.
 * LoadSceneAMF drives everything: it reads the file, has CorrectMappings fit texture coordinates
 * into the atlas and choose types, builds one figure per node, resolves the tree and then binds
 * textures and poses. The type pairs and texture files gathered by CorrectMappings are what the
 * binding step later walks. Nodes and figures are matched by index, so both lists must keep the
 * same order. Once the file has been read, a refusal goes through RefuseScene, which empties the
 * unit.
 */
#include "models/scene_loader.h"

#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "foundation/error_report.h"
#include "foundation/file_registry.h"
// Scene loading and the display-only unit belong together: a scene is loaded
// into a unit's node figures and hierarchy, and the unit loads its model only
// through this loader.
#include "models/scene_unit.h"
#include "platform/ascii.h"
#include "platform/raw_file.h"
#include "render/material.h"
#include "render/texture.h"
#include "services/log_channels.h"

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = LowerAscii(c);
    return s;
}


// The length test comes first because the subtraction would wrap around for a string shorter than
// the tail.
bool EndsWithNoCase(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && AsciiEqualNoCase(s.substr(s.size() - n), tail);
}

struct Keyword {
    const char* word;
    std::int32_t type;
};

// Words are lower case since FindKeyword compares exactly and its caller lowers the input. No word
// maps to 11.
constexpr Keyword kTextureKeywords[] = {
    {"nn", 0}, {"um", 1},  {"uw", 2},   {"tm", 3},   {"hm", 4},   {"hs", 5},   {"spm", 6},  {"sm", 7},
    {"om", 8}, {"wtm", 9}, {"wts", 10}, {"sps", 12}, {"at1", 13}, {"at2", 14}, {"at3", 15}, {"at4", 16},
};

// Material numbers start at 17, after the last texture type, so the two ranges never overlap.
constexpr Keyword kMaterialKeywords[] = {
    {"le", 17}, {"wo", 18}, {"me", 19}, {"cl", 20}, {"sk", 21},
    {"st", 22}, {"mg", 23}, {"wt", 24}, {"cr", 25},
};

// Hands a refusal's text to `error` when one is wanted.
void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

template <std::size_t N> const Keyword* FindKeyword(const Keyword (&table)[N], const std::string& word) {
    for (const Keyword& k : table)
        if (word == k.word)
            return &k;
    return nullptr;
}

} // namespace

// The search for ".amf" is case-sensitive and comes before the look at materialPath, so a path
// without it gives an empty result even when a material path was passed.
std::string DeriveMaterialPath(const std::string& scenePath, const char* materialPath) {
    const std::size_t amf = scenePath.find(".amf");
    if (amf == std::string::npos)
        return std::string();
    if (materialPath)
        return materialPath;
    // With no material path given, "scenes\hall.amf" becomes "scenes\hall.reg" and then
    // "Ini's\hall.reg"; a path outside the scene folder changes only its ending.
    std::string path = scenePath.substr(0, amf) + ".reg";
    const std::string folder = kSceneFolder;
    if (path.compare(0, folder.size(), folder) == 0)
        path = kSceneMaterialFolder + path.substr(folder.size());
    return path;
}

// Both keywords are looked up before either output is written, which is what keeps the outputs
// untouched on failure. "wall.TM.me" gives 3 and 19.
int ParseMaterialName(const std::string& name, std::int32_t& textureType, std::int32_t& materialType,
                      std::string* error) {
    // Starting with one empty part makes the part count the number of dots plus one. "a..b"
    // therefore has three parts, and its empty middle word is refused as unknown.
    std::vector<std::string> parts(1);
    for (char c : name) {
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() != 3) {
        textureType = 1;
        materialType = 21;
        return 1;
    }
    const std::string textureWord = Lower(parts[1]);
    const std::string materialWord = Lower(parts[2]);
    const Keyword* texture = FindKeyword(kTextureKeywords, textureWord);
    if (!texture) {
        SetError(error, "ParseMaterialName.\n Unknown texture type \"" + textureWord + "\" in material \"" + name +
                            "\"\n");
        return 0;
    }
    const Keyword* material = FindKeyword(kMaterialKeywords, materialWord);
    if (!material) {
        SetError(error, "ParseMaterialName.\n Unknown material type \"" + materialWord + "\" in material \"" +
                            name + "\"\n");
        return 0;
    }
    textureType = texture->type;
    materialType = material->type;
    return 1;
}

// Works through the nodes in order, rewriting their texture coordinates in place and collecting
// the distinct types and texture names for the caller. Nodes handled before a failure stay
// changed, so after a reported error the caller must discard them.
int CorrectMappings(ISceneUnit& unit, const char* path, std::vector<SceneTypePair>& typePairs,
                    std::vector<SceneTextureFile>& textureFiles, std::string* error) {
    CFileRegistry reg;
    if (!reg.IsValid(path)) {
        SetError(error, std::string("Can't open .reg file \"") + (path ? path : "") + "\".\n");
        return 0;
    }
    std::vector<std::string> sections;
    // Leaves `error` unset, and LoadSceneAMF relies on that: with an empty error it carries on
    // with uncorrected coordinates and nothing to bind.
    if (!reg.GetKeyNames(sections)) {
        reg.Close();
        return 0;
    }
    ISceneWorld* world = unit.GetSceneWorld();
    // First material of each name, first section of each name without case.
    std::unordered_map<std::string, const CMaterial*> materialByName;
    for (auto& material : unit.GetMaterials())
        materialByName.emplace(material->GetName(), material.get());
    std::unordered_map<std::string, std::string> sectionByName;
    for (const std::string& section : sections)
        sectionByName.emplace(Lower(section), section);

    // The group name and the main texture name read last carry over from node
    // to node, as the scene files expect: a node without groups of its own
    // takes the types of the group read last, whatever node it belonged to,
    // and a node whose groups read no main texture name binds the one read
    // last. Only before any group has been read do the default types apply.
    std::string groupName;
    std::optional<std::string> mainName;
    for (auto& node : unit.GetNodeFigures()) {
        // Faces and groups of a node can share a coordinate. This set lets each one be mapped
        // once, by the first group that reaches it; a second pass would shrink it into the
        // rectangle again.
        std::unordered_set<std::uint32_t> corrected;
        for (const AmfMaterialGroup& group : node->groups) {
            // Taken before the material lookup, so a group without a matching material still
            // decides the node's types, while its coordinates and the main texture name stay as
            // they were.
            groupName = group.name;
            const auto found = materialByName.find(group.name);
            if (found == materialByName.end())
                continue;
            const CMaterial* material = found->second;
            // A texture without a section keeps its own name as the section, so the reads below
            // fall back to their defaults and the warning can name it.
            const auto named = sectionByName.find(Lower(material->GetTextureName()));
            const std::string section =
                named != sectionByName.end() ? named->second : material->GetTextureName();
            mainName = reg.GetString(section.c_str(), "Main Texture Name", "none");
            const int atlasWidth = reg.GetInt("Dimentions", "Width", 256);
            const int atlasHeight = reg.GetInt("Dimentions", "Height", 256);
            int x = 0, y = 0, width = 0, height = 0;
            // A material with no texture name keeps the zero rectangle and raises no warning.
            if (!section.empty()) {
                x = reg.GetInt(section.c_str(), "X", -1);
                y = reg.GetInt(section.c_str(), "Y", -1);
                width = reg.GetInt(section.c_str(), "Width", -1);
                height = reg.GetInt(section.c_str(), "Height", -1);
                if (x == -1 || y == -1 || width == -1 || height == -1) {
                    const std::string text = "CorrectMappings.\n Incorrect mapping values\n Material \"" +
                                             group.name + "\"\n Texture \"" + section + "\"\n";
                    DebugTrace("%s", text.c_str());
                    if (world && world->ShowsMappingWarnings())
                        ShowMessageBox(text.c_str(), MessageBoxIcon::Warning);
                    // With a zero rectangle the formulas below send every coordinate of the group
                    // to u 0, v 1.
                    x = y = width = height = 0;
                }
            }
            const float w = float(atlasWidth);
            const float h = float(atlasHeight);
            const float fx = float(x);
            const float fy = float(y);
            const float fWidth = float(width);
            const float fHeight = float(height);
            for (std::uint32_t f : group.faces) {
                if (f >= node->faces.size())
                    continue;
                for (std::uint32_t t : node->faces[f].texCoord) {
                    // The range test precedes the insert, so an index outside the array is never
                    // recorded or used.
                    if (t >= std::uint32_t(node->texCoords.GetSize()) || !corrected.insert(t).second)
                        continue;
                    FigureTexCoord& uv = node->texCoords[int(t)];
                    // Scales into the rectangle, then shifts by its left edge. With an atlas 256
                    // wide, X 64 and Width 128, u 0.5 becomes 0.25 + 0.25 = 0.5.
                    uv.u = uv.u * fWidth / w + fx / w;
                    // Y is measured from the edge where v is 1, so v is flipped, mapped and
                    // flipped back. With Y 0, Height 64 and an atlas 256 high, v 0 becomes 0.75
                    // and v 1 stays 1.
                    uv.v = 1.0f - ((1.0f - uv.v) * fHeight / h + fy / h);
                }
            }
        }

        std::int32_t textureType = 0;
        std::int32_t materialType = 0;
        if (!ParseMaterialName(groupName, textureType, materialType, error)) {
            reg.Close();
            return 0;
        }
        node->textureType = textureType;
        node->materialType = materialType;

        // Nodes with equal types share one entry, so the binding step handles each pair once per
        // texture file.
        bool pairKnown = false;
        for (const SceneTypePair& pair : typePairs)
            pairKnown |= pair.textureType == textureType && pair.materialType == materialType;
        if (!pairKnown)
            typePairs.push_back({textureType, materialType});
        // Empty until some group has found its material; before that there is no texture name to
        // bind.
        if (mainName) {
            bool fileKnown = false;
            for (const SceneTextureFile& file : textureFiles)
                fileKnown |= file.textureType == textureType && file.mainTextureName == *mainName;
            if (!fileKnown)
                textureFiles.push_back({textureType, *mainName});
        }
    }
    reg.Close();
    return 1;
}

namespace {

// A scene whose contents do not make a scene: the reason goes to the console
// log and the unit is left with nothing of it.
int RefuseScene(ISceneUnit& unit, const std::string& reason) {
    // The tree is reset before the figures are dropped, so no node is left pointing at a destroyed
    // figure. The result is always 0, letting callers return it directly.
    ConsoleLog << reason;
    if (reason.empty() || reason.back() != '\n')
        ConsoleLog << '\n';
    ConsoleLog << std::flush;
    unit.GetHierarchy().Reset();
    unit.DropFigures();
    unit.GetNodeFigures().clear();
    unit.GetMaterials().clear();
    return 0;
}

} // namespace

// The order of steps matters: types must be known before figures are made, meshes must be in local
// space before their blocks and bounds are built, and parts must be added before the tree can
// attach them.
int LoadSceneAMF(ISceneUnit& unit, const char* path, const char* materialPath) {
    unit.GetMaterials().clear();
    unit.DropFigures();

    const std::string scenePath = path ? path : "";
    CRawFile file;
    if (!file.Open(scenePath.c_str(), CRawFile::Mode::Read)) {
        ShowMessageBox(("Can't open file " + scenePath + ".\n").c_str(), MessageBoxIcon::Error);
        return 0;
    }
    std::vector<AmfSceneObject> objects;
    std::uint16_t frameCount = 0;
    std::string error;
    const bool read =
        ReadSceneAMF(file, unit.GetNodeFigures(), unit.GetMaterials(), objects, frameCount, error);
    file.Close();
    if (!read) {
        // A damaged scene leaves the unit empty rather than half loaded.
        unit.GetNodeFigures().clear();
        unit.GetMaterials().clear();
        ShowMessageBox(("Can't read file " + scenePath + ".\n" + error).c_str(), MessageBoxIcon::Error);
        return 0;
    }

    // Two or more top-level objects are refused here with their names listed; a scene with none
    // passes and is refused by ResolveNodesAMF.
    int topLevel = 0;
    for (const AmfSceneObject& object : objects)
        topLevel += object.parentName.empty() ? 1 : 0;
    if (topLevel >= 2) {
        std::string text = "Scene \"" + scenePath +
                           "\" have more then one top-level object!\nCheck links!\n TopLevelObjects:\n";
        for (const AmfSceneObject& object : objects)
            if (object.parentName.empty())
                text += object.name + "\n";
        return RefuseScene(unit, text);
    }

    CFakeFigureArray& nodes = unit.GetNodeFigures();
    std::vector<SceneTypePair> typePairs;
    std::vector<SceneTextureFile> textureFiles;
    const std::string descriptionPath = DeriveMaterialPath(scenePath, materialPath);
    if (scenePath.find(".amf") != std::string::npos) {
        error.clear();
        if (!CorrectMappings(unit, descriptionPath.c_str(), typePairs, textureFiles, &error) && !error.empty())
            return RefuseScene(unit, error);
        WeldVerticesAMF(nodes, objects);
    }

    // The list was emptied by DropFigures at the start, so figure i belongs to node i, which the
    // copy loop below depends on.
    auto& figures = unit.GetFigures();
    for (auto& node : nodes) {
        auto figure = std::make_unique<CSceneFigure>();
        figure->Init();
        figure->SetName(node->name);
        figure->SetMaterialAndTexture(std::uint32_t(node->materialType), std::uint32_t(node->textureType));
        figures.push_back(std::move(figure));
    }

    if (!ResolveNodesAMF(nodes, objects, int(frameCount) - 1, unit.GetHierarchy(), &error))
        return RefuseScene(unit, error);

    BuildPositionBlocksAMF(nodes);
    BuildNormalsAMF(nodes);
    BuildWedgesAMF(nodes);
    for (auto& node : nodes)
        node->ComputeBounds();

    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const CFakeFigure& node = *nodes[i];
        CSceneFigure& figure = *figures[i];
        // Copies raw bytes, so both arrays must hold the same plain element type. The size test
        // avoids handing memcpy the data pointer of an empty array.
        auto copy = [](auto& to, const auto& from) {
            to.SetSize(from.GetSize());
            if (from.GetSize() > 0)
                std::memcpy(to.GetData(), from.GetData(),
                            sizeof(*from.GetData()) * std::size_t(from.GetSize()));
        };
        copy(figure.GetPositionArray(), node.positionBlocks);
        copy(figure.GetNormalArray(), node.normalBlocks);
        copy(figure.GetTexCoordArray(), node.texCoords);
        copy(figure.GetWedgeArray(), node.wedges);
        copy(figure.GetLightingArray(), node.lighting);
        copy(figure.GetIndexArray(), node.indices);
        figure.SetSceneBounds(node.centre, node.lowerCorner, node.upperCorner, node.radius);
    }

    {
        ISceneWorld* world = unit.GetSceneWorld();
        // When two entries share a texture type, the later one's name stays on the texture.
        for (const SceneTextureFile& entry : textureFiles) {
            if (CTexture* texture = unit.GetTextureSet(std::uint32_t(entry.textureType))) {
                std::string name = entry.mainTextureName;
                // Only the texture loses the extension: "hall.bmp" names the texture "hall", while
                // the material below gets the full "hall.bmp".
                if (EndsWithNoCase(name, ".bmp"))
                    name.resize(name.size() - 4);
                texture->SetName(name);
            }
            for (const SceneTypePair& pair : typePairs) {
                if (pair.textureType != entry.textureType)
                    continue;
                CMaterial* material = unit.GetSetMaterial(std::uint32_t(pair.textureType), pair.materialType);
                if (!material)
                    continue;
                material->SetName(entry.mainTextureName);
                // Without a world or a manager the material is still named but not initialised.
                if (CMaterialManager* manager = world ? world->GetMaterialManager() : nullptr)
                    manager->InitMaterial(material, pair.materialType);
            }
        }
    }

    for (auto& figure : figures) {
        figure->UseOwnArrays();
        unit.AddScenePart(figure.get());
    }
    // Figures are found by name among the parts added just above, and Pose then hands each
    // attached figure its placement.
    unit.GetHierarchy().AttachFigures(unit.GetSceneParts());
    unit.GetHierarchy().Pose();
    unit.PlaceScene(Vector3{0.0f, 0.0f, 500.0f});
    return 1;
}
