// Texture images from packs and the work folder: header checks, level walk
// and the upload's level copying, conversion and decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/display.h"
#include "render/graphics_processor.h"
#include "render/mmp_format.h"
#include "render/texture.h"

namespace {

// Feeds arbitrary bytes to the texture image check and sends those that pass through a texture
// upload onto surfaces of a display that is offscreen by default. The device creates the surfaces
// but refuses format lookups, so the pixel format is set on the texture beforehand. No output is
// compared: a run fails only by crashing or by an exception other than CDXException.
class MemoryDevice : public ITextureDevice {
public:
    MemoryDevice() {
        // The 0 keeps a driver already set in the environment; this comes before Create so that
        // SDL can see it.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        DisplayResult r = 0;
        display = platform::DisplayDevice::Create(nullptr, &r);
    }
    CDXDirectDrawSurface* CreateTextureSurface(const platform::SurfaceDesc& desc) override {
        std::shared_ptr<platform::Surface> surface;
        if (!display || display->CreateSurface(desc, &surface) != platform::kDisplayOk || !surface)
            throw CDXException("Can't create DDSurface %d:%d with default BPP.\n", desc.width, desc.height);
        auto* wrapper = new CDXDirectDrawSurface();
        wrapper->Attach(nullptr, surface);
        return wrapper;
    }
    DisplayResult LoadTexture(CDXDirectDrawSurface*, CDXDirectDrawSurface*) override { return 0; }
    bool FindTextureFormat(std::uint32_t, platform::SurfacePixelFormat*) override { return false; }
    bool MatchTextureFormat(const MmpHeader&, platform::SurfacePixelFormat*) override { return false; }
    DisplayResult GetMaxTextureSize(int* w, int* h) override {
        *w = *h = 2048;
        return 0;
    }
    IGraphicsProcessor* GetGraphicsProcessor() override { return ::GetGraphicsProcessor(); }

    std::unique_ptr<platform::DisplayDevice> display;
};

platform::SurfacePixelFormat FormatFor(std::uint8_t selector) {
    switch (selector % 6) {
    case 0:
        return platform::Format565();
    case 1:
        return platform::Format1555();
    case 2:
        return platform::Format4444();
    case 3:
        return platform::Format8888();
    default: {
        platform::SurfacePixelFormat f;
        f.flags = platform::kPixelFourCC;
        // Only remainders 4 and 5 get here: selector 10 gives DXT1, 11 gives DXT3.
        f.fourCC = selector % 6 == 4 ? kMmpDxt1 : kMmpDxt3;
        return f;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryDevice device;
    MmpHeader header;
    if (!CheckMmpImage(data, size, &header, nullptr))
        return 0;
    for (std::uint32_t k = 0; k < header.levelCount; ++k)
        (void)MmpLevelOffset(header, static_cast<int>(k));
    // Keep uploads small enough for the fuzzer's memory budget.
    if (!device.display || std::uint64_t(header.width) * header.height > (1u << 20))
        return 0;
    // The image's last byte also makes the choices: 7 gives Format1555 (7 % 6 = 1) and passes 3 (7
    // & 3) to Upload.
    const std::uint8_t selector = data[size - 1];
    CTexture texture;
    texture.Init();
    texture.SetPixelFormat(FormatFor(selector));
    // A surface that can't be created throws out of Upload; catching that as a refusal still lets
    // Done run.
    try {
        texture.Upload(&device, data, size, selector & 3);
    } catch (const CDXException&) {
    }
    texture.Done();
    return 0;
}
