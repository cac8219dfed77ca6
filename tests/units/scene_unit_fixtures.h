// A display-only unit in a client world for the scene tests: a recording
// client half (texture and material slots), a recording 3D half (the parts it
// is given to draw) and the client world's recording scene services.
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "mapobjects/object3d.h"
#include "models/scene_fixtures.h"
#include "render/material.h"
#include "render/texture.h"
#include "unit_fixtures.h"
#include "units/fake_unit.h"

namespace scenetest {

// Hands out one texture or material per key and logs the key on each call, so a test can tell how
// often a slot was asked for from how many slots exist.
class RecordingClientHalf : public CUnitClientSpecific {
public:
    RecordingClientHalf() { type_ = CUnitSpecific::kHalfKind; }
    CTexture* GetTextureSet(std::uint32_t textureType) override {
        textureRequests.push_back(textureType);
        // operator[] leaves an empty pointer under a new key, which is then filled. A second
        // request for the same type returns the same object but is logged again. The map keeps
        // ownership of it.
        auto& slot = textures[textureType];
        if (!slot)
            slot = std::make_unique<CTexture>();
        return slot.get();
    }
    CMaterial* GetSetMaterial(std::uint32_t textureType, std::int32_t materialNumber) override {
        materialRequests.push_back({std::int32_t(textureType), materialNumber});
        auto& slot = materials[{textureType, materialNumber}];
        if (!slot)
            slot = std::make_unique<CMaterial>();
        return slot.get();
    }

    std::map<std::uint32_t, std::unique_ptr<CTexture>> textures;
    std::map<std::pair<std::uint32_t, std::int32_t>, std::unique_ptr<CMaterial>> materials;
    std::vector<std::uint32_t> textureRequests;
    std::vector<std::pair<std::int32_t, std::int32_t>> materialRequests;
};

class RecordingObjectHalf : public CObject3DSpecific {
public:
    RecordingObjectHalf() { type_ = kHalfKind; }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "RecordingObjectHalf"; }
    int GetClassCode() const override { return 56; }
    // Counts the part without keeping it, which is why the two find methods return null even after
    // parts were added.
    int OnPartAdded(CFigure*) override {
        ++partsShown;
        return 1;
    }
    int RemovePartByName(const char*) override { return 0; }
    int OnPartRemoved(CFigure*) override {
        ++partsHidden;
        return 1;
    }
    CFigure* FindPart(const char*) override { return nullptr; }
    CFigure* FindPartByType(int) override { return nullptr; }

    int partsShown = 0;
    int partsHidden = 0;
};

class RecordingSceneWorld : public ISceneWorld {
public:
    CMaterialManager* GetMaterialManager() override { return &materialManager; }
    CFigureHalfFactory* GetFigureHalfFactory() override { return &halfFactory; }
    bool ShowsMappingWarnings() const override { return showWarnings; }

    CMaterialManager materialManager;
    RecordingHalfFactory halfFactory;
    bool showWarnings = false;
};

// A client world: no AI map, its scene services.
class ClientUnitWorld : public unittest::FakeUnitWorld {
public:
    ClientUnitWorld() {
        server = false;
        aiMap = false;
    }
    ISceneWorld* GetSceneWorld() override { return &scene; }
    RecordingSceneWorld scene;
};

class SceneUnitManager : public CBaseManager {
public:
    // The requested kind is ignored and a fake unit comes back each time. The static_cast in
    // SceneRig relies on that.
    CBaseObject* CreateInstant(int) override { return new CFakeUnit; }
    const char* GetClassName() const override { return "SceneUnitManager"; }
    int GetClassCode() const override { return 904; }
};

// A registered, held kind-57 unit of a client world with both halves.
class SceneRig {
public:
    // Members are initialised in the order they are declared: world and manager exist before scope
    // takes their addresses, and scope is in place before the unit is registered. Reordering the
    // fields would break this.
    SceneRig()
        : scope(&manager, &world),
          unit(*static_cast<CFakeUnit*>(manager.RegisterInstant(CFakeUnit::kKind, -1))) {
        // The halves are members that end with the rig, so the rig takes its own reference to each
        // before the unit gets them.
        unit.AddRef();
        half.AddRef();
        shape.AddRef();
        unit.AttachHalf(&half);
        unit.AttachHalf(&shape);
    }
    ~SceneRig() {
        // The body runs before the members are destroyed, so the unit is released and shut down
        // while its scope, manager, world and halves are still there.
        unit.Release();
        unit.Done();
    }
    SceneRig(const SceneRig&) = delete;
    SceneRig& operator=(const SceneRig&) = delete;

    RecordingClientHalf half;
    RecordingObjectHalf shape;
    ClientUnitWorld world;
    SceneUnitManager manager;
    unittest::UnitWorldScope scope;
    CFakeUnit& unit;
};

} // namespace scenetest
