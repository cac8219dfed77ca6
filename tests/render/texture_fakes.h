// A recording texture device over CPU-memory surfaces, a recording graphics
// processor and fixed texture settings, for the texture tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display.h"
#include "render/graphics_processor.h"
#include "render/texture.h"
#include "render/texture_manager.h"

namespace texturetest {

// Sets only the flag and the code; the other fields keep their defaults.
inline platform::SurfacePixelFormat FourCCFormat(std::uint32_t code) {
    platform::SurfacePixelFormat f;
    f.flags = platform::kPixelFourCC;
    f.fourCC = code;
    return f;
}

// Forwards to the real processor and records the decode calls.
class RecordingProcessor : public IGraphicsProcessor {
public:
    void SetPixelConversion(int mode, std::uint32_t a, std::uint32_t r, std::uint32_t g,
                            std::uint32_t b) override {
        real->SetPixelConversion(mode, a, r, g, b);
    }
    void ConvertPixels(std::uint16_t* d, const std::uint32_t* s, int mode, int count) override {
        // Noted before the call is passed on, so the mode is kept whatever the real processor does
        // with it.
        convertModes.push_back(mode);
        real->ConvertPixels(d, s, mode, count);
    }
    bool UnpackImage(std::uint32_t* d, const std::uint8_t* s, std::size_t size, int count,
                     bool packed) override {
        ++unpackImageCalls;
        return real->UnpackImage(d, s, size, count, packed);
    }
    void HalveImage(std::uint32_t* d, const std::uint32_t* s, int half) override {
        real->HalveImage(d, s, half);
    }
    void HalveImageRect(std::uint32_t* d, const std::uint32_t* s, int hw, int hh) override {
        real->HalveImageRect(d, s, hw, hh);
    }
    void DrawTriangleRecord(const CTriangleRecord& r) override { real->DrawTriangleRecord(r); }
    void DrawTriangleRecordAlt(const CTriangleRecord& r) override { real->DrawTriangleRecordAlt(r); }
    bool UnpackLevel(void* d, const std::uint8_t* s, std::size_t size, int mode, int w, int h,
                     std::int64_t pitch) override {
        // Noted even when unpacking then fails and returns false.
        unpackModes.push_back(mode);
        return real->UnpackLevel(d, s, size, mode, w, h, pitch);
    }
    void FilterImagePass1(std::uint16_t* m, int w, int h) override { real->FilterImagePass1(m, w, h); }
    void FilterImagePass2(std::uint16_t* m, int w, int h) override { real->FilterImagePass2(m, w, h); }

    // Each call is forwarded without a check, so this must not be null.
    IGraphicsProcessor* real = GetGraphicsProcessor();
    std::vector<int> unpackModes;
    std::vector<int> convertModes;
    int unpackImageCalls = 0;
};

// Creates real surfaces in CPU memory and notes each request. The formats on offer are a table
// that a test can change, which steers the choice between block and 16-bit formats.
class FakeTextureDevice : public ITextureDevice {
public:
    FakeTextureDevice() {
        // The last argument 0 keeps a driver already set in the environment. This must come before
        // the display is created, since that is when the driver is chosen.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        DisplayResult r = 0;
        display = platform::DisplayDevice::Create(nullptr, &r);
        // The starting table has no block formats; a test adds them with OfferDxt.
        formats[0x5650] = platform::Format565();
        formats[0x5551] = platform::Format1555();
        formats[0x4444] = platform::Format4444();
        formats[0x8888] = platform::Format8888();
    }

    CDXDirectDrawSurface* CreateTextureSurface(const platform::SurfaceDesc& desc) override {
        // Noted before the surface is created, so failed requests are listed too.
        descs.push_back(desc);
        std::shared_ptr<platform::Surface> surface;
        // If the constructor got no display, this gives a general failure and ends in the
        // exception below instead of a null access.
        DisplayResult r = display ? display->CreateSurface(desc, &surface) : platform::kDisplayGeneric;
        if (r != platform::kDisplayOk || !surface)
            throw CDXException(r, "Can't create DDSurface %d:%d with default BPP.\n", desc.width,
                               desc.height);
        auto* wrapper = new CDXDirectDrawSurface();
        wrapper->Attach(nullptr, surface);
        return wrapper;
    }

    // Copies every level's memory, as the managed texture would receive it.
    DisplayResult LoadTexture(CDXDirectDrawSurface* texture, CDXDirectDrawSurface* staging) override {
        ++loads;
        std::shared_ptr<platform::Surface> to = texture->GetSurfacePtr();
        std::shared_ptr<platform::Surface> from = staging->GetSurfacePtr();
        // Walks both mip chains in step and stops when either ends, so surplus levels on one side
        // are left alone.
        while (to && from) {
            platform::PixelView dst, src;
            to->Lock(nullptr, 0, &dst, nullptr);
            from->Lock(nullptr, 0, &src, nullptr);
            // In a block format one row of memory covers four rows of pixels. Rounding up keeps
            // partial blocks: a height of 10 gives 3 rows, and a height of 2 still gives 1.
            const bool blocks = (src.format.flags & platform::kPixelFourCC) != 0;
            const int rows = blocks ? (src.height + 3) / 4 : src.height;
            // Copies whole rows with their padding, using the source's pitch for both sides, so
            // the two levels must agree in format, size and pitch.
            std::memcpy(dst.memory, src.memory, static_cast<std::size_t>(src.pitch * rows));
            from->Unlock();
            to->Unlock();
            to = to->Attached(platform::kCapsTexture | platform::kCapsMipMap);
            from = from->Attached(platform::kCapsTexture | platform::kCapsMipMap);
        }
        return 0;
    }

    bool FindTextureFormat(std::uint32_t code, platform::SurfacePixelFormat* format) override {
        auto it = formats.find(code);
        // An unknown code leaves the caller's format untouched.
        if (it == formats.end())
            return false;
        *format = it->second;
        return true;
    }
    // Block images without a block format of the device go to the 16-bit
    // format their header's channels describe.
    bool MatchTextureFormat(const MmpHeader& header, platform::SurfacePixelFormat* format) override {
        // An exact match comes first, so a block format on offer is preferred to the 16-bit
        // replacement.
        if (FindTextureFormat(header.format, format))
            return true;
        // The mask drops the last character of the code, so 0x31545844 and 0x35545844 both leave
        // 0x545844. Any other unknown format is refused here.
        if ((header.format & 0x00FFFFFF) != 0x545844)
            return false;
        if (header.red.bits == 5 && header.green.bits == 6 && header.blue.bits == 5)
            return FindTextureFormat(0x5650, format);
        // Here alpha counts as well, while the 5-6-5 case above ignores it.
        if (header.red.bits == 4 && header.green.bits == 4 && header.blue.bits == 4 && header.alpha.bits == 4)
            return FindTextureFormat(0x4444, format);
        // Other channel layouts are refused, even if the table has a 16-bit format of that shape.
        return false;
    }
    DisplayResult GetMaxTextureSize(int* w, int* h) override {
        *w = maxSide;
        *h = maxSide;
        return 0;
    }
    // Hands out the recorder, so the decode calls made through this device are noted. It is a
    // member, so the pointer is valid only as long as the device.
    IGraphicsProcessor* GetGraphicsProcessor() override { return &processor; }

    // After this MatchTextureFormat returns the block format itself and no longer falls back to 16
    // bits.
    void OfferDxt(std::uint32_t code) { formats[code] = FourCCFormat(code); }

    std::unique_ptr<platform::DisplayDevice> display;
    std::map<std::uint32_t, platform::SurfacePixelFormat> formats;
    std::vector<platform::SurfaceDesc> descs;
    // Counts calls, not levels: a chain of several levels adds one.
    int loads = 0;
    int maxSide = 2048;
    RecordingProcessor processor;
};

// The getters read the fields at each call, so a test can change a setting at any time.
class FakeTextureSettings : public ITextureSettings {
public:
    int GetTextureQuality() const override { return quality; }
    int GetMipmapping() const override { return mipmapping; }
    std::string GetWorkPath() const override { return workPath; }
    std::string GetResourcesPath() const override { return resourcesPath; }
    std::uint64_t GetTextureMemory() const override { return memory; }

    int quality = 0;
    int mipmapping = 1;
    std::string workPath;
    std::string resourcesPath;
    std::uint64_t memory = 400ull * 1024 * 1024;
};

// Level k's bytes of a surface chain, row by row without the pitch padding.
inline std::vector<std::uint8_t> LevelBytes(CDXDirectDrawSurface* surface, int level, int rowBytes,
                                            int rows) {
    std::shared_ptr<platform::Surface> s = surface->GetSurfacePtr();
    // Level 0 is the surface itself, and each step goes one mip level down. If the chain is too
    // short, s becomes null and the loop stops.
    for (int k = 0; k < level && s; ++k)
        s = s->Attached(platform::kCapsTexture | platform::kCapsMipMap);
    // Returned empty when the level doesn't exist, so a comparison with expected bytes fails
    // instead of crashing.
    std::vector<std::uint8_t> out;
    if (!s)
        return out;
    platform::PixelView view;
    s->Lock(nullptr, platform::kLockReadOnly, &view, nullptr);
    // Rows start a pitch apart but only rowBytes are taken: with a pitch of 16 and rowBytes of 8,
    // bytes 0 to 7 and 16 to 23 are kept. For block formats the caller passes rows of blocks, not
    // of pixels.
    for (int y = 0; y < rows; ++y)
        out.insert(out.end(), view.memory + view.pitch * y, view.memory + view.pitch * y + rowBytes);
    s->Unlock();
    return out;
}

} // namespace texturetest
