// A concrete map object of a settable class, its manager, and the client's
// half factory for 3D halves and map halves, for the client-half tests.
#pragma once

#include "foundation/base_manager.h"
#include "mapobjects/map_object.h"
#include "mapobjects/map_object_client.h"
#include "mapobjects/object3d_client.h"

namespace clienthalftest {

class TestObject : public CMapObject {
public:
    const char* GetClassName() const override { return "CTestClientObject"; }
    int GetClassCode() const override { return classCode; }
    int classCode = 83;
};

class TestObjects : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new TestObject; }
    const char* GetClassName() const override { return "TestObjects"; }
    int GetClassCode() const override { return 911; }
};

class ClientHalves : public CBaseManager {
public:
    CBaseObject* CreateInstant(int kind) override {
        if (kind == CMapObjectSpecific::kHalfKind)
            return MakeClientMapHalf();
        if (kind == CObject3DSpecific::kHalfKind)
            return MakeClientObjectHalf();
        return nullptr;
    }
    const char* GetClassName() const override { return "ClientHalves"; }
    int GetClassCode() const override { return 912; }
};

} // namespace clienthalftest
