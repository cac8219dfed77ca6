/*
 * Fills a display-only unit from an exported scene and takes it apart again. Loading by name
 * checks that the names are plain, puts the folders in front and then follows the same path as
 * loading by path: the scene is read into the unit's own arrays, and after that the figures get
 * their drawing halves. The tree refers to the figures, so it is emptied before they are
 * destroyed.
 */
#include "models/fake_unit.h"

#include "foundation/error_report.h"
#include "models/figure_half.h"
// See scene_loader.cpp: the scene is read straight into this unit.
#include "models/scene_loader.h"
#include "render/material.h"

CFakeUnit::~CFakeUnit() {
    hierarchy_.Clear();
    CSceneUnitBase::Done();
    materials_.clear();
    nodeFigures_.clear();
    DropFigures();
}

int CFakeUnit::Init() {
    hierarchy_.Reset();
    hierarchy_.SetOwner(this);
    return CSceneUnitBase::Init();
}

void CFakeUnit::Done() {
    hierarchy_.Clear();
    CSceneUnitBase::Done();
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

int CFakeUnit::LoadModel(const char* scenePath, const char* materialPath) {
    if (!LoadSceneAMF(*this, scenePath, materialPath))
        return 0;
    // Without services or a factory the load still succeeds, and the figures simply get no drawing
    // half here.
    CFigureHalfFactory* factory = services_ ? services_->GetFigureHalfFactory() : nullptr;
    if (factory)
        for (auto& figure : figures_)
            figure->SetClientHalf(factory->RegisterFigureHalf());
    return 1;
}

int CFakeUnit::LoadModelByName(const char* sceneName, const char* materialName) {
    const std::string scene = sceneName ? sceneName : "";
    if (!IsPlainSceneName(scene) || (materialName && !IsPlainSceneName(materialName))) {
        ShowMessageBox(("Can't open file " + scene + ".\n").c_str(), MessageBoxIcon::Error);
        return 0;
    }
    const std::string scenePath = kSceneFolder + scene;
    if (!materialName)
        return LoadModel(scenePath.c_str());
    const std::string materialPath = std::string(kSceneMaterialFolder) + materialName;
    return LoadModel(scenePath.c_str(), materialPath.c_str());
}
