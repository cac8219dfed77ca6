// Exported scene files: any bytes. A damaged file is refused with a reason;
// a good one is welded, meshed and put into a node tree. Only the tree's own
// refusals (a pivot, a late first key, no top-level object) end in a fatal
// report, which the handler turns into an exception here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/error_report.h"
#include "models/amf_scene.h"
#include "models/scene_hierarchy.h"
#include "render/material.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = [] {
        SetFatalHandler(ThrowingFatalHandler);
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
    try {
        CSceneHierarchy hierarchy;
        ResolveNodesAMF(figures, objects, int(frames) - 1, hierarchy);
        hierarchy.Pose();
    } catch (const FatalReport&) {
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
