// What a display-only unit uses of the unit it is built on: the unit's life
// cycle and part list, its client half's texture and material slots, and its
// world's material manager, figure halves and warning switch. The units and
// worlds implement the services; this base keeps the part list itself.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/positioned_object.h"

class CFigure;
class CFigureHalfFactory;
class CMaterial;
class CMaterialManager;
class CTexture;

class ISceneUnitServices {
public:
    virtual ~ISceneUnitServices() = default;

    // The client half's texture of a type (made in a free slot when none has
    // it); none without a client half. The caller names it.
    virtual CTexture* GetTextureSet(std::uint32_t textureType) = 0;
    // The client half's material of a material number kept with the texture
    // of a type; none when no texture has that type. The caller names and
    // initialises it.
    virtual CMaterial* GetSetMaterial(std::uint32_t textureType, std::int32_t materialNumber) = 0;
    // Hands a new part to the client half so that it draws it; its result.
    virtual int ShowPart(CFigure* figure) = 0;
    virtual CMaterialManager* GetMaterialManager() = 0;
    // The client world's figure halves; none where figures are not drawn.
    virtual CFigureHalfFactory* GetFigureHalfFactory() = 0;
    // The client world's switch that shows mapping warnings in a box.
    virtual bool ShowsMappingWarnings() const = 0;
};

class CSceneUnitBase : public CPositionedObject {
public:
    static constexpr int kClassCode = 80;

    ~CSceneUnitBase() override;

    // The unit's own init and done: 1; done lets the parts go.
    int Init() override { return 1; }
    void Done() override;
    const char* GetClassName() const override { return "CUnit"; }
    int GetClassCode() const override { return kClassCode; }

    // Appends a figure not yet in the list (a counted reference) and hands it
    // to the client half; a figure already there is left alone (1).
    int AddPart(CFigure* figure);
    // Takes a figure out of the list and drops its reference; 0 when absent.
    int RemovePart(CFigure* figure);
    const std::vector<CFigure*>& GetParts() const { return parts_; }

    void SetServices(ISceneUnitServices* services) { services_ = services; }
    ISceneUnitServices* GetServices() const { return services_; }

protected:
    void ReleaseParts();

    std::vector<CFigure*> parts_;
    ISceneUnitServices* services_ = nullptr;
};
