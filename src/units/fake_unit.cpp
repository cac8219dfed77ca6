/*
 * Builds a unit whose look is read from a scene file: the loader fills this object's figures, node
 * figures, materials and node tree, and each figure then gets a drawing half from the scene
 * world's factory. The figures are owned here, while the node tree and the unit's part list hold
 * references to them, so teardown empties those two before it destroys the figures. An object that
 * enters the client world starts the load with its model name.
 */
#include "units/fake_unit.h"

#include "foundation/error_report.h"
#include "models/figure_half.h"
// The scene is read straight into this unit.
#include "models/scene_loader.h"

CFakeUnit::CFakeUnit() = default;

CFakeUnit::~CFakeUnit() {
    hierarchy_.Clear();
    // Runs in the body because this class's members are destroyed before the base destructor gets
    // its turn, and the part list still refers to the figures.
    CUnit::Done();
    materials_.clear();
    nodeFigures_.clear();
    DropFigures();
}

int CFakeUnit::Init() {
    hierarchy_.Reset();
    hierarchy_.SetOwner(this);
    return CUnit::Init();
}

void CFakeUnit::Done() {
    hierarchy_.Clear();
    // The unit's done lets go of its parts, ours among them; the figures are
    // destroyed only after that.
    CUnit::Done();
    DropFigures();
}

void CFakeUnit::DropFigures() {
    // The tree and the part list hold counted references to the figures:
    // both let go before the figures are destroyed.
    hierarchy_.Reset();
    for (auto& figure : figures_)
        RemovePart(figure.get());
    figures_.clear();
}

CTexture* CFakeUnit::GetTextureSet(std::uint32_t textureType) {
    CUnitSpecific* half = GetHalf();
    return half ? half->GetTextureSet(textureType) : nullptr;
}

CMaterial* CFakeUnit::GetSetMaterial(std::uint32_t textureType, std::int32_t materialNumber) {
    CUnitSpecific* half = GetHalf();
    return half ? half->GetSetMaterial(textureType, materialNumber) : nullptr;
}

ISceneWorld* CFakeUnit::GetSceneWorld() {
    IUnitWorld* world = FindUnitWorld(*this);
    return world ? world->GetSceneWorld() : nullptr;
}

int CFakeUnit::LoadModel(const char* scenePath, const char* materialPath) {
    if (!LoadSceneAMF(*this, scenePath, materialPath))
        return 0;
    ISceneWorld* world = GetSceneWorld();
    // Without a world or a factory the load still counts as done; the figures then have no drawing
    // half.
    CFigureHalfFactory* factory = world ? world->GetFigureHalfFactory() : nullptr;
    if (factory)
        for (auto& figure : figures_)
            figure->SetClientHalf(factory->RegisterFigureHalf());
    return 1;
}

int CFakeUnit::LoadModelByName(const char* sceneName, const char* materialName) {
    const std::string scene = sceneName ? sceneName : "";
    if (!IsPlainName(scene) || (materialName && !IsPlainName(materialName))) {
        ShowMessageBox(("Can't open file " + scene + ".\n").c_str(), MessageBoxIcon::Error);
        return 0;
    }
    const std::string scenePath = kSceneFolder + scene;
    if (!materialName)
        return LoadModel(scenePath.c_str());
    const std::string materialPath = std::string(kSceneMaterialFolder) + materialName;
    return LoadModel(scenePath.c_str(), materialPath.c_str());
}

int EnterClientWorld(CMapObject& object) {
    auto* unit = dynamic_cast<CFakeUnit*>(&object);
    if (!unit)
        return 0;
    return unit->LoadModelByName(unit->GetModel().c_str());
}
