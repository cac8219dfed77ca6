// A script program's saved running state, as a zone save holds it, over a
// world of a few objects and effects: the first byte chooses the format
// version. Whatever loads must save, reload to the same bytes and run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/object_set.h"
#include "foundation/stream.h"
#include "script/script.h"
#include "script/script_world.h"

namespace {

class Thing : public CBaseObject {
public:
    Thing(std::int32_t key, int classCode) : classCode_(classCode) { key_ = key; }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "Thing"; }
    int GetClassCode() const override { return classCode_; }

private:
    int classCode_;
};

// Keys 1 to 8 are units, 40 to 43 effects of the four source classes; the
// world answers every question with what the objects hold.
class SmallWorld : public IObjectResolver, public IScriptWorld {
public:
    SmallWorld() {
        for (std::int32_t k = 1; k <= 8; ++k)
            things_.push_back(std::make_unique<Thing>(k, 80));
        const int effects[] = {CScript::kPointLightEffect, CScript::kParticleEffect, CScript::kSoundEffect,
                               CScript::kLightningEffect};
        for (std::int32_t k = 0; k < 4; ++k)
            things_.push_back(std::make_unique<Thing>(40 + k, effects[k]));
    }
    CBaseObject* GetObjectById(std::int32_t id) override {
        if (id >= 1 && id <= 8)
            return things_[static_cast<std::size_t>(id - 1)].get();
        if (id >= 40 && id <= 43)
            return things_[static_cast<std::size_t>(id - 40 + 8)].get();
        return nullptr;
    }
    CBaseObject* FindObject(std::int32_t key) override { return GetObjectById(key); }
    bool HasBrain(CBaseObject*) override { return true; }

private:
    std::vector<std::unique_ptr<Thing>> things_;
};

std::vector<std::uint8_t> Saved(const CScript& program) {
    CMemoryStream out;
    program.SaveState(out);
    return std::vector<std::uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 20)
        return 0;
    static SmallWorld world;
    const std::int32_t version = data[0] & 1 ? 87 : 86;
    CMemoryStream stream;
    stream.Write(data + 1, static_cast<int>(size - 1));
    stream.Seek(0);
    CScript program;
    program.SetWorld(&world);
    if (!program.LoadState(stream, world, version))
        return 0;
    // What loaded saves and loads again to the same bytes.
    const std::vector<std::uint8_t> first = Saved(program);
    CMemoryStream again;
    again.Write(first.data(), static_cast<int>(first.size()));
    again.Seek(0);
    CScript copy;
    copy.SetWorld(&world);
    if (!copy.LoadState(again, world, 87) || Saved(copy) != first)
        std::abort();
    // And runs a few ticks without trouble.
    for (int tick = 0; tick < 3; ++tick)
        program.Segment();
    program.Restart();
    program.Segment();
    return 0;
}
