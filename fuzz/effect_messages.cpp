// Create and update payloads of every effect class (modes 0 and 1) read by
// a client mirror over a recording world, and every saved record read at a
// chosen version: no crash, no overrun, no hang, and a refused payload
// starts nothing. The first byte picks the class, the second the mode and
// the version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effects/objects/effect_classes.h"
#include "foundation/stream.h"
#include "render/light.h"

namespace {

// A client world with two objects (a unit at 2, a plain object at 3) that
// counts what the effects start.
class RecordingHost : public IEffectHost {
public:
    bool IsServer() const override { return false; }
    std::int32_t GetTickCount() override { return 1000; }
    std::int32_t GetChangeTick() override { return 1000; }
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    CRandom& GetRandom() override { return random; }
    bool GetObjectPosition(std::int32_t id, Vector3& out) override {
        if (id != 2 && id != 3)
            return false;
        out = Vector3{float(id), 1.0f, 0.0f};
        return true;
    }
    bool IsUnit(std::int32_t id) override { return id == 2; }
    bool GetShotOrigin(std::int32_t id, Vector3& out) override {
        out = Vector3{2.0f, 1.0f, 1.5f};
        return id == 2;
    }
    int PlaySampleAt(const std::string&, int, const Vector3&, float, float, bool) override { return started++; }
    int PlaySequence(const std::vector<std::string>& names, int, const Vector3&, float, float,
                     SoundSequenceChooser chooser) override {
        // The chooser must answer for any list it was given.
        for (int i = 0; i < 4 && chooser; ++i)
            if ((chooser(i - 1, i) & ~(1 << 30)) > int(names.size()))
                __builtin_trap();
        return started++;
    }
    int AddAmbientSlot(const std::vector<std::string>& names, const Vector3&, float, float, std::int32_t,
                       std::int32_t) override {
        if (names.size() > 255)
            __builtin_trap();
        return started++;
    }
    CLight* CreateLight() override {
        light.AddRef();
        ++started;
        return &light;
    }
    std::int32_t CreateFigure(const Vector3&, const char*, const char*, const char*) override {
        ++started;
        return -7;
    }
    std::int64_t GetMapCellCount() override { return 4096; }
    int AddFog() override { return started++; }

    CRandom random;
    CLight light{kLightTypePoint};
    int started = 0;
};

constexpr int kClasses[] = {'H', 'I', 'J', 'K', 'M', 'N', 'Z', '[', '^', 'c', 'e'};
constexpr std::int32_t kVersions[] = {66, 67, 88, 91, 92, 100, 103, 109};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 1 << 16)
        return 0;
    const int code = kClasses[data[0] % (sizeof(kClasses) / sizeof(kClasses[0]))];
    const int mode = data[1] & 1;
    RecordingHost host;
    CEffectManager manager(&host);
    manager.Init();
    auto* effect = dynamic_cast<CEffect*>(manager.RegisterInstant(code, 1));
    if (!effect)
        __builtin_trap();
    effect->AddRef();
    CMemoryStream in;
    in.Write(data + 2, int(size - 2));
    in.Seek(0);
    if (data[1] & 2) {
        // A saved record at a chosen version.
        in.SetVersion(kVersions[(data[1] >> 2) % (sizeof(kVersions) / sizeof(kVersions[0]))]);
        effect->Load(in);
    } else {
        const int before = host.started;
        const int read = effect->ReadMessage(mode, in);
        if (read == 0 && host.started != before)
            __builtin_trap();
        if (read)
            effect->Segment();
    }
    effect->Release();
    return 0;
}
