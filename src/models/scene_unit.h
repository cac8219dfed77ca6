// What the scene loader fills and asks of a display-only unit. The unit
// itself is a unit of the units library; it keeps the scene here described,
// gives its figures to its 3D half as parts, and reaches its client half for
// texture and material slots and its client world for the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "models/amf_scene.h"
#include "models/fake_figure.h"
#include "models/figure.h"
#include "models/scene_hierarchy.h"
#include "render/material.h"

class CFigureHalfFactory;
class CMaterialManager;
class CTexture;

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

// The client world as a scene needs it.
class ISceneWorld {
public:
    virtual ~ISceneWorld() = default;
    virtual CMaterialManager* GetMaterialManager() = 0;
    // The figure halves that draw; none where figures are not drawn.
    virtual CFigureHalfFactory* GetFigureHalfFactory() = 0;
    // The switch that shows mapping warnings in a box.
    virtual bool ShowsMappingWarnings() const = 0;
};

class ISceneUnit {
public:
    virtual ~ISceneUnit() = default;

    virtual CSceneHierarchy& GetHierarchy() = 0;
    virtual std::vector<std::unique_ptr<CSceneFigure>>& GetFigures() = 0;
    virtual CFakeFigureArray& GetNodeFigures() = 0;
    virtual CMaterialArray& GetMaterials() = 0;
    // Takes the figures out of the part list and the tree, then destroys them.
    virtual void DropFigures() = 0;
    // Makes a figure one of the unit's drawn parts (a counted reference).
    virtual int AddScenePart(CFigure* figure) = 0;
    virtual const std::vector<CFigure*>& GetSceneParts() const = 0;
    virtual void PlaceScene(const Vector3& at) = 0;

    // The client half's texture of a type (made in a free slot when none has
    // it); none without a client half. The caller names it.
    virtual CTexture* GetTextureSet(std::uint32_t textureType) = 0;
    // The client half's material of a material number kept with the texture
    // of a type; none when no texture has that type. The caller names and
    // initialises it.
    virtual CMaterial* GetSetMaterial(std::uint32_t textureType, std::int32_t materialNumber) = 0;
    // The client world the unit lives in; none elsewhere.
    virtual ISceneWorld* GetSceneWorld() = 0;
};
