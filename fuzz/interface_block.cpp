// The interface's block of saved games, from saves that may come from
// anywhere. The first byte picks the save's version. A block is taken whole
// or not at all: a refused one changes nothing, and a taken one writes back
// and reads again to the same fields.
#include <cstddef>
#include <cstdint>

#include "foundation/stream.h"
#include "ui/interface_block.h"

namespace {

struct Owner : IInterfaceBlockOwner {
    CInterfaceSavedFields fields;
    int sets = 0;
    CInterfaceSavedFields GetSavedFields() override { return fields; }
    void SetSavedFields(const CInterfaceSavedFields& f) override {
        fields = f;
        ++sets;
    }
    void StoreBottomScreenState(CStream&) override {}
};

CInterfaceSavedFields Before() {
    CInterfaceSavedFields f;
    f.hudPanelOpen[0] = true;
    f.hudPanelValue[1] = 17;
    f.scriptTutorial = "before";
    f.scriptTutorialPage = 4;
    f.objectivePart = "goal";
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    static const std::int32_t kVersions[] = {70, 71, 86, 93, 95};
    const std::int32_t version = kVersions[data[0] % 5];
    Owner owner;
    owner.fields = Before();
    CInterfaceBlock block(owner);
    CMemoryStream stream;
    stream.Write(data + 1, static_cast<int>(size - 1));
    stream.Seek(0);
    if (!block.Read(stream, version)) {
        if (owner.sets != 0 || !(owner.fields == Before()) || block.GetScreenState().GetSize() != 0)
            __builtin_trap();
        return 0;
    }
    if (owner.sets != 1 || owner.fields.scriptTutorial.size() > CInterfaceBlock::kMaxTextLength ||
        owner.fields.objectivePart.size() > CInterfaceBlock::kMaxTextLength)
        __builtin_trap();
    CMemoryStream again;
    CInterfaceBlock::SaveState(again, owner.fields);
    again.Seek(0);
    CInterfaceSavedFields reread;
    if (!CInterfaceBlock::LoadState(again, 95, reread) || !(reread == owner.fields) ||
        again.GetRemaining() != 0)
        __builtin_trap();
    return 0;
}
