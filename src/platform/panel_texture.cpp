/*
 * Draws a rectangle of a CPU pixel image into a surface, stretched when the two rectangles differ
 * in size. Draw checks its arguments, sends memory surfaces to DrawCpu and handles the rest with a
 * textured quad in the current GL context. For the quad it constructs SavedState, then calls
 * EnsureProgram, then Upload if the texture no longer matches the request, and only then sets
 * state and draws. Panels share the shader program and vertex buffer through one static record,
 * while each keeps its own texture and the version, key and size it was made for.
 */
#include "platform/panel_texture.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <vector>

#include "platform/gl_program.h"

namespace platform {

namespace {

// One program and vertex array per GL context, made on first use.
struct QuadProgram {
    void* context = nullptr;
    GLuint program = 0;
    GLuint vao = 0;
    GLuint vbo = 0;
    GLint target = -1;
    GLint texSize = -1;
};

QuadProgram& Program() {
    static QuadProgram p;
    return p;
}

// Returns at once when the cached program belongs to the current context. Otherwise it links a new
// one and builds a vertex array with a single attribute holding x, y and the two texel coordinates
// of a corner.
bool EnsureProgram() {
    QuadProgram& p = Program();
    void* context = SDL_GL_GetCurrentContext();
    if (p.program && p.context == context)
        return true;
    // Pixel positions and texel coordinates in; the top row of the target is
    // at the top of the framebuffer.
    static const char* kVertex = "#version 330 core\n"
                                 "layout(location = 0) in vec4 corner;\n"
                                 "uniform vec2 target;\n"
                                 "uniform vec2 texSize;\n"
                                 "out vec2 uv;\n"
                                 "void main() {\n"
                                 "  gl_Position = vec4(corner.x * 2.0 / target.x - 1.0,\n"
                                 "                     1.0 - corner.y * 2.0 / target.y, 0.0, 1.0);\n"
                                 "  uv = corner.zw / texSize;\n"
                                 "}\n";
    const GLuint program = LinkProgram(kVertex, kCutOutFragmentShader);
    if (!program)
        return false;
    // The record is reset only after a successful link, so a failed link leaves the earlier one
    // intact. Old names are not deleted here, since GL would look them up in the context that is
    // current now.
    p = QuadProgram{};
    p.context = context;
    p.program = program;
    p.target = glGetUniformLocation(program, "target");
    p.texSize = glGetUniformLocation(program, "texSize");
    GLint previousVao = 0, previousBuffer = 0, previousProgram = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    // glUniform1i writes to the current program, so the new one is made current for a moment. Unit
    // 0 matches the unit on which Draw binds the texture.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    glUseProgram(static_cast<GLuint>(previousProgram));
    glGenVertexArrays(1, &p.vao);
    glGenBuffers(1, &p.vbo);
    glBindVertexArray(p.vao);
    glBindBuffer(GL_ARRAY_BUFFER, p.vbo);
    glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    // The vertex array remembers the buffer bound at this call, so vbo has to be bound first. One
    // corner takes 16 bytes, four fill the 64 allocated above.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glBindVertexArray(static_cast<GLuint>(previousVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    return glGetError() == GL_NO_ERROR;
}

// The state the quad touches, put back afterwards so that the 3D device's
// own record of the GL state stays true.
class SavedState {
public:
    SavedState() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao_);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer_);
        // The active unit is read before switching to unit 0, because the texture and sampler
        // queries below answer for the active unit. Unit 0 then stays active, which Upload depends
        // on when it binds its texture.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler_);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetIntegerv(GL_POLYGON_MODE, polygonMode_);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment_);
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_);
        blend_ = glIsEnabled(GL_BLEND);
        depth_ = glIsEnabled(GL_DEPTH_TEST);
        cull_ = glIsEnabled(GL_CULL_FACE);
        scissor_ = glIsEnabled(GL_SCISSOR_TEST);
        stencil_ = glIsEnabled(GL_STENCIL_TEST);
    }
    ~SavedState() {
        glUseProgram(static_cast<GLuint>(program_));
        glBindVertexArray(static_cast<GLuint>(vao_));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer_));
        // Unit 0 gets its texture back before the saved unit is reactivated; the other order would
        // bind it to the wrong unit.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        glBindSampler(0, static_cast<GLuint>(sampler_));
        glActiveTexture(static_cast<GLenum>(activeTexture_));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode_[0]));
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment_);
        glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
        Set(GL_BLEND, blend_);
        Set(GL_DEPTH_TEST, depth_);
        Set(GL_CULL_FACE, cull_);
        Set(GL_SCISSOR_TEST, scissor_);
        Set(GL_STENCIL_TEST, stencil_);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    static void Set(GLenum cap, GLboolean on) {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }
    GLint program_ = 0, vao_ = 0, buffer_ = 0, activeTexture_ = 0, texture_ = 0, sampler_ = 0;
    GLint drawFramebuffer_ = 0, unpackAlignment_ = 4;
    GLint viewport_[4] = {0, 0, 0, 0};
    GLint polygonMode_[2] = {GL_FILL, GL_FILL};
    GLboolean colourMask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean blend_ = GL_FALSE, depth_ = GL_FALSE, cull_ = GL_FALSE, scissor_ = GL_FALSE,
              stencil_ = GL_FALSE;
};

// Right and bottom are exclusive and empty rectangles fail: at width 640, left 0 with right 640
// passes, but left 10 with right 10 does not.
bool Inside(const PixelRect& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
           r.bottom <= height;
}

} // namespace

// Texture names are per context, so the delete is skipped unless the owning context is current;
// elsewhere the same number could name an unrelated texture.
PanelTexture::~PanelTexture() {
    if (texture_ && context_ && SDL_GL_GetCurrentContext() == context_)
        glDeleteTextures(1, &texture_);
}

// Converts the whole picture, not just the part being drawn, so a later Draw with another srcRect
// can reuse the texture.
bool PanelTexture::Upload(const PixelView& pixels, bool keyed, std::uint32_t key) {
    const int width = pixels.width, height = pixels.height;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = pixels.Get(x, y);
            const std::uint32_t argb = UnpackColour(pixels.format, pixel);
            out[0] = static_cast<std::uint8_t>(argb >> 16);
            out[1] = static_cast<std::uint8_t>(argb >> 8);
            out[2] = static_cast<std::uint8_t>(argb);
            // The key is compared with the raw pixel in the source format, before conversion. The
            // source's own alpha is ignored, so the result is either 0 or 255.
            out[3] = keyed && pixel == key ? 0 : 255;
            out += 4;
        }
    }
    void* context = SDL_GL_GetCurrentContext();
    if (texture_ && context_ != context)
        texture_ = 0; // that context's names mean nothing here
    if (!texture_)
        glGenTextures(1, &texture_);
    context_ = context;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (texWidth_ != width || texHeight_ != height || !valid_) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Nearest filtering keeps keyed texels from mixing with their neighbours, and works
        // without mipmaps, which GL's default minifying filter expects.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    texWidth_ = width;
    texHeight_ = height;
    ++uploads_;
    return glGetError() == GL_NO_ERROR;
}

// Keying and stretching are left to BlitPixels, which copies raw values. The picture must
// therefore have the same bit count as the target, whereas the GL path converts through
// UnpackColour.
DisplayResult PanelTexture::DrawCpu(Surface& target, const PixelRect& dstRect, const PixelView& pixels,
                                    const PixelRect& srcRect, bool keyed, std::uint32_t key) {
    PixelView view;
    DisplayResult r = target.Lock(nullptr, 0, &view, nullptr);
    if (r != kDisplayOk)
        return r;
    BlitOptions options;
    options.useSourceKey = keyed;
    options.sourceKey = key;
    r = BlitPixels(view, dstRect, pixels, srcRect, options);
    // Unlocking comes before the result is returned, so a refused blit does not leave the target
    // locked.
    target.Unlock();
    return r;
}

DisplayResult PanelTexture::Draw(Surface& target, const PixelRect& dstRect, const PixelView& pixels,
                                 std::uint64_t version, const PixelRect& srcRect, bool keyed,
                                 std::uint32_t key) {
    if (!pixels.memory || !Inside(dstRect, target.Width(), target.Height()) ||
        !Inside(srcRect, pixels.width, pixels.height))
        return kDisplayInvalidRect;
    if (target.GetKind() == Surface::Kind::Depth || target.IsLocked())
        return kDisplayUnsupported;
    if (target.GetKind() == Surface::Kind::Memory)
        return DrawCpu(target, dstRect, pixels, srcRect, keyed, key);
    // The display's context is current on the thread that draws frames.
    if (!SDL_GL_GetCurrentContext())
        return kDisplayNoWindow;
    // Must precede EnsureProgram and Upload, as the latter changes the texture binding and unpack
    // alignment. Its destructor also covers the early returns below.
    SavedState saved;
    if (!EnsureProgram())
        return kDisplayGeneric;
    // The key counts only while keying is on, because an unkeyed upload never looks at it.
    const bool stale = !valid_ || version != version_ || keyed != keyed_ || (keyed && key != key_) ||
                       context_ != SDL_GL_GetCurrentContext() || texWidth_ != pixels.width ||
                       texHeight_ != pixels.height;
    if (stale) {
        if (!Upload(pixels, keyed, key))
            return kDisplayGeneric;
        // The version is recorded only after a successful upload, so a new version that failed to
        // upload still counts as stale on the next Draw.
        valid_ = true;
        version_ = version;
        keyed_ = keyed;
        key_ = key;
    }
    const QuadProgram& p = Program();
    const float l = static_cast<float>(dstRect.left), t = static_cast<float>(dstRect.top);
    const float r = static_cast<float>(dstRect.right), b = static_cast<float>(dstRect.bottom);
    const float sl = static_cast<float>(srcRect.left), st = static_cast<float>(srcRect.top);
    const float sr = static_cast<float>(srcRect.right), sb = static_cast<float>(srcRect.bottom);
    // Texture rows are stored top row first, so v grows downwards like y.
    const float corners[16] = {l, t, sl, st, r, t, sr, st, l, b, sl, sb, r, b, sr, sb};
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.Framebuffer());
    if (target.GetKind() == Surface::Kind::WindowFramebuffer)
        glDrawBuffer(GL_BACK);
    glViewport(0, 0, target.Width(), target.Height());
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUseProgram(p.program);
    // These sizes turn pixels and texels into GL coordinates: on a target 640 by 480, x 320
    // becomes 0 and y 480 becomes -1. The viewport therefore has to cover the whole target, not
    // dstRect.
    glUniform2f(p.target, static_cast<float>(target.Width()), static_cast<float>(target.Height()));
    glUniform2f(p.texSize, static_cast<float>(texWidth_), static_cast<float>(texHeight_));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // A bound sampler object would override the nearest filtering set on the texture.
    glBindSampler(0, 0);
    glBindVertexArray(p.vao);
    glBindBuffer(GL_ARRAY_BUFFER, p.vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(corners), corners);
    // The corners run top left, top right, bottom left, bottom right, so the strip's two triangles
    // share the diagonal and fill the rectangle.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    return glGetError() == GL_NO_ERROR ? kDisplayOk : kDisplayGeneric;
}

} // namespace platform
