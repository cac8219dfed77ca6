// CPU time per frame of drawing 200 figures (two parts of 98 triangles) through the
// whole figure path (shared mesh from the figure loader, the figures' client
// halves, the 3D device layer's mesh path on OpenGL). Each figure stands at its
// own place on a grid over the view, a couple of dozen pixels tall, so the
// triangles are small and the rasteriser's share stays small.
//
// The first reference is the floor of that path: the same draw calls with the
// same vertex and index counts through the same device layer, with every
// figure's vertices transformed and lit once beforehand. The difference is
// what the figure code costs per frame (bounds test, transform, vertex
// assembly). The second draws the same vertices through raw OpenGL.
// Times are the CPU time of the drawing thread; the frame is waited for at the
// end but never read back.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/client_half_manager.h"
#include "foundation/error_report.h"
#include "models/figure.h"
#include "models/figure_client_half.h"
#include "models/figure_draw_device.h"
#include "models/figure_loader.h"
#include "models/figure_mesh.h"
#include "platform/display.h"
#include "render/dx_direct3d_device.h"
#include "render/dx_lock.h"
#include "render/figure_flags.h"
#include "render/geometry_processor.h"
#include "render/light.h"
#include "render/material.h"
#include "writers/figure_writer.h"
#include "writers/res_writer.h"

namespace {

// On a busy machine the least disturbed repetition says most; report it
// beside the median (--benchmark_repetitions=N).
double Fastest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

constexpr int kWidth = 640, kHeight = 480;
constexpr int kColumns = 20, kRows = 10;
constexpr int kFigures = kColumns * kRows;
constexpr float kFigureHeight = 24.0f; // pixels
const char* const kParts[] = {"body", "arm"};

// A figure of two parts, each a grid of kGrid x kGrid vertices (98 triangles
// for 8): the size of a small unit's part, where the sample model has a
// single triangle.
constexpr int kGrid = 8;

figurewriter::Bytes GridPart(float size, float depth, figurewriter::Bounds* bounds) {
    figurewriter::Mesh mesh;
    mesh.material = 21;
    mesh.textureType = 1;
    std::vector<figurewriter::PosBlock> blocks(kGrid * kGrid / 4);
    for (int v = 0; v < kGrid * kGrid; ++v) {
        const int gx = v % kGrid, gy = v / kGrid;
        const float x = size * (float(gx) / (kGrid - 1) - 0.5f), y = size * (float(gy) / (kGrid - 1) - 0.5f);
        const float z = depth * float((gx + gy) % 3) / 2.0f;
        blocks[std::size_t(v / 4)].x[v % 4] = x;
        blocks[std::size_t(v / 4)].y[v % 4] = y;
        blocks[std::size_t(v / 4)].z[v % 4] = z;
        mesh.texCoords.push_back({float(gx) / (kGrid - 1), float(gy) / (kGrid - 1)});
        const auto i = static_cast<std::uint16_t>(v);
        mesh.wedges.push_back({i, i, i});
        mesh.lighting.push_back({i, i});
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::array<float, 16> normal{};
        for (int j = 0; j < 4; ++j) {
            normal[4 + j] = 0.6f; // y
            normal[8 + j] = 0.8f; // z
        }
        mesh.normals.push_back(normal);
    }
    for (int gy = 0; gy + 1 < kGrid; ++gy)
        for (int gx = 0; gx + 1 < kGrid; ++gx) {
            const auto a = static_cast<std::uint16_t>(gy * kGrid + gx);
            const auto b = static_cast<std::uint16_t>(a + 1), c = static_cast<std::uint16_t>(a + kGrid),
                       d = static_cast<std::uint16_t>(a + kGrid + 1);
            for (std::uint16_t i : {a, b, d, a, d, c})
                mesh.indices.push_back(i);
        }
    *bounds = {{0, 0, depth / 2}, {-size / 2, -size / 2, -depth / 2}, {size / 2, size / 2, depth / 2}, size};
    return figurewriter::WritePlainFig(mesh, blocks, *bounds);
}

void WriteGridFigures(const std::string& folder) {
    using namespace figurewriter;
    std::filesystem::create_directories(folder);
    Bounds body, arm;
    ModelSet set;
    set.model = "grid";
    set.parts = {{"body", GridPart(2.0f, 0.3f, &body)}, {"arm", GridPart(0.8f, 0.2f, &arm)}};
    set.links = {{"body", ""}, {"arm", "body"}};
    set.bones = {{"body", WriteBoneCorners({})}, {"arm", WriteBoneCorners({})}};
    Track still;
    still.rotations = {{1, 0, 0, 0}};
    still.positions = {{0, 0, 0}};
    set.animations = {{"still", {{"body", WriteTrack(still)}, {"arm", WriteTrack(still)}}}};
    reswriter::ResPackWriter figures;
    AddModelSet(figures, set);
    figures.Add("grid.adb", WriteAnimationDatabase(1.0f, 1.0f, 1.0f, {{"still", 0, kLoops, 0, 100, 2}}));
    figures.WriteFile((std::filesystem::path(folder) / "figures.res").string());
}

class MeshOwner final : public CFigureOwner {
public:
    CFigureMesh* GetFigureMesh() override { return mesh; }
    CFigureMesh* mesh = nullptr;
};

// A figure's place: object to screen pixels (w stays 1), and the same to clip
// space.
struct Place {
    Matrix4 screen, clip;
};

struct RawPart {
    std::vector<TexturedVertex> vertices;
    const std::uint16_t* indices = nullptr;
    std::uint32_t indexCount = 0;
};

struct Bench {
    platform::DisplayWindow* window = nullptr;
    CSoftwareGeometryProcessor geometry;
    CDXDirect3DDevice* device = nullptr;
    CDXTransformLibrary* library = nullptr;
    std::unique_ptr<CDirect3DFigureDevice> layer;
    std::unique_ptr<CFigureLoader> loader;
    CClientSpecificManager halves;
    MeshOwner owner;
    std::vector<std::unique_ptr<CCopiedFigure>> figures; // kParts per place
    std::vector<Place> places;
    CMaterial material;
    CLight sun;
    CLight* lights[1] = {&sun};
    std::vector<RawPart> raw; // per figure
    std::string error;

    Bench() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        window = platform::DisplayWindow::Create("figures bench", kWidth, kHeight, false, &error).release();
        if (!window)
            ReportError("No window: %s\n", error.c_str());
        SetFigureGeometryProcessor(&geometry);
        device = new CDXDirect3DDevice(window, nullptr, false, kWidth, kHeight, 32, 0, 1, 16, 0);
        device->AddRef();
        library = new CDXTransformLibrary("", &geometry);
        device->SetTransformLibrary(library);
        platform::Device3D* d = device->GetDevice3D();
        d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullNone);
        d->SetRenderState(platform::RenderState::ZEnable, 1);
        device->ApplyStageZeroBlock(kBlockModulateDiffuse);

        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "morvaith-bench-figures";
        WriteGridFigures(folder.string());
        layer = std::make_unique<CDirect3DFigureDevice>(device);
        loader = std::make_unique<CFigureLoader>(layer.get(), folder.string() + "/", &geometry);
        owner.mesh = loader->GetLinkedFigure("grid", 0, 0, 0, false);
        owner.mesh->AddRef();
        CModelSet* set = loader->GetModelSet("grid");

        // The model's extent, to scale it to its place.
        float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
        for (const char* part : kParts) {
            const PositionBlock* blocks = nullptr;
            const FigureWedge* wedges = nullptr;
            const std::uint16_t* indices = nullptr;
            std::int32_t blockCount = 0, indexCount = 0;
            owner.mesh->GetPart(part, &blocks, &wedges, &indices, &blockCount, &indexCount);
            for (std::int32_t b = 0; b < blockCount; ++b)
                for (int j = 0; j < 4; ++j) {
                    const float v[3] = {blocks[b].x[j], blocks[b].y[j], blocks[b].z[j]};
                    for (int a = 0; a < 3; ++a) {
                        low[a] = std::min(low[a], v[a]);
                        high[a] = std::max(high[a], v[a]);
                    }
                }
        }
        const float extent = std::max({high[0] - low[0], high[1] - low[1], 1e-3f});
        const float scale = kFigureHeight / extent;
        const float depth = std::max(high[2] - low[2], 1e-3f);
        for (int i = 0; i < kFigures; ++i) {
            const float cx = (static_cast<float>(i % kColumns) + 0.5f) * kWidth / kColumns;
            const float cy = (static_cast<float>(i / kColumns) + 0.5f) * kHeight / kRows;
            const float centre[3] = {(low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f, low[2]};
            Place p;
            p.screen(0, 0) = scale;
            p.screen(0, 3) = cx - scale * centre[0];
            p.screen(1, 1) = -scale;
            p.screen(1, 3) = cy + scale * centre[1];
            p.screen(2, 2) = 0.5f / depth;
            p.screen(2, 3) = 0.25f - 0.5f / depth * centre[2];
            // Clip space so that the projection (x / w * hw + hw, hh - y / w * hh)
            // gives the same pixels.
            p.clip = p.screen;
            for (int c = 0; c < 4; ++c) {
                p.clip(0, c) = p.screen(0, c) / (kWidth / 2);
                p.clip(1, c) = -p.screen(1, c) / (kHeight / 2);
            }
            p.clip(0, 3) -= 1.0f;
            p.clip(1, 3) += 1.0f;
            places.push_back(p);
        }
        library->PushMatrix(places[0].screen, kStackObjectToScreen);
        library->PushMatrix(places[0].clip, kStackObjectToClip);
        library->PushMatrix(Matrix4{}, kStackObjectToWorld);

        RegisterFigureClientHalf();
        material.Init();
        material.Description().ambient[0] = 0.5f;
        material.Description().diffuse[1] = 0.5f;
        geometry.SetAmbient(1, 1, 1);
        sun.SetDirectional(Vector3{1, 1, 1}, Vector3{0, 0, -1});
        for (int i = 0; i < kFigures; ++i)
            for (const char* part : kParts) {
                auto figure = std::make_unique<CCopiedFigure>();
                figure->Init();
                figure->SetName(part);
                int size = 0;
                void* image = set->GetParts().OpenFile(part, &size);
                ImageCursor cursor(image, std::uint64_t(size));
                figure->LoadImage(cursor, 0, 0, 0);
                figure->SetClientHalf(dynamic_cast<CFigureSpecific*>(halves.RegisterInstant(69, -1)));
                figure->SetOwnerData(&owner);
                figures.push_back(std::move(figure));
            }
    }

    void PlaceFigure(int i) {
        library->PopMatrix(kStackObjectToScreen);
        library->PushMatrix(places[std::size_t(i)].screen, kStackObjectToScreen);
        library->PopMatrix(kStackObjectToClip);
        library->PushMatrix(places[std::size_t(i)].clip, kStackObjectToClip);
    }

    void Begin() {
        CDXLock lock;
        device->GetDevice3D()->BeginScene();
        device->drawCalls = device->trianglesDrawn = 0;
    }
    void End(benchmark::State* state) {
        {
            CDXLock lock;
            device->GetDevice3D()->EndScene();
        }
        // The frame is finished before the next starts, outside the time.
        if (state)
            state->PauseTiming();
        glFinish();
        if (state)
            state->ResumeTiming();
    }

    void DrawFigures(bool relight) {
        for (int i = 0; i < kFigures; ++i) {
            PlaceFigure(i);
            for (std::size_t k = 0; k < std::size(kParts); ++k) {
                CCopiedFigure* figure = figures[std::size_t(i) * std::size(kParts) + k].get();
                if (relight)
                    figure->SetFlags(figure->GetFlags() & ~kFigureLit);
                GetFigureClientHalf(figure)->DrawFull(*layer, LightList{lights, 1}, &material, 0xFF, nullptr,
                                                      nullptr, nullptr);
            }
        }
    }

    void DrawRaw() {
        for (const RawPart& part : raw)
            device->DrawIndexedLocked(platform::PrimitiveType::TriangleList, kTexturedVertexFormat,
                                      part.vertices.data(), std::uint32_t(part.vertices.size()), part.indices,
                                      part.indexCount, 0);
    }

    // Lights every figure once and builds the reference's ready-to-draw
    // vertices from the same positions, colours and coordinates; then checks
    // that both make the same draws. Empty when they do.
    std::string Prepare() {
        Begin();
        device->Clear(0);
        DrawFigures(true);
        End(nullptr);
        const std::uint32_t calls = device->drawCalls, triangles = device->trianglesDrawn;
        for (const auto& figure : figures)
            if (!(figure->GetFlags() & kFigureDrawn))
                return "a figure was not drawn";
        raw.clear();
        std::vector<PointRecord> points;
        for (int i = 0; i < kFigures; ++i)
            for (std::size_t k = 0; k < std::size(kParts); ++k) {
                CCopiedFigure* figure = figures[std::size_t(i) * std::size(kParts) + k].get();
                const FigurePartRecord* record = owner.mesh->FindPart(kParts[k]);
                const PositionBlock* blocks = nullptr;
                const FigureWedge* wedges = nullptr;
                RawPart part;
                std::int32_t blockCount = 0, indexCount = 0;
                owner.mesh->GetPart(kParts[k], &blocks, &wedges, &part.indices, &blockCount, &indexCount);
                part.indexCount = std::uint32_t(indexCount);
                points.resize(std::size_t(4 * blockCount));
                geometry.TransformScreen(places[std::size_t(i)].screen, blocks, points.data(),
                                         std::uint32_t(blockCount));
                const FigureTexCoord* tex =
                    owner.mesh->GetTexCoords().GetData() + record->start[kMeshTexCoords];
                const std::uint32_t* colours = figure->GetColours().GetData();
                for (std::int32_t w = 0; w < record->count[kMeshWedges]; ++w) {
                    const PointRecord& p = points[wedges[w].position];
                    part.vertices.push_back(TexturedVertex{p.x, p.y, p.z, p.w, colours[wedges[w].normal],
                                                           0xFF000000u, tex[wedges[w].texCoord].u,
                                                           tex[wedges[w].texCoord].v});
                }
                raw.push_back(std::move(part));
            }
        Begin();
        device->Clear(0);
        DrawRaw();
        End(nullptr);
        if (device->drawCalls != calls || device->trianglesDrawn != triangles)
            return "the reference does not make the figures' draws";
        return {};
    }
};

Bench& TheBench() {
    static Bench* bench = [] {
        auto* b = new Bench;
        b->error = b->Prepare();
        return b;
    }();
    return *bench;
}

// Whole path: the client halves draw every part through the shared mesh;
// lighting is done once and cached in each figure, as in the game.
void BM_FigurePath(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    for (auto _ : state) {
        b.Begin();
        b.device->Clear(0);
        b.DrawFigures(false);
        b.End(&state);
    }
    state.counters["draws/frame"] = double(b.device->drawCalls);
    state.counters["triangles/frame"] = double(b.device->trianglesDrawn);
}
BENCHMARK(BM_FigurePath)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

// The same, relighting every figure each frame.
void BM_FigurePathRelit(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    for (auto _ : state) {
        b.Begin();
        b.device->Clear(0);
        b.DrawFigures(true);
        b.End(&state);
    }
    state.counters["draws/frame"] = double(b.device->drawCalls);
    state.counters["triangles/frame"] = double(b.device->trianglesDrawn);
}
BENCHMARK(BM_FigurePathRelit)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

// Reference: the same draws through the same device layer, vertices ready.
void BM_RawTriangles(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    for (auto _ : state) {
        b.Begin();
        b.device->Clear(0);
        b.DrawRaw();
        b.End(&state);
    }
    state.counters["draws/frame"] = double(b.device->drawCalls);
    state.counters["triangles/frame"] = double(b.device->trianglesDrawn);
}
BENCHMARK(BM_RawTriangles)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

// A second floor: the same prepared vertices and draws through the fewest
// OpenGL calls (one program that passes the diffuse colour on, one vertex
// array, an upload and a draw per part), so that the ratio to the device-layer
// reference shows the device's own share. It puts back the bindings the device
// keeps track of, so the benchmarks may run in any order.
const char* kRawVertex = R"(#version 330 core
in vec4 aPos; in vec4 aDiffuse;
uniform vec2 uTarget;
out vec4 vDiffuse;
void main() {
    float w = 1.0 / aPos.w;
    vec2 ndc = vec2((aPos.x + 0.5) * 2.0 / uTarget.x - 1.0, 1.0 - (aPos.y + 0.5) * 2.0 / uTarget.y);
    gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);
    vDiffuse = aDiffuse;
}
)";
const char* kRawFragment = R"(#version 330 core
in vec4 vDiffuse;
out vec4 colour;
void main() { colour = vDiffuse; }
)";

GLuint Shader(GLenum kind, const char* text) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

void BM_RawOpenGL(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    b.window->MakeCurrent();
    // The device keeps track of what it bound; that is put back afterwards.
    GLint savedProgram = 0, savedFramebuffer = 0, savedArray = 0, savedBuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &savedProgram);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &savedArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &savedBuffer);
    GLuint colour = 0, depth = 0, fbo = 0, vao = 0, vbo = 0, ebo = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLuint vertexShader = Shader(GL_VERTEX_SHADER, kRawVertex),
                 fragmentShader = Shader(GL_FRAGMENT_SHADER, kRawFragment);
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glBindAttribLocation(program, 0, "aPos");
    glBindAttribLocation(program, 1, "aDiffuse");
    glLinkProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "uTarget"), kWidth, kHeight);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TexturedVertex),
                          reinterpret_cast<void*>(16));
    // OpenGL's own defaults, whatever the device left in the context.
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DITHER);
    glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glBindSampler(0, 0);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glViewport(0, 0, kWidth, kHeight);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        glGetError() != GL_NO_ERROR) {
        state.SkipWithError("the raw path could not be set up"); // the loop below then does not run
    }
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const RawPart& part : b.raw) {
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(part.vertices.size() * sizeof(TexturedVertex)),
                         part.vertices.data(), GL_STREAM_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(part.indexCount * 2), part.indices,
                         GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(part.indexCount), GL_UNSIGNED_SHORT, nullptr);
        }
        glFlush();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["draws/frame"] = double(b.raw.size());
    glUseProgram(GLuint(savedProgram));
    glBindVertexArray(GLuint(savedArray));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(savedBuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &colour);
    glDeleteFramebuffers(1, &fbo);
}
BENCHMARK(BM_RawOpenGL)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

} // namespace

BENCHMARK_MAIN();
