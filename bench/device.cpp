// The 3D device's own CPU cost per draw: 2,000 small draws a frame (two
// triangles of a few pixels each, spread over the target), in runs of four
// that share a material, four materials (textures, blending, alpha test,
// fog). Before every draw the engine path sets the material's states and
// texture, as the game does, so the device's filtering of state, its shader
// key and program cache, its fixed-state and uniform updates and its vertex
// upload are all counted. Beside it, a hand-written OpenGL path makes the same
// draws with the fewest calls: one program per material chosen up front, state
// changed only where the material changes, the same vertex and index uploads.
//
// Times are the CPU time of the drawing thread; the frame is waited for at the
// end but never read back, and the rasteriser's own threads are not counted.
// The ratio of the two is the device's overhead.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/device_3d.h"
#include "platform/display.h"

namespace {

// On a busy machine the least disturbed repetition says most; report it
// beside the median (--benchmark_repetitions=N).
double Fastest(const std::vector<double>& v) {
    // An empty list is answered first, as its smallest element would be the end iterator, which
    // must not be dereferenced.
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

constexpr int kWidth = 640, kHeight = 480;
constexpr int kDraws = 2000;
// With 2,000 draws this makes 500 runs a frame, 125 for each of the four materials.
constexpr int kRun = 4; // consecutive draws with one material
constexpr int kMaterials = 4;
constexpr int kQuadVertices = 4, kQuadIndices = 6;

// 32 bytes with no padding: position and rhw at 0, diffuse at 16, specular at 20, texture
// coordinates at 24. The raw path repeats these offsets and the stride as plain numbers, and the
// device gets the vertices with a format code, so a change here must be made there too.
struct Vertex {
    float x, y, z, rhw;
    std::uint32_t diffuse, specular;
    float u, v;
};

struct Material {
    int texture;
    bool blend;
    bool alphaTest;
    bool fog;
};

// Entries 1 and 3 share texture 1, so it is the place in this table, not the texture, that
// identifies a material and picks its raw program.
constexpr Material kMaterialTable[kMaterials] = {
    {0, false, false, false}, // opaque
    {1, true, false, false},  // blended
    {2, false, true, false},  // cut out
    {1, true, false, true},   // blended and fogged
};

struct Scene {
    std::vector<Vertex> vertices; // kQuadVertices per draw
    // Two triangles sharing the diagonal from corner 0 to corner 2. Each draw passes a pointer to
    // its own four vertices, so the same six indices serve them all.
    std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
    std::vector<std::uint32_t> texels[3];
};

const Scene& GetScene() {
    static Scene scene = [] {
        Scene s;
        std::uint32_t seed = 12345;
        auto next = [&] {
            // A linear congruential generator that wraps at 32 bits. The low 8 bits are dropped
            // and the next 16 returned, giving 0 to 65535. The fixed seed gives both paths the
            // same scene.
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) & 0xFFFF;
        };
        for (int d = 0; d < kDraws; ++d) {
            // Leaves room for the quad: x is at most 631, so its right edge at x + 6 ends at 637,
            // inside the 640 pixels.
            const float x = static_cast<float>(next() % (kWidth - 8)),
                        y = static_cast<float>(next() % (kHeight - 8));
            const float z = static_cast<float>(next() % 1000) / 1000.0f;
            // The alpha byte is always 0x80: the first random value reaches only bits 8 to 23 and
            // the second only the low byte.
            const std::uint32_t colour = 0x80000000u | (next() << 8) | (next() & 0xFF);
            // The fog amount travels in the top byte of the specular colour, which the raw vertex
            // shader reads as its alpha.
            const std::uint32_t fog = (next() & 0xFF) << 24;
            const float corners[kQuadVertices][2] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
            for (const auto& c : corners)
                s.vertices.push_back(
                    Vertex{x + c[0], y + c[1], z, 1.0f / (1.0f + z), colour, fog, c[0] / 8.0f, c[1] / 8.0f});
        }
        // The first term sets the alpha byte to 0x00, 0x40, 0x80 or 0xC0 in turn. The second is a
        // product shifted right by 8, which clears its own top byte and so leaves that alpha
        // alone.
        for (int t = 0; t < 3; ++t)
            for (int i = 0; i < 64 * 64; ++i)
                s.texels[t].push_back(0x40000000u * static_cast<std::uint32_t>((i + t) % 4) |
                                      static_cast<std::uint32_t>((i + 977 * t) * 2654435761u >> 8));
        return s;
    }();
    return scene;
}

// Draws 0 to 3 get material 0, 4 to 7 material 1, and draw 16 starts again at 0. The raw path
// compares the addresses of the results, so this must return a reference into the table and not a
// copy.
const Material& MaterialOfDraw(int d) {
    return kMaterialTable[(d / kRun) % kMaterials];
}

platform::DisplayWindow* Window() {
    static platform::DisplayWindow* window = [] {
        // Must be set before the window is created. The last argument 0 leaves a value already in
        // the environment in force.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        auto w = platform::DisplayWindow::Create("device bench", 64, 64, false, &error);
        if (!w)
            std::fprintf(stderr, "no window: %s\n", error.c_str());
        // Given up by its owner and never destroyed, so the context lasts through both benchmarks.
        // After a failure the null is kept, and later calls return it without trying again.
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
    std::unique_ptr<DeviceTexture> textures[3];
    for (int t = 0; t < 3; ++t) {
        d.CreateTexture(64, 64, 1, Format8888(), &textures[t]);
        // The row pitch of 256 is 64 texels of 4 bytes. The view wants a writable pointer, hence
        // the cast on the constant scene.
        PixelView view{reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(scene.texels[t].data())),
                       256, 64, 64, Format8888()};
        textures[t]->UploadLevel(0, view);
    }
    for (StageState s : {StageState::MagFilter, StageState::MinFilter})
        d.SetStageState(0, s, tso::kFilterLinear);
    // Colour and alpha are both texture times diffuse, the same product that the raw fragment
    // shader computes.
    d.SetStageState(0, StageState::ColourOp, tso::kModulate);
    d.SetStageState(0, StageState::ColourArg1, tso::kArgTexture);
    d.SetStageState(0, StageState::ColourArg2, tso::kArgDiffuse);
    d.SetStageState(0, StageState::AlphaOp, tso::kModulate);
    d.SetStageState(0, StageState::AlphaArg1, tso::kArgTexture);
    d.SetStageState(0, StageState::AlphaArg2, tso::kArgDiffuse);
    d.SetRenderState(RenderState::FogColour, 0xFF406080u);
    d.SetRenderState(RenderState::CullMode, rs::kCullNone);
    d.SetRenderState(RenderState::ZEnable, 0);
    // A pixel passes when its alpha is at least 0x80; the raw shader's discard below 128 is the
    // same rule.
    d.SetRenderState(RenderState::AlphaFunc, rs::kCmpGreaterEqual);
    d.SetRenderState(RenderState::AlphaRef, 0x80);
    d.SetRenderState(RenderState::SourceBlend, rs::kBlendSrcAlpha);
    d.SetRenderState(RenderState::DestBlend, rs::kBlendInvSrcAlpha);
    // One frame; false when a draw failed (then nothing would be measured).
    const auto frame = [&] {
        // A failure is gathered in the flag and not returned at once, so the remaining draws are
        // still issued and the scene is always closed.
        bool drawn = d.BeginScene() == kDeviceOk;
        d.Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
        for (int i = 0; i < kDraws; ++i) {
            const Material& m = MaterialOfDraw(i);
            // Set again for each draw even when nothing changed since the last. Skipping repeated
            // states here would remove the very filtering work that is to be timed.
            d.SetTexture(0, textures[m.texture].get());
            d.SetRenderState(RenderState::AlphaBlend, m.blend);
            d.SetRenderState(RenderState::AlphaTest, m.alphaTest);
            d.SetRenderState(RenderState::FogEnable, m.fog);
            drawn &=
                d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0x1C4, &scene.vertices[i * kQuadVertices],
                                       kQuadVertices, scene.indices.data(), kQuadIndices) == kDeviceOk;
        }
        return (d.EndScene() == kDeviceOk) & drawn;
    };
    // This untimed frame proves that the draws are accepted and also takes the cost of first use,
    // such as building a material's program, out of the measured frames.
    if (!frame()) {
        state.SkipWithError("the device refused a draw");
        return;
    }
    for (auto _ : state) {
        frame();
        state.PauseTiming();
        // Waits with the clock stopped, so that one frame's unfinished drawing does not slow the
        // next.
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// Takes vertices already in pixels. aPos.w is 1/w, so the position is multiplied by w again for
// the hardware's divide to cancel. On a 640 wide target an x of 319.5 gives 320 * 2 / 640 - 1 = 0,
// the centre. y is flipped because pixels count downward, and z goes from 0..1 to -1..1.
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

// Alpha test and fog are settled when the text is built, so each material has its own program and
// no switch is evaluated per pixel.
std::string RawFragment(const Material& m) {
    std::string s = R"(#version 330 core
in vec4 vDiffuse; in float vFog; in vec2 vUV;
uniform sampler2D uTex; uniform vec4 uFog;
out vec4 colour;
void main() {
    vec4 c = texture(uTex, vUV) * vDiffuse;
)";
    if (m.alphaTest)
        s += "    if (int(c.a * 255.0 + 0.5) < 128) discard;\n";
    // A fog value of 1 keeps the pixel's colour and 0 gives the pure fog colour.
    if (m.fog)
        s += "    c.rgb = mix(uFog.rgb, c.rgb, vFog);\n";
    return s + "    colour = c;\n}\n";
}

// Does not look at the compile status; a shader that failed makes its program fail to link, which
// is checked before the timed loop.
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
    GLuint colour = 0, fbo = 0, textures[3] = {}, vao = 0, vbo = 0, ebo = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glGenTextures(3, textures);
    for (int t = 0; t < 3; ++t) {
        glBindTexture(GL_TEXTURE_2D, textures[t]);
        // Texels are 0xAARRGGBB words, whose bytes lie in memory as B, G, R, A on a little-endian
        // machine, hence GL_BGRA.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     scene.texels[t].data());
        // Needed even apart from the look: the default minifying filter expects mipmaps, and a
        // texture with only level 0 would then count as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    const GLuint vertexShader = Shader(GL_VERTEX_SHADER, kRawVertex);
    GLuint programs[kMaterials];
    for (int m = 0; m < kMaterials; ++m) {
        const std::string fragment = RawFragment(kMaterialTable[m]);
        const GLuint fragmentShader = Shader(GL_FRAGMENT_SHADER, fragment.c_str());
        GLuint program = glCreateProgram();
        glAttachShader(program, vertexShader);
        glAttachShader(program, fragmentShader);
        // Locations take effect only at linking, so they are bound before it. Having the same ones
        // in all four programs lets a single vertex array serve them all.
        glBindAttribLocation(program, 0, "aPos");
        glBindAttribLocation(program, 1, "aDiffuse");
        glBindAttribLocation(program, 2, "aSpecular");
        glBindAttribLocation(program, 3, "aUV");
        glLinkProgram(program);
        // Only marks the shader for deletion; it stays alive while attached to the program.
        glDeleteShader(fragmentShader);
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "uTarget"), kWidth, kHeight);
        // Programs without fog have no such uniform. Their location is then -1, which glUniform
        // ignores without an error.
        glUniform4f(glGetUniformLocation(program, "uFog"), 0x40 / 255.0f, 0x60 / 255.0f, 0x80 / 255.0f, 1.0f);
        glUniform1i(glGetUniformLocation(program, "uTex"), 0);
        programs[m] = program;
    }
    glDeleteShader(vertexShader);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // This binding is stored in the vertex array, so it must be made while that array is bound.
    // The vertex buffer is instead picked up by each glVertexAttribPointer call.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 32, reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 32, reinterpret_cast<void*>(20));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));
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
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, kWidth, kHeight);
    glActiveTexture(GL_TEXTURE0);
    const auto linked = [](GLuint program) {
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        return ok == GL_TRUE;
    };
    if (!linked(programs[0]) || !linked(programs[1]) || !linked(programs[2]) || !linked(programs[3]) ||
        glGetError() != GL_NO_ERROR) {
        state.SkipWithError("the raw path could not be set up"); // the loop below then does not run
    }
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Reset for each frame, as the last frame ended on material 3 and the first draw needs
        // material 0 set up again.
        const Material* current = nullptr;
        for (int i = 0; i < kDraws; ++i) {
            const Material& m = MaterialOfDraw(i);
            if (&m != current) {
                // The distance from the start of the table is the material's number, and the
                // programs were stored in that order.
                glUseProgram(programs[&m - kMaterialTable]);
                glBindTexture(GL_TEXTURE_2D, textures[m.texture]);
                if (m.blend)
                    glEnable(GL_BLEND);
                else
                    glDisable(GL_BLEND);
                current = &m;
            }
            // Gives the buffer new storage on each draw, so the driver need not wait for earlier
            // draws still reading the old contents. The attribute pointers refer to the buffer
            // object and stay valid.
            glBufferData(GL_ARRAY_BUFFER, kQuadVertices * sizeof(Vertex), &scene.vertices[i * kQuadVertices],
                         GL_STREAM_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, kQuadIndices * 2, scene.indices.data(), GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, kQuadIndices, GL_UNSIGNED_SHORT, nullptr);
        }
        // Handing the commands over counts as part of the frame's cost; waiting for their
        // completion, below, does not.
        glFlush();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteVertexArrays(1, &vao);
    for (GLuint program : programs)
        glDeleteProgram(program);
    glDeleteTextures(3, textures);
    glDeleteTextures(1, &colour);
    glDeleteFramebuffers(1, &fbo);
}

} // namespace

// The device runs first, so the raw path has to reset the context's state itself before it draws.
BENCHMARK(Device)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK(RawOpenGL)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);
BENCHMARK_MAIN();
