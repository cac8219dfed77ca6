// Traps, magic traps, levers and torches load arbitrary save bytes (the first
// byte picks the kind) without crashing; an accepted load saves back as many
// bytes as it read, and traps and torches the very bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/base_manager.h"
#include "foundation/stream.h"
#include "mapobjects/lever_object.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/torch_object.h"
#include "mapobjects/trap_objects.h"

namespace {

class Placed : public CBaseManager {
public:
    CBaseObject* CreateInstant(int kind) override {
        switch (kind) {
        case 58:
            return new CTorchObject;
        case 59:
            return new CMagicTrapObject;
        case 60:
            return new CLeverObject;
        default:
            return new CTrapObject;
        }
    }
    const char* GetClassName() const override { return "CFuzzPlaced"; }
    int GetClassCode() const override { return 910; }
};

std::vector<std::uint8_t> Saved(CMapObject& object) {
    CMemoryStream out;
    object.Save(out);
    return std::vector<std::uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

bool Load(CMapObject& object, CStream& in) {
    if (auto* trap = dynamic_cast<CTrapObject*>(&object))
        return trap->LoadTrap(in);
    if (auto* magic = dynamic_cast<CMagicTrapObject*>(&object))
        return magic->LoadTrap(in);
    if (auto* lever = dynamic_cast<CLeverObject*>(&object))
        return lever->LoadLever(in);
    return static_cast<CTorchObject&>(object).LoadTorch(in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    static const int kKinds[4] = {12304, 59, 60, 58};
    const int kind = kKinds[data[0] & 3];
    InstallTorchServerHalf();
    Placed objects;
    CServerSpecificManager halves;
    auto* object = static_cast<CMapObject*>(objects.RegisterInstant(kind, 1));
    object->AddRef();
    object->AttachHalf(halves.RegisterInstant(71, -1));
    if (kind == 58)
        object->AttachHalf(halves.RegisterInstant(75, -1));
    CMemoryStream in;
    if (size > 1)
        in.Write(data + 1, static_cast<int>(size - 1));
    in.Seek(0);
    if (Load(*object, in)) {
        const std::vector<std::uint8_t> again = Saved(*object);
        // Levers clamp their state and count and magic traps keep flags as
        // 0 or 1 and a spell only when the world has it: for those only the
        // length must agree.
        const std::size_t read = static_cast<std::size_t>(in.GetPosition());
        if (again.size() != read)
            __builtin_trap();
        if (kind != 60 && kind != 59 && again != std::vector<std::uint8_t>(data + 1, data + 1 + read))
            __builtin_trap();
    }
    object->Release();
    return 0;
}
