// The server world's halves of map objects and their factory: the 3D half,
// which only holds its object, and the map half, which holds the parameter
// block and the names the create message sends, takes damage and runs out
// the object's spell effects tick by tick.
#pragma once

#include <string>
#include <vector>

#include "foundation/base_manager.h"
#include "mapobjects/map_object.h"

class CObject3DServer : public CObject3DSpecific {
public:
    static constexpr int kClassCode = 56;

    int Init() override {
        object_ = nullptr;
        return 1;
    }
    void Done() override { object_ = nullptr; }
    const char* GetClassName() const override { return "CObject3DServer"; }
    int GetClassCode() const override { return kClassCode; }

    int OnPartAdded(CFigure*) override { return 1; }
    int RemovePartByName(const char*) override { return 0; }
    int OnPartRemoved(CFigure*) override { return 1; }
    CFigure* FindPart(const char*) override { return nullptr; }
    CFigure* FindPartByType(int) override { return nullptr; }
};

class CMapObjectServer : public CMapObjectSpecific {
public:
    static constexpr int kClassCode = 57;

    CMapObjectServer* AsMapObjectServer() override { return this; }
    int Init() override;
    void Done() override;
    int Segment() override;
    void Save(CStream& stream) override;
    bool ReadSaved(CStream& stream, bool apply) override;
    const char* GetClassName() const override { return "CMapObjectServer"; }
    int GetClassCode() const override { return kClassCode; }

    bool IsDead() override;
    bool IsDestroyed() override;
    virtual int TakeDamage(const DamageRecord& damage);

    void SetParameters(const CMapObjectParameters& block);
    CMapObjectParameters& GetParameters() { return parameters_; }
    const CMapObjectParameters& GetParameters() const { return parameters_; }

    const std::string& GetPrimaryTextureSet() const { return primaryTextureSet_; }
    const std::string& GetSecondaryTextureSet() const { return secondaryTextureSet_; }
    void SetTextureSets(const std::string& primary, const std::string& secondary) {
        primaryTextureSet_ = primary;
        secondaryTextureSet_ = secondary;
    }
    std::vector<std::string>& GetPartNames() { return partNames_; }
    const std::vector<std::string>& GetPartNames() const { return partNames_; }

private:
    CMapObjectParameters parameters_;
    std::string primaryTextureSet_;
    std::string secondaryTextureSet_;
    std::vector<std::string> partNames_;
};

// A maker of one server half kind, installed by the library that owns it.
using ServerHalfMaker = CBaseObject* (*)();

class CServerSpecificManager : public CBaseManager {
public:
    static constexpr int kClassCode = 49;

    const char* GetClassName() const override { return "CServerSpecificManager"; }
    int GetClassCode() const override { return kClassCode; }
    // Kinds 70 and 71 here; 72, 73 and 75 once their makers are installed.
    CBaseObject* CreateInstant(int kind) override;

    // Installs the maker of kind 72, 73 or 75 (none removes it). False for
    // any other kind.
    static bool RegisterHalfKind(int kind, ServerHalfMaker maker);
};
