// Recording stand-ins for what figure drawing calls: the device layer's mesh
// paths and the shadow rasteriser.
#pragma once

#include <cstdint>
#include <vector>

#include "models/figure_draw_device.h"
#include "render/geometry_processor.h"
#include "render/graphics_processor.h"
#include "render/transform_library.h"

namespace figdrawtest {

// One mesh draw as the device saw it, with copies of what it pointed at.
struct RecordedDraw {
    // Tells the two entry points apart, since null surfaces alone would not: a two-texture draw
    // may also be handed null for both.
    bool twoTextures = false;
    CDXDirectDrawSurface* first = nullptr;
    CDXDirectDrawSurface* second = nullptr;
    // A plain copy, so the pointers inside it still aim at the caller's arrays. Once the draw has
    // returned, read the vectors below instead.
    MeshDrawParams params;
    std::vector<PositionBlock> positions;
    std::vector<std::uint32_t> diffuse;
    std::vector<std::uint32_t> specular;
    // The switch as it stood at the moment of this draw, so later switching does not alter it.
    bool specularOn = false;
};

class RecordingDrawDevice final : public IFigureDrawDevice {
public:
    explicit RecordingDrawDevice(CDXTransformLibrary* library = nullptr) : library_(library) {}

    int DrawTransformedMesh(const MeshDrawParams& mesh) override {
        return Record(mesh, false, nullptr, nullptr);
    }
    int DrawTransformedMesh2(CDXDirectDrawSurface* first, CDXDirectDrawSurface* second,
                             const MeshDrawParams& mesh) override {
        return Record(mesh, true, first, second);
    }
    ViewRect GetScreenRect() const override { return rect; }
    void SetSpecularEnable(bool on) override {
        specularOn = on;
        specularSwitches.push_back(on);
    }
    CDXTransformLibrary* GetTransformLibrary() const override { return library_; }
    IGraphicsProcessor* GetGraphicsProcessor() const override { return rasteriser; }

    // Handed back by both mesh draws after recording, so a draw is kept in the list whatever value
    // a test puts here.
    int result = 1;
    ViewRect rect{10, 20, 30, 40};
    bool specularOn = false;
    // Holds each call in order, including repeats that change nothing; specularOn keeps just the
    // latest.
    std::vector<bool> specularSwitches;
    std::vector<RecordedDraw> draws;
    IGraphicsProcessor* rasteriser = nullptr;

private:
    // Both mesh draws end here. The arrays are copied during the call, because the caller may
    // reuse or free them afterwards. Positions are read without a null check, while a null colour
    // pointer leaves its vector empty.
    int Record(const MeshDrawParams& mesh, bool two, CDXDirectDrawSurface* first,
               CDXDirectDrawSurface* second) {
        RecordedDraw d;
        d.twoTextures = two;
        d.first = first;
        d.second = second;
        d.params = mesh;
        d.positions.assign(mesh.positions, mesh.positions + mesh.blockCount);
        // A colour block covers four vertices, so a colourBlockCount of 2 copies 8 diffuse and 8
        // specular values.
        const std::uint32_t n = 4 * mesh.colourBlockCount;
        if (mesh.diffuse)
            d.diffuse.assign(mesh.diffuse, mesh.diffuse + n);
        if (mesh.specular)
            d.specular.assign(mesh.specular, mesh.specular + n);
        d.specularOn = specularOn;
        draws.push_back(std::move(d));
        return result;
    }
    // Borrowed: this class does not delete it, and it is null unless a test passes one in.
    CDXTransformLibrary* library_;
};

// Keeps the corners of every triangle handed to it.
class RecordingRasteriser final : public IGraphicsProcessor {
public:
    void SetPixelConversion(int, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void ConvertPixels(std::uint16_t*, const std::uint32_t*, int, int) override {}
    bool UnpackImage(std::uint32_t*, const std::uint8_t*, std::size_t, int, bool) override { return false; }
    void HalveImage(std::uint32_t*, const std::uint32_t*, int) override {}
    void HalveImageRect(std::uint32_t*, const std::uint32_t*, int, int) override {}
    void DrawTriangleRecord(const CTriangleRecord& record) override { triangles.push_back(record); }
    // Goes into the same list as the ordinary triangles, keeping the overall order. With 5
    // triangles recorded and alternate at 2, 3 came through the ordinary call.
    void DrawTriangleRecordAlt(const CTriangleRecord& record) override {
        triangles.push_back(record);
        ++alternate;
    }
    bool UnpackLevel(void*, const std::uint8_t*, std::size_t, int, int, int, std::int64_t) override {
        return false;
    }
    void FilterImagePass1(std::uint16_t*, int, int) override {}
    void FilterImagePass2(std::uint16_t*, int, int) override {}

    std::vector<CTriangleRecord> triangles;
    int alternate = 0;
};

} // namespace figdrawtest
