// Exported scene files: any bytes. A damaged file is refused with a reason;
// a good one is welded, meshed and put into a node tree. The tree's own
// refusals (a pivot, a late first key, no top-level object) come back with a
// reason and no tree; nothing may end in a fatal report, which the handler
// turns into a trap here. Every group name is read as a material name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/error_report.h"
#include "models/amf_scene.h"
#include "models/scene_hierarchy.h"
#include "models/scene_loader.h"
#include "render/material.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = [] {
        SetFatalHandler([](const std::string&) { __builtin_trap(); });
        return true;
    }();
    (void)installed;

    CFakeFigureArray figures;
    CMaterialArray materials;
    std::vector<AmfSceneObject> objects;
    std::uint16_t frames = 0;
    std::string error;
    if (!ReadSceneAMF(data, size, figures, materials, objects, frames, error))
        return 0;
    WeldVerticesAMF(figures, objects);
    for (const auto& figure : figures)
        for (const AmfMaterialGroup& group : figure->groups) {
            std::int32_t texture = 0, material = 0;
            std::string reason;
            if (!ParseMaterialName(group.name, texture, material, &reason) && reason.empty())
                __builtin_trap();
        }
    {
        CSceneHierarchy hierarchy;
        std::string reason;
        if (ResolveNodesAMF(figures, objects, int(frames) - 1, hierarchy, &reason))
            hierarchy.Pose();
        else if (reason.empty() || hierarchy.GetRoot())
            __builtin_trap();
    }
    BuildPositionBlocksAMF(figures);
    BuildNormalsAMF(figures);
    BuildWedgesAMF(figures);
    for (auto& figure : figures) {
        figure->ComputeBounds();
        for (int i = 0; i < figure->indices.GetSize(); ++i)
            if (figure->indices[i] >= figure->wedges.GetSize())
                __builtin_trap();
    }
    return 0;
}
