// A torch object of its own manager, with its server torch half or without.
#pragma once

#include "mapobjects/server_halves.h"
#include "mapobjects/torch_object.h"

namespace torchtest {

// Gives a torch for whatever kind is asked.
class Torches : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CTorchObject; }
    const char* GetClassName() const override { return "Torches"; }
    int GetClassCode() const override { return 906; }
};

struct Torch {
    explicit Torch(bool withHalf = true) {
        // Runs before the half of kind 75 is requested below.
        InstallTorchServerHalf();
        halves.Init();
        objects.Init();
        torch = static_cast<CTorchObject*>(objects.RegisterInstant(58, -1));
        torch->AddRef();
        if (withHalf)
            torch->AttachHalf(halves.RegisterInstant(75, -1));
    }
    // Runs before the members are destroyed, so both managers still exist when the torch is
    // released.
    ~Torch() { torch->Release(); }
    // A copy would release the same reference a second time.
    Torch(const Torch&) = delete;
    Torch& operator=(const Torch&) = delete;
    // Needs a torch built with its half, as the pointer is dereferenced directly.
    CTorchObjectSpecific& Half() { return *torch->GetTorchHalf(); }
    CServerSpecificManager halves;
    Torches objects;
    CTorchObject* torch = nullptr;
};

} // namespace torchtest
