// Display-only units: a unit whose look comes from an exported scene (".amf"
// with its material ".reg") instead of the unit figure sets. It keeps the
// scene's node figures, figures, materials and node tree.
#pragma once

#include <memory>
#include <vector>

#include "models/amf_scene.h"
#include "models/fake_figure.h"
#include "models/figure.h"
#include "models/scene_hierarchy.h"
#include "models/scene_unit.h"

// A figure of a scene: its material number and texture type come from the
// node figure it is built from.
class CSceneFigure : public CCopiedFigure {
public:
    void SetMaterialAndTexture(std::uint32_t material, std::uint32_t textureType) {
        material_ = material;
        textureType_ = textureType;
    }
    // Box and cube bounds: centre, corners relative to it, radius.
    void SetSceneBounds(const Vector3& centre, const Vector3& lower, const Vector3& upper, float radius) {
        fileBounds_.centre = centre;
        fileBounds_.first = lower;
        fileBounds_.second = upper;
        fileBounds_.radius = radius;
        bounds_.flags |= kBoundsCube | kBoundsBox;
        bounds_.centre[0] = centre.x;
        bounds_.centre[1] = centre.y;
        bounds_.centre[2] = centre.z;
        bounds_.first[0] = lower.x;
        bounds_.first[1] = lower.y;
        bounds_.first[2] = lower.z;
        bounds_.second[0] = upper.x;
        bounds_.second[1] = upper.y;
        bounds_.second[2] = upper.z;
        bounds_.radius = radius;
    }
};

class CFakeUnit : public CSceneUnitBase {
public:
    CFakeUnit() = default;
    ~CFakeUnit() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CFakeUnit"; }

    // Loads a scene and gives every figure its drawing half. 1, or 0 when
    // the scene file cannot be opened or read; a second load replaces the
    // first. Other faults of a scene are fatal.
    virtual int LoadModel(const char* scenePath, const char* materialPath = nullptr);
    // The same for names that come from data: plain names in the scene and
    // material folders. 0 for a name that is not plain.
    int LoadModelByName(const char* sceneName, const char* materialName = nullptr);

    CSceneHierarchy& GetHierarchy() { return hierarchy_; }
    std::vector<std::unique_ptr<CSceneFigure>>& GetFigures() { return figures_; }
    CFakeFigureArray& GetNodeFigures() { return nodeFigures_; }
    CMaterialArray& GetMaterials() { return materials_; }

    // Takes the figures out of the part list and the tree, then destroys them.
    void DropFigures();

private:
    CSceneHierarchy hierarchy_;
    std::vector<std::unique_ptr<CSceneFigure>> figures_;
    CFakeFigureArray nodeFigures_;
    CMaterialArray materials_;
};
