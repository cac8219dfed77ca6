// A 3D device that records every call as a line of text and keeps the states
// it is given (with state blocks captured and replayed as the real device
// does), for checking what the engine asks of the device.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_3d.h"

namespace testdevice {

using namespace platform;

// The vertex and index data are copied, so the caller may reuse its buffers after the draw. The
// states are values taken when the draw was made, so later state changes don't show here.
struct DrawRecord {
    PrimitiveType type;
    std::uint32_t format;
    std::vector<std::uint8_t> vertices;
    std::uint32_t vertexCount;
    // Stays empty for a draw made without indices.
    std::vector<std::uint16_t> indices;
    // States at the time of the draw.
    std::uint32_t alphaBlend, sourceBlend, destBlend, shadeMode, zBias;
    std::uint32_t colourOp0, alphaOp0, colourOp1;
    DeviceTexture* texture0;

    // V must have exactly the layout and size of the drawn vertex format, and i must be below
    // vertexCount, because neither is checked. With a 32-byte V, Vertex(2) reads from byte 64.
    template <class V> const V& Vertex(std::size_t i) const {
        return reinterpret_cast<const V*>(vertices.data())[i];
    }
};

// Keeps its size and format but no pixels, only the numbers of the levels uploaded and one sample
// pixel.
class FakeTexture final : public DeviceTexture {
public:
    FakeTexture(int w, int h, int levels, const SurfacePixelFormat& f)
        : w_(w), h_(h), levels_(levels), f_(f) {}
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    int Levels() const override { return levels_; }
    const SurfacePixelFormat& Format() const override { return f_; }
    DisplayResult UploadLevel(int level, const PixelView& pixels) override {
        uploads.push_back(level);
        // An upload with null memory or zero width is still counted in uploads, but leaves
        // firstPixel as it was.
        if (level == 0 && pixels.memory && pixels.width > 0)
            firstPixel = pixels.Get(0, 0);
        return kDeviceOk;
    }
    // Level numbers in upload order; a level uploaded twice is listed twice.
    std::vector<int> uploads;
    std::uint32_t firstPixel = 0;

private:
    int w_, h_, levels_;
    SurfacePixelFormat f_;
};

// The setters for render states, stage states and textures work in two ways. Normally they log a
// line and change the current state. Between BeginStateBlock and EndStateBlock they only add to
// the block being recorded, so neither the log nor the current states change until ApplyStateBlock
// replays it. The other calls take effect at once in both cases.
class RecordingDevice final : public Device3D {
public:
    RecordingDevice() {
        // render_ and stage_ have no initialisers of their own, so they must be zeroed before the
        // non-zero starting states are written over them.
        for (auto& s : stage_)
            s.fill(0);
        render_.fill(0);
        render_[static_cast<int>(RenderState::ZEnable)] = 1;
        render_[static_cast<int>(RenderState::ShadeMode)] = rs::kShadeGouraud;
        render_[static_cast<int>(RenderState::SourceBlend)] = rs::kBlendOne;
        render_[static_cast<int>(RenderState::DestBlend)] = rs::kBlendZero;
        // Only stage 0 is active at the start; the loop below disables the others. Tests compare
        // against these values to see that recording a block changed nothing.
        stage_[0][static_cast<int>(StageState::ColourOp)] = tso::kModulate;
        stage_[0][static_cast<int>(StageState::AlphaOp)] = tso::kSelectArg1;
        for (int s = 1; s < kStageCount; ++s) {
            stage_[s][static_cast<int>(StageState::ColourOp)] = tso::kDisable;
            stage_[s][static_cast<int>(StageState::AlphaOp)] = tso::kDisable;
        }
        caps.renderBitDepths = kDepthBits16 | kDepthBits32;
        caps.zBufferBitDepths = kDepthBits16 | kDepthBits24;
        // With all bits set, each texture operation counts as supported until a test clears its
        // bit.
        caps.textureOpCaps = 0xFFFFFFFFu;
        caps.maxSimultaneousTextures = 2;
        caps.maxTextureBlendStages = 8;
        caps.maxTextureWidth = caps.maxTextureHeight = 2048;
    }

    // What the tests set.
    Device3DCaps caps;
    std::vector<SurfacePixelFormat> textureFormats;
    DisplayResult textureFormatsResult = kDeviceOk;
    // GetCaps fills in the caps even when this is a failure.
    DisplayResult capsResult = kDeviceOk;
    DisplayResult beginSceneResult = kDeviceOk;
    DisplayResult endSceneResult = kDeviceOk;
    // A failure here leaves the device out of recording, so the setters that follow act on the
    // current states.
    DisplayResult beginBlockResult = kDeviceOk;
    // A failure here keeps the block, so HasBlock still finds it after the delete was asked for.
    DisplayResult deleteBlockResult = kDeviceOk;
    DisplayResult attachResult = kDeviceOk;
    bool gammaControl = true;

    // What the tests read; the sink (when set) outlives the device.
    std::vector<std::string> log;
    // Gets a copy of each logged line. Shared ownership keeps the lines readable after the device
    // is destroyed, and ClearLog doesn't empty it.
    std::shared_ptr<std::vector<std::string>> sink;
    std::vector<DrawRecord> draws;
    // DeleteStateBlock leaves these entries in place, so a test can still read what a deleted
    // block held.
    std::map<std::uint32_t, std::vector<std::string>> blockLines; // the lines recorded into each block
    GammaRamp ramp{};
    bool calibrate = false;
    // Gamma calls are counted here and in gammaApplies, and write no line to the log.
    int gammaSets = 0;
    int gammaApplies = 0;
    ZBufferFormat zFormat;
    Viewport3D viewport;

    // Reads the current value, which a state recorded into a block doesn't alter until that block
    // is applied.
    std::uint32_t Render(RenderState s) const { return render_[static_cast<int>(s)]; }
    std::uint32_t Stage(int stage, StageState s) const { return stage_[stage][static_cast<int>(s)]; }
    DeviceTexture* Texture(int stage) const { return textures_[stage]; }
    bool HasBlock(std::uint32_t h) const { return blocks_.count(h) != 0; }
    std::size_t BlockCount() const { return blocks_.size(); }
    // Forgets only the log and the draws. States, blocks, blockLines and the counters carry on.
    void ClearLog() {
        log.clear();
        draws.clear();
    }
    // Lines of the log that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix) const {
        std::vector<std::string> out;
        // The match is on plain text, so "draw" also finds the "drawi" lines while "draw " with
        // its space doesn't, and "rs 1" finds "rs 19=9". End the prefix with the separator to pick
        // out one state.
        for (const auto& l : log)
            if (l.compare(0, prefix.size(), prefix) == 0)
                out.push_back(l);
        return out;
    }

    DisplayResult GetCaps(Device3DCaps* out) override {
        *out = caps;
        return capsResult;
    }
    DisplayResult EnumerateTextureFormats(std::vector<SurfacePixelFormat>* formats) override {
        *formats = textureFormats;
        return textureFormatsResult;
    }
    DisplayResult SetRenderTarget(Surface&) override {
        Log("target");
        return kDeviceOk;
    }
    DisplayResult AttachZBuffer(const ZBufferFormat& format) override {
        // The format is stored and logged even if attachResult then reports a failure.
        zFormat = format;
        Log("zbuffer " + std::to_string(format.depthBits) + ":" + std::to_string(format.stencilBits));
        return attachResult;
    }
    DisplayResult SetViewport(const Viewport3D& v) override {
        viewport = v;
        Log("viewport " + std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.width) +
            " " + std::to_string(v.height));
        return kDeviceOk;
    }
    DisplayResult SetRenderState(RenderState s, std::uint32_t v) override {
        // States are written as plain decimal numbers: state 19 set to 9 gives "rs 19=9". The line
        // is built before the branch because both the log and the block use it.
        const std::string line = "rs " + std::to_string(static_cast<int>(s)) + "=" + std::to_string(v);
        if (recording_) {
            recordLines_.push_back(line);
            // A render state belongs to no stage, hence the -1; kind 0 keeps the replay from
            // reading it.
            recorded_.push_back({0, -1, static_cast<std::uint32_t>(s), v, nullptr});
            return kDeviceOk;
        }
        Log(line);
        // The enumerator is the array index and isn't checked, so it must be below
        // kRenderStateLimit.
        render_[static_cast<int>(s)] = v;
        return kDeviceOk;
    }
    DisplayResult GetRenderState(RenderState s, std::uint32_t* v) override {
        *v = render_[static_cast<int>(s)];
        return kDeviceOk;
    }
    DisplayResult SetStageState(int stage, StageState s, std::uint32_t v) override {
        // Stage, state and value in that order: "ss 1.4=1" sets state 4 of stage 1 to 1.
        const std::string line = "ss " + std::to_string(stage) + "." + std::to_string(static_cast<int>(s)) +
                                 "=" + std::to_string(v);
        if (recording_) {
            recordLines_.push_back(line);
            recorded_.push_back({1, stage, static_cast<std::uint32_t>(s), v, nullptr});
            return kDeviceOk;
        }
        Log(line);
        stage_[stage][static_cast<int>(s)] = v;
        return kDeviceOk;
    }
    DisplayResult GetStageState(int stage, StageState s, std::uint32_t* v) override {
        *v = stage_[stage][static_cast<int>(s)];
        return kDeviceOk;
    }
    DisplayResult SetTexture(int stage, DeviceTexture* t) override {
        char buf[64];
        // Gives "tex 0=t1" for the first texture created, "tex 0=none" for null and "tex 0=?" for
        // a texture this device didn't create. The temporary string from Name lives until the
        // snprintf call has ended, so its c_str is valid there.
        std::snprintf(buf, sizeof buf, "tex %d=%s", stage, t ? Name(t).c_str() : "none");
        if (recording_) {
            recordLines_.push_back(buf);
            // The block holds the bare pointer and doesn't keep the texture alive, so the texture
            // must outlast any use made of it after the block is applied.
            recorded_.push_back({2, stage, 0, 0, t});
            return kDeviceOk;
        }
        Log(buf);
        textures_[stage] = t;
        return kDeviceOk;
    }
    DisplayResult BeginStateBlock() override {
        // Logged before the result is looked at, so a failed attempt shows in the log too.
        Log("begin block");
        if (beginBlockResult != kDeviceOk)
            return beginBlockResult;
        recording_ = true;
        // EndStateBlock copies these lists without emptying them, so without this a new block
        // would begin with the contents of the one before.
        recorded_.clear();
        recordLines_.clear();
        return kDeviceOk;
    }
    DisplayResult EndStateBlock(std::uint32_t* handle) override {
        // From here the setters act on the current states again. Handles count up from 1 and a
        // deleted one isn't handed out again, so a stale handle can't name a newer block.
        recording_ = false;
        *handle = next_++;
        // The block is stored twice: as records for the replay, and below as text for the tests to
        // compare.
        blocks_[*handle] = recorded_;
        blockLines[*handle] = recordLines_;
        Log("end block " + std::to_string(*handle));
        return kDeviceOk;
    }
    DisplayResult ApplyStateBlock(std::uint32_t handle) override {
        Log("apply " + std::to_string(handle));
        auto it = blocks_.find(handle);
        // An unknown or deleted handle is logged but changes no state.
        if (it == blocks_.end())
            return kDeviceInvalidStateBlock;
        // Replays in recorded order, so the last value wins when a state was recorded twice. The
        // arrays are written directly and not through the setters, so the log shows one "apply"
        // line and not the single states.
        for (const Rec& r : it->second) {
            if (r.kind == 0)
                render_[r.state] = r.value;
            else if (r.kind == 1)
                stage_[r.stage][r.state] = r.value;
            else
                textures_[r.stage] = r.texture;
        }
        return kDeviceOk;
    }
    DisplayResult DeleteStateBlock(std::uint32_t handle) override {
        Log("delete " + std::to_string(handle));
        if (deleteBlockResult != kDeviceOk)
            return deleteBlockResult;
        // erase returns the number of entries removed, so a second delete of the same handle
        // reports an invalid block.
        return blocks_.erase(handle) ? kDeviceOk : kDeviceInvalidStateBlock;
    }
    DisplayResult CreateTexture(int w, int h, int levels, const SurfacePixelFormat& f,
                                std::unique_ptr<DeviceTexture>* out) override {
        // The caller owns the texture through out; the device keeps only its address as the key to
        // its name.
        auto* t = new FakeTexture(w, h, levels, f);
        // Counting before use makes the first name "t1". An address used again by a later texture
        // gets the new name, as the entry is overwritten.
        names_[t] = "t" + std::to_string(++textureCount_);
        out->reset(t);
        Log("create texture " + std::to_string(w) + "x" + std::to_string(h) + " levels " +
            std::to_string(levels));
        return kDeviceOk;
    }
    DisplayResult Clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil) override {
        char buf[96];
        // The colour is written as eight hex digits and the depth in its shortest form, so a depth
        // of 1.0 appears as "1".
        std::snprintf(buf, sizeof buf, "clear %u 0x%08X %g %u", flags, colour, static_cast<double>(z),
                      stencil);
        Log(buf);
        return kDeviceOk;
    }
    DisplayResult ClearRects(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil,
                             const PixelRect* rects, std::size_t count) override {
        char buf[96];
        std::snprintf(buf, sizeof buf, "clear rects %u 0x%08X %g %u:", flags, colour, static_cast<double>(z),
                      stencil);
        // The number of rectangles has no fixed limit, so they are appended to a string and only
        // the head of the line uses the fixed buffer.
        std::string line = buf;
        // Each rectangle is written by its corners, such as " (0,0)-(64,32)"; a count of zero
        // leaves the head alone.
        for (std::size_t i = 0; i < count; ++i)
            line += " (" + std::to_string(rects[i].left) + "," + std::to_string(rects[i].top) + ")-(" +
                    std::to_string(rects[i].right) + "," + std::to_string(rects[i].bottom) + ")";
        Log(line);
        return kDeviceOk;
    }
    DisplayResult BeginScene() override {
        // The attempt is logged whatever beginSceneResult says.
        Log("begin scene");
        return beginSceneResult;
    }
    DisplayResult EndScene() override {
        Log("end scene");
        return endSceneResult;
    }
    DisplayResult DrawPrimitive(PrimitiveType type, std::uint32_t format, const void* vertices,
                                std::uint32_t count) override {
        // Keeps the full data in draws, while the log line holds only the type, format and count.
        Record(type, format, vertices, count, nullptr, 0);
        Log("draw " + std::to_string(static_cast<int>(type)) + " fmt " + std::to_string(format) + " v " +
            std::to_string(count));
        return kDeviceOk;
    }
    DisplayResult DrawIndexedPrimitive(PrimitiveType type, std::uint32_t format, const void* vertices,
                                       std::uint32_t count, const std::uint16_t* indices,
                                       std::uint32_t indexCount) override {
        // The line starts with "drawi" here, so the log tells indexed draws from plain ones.
        Record(type, format, vertices, count, indices, indexCount);
        Log("drawi " + std::to_string(static_cast<int>(type)) + " fmt " + std::to_string(format) + " v " +
            std::to_string(count) + " i " + std::to_string(indexCount));
        return kDeviceOk;
    }
    bool HasGammaControl() const override { return gammaControl; }
    DisplayResult SetGammaRamp(const GammaRamp& r, bool cal) override {
        ramp = r;
        calibrate = cal;
        ++gammaSets;
        return kDeviceOk;
    }
    DisplayResult ApplyGamma() override {
        ++gammaApplies;
        return kDeviceOk;
    }

    // Looks the pointer up without following it, so a null or foreign pointer just gives "?".
    std::string Name(DeviceTexture* t) const {
        auto it = names_.find(t);
        return it == names_.end() ? "?" : it->second;
    }

private:
    struct Rec {
        // 0 is a render state, 1 a stage state and 2 a texture. ApplyStateBlock treats all but 0
        // and 1 as a texture, so a new kind needs its own branch there.
        int kind;
        int stage;
        std::uint32_t state;
        std::uint32_t value;
        DeviceTexture* texture;
    };
    // Writes to both lists, so the sink also holds the lines a test has cleared from log.
    void Log(const std::string& line) {
        log.push_back(line);
        if (sink)
            sink->push_back(line);
    }
    // Takes the current states, so anything recorded into an open block doesn't show in the draw.
    void Record(PrimitiveType type, std::uint32_t format, const void* vertices, std::uint32_t count,
                const std::uint16_t* indices, std::uint32_t indexCount) {
        DrawRecord d;
        d.type = type;
        d.format = format;
        const std::uint32_t stride = VertexStride(format);
        const auto* bytes = static_cast<const std::uint8_t*>(vertices);
        // The size comes from the format alone: a stride of 32 and 3 vertices copy 96 bytes, and
        // the caller's buffer must hold that many. Widening the stride first keeps the product
        // from wrapping at 32 bits.
        d.vertices.assign(bytes, bytes + static_cast<std::size_t>(stride) * count);
        d.vertexCount = count;
        // Null marks a draw without indices.
        if (indices)
            d.indices.assign(indices, indices + indexCount);
        d.alphaBlend = Render(RenderState::AlphaBlend);
        d.sourceBlend = Render(RenderState::SourceBlend);
        d.destBlend = Render(RenderState::DestBlend);
        d.shadeMode = Render(RenderState::ShadeMode);
        d.zBias = Render(RenderState::ZBias);
        d.colourOp0 = Stage(0, StageState::ColourOp);
        d.alphaOp0 = Stage(0, StageState::AlphaOp);
        d.colourOp1 = Stage(1, StageState::ColourOp);
        d.texture0 = textures_[0];
        draws.push_back(std::move(d));
    }

    std::array<std::uint32_t, kRenderStateLimit> render_;
    std::array<std::array<std::uint32_t, kStageStateLimit>, kStageCount> stage_;
    // Pointers not owned by the device; the braces start each stage with no texture.
    std::array<DeviceTexture*, kStageCount> textures_{};
    bool recording_ = false;
    std::vector<Rec> recorded_;
    std::vector<std::string> recordLines_;
    std::map<std::uint32_t, std::vector<Rec>> blocks_;
    std::uint32_t next_ = 1;
    std::map<DeviceTexture*, std::string> names_;
    int textureCount_ = 0;
};

// Lists the devices and z formats the tests choose, and hands out a recording device.
class RecordingGraphics final : public Graphics3D {
public:
    std::vector<Device3DInfo> devices;
    std::vector<ZBufferFormat> zFormats;
    DisplayResult enumerateResult = kDeviceOk;
    DisplayResult zResult = kDeviceOk;
    DisplayResult createResult = kDeviceOk;
    RecordingDevice* created = nullptr; // owned by the caller of CreateDevice
    DeviceGuid createdGuid{};
    // Copied into the device when it is created, so changes made afterwards don't reach it.
    std::vector<SurfacePixelFormat> textureFormats;
    DisplayResult textureFormatsResult = kDeviceOk;
    // Used only when setCaps is true; otherwise the device keeps the caps from its own
    // constructor.
    Device3DCaps deviceCaps;
    bool setCaps = false;
    // All devices created here write to this one list, so the order of lines holds across devices
    // and outlives them.
    std::shared_ptr<std::vector<std::string>> sink = std::make_shared<std::vector<std::string>>();

    DisplayResult EnumerateDevices(std::vector<Device3DInfo>* out) override {
        *out = devices;
        return enumerateResult;
    }
    // The guid is ignored: each device gets the same list.
    DisplayResult EnumerateZBufferFormats(const DeviceGuid&, std::vector<ZBufferFormat>* out) override {
        *out = zFormats;
        return zResult;
    }
    DisplayResult CreateDevice(const DeviceGuid& guid, Surface&, std::unique_ptr<Device3D>* out) override {
        // On failure neither out nor created is touched.
        if (createResult != kDeviceOk)
            return createResult;
        auto* d = new RecordingDevice();
        // The device is fully set up before it is handed over, so the caller's first query already
        // sees the test's choices.
        d->textureFormats = textureFormats;
        d->textureFormatsResult = textureFormatsResult;
        d->sink = sink;
        if (setCaps)
            d->caps = deviceCaps;
        // Points to the latest device only, and is left dangling once the caller destroys it.
        created = d;
        createdGuid = guid;
        out->reset(d);
        return kDeviceOk;
    }

    // Of the caps only the render depths are set; the rest keep their defaults.
    static Device3DInfo Info(const DeviceGuid& guid,
                             std::uint32_t renderDepths = kDepthBits16 | kDepthBits32) {
        Device3DInfo i;
        i.name = "fake";
        i.description = "recording device";
        i.guid = guid;
        i.caps.renderBitDepths = renderDepths;
        return i;
    }
};

} // namespace testdevice
