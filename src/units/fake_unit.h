// Display-only units: a unit whose look comes from an exported scene (".amf"
// with its material ".reg") instead of the unit figure sets. It keeps the
// scene's node figures, figures, materials and node tree; its figures are
// parts of the unit, drawn through its 3D half. Otherwise it is a unit.
#pragma once

#include <memory>
#include <vector>

#include "models/scene_unit.h"
#include "units/unit.h"

class CFakeUnit : public CUnit, public ISceneUnit {
public:
    static constexpr int kKind = 57;

    CFakeUnit();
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

    // The scene.
    CSceneHierarchy& GetHierarchy() override { return hierarchy_; }
    std::vector<std::unique_ptr<CSceneFigure>>& GetFigures() override { return figures_; }
    CFakeFigureArray& GetNodeFigures() override { return nodeFigures_; }
    CMaterialArray& GetMaterials() override { return materials_; }
    void DropFigures() override;
    int AddScenePart(CFigure* figure) override { return AddPart(figure); }
    const std::vector<CFigure*>& GetSceneParts() const override { return GetParts(); }
    void PlaceScene(const Vector3& at) override { SetLocalPosition(at); }
    CTexture* GetTextureSet(std::uint32_t textureType) override;
    CMaterial* GetSetMaterial(std::uint32_t textureType, std::int32_t materialNumber) override;
    ISceneWorld* GetSceneWorld() override;

private:
    CSceneHierarchy hierarchy_;
    std::vector<std::unique_ptr<CSceneFigure>> figures_;
    CFakeFigureArray nodeFigures_;
    CMaterialArray materials_;
};

// What the client world does with an object that enters it: a display-only
// unit loads the scene its model names ("scenes\<model>", with the matching
// description). 1 when a scene was loaded, 0 for other objects and for
// scenes that cannot be loaded. The server world loads no scene.
int EnterClientWorld(CMapObject& object);
