// Figure part images read into a shared figure mesh: any bytes as a part,
// added beside a good part, removed again, then drawn, lit and rasterised.
// A bad image is refused and leaves the mesh as it was; whatever is drawn
// names only elements that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "models/figure_draw_device.h"
#include "models/figure_loader.h"
#include "models/figure_mesh.h"
#include "render/geometry_processor.h"
#include "render/graphics_processor.h"
#include "render/material.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Checks every mesh it is given the way the device layer would use it.
class CheckingDevice final : public IFigureDrawDevice {
public:
    int DrawTransformedMesh(const MeshDrawParams& m) override {
        const std::uint64_t vertices = 4ull * m.blockCount, colours = 4ull * m.colourBlockCount;
        for (std::uint32_t i = 0; i < m.indexCount; ++i)
            Check(m.indices[i] < m.cornerCount);
        for (std::uint32_t c = 0; c < m.cornerCount; ++c) {
            const std::uint16_t* corner = m.corners + 3 * c;
            Check(corner[0] < vertices && corner[1] < colours && corner[2] < m.texCoordCount);
            // Touch what the device would read.
            volatile std::uint32_t sink = m.diffuse[corner[1]] ^ m.specular[corner[1]];
            volatile float u = m.texCoords[2 * corner[2]] + m.positions[corner[0] / 4].x[corner[0] % 4];
            (void)sink;
            (void)u;
        }
        return 1;
    }
    int DrawTransformedMesh2(CDXDirectDrawSurface*, CDXDirectDrawSurface*, const MeshDrawParams& m) override {
        return DrawTransformedMesh(m);
    }
    ViewRect GetScreenRect() const override { return ViewRect{1, 2, 3, 4}; }
    void SetSpecularEnable(bool) override {}
    CDXTransformLibrary* GetTransformLibrary() const override { return nullptr; }
    IGraphicsProcessor* GetGraphicsProcessor() const override { return nullptr; }
};

// A part of two blocks, one triangle, written field by field.
std::vector<std::uint8_t> GoodPart() {
    std::vector<std::uint8_t> b;
    auto u32 = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(std::uint8_t(v >> (8 * k)));
    };
    auto u16 = [&](std::uint16_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    auto f32 = [&](float f) {
        std::uint32_t v;
        static_assert(sizeof v == sizeof f);
        __builtin_memcpy(&v, &f, 4);
        u32(v);
    };
    u32(0x37474946); // "FIG7"
    for (std::uint32_t v : {2u, 2u, 3u, 3u, 3u, 3u, 0u, 1u, 2u})
        u32(v);
    for (int i = 0; i < 10; ++i)
        f32(0.5f);
    for (int i = 0; i < 24; ++i)
        f32(float(i));
    for (int i = 0; i < 32; ++i)
        f32(i % 4 == 2 ? 1.0f : 0.0f);
    for (int i = 0; i < 6; ++i)
        f32(0.25f * float(i));
    for (std::uint16_t i : {0, 1, 2})
        u16(i);
    for (std::uint16_t i : {0, 0, 0, 1, 1, 1, 6, 6, 2})
        u16(i);
    for (std::uint16_t i : {0, 0, 1, 1, 6, 6})
        u16(i);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CSoftwareGeometryProcessor geometry(GeometryPath::Scalar);
    static CheckingDevice device;
    static const std::vector<std::uint8_t> good = GoodPart();
    CFigureLoader loader(&device, "/nonexistent-morvaith-folder/", &geometry);
    auto* mesh = new CFigureMesh(&loader, "fuzz", 0.5f, 0.25f, 1.0f);
    mesh->AddRef();
    Check(loader.ReadPart(mesh, "good", good.data(), good.size(), 0, 0, 0) == 1);
    const std::uint64_t before = mesh->GetMemorySize();
    const int added = loader.ReadPart(mesh, "any", data, size, 0.5f, 0.25f, 1.0f);
    if (!added)
        Check(mesh->GetMemorySize() == before && !mesh->HasPart("any"));

    FigureColourArray colours, speculars;
    CMaterial material;
    material.Init();
    for (const char* part : {"any", "good"}) {
        mesh->LightPart(part, nullptr, 0, &material, 255, colours, speculars);
        mesh->Draw(part, 1, colours, speculars, 0, 0);
        std::vector<Vector3> offsets(7, Vector3{1, 1, 1});
        mesh->DrawMorphed(part, 0, colours, speculars, offsets.data(), int(offsets.size()), 0, 0);
        std::int32_t blocks = 0;
        if (mesh->GetPart(part, nullptr, nullptr, nullptr, &blocks, nullptr)) {
            std::vector<ProjectedPoint> points(std::size_t(4) * std::size_t(blocks));
            mesh->ProjectVertices(part, offsets.data(), int(offsets.size()), Matrix4{}, points.data(),
                                  nullptr);
        }
    }
    // Removing the first part keeps the second intact and drawable.
    mesh->RemovePart("good");
    mesh->Draw("any", 1, colours, speculars, 0, 0);
    Check(loader.ReadPart(mesh, "good", good.data(), good.size(), 0, 0, 0) == 1);
    mesh->Draw("good", 1, colours, speculars, 0, 0);
    mesh->Draw("any", 1, colours, speculars, 0, 0);
    ReleaseRefCounted32(mesh);
    return 0;
}
