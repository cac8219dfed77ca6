// Saved script records as a save file holds them, over a world of a few
// objects: the first byte chooses a node, a block, a script, a variable set
// or a whole compiled program. Whatever loads must save without trouble.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/object_set.h"
#include "foundation/stream.h"
#include "script/script.h"
#include "script/script_records.h"

namespace {

class Thing : public CBaseObject {
public:
    explicit Thing(std::int32_t key) { key_ = key; }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "Thing"; }
    int GetClassCode() const override { return 80; }
};

// Keys 1 to 8 name objects; every other key names nothing.
class SmallWorld : public IObjectResolver {
public:
    SmallWorld() {
        for (std::int32_t k = 1; k <= 8; ++k)
            things_.push_back(std::make_unique<Thing>(k));
    }
    CBaseObject* GetObjectById(std::int32_t id) override {
        return id >= 1 && id <= 8 ? things_[static_cast<std::size_t>(id - 1)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<Thing>> things_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 20)
        return 0;
    static SmallWorld world;
    CMemoryStream stream;
    stream.Write(data + 1, static_cast<int>(size - 1));
    stream.Seek(0);
    CMemoryStream out;
    SSCRecordReader reader(stream, world);
    switch (data[0] % 5) {
    case 0: {
        SSCCmd node;
        if (reader.ReadNode(node))
            node.Save(out);
        break;
    }
    case 1: {
        CScriptBlock block;
        if (reader.ReadBlock(block))
            block.Save(out);
        break;
    }
    case 2: {
        SSCScript script;
        if (reader.ReadScript(script))
            script.Save(out);
        break;
    }
    case 3: {
        CScriptVarSet set;
        if (reader.ReadVarSet(set))
            set.Save(out);
        break;
    }
    default: {
        CScript program;
        if (program.LoadCompiled(stream, world))
            program.SaveCompiled(out);
        break;
    }
    }
    return 0;
}
