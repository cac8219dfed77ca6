// Reads arbitrary bytes through every stream coding that save files and
// network data reach: blocks, tagged blocks, signatures, strings, bits,
// run-length deltas, and a manager's key table followed by object states.
#include <cstddef>
#include <cstdint>

#include "foundation/base_manager.h"
#include "foundation/stream.h"

namespace {

class FuzzObject : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    void Load(CStream& s) override {
        s.ReadInt32();
        CMemoryStream inner;
        s.ReadBlock(inner);
    }
    const char* GetClassName() const override { return "FuzzObject"; }
    int GetClassCode() const override { return 1; }
};

class FuzzManager : public CBaseManager {
public:
    CBaseObject* CreateInstant(int type) override {
        return (type >= 1 && type <= 3) ? new FuzzObject : nullptr;
    }
    const char* GetClassName() const override { return "FuzzManager"; }
    int GetClassCode() const override { return 2; }
};

void Load(CMemoryStream& s, const std::uint8_t* data, std::size_t size) {
    s.Clear();
    s.Write(data, static_cast<int>(size));
    s.Seek(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20))
        return 0;
    CMemoryStream in, target;
    Load(in, data, size);
    while (in.ReadBlock(target)) {
    }

    Load(in, data, size);
    std::int32_t tag = 0;
    while (in.ReadTaggedBlock(tag, target)) {
    }
    in.FindTaggedBlock(static_cast<std::int32_t>(size), target);

    Load(in, data, size);
    in.ReadSignature(0x12345678, 200, 1);
    char text[16];
    in.ReadString(text, sizeof text);
    in.ReadCString();
    for (int i = 0; i < 20; ++i)
        in.ReadBit();

    // The first byte splits the input into a base and a delta against it.
    if (size > 0) {
        std::size_t baseSize = data[0] < size - 1 ? data[0] : size - 1;
        CMemoryStream base, delta, out;
        Load(base, data + 1, baseSize);
        Load(delta, data + 1 + baseSize, size - 1 - baseSize);
        out.ApplyDelta(base, delta);
    }

    Load(in, data, size);
    FuzzManager manager;
    manager.Create(nullptr);
    if (manager.LoadInstants(in) || in.IsGood())
        manager.LoadObjects(in);
    manager.ReleaseUnreferenced();
    return 0;
}
