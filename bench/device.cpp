// One frame of 20,000 textured, fogged, alpha-blended triangles through the 3D
// device, beside the same triangles drawn by a minimal hand-written OpenGL
// path (one program, one buffer upload, one indexed draw) in the same run.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_3d.h"
#include "platform/display.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTriangles = 20000;

struct Vertex {
    float x, y, z, rhw;
    std::uint32_t diffuse, specular;
    float u, v;
};

struct Scene {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> texels;
};

const Scene& GetScene() {
    static Scene scene = [] {
        Scene s;
        std::uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) & 0xFFFF;
        };
        for (int t = 0; t < kTriangles; ++t) {
            const float x = static_cast<float>(next() % (kWidth - 8)),
                        y = static_cast<float>(next() % (kHeight - 8));
            const float z = static_cast<float>(next() % 1000) / 1000.0f;
            const std::uint32_t colour = 0x80000000u | (next() << 8) | (next() & 0xFF);
            const std::uint32_t fog = (next() & 0xFF) << 24;
            const float corners[3][2] = {{0, 0}, {6, 1}, {2, 6}};
            for (int k = 0; k < 3; ++k) {
                s.vertices.push_back(Vertex{x + corners[k][0], y + corners[k][1], z, 1.0f / (1.0f + z),
                                            colour, fog, corners[k][0] / 8.0f, corners[k][1] / 8.0f});
                s.indices.push_back(static_cast<std::uint16_t>(t * 3 + k));
            }
        }
        for (int i = 0; i < 64 * 64; ++i)
            s.texels.push_back(0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8));
        return s;
    }();
    return scene;
}

platform::DisplayWindow* Window() {
    static platform::DisplayWindow* window = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        auto w = platform::DisplayWindow::Create("device bench", 64, 64, false, &error);
        if (!w)
            std::fprintf(stderr, "no window: %s\n", error.c_str());
        return w.release();
    }();
    return window;
}

void Device(benchmark::State& state) {
    if (!Window()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Window()->MakeCurrent();
    std::string error;
    auto target = platform::CreateOffscreenTarget(
        kWidth, kHeight, platform::ZBufferFormat{platform::kZFormatDepth, 24, 0}, &error);
    if (!target) {
        state.SkipWithError(error.c_str());
        return;
    }
    using namespace platform;
    Device3D& d = target->Device();
    const Scene& scene = GetScene();
    std::unique_ptr<DeviceTexture> texture;
    d.CreateTexture(64, 64, 1, Format8888(), &texture);
    PixelView view{reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(scene.texels.data())), 256, 64,
                   64, Format8888()};
    texture->UploadLevel(0, view);
    d.SetTexture(0, texture.get());
    d.SetStageState(0, StageState::MagFilter, tso::kFilterLinear);
    d.SetStageState(0, StageState::MinFilter, tso::kFilterLinear);
    d.SetStageState(0, StageState::ColourOp, tso::kModulate);
    d.SetStageState(0, StageState::ColourArg1, tso::kArgTexture);
    d.SetStageState(0, StageState::ColourArg2, tso::kArgDiffuse);
    d.SetStageState(0, StageState::AlphaOp, tso::kModulate);
    d.SetStageState(0, StageState::AlphaArg1, tso::kArgTexture);
    d.SetStageState(0, StageState::AlphaArg2, tso::kArgDiffuse);
    d.SetRenderState(RenderState::AlphaBlend, 1);
    d.SetRenderState(RenderState::SourceBlend, rs::kBlendSrcAlpha);
    d.SetRenderState(RenderState::DestBlend, rs::kBlendInvSrcAlpha);
    d.SetRenderState(RenderState::FogEnable, 1);
    d.SetRenderState(RenderState::FogColour, 0xFF406080u);
    d.SetRenderState(RenderState::CullMode, rs::kCullNone);
    d.SetRenderState(RenderState::ZEnable, 0);
    for (auto _ : state) {
        d.BeginScene();
        d.Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
        d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0x1C4, scene.vertices.data(),
                               static_cast<std::uint32_t>(scene.vertices.size()), scene.indices.data(),
                               static_cast<std::uint32_t>(scene.indices.size()));
        d.EndScene();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

const char* kRawVertex = R"(#version 330 core
in vec4 aPos; in vec4 aDiffuse; in vec4 aSpecular; in vec2 aUV;
uniform vec2 uTarget;
out vec4 vDiffuse; out float vFog; out vec2 vUV;
void main() {
    float w = 1.0 / aPos.w;
    vec2 ndc = vec2((aPos.x + 0.5) * 2.0 / uTarget.x - 1.0, 1.0 - (aPos.y + 0.5) * 2.0 / uTarget.y);
    gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);
    vDiffuse = aDiffuse; vFog = aSpecular.a; vUV = aUV;
}
)";
const char* kRawFragment = R"(#version 330 core
in vec4 vDiffuse; in float vFog; in vec2 vUV;
uniform sampler2D uTex; uniform vec4 uFog;
out vec4 colour;
void main() {
    vec4 c = texture(uTex, vUV) * vDiffuse;
    colour = vec4(mix(uFog.rgb, c.rgb, vFog), c.a);
}
)";

GLuint Shader(GLenum kind, const char* text) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

void RawOpenGL(benchmark::State& state) {
    if (!Window()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Window()->MakeCurrent();
    const Scene& scene = GetScene();
    GLuint colour = 0, fbo = 0, texture = 0, vao = 0, vbo = 0, ebo = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, scene.texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLuint program = glCreateProgram();
    glAttachShader(program, Shader(GL_VERTEX_SHADER, kRawVertex));
    glAttachShader(program, Shader(GL_FRAGMENT_SHADER, kRawFragment));
    glBindAttribLocation(program, 0, "aPos");
    glBindAttribLocation(program, 1, "aDiffuse");
    glBindAttribLocation(program, 2, "aSpecular");
    glBindAttribLocation(program, 3, "aUV");
    glLinkProgram(program);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "uTarget"), kWidth, kHeight);
    glUniform4f(glGetUniformLocation(program, "uFog"), 0x40 / 255.0f, 0x60 / 255.0f, 0x80 / 255.0f, 1.0f);
    glUniform1i(glGetUniformLocation(program, "uTex"), 0);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 32, reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 32, reinterpret_cast<void*>(20));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scene.vertices.size() * sizeof(Vertex)),
                     scene.vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(scene.indices.size() * 2),
                     scene.indices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(scene.indices.size()), GL_UNSIGNED_SHORT, nullptr);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteTextures(1, &texture);
    glDeleteTextures(1, &colour);
    glDeleteFramebuffers(1, &fbo);
}

} // namespace

BENCHMARK(Device)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
