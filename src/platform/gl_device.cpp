// The 3D device on OpenGL 3.3 core. Every draw takes its vertices from memory,
// streams them into one buffer and runs the program generated for the current
// texture-stage, fog, specular, shading and alpha-test states.
#include "platform/device_3d.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/display.h"
#include "platform/gl_program.h"

namespace platform {

const DeviceGuid kDeviceGuidHardware = {0x84, 0xE6, 0x3D, 0xE0, 0x46, 0xAA, 0xD3, 0x11,
                                        0x4D, 0x4F, 0x52, 0x56, 0x47, 0x4C, 0x48, 0x01};
const DeviceGuid kDeviceGuidHardwareTnL = {0x84, 0xE6, 0x3D, 0xE0, 0x46, 0xAA, 0xD3, 0x11,
                                           0x4D, 0x4F, 0x52, 0x56, 0x47, 0x4C, 0x54, 0x02};

// Returns the bytes per vertex, or 0 for a layout the device cannot draw: the position bits must
// be exactly the pre-transformed kind and no bit outside the known ones may be set. Both draw
// calls treat 0 as a refusal. Position takes 16 bytes, each colour 4 and each texture coordinate
// pair 8, so position, both colours and one pair give 16 + 4 + 4 + 8 = 32.
std::uint32_t VertexStride(std::uint32_t format) {
    const std::uint32_t known = kVertexPositionRhw | kVertexDiffuse | kVertexSpecular | (0xFu << 8);
    if ((format & 0x00E) != kVertexPositionRhw || (format & ~known) != 0)
        return 0;
    const std::uint32_t texCount = (format >> kVertexTexCountShift) & 0xF;
    if (texCount > 8)
        return 0;
    return 16 + ((format & kVertexDiffuse) ? 4 : 0) + ((format & kVertexSpecular) ? 4 : 0) + texCount * 8;
}

namespace {

constexpr std::uint32_t kFourCCDxt1 = 0x31545844, kFourCCDxt2 = 0x32545844, kFourCCDxt3 = 0x33545844,
                        kFourCCDxt4 = 0x34545844, kFourCCDxt5 = 0x35545844;

// One z step of the bias state, the same for every depth format.
constexpr float kZBiasUnit = 1.0f / 65536.0f;
// The engine's pixel centres sit on integer coordinates; OpenGL's at +0.5.
// The shift is one sub-pixel step (1/256) short of a half pixel so that
// centres lying exactly on a left or top edge are inside and those on a right
// or bottom edge outside.
constexpr float kPixelShift = 0.5f - 1.0f / 256.0f;

// One set serves two purposes: GetCaps reports it, and BuildKey drops an operation outside it. An
// operation added here also needs its case in OpExpr or in the bump branch of the fragment shader,
// since OpExpr passes current through for a code it does not know.
constexpr std::uint32_t kImplementedOps =
    TextureOpBit(tso::kDisable) | TextureOpBit(tso::kSelectArg1) | TextureOpBit(tso::kSelectArg2) |
    TextureOpBit(tso::kModulate) | TextureOpBit(tso::kModulate2x) | TextureOpBit(tso::kModulate4x) |
    TextureOpBit(tso::kAdd) | TextureOpBit(tso::kAddSigned) | TextureOpBit(tso::kAddSigned2x) |
    TextureOpBit(tso::kSubtract) | TextureOpBit(tso::kAddSmooth) | TextureOpBit(tso::kBlendDiffuseAlpha) |
    TextureOpBit(tso::kBlendTextureAlpha) | TextureOpBit(tso::kBlendFactorAlpha) |
    TextureOpBit(tso::kBlendTextureAlphaPm) | TextureOpBit(tso::kBlendCurrentAlpha) |
    TextureOpBit(tso::kBumpEnvMap) | TextureOpBit(tso::kBumpEnvMapLuminance);

bool OpImplemented(std::uint32_t op) {
    return (TextureOpBit(op) & kImplementedOps) != 0;
}

// Reinterprets the bits without changing them: the bump states carry floats through the 32-bit
// state interface, so 0x3F800000 becomes 1.0. memcpy avoids the aliasing rules a pointer cast
// would break.
float FloatBits(std::uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

std::uint32_t BitsOfFloat(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

GLenum BlendFactor(std::uint32_t code) {
    switch (code) {
    case rs::kBlendZero:
        return GL_ZERO;
    case rs::kBlendOne:
        return GL_ONE;
    case rs::kBlendSrcColour:
        return GL_SRC_COLOR;
    case rs::kBlendInvSrcColour:
        return GL_ONE_MINUS_SRC_COLOR;
    case rs::kBlendSrcAlpha:
        return GL_SRC_ALPHA;
    case rs::kBlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case rs::kBlendDestAlpha:
        return GL_DST_ALPHA;
    case rs::kBlendInvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case rs::kBlendDestColour:
        return GL_DST_COLOR;
    case rs::kBlendInvDestColour:
        return GL_ONE_MINUS_DST_COLOR;
    case rs::kBlendSrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

GLenum CompareFunc(std::uint32_t code) {
    switch (code) {
    case rs::kCmpNever:
        return GL_NEVER;
    case rs::kCmpLess:
        return GL_LESS;
    case rs::kCmpEqual:
        return GL_EQUAL;
    case rs::kCmpLessEqual:
        return GL_LEQUAL;
    case rs::kCmpGreater:
        return GL_GREATER;
    case rs::kCmpNotEqual:
        return GL_NOTEQUAL;
    case rs::kCmpGreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum PrimitiveMode(PrimitiveType type) {
    switch (type) {
    case PrimitiveType::PointList:
        return GL_POINTS;
    case PrimitiveType::LineList:
        return GL_LINES;
    case PrimitiveType::LineStrip:
        return GL_LINE_STRIP;
    case PrimitiveType::TriangleList:
        return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan:
        return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

bool ValidPrimitive(PrimitiveType type) {
    const auto t = static_cast<std::uint32_t>(type);
    return t >= 1 && t <= 6;
}

// Passes the same attribute slots for every program, so the one vertex array layout set up in
// Prepare fits them all.
GLuint LinkProgram(const std::string& vertex, const std::string& fragment, std::string* log) {
    return platform::LinkProgram(vertex.c_str(), fragment.c_str(), log,
                                 {{0, "aPos"}, {1, "aDiffuse"}, {2, "aSpecular"}, {3, "aUV"}});
}

// ---- textures ----

struct GLFormat {
    GLenum internal = 0;
    GLenum format = 0;
    GLenum type = 0;
    int bytesPerPixel = 0; // 0 for block formats
    int blockBytes = 0;
    bool opaque = false; // alpha reads as 1
};

bool DescribeTextureFormat(const SurfacePixelFormat& f, GLFormat* out) {
    if (f.flags & kPixelFourCC) {
        switch (f.fourCC) {
        case kFourCCDxt1:
            *out = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8, false};
            return true;
        // DXT2 and DXT3 store their blocks alike and differ only in whether colour is
        // premultiplied by alpha, which decoding does not touch, so both share one format. DXT4
        // and DXT5 pair up in the same way.
        case kFourCCDxt2:
        case kFourCCDxt3:
            *out = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, false};
            return true;
        case kFourCCDxt4:
        case kFourCCDxt5:
            *out = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, false};
            return true;
        default:
            return false;
        }
    }
    if (f == Format565()) {
        *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0, true};
        return true;
    }
    // The same storage as 1555, but the top bit carries no alpha here, so opaque makes the texture
    // read alpha as 1.
    if (f == Format555()) {
        *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0, true};
        return true;
    }
    if (f == Format1555()) {
        *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0, false};
        return true;
    }
    if (f == Format4444()) {
        *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0, false};
        return true;
    }
    if (f == Format8888()) {
        *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, false};
        return true;
    }
    if (f == FormatX888()) {
        *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, true};
        return true;
    }
    return false;
}

// Owns one texture object with a fixed size and number of levels; UploadLevel replaces the
// contents of one level at a time. Constructing, uploading and destroying all issue OpenGL calls,
// so the context has to be current for each.
class GLTexture final : public DeviceTexture {
public:
    GLTexture(int width, int height, int levels, const SurfacePixelFormat& format, const GLFormat& gl)
        : width_(width), height_(height), levels_(levels), format_(format), gl_(gl) {
        glGenTextures(1, &name_);
        glBindTexture(GL_TEXTURE_2D, name_);
        // Limits sampling to the levels allocated below. The default maximum of 1000 would leave a
        // texture with a shorter chain incomplete under a mipmap filter.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        if (gl.opaque)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        for (int level = 0; level < levels; ++level) {
            // Each level halves both sides but never goes below 1: at level 5 a 64 x 16 texture is
            // 2 x 1.
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            if (gl.blockBytes) {
                // Sides round up to whole blocks: 10 x 6 pixels take 3 x 2 blocks, which is 48
                // bytes at 8 bytes a block.
                const GLsizei size = static_cast<GLsizei>(((w + 3) / 4) * ((h + 3) / 4) * gl.blockBytes);
                std::vector<std::uint8_t> zero(static_cast<std::size_t>(size), 0);
                glCompressedTexImage2D(GL_TEXTURE_2D, level, gl.internal, w, h, 0, size, zero.data());
            } else {
                glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(gl.internal), w, h, 0, gl.format,
                             gl.type, nullptr);
            }
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~GLTexture() override { glDeleteTextures(1, &name_); }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int Levels() const override { return levels_; }
    const SurfacePixelFormat& Format() const override { return format_; }
    GLuint Name() const { return name_; }

    // Replaces one whole level; the view must match the level's size exactly. Rows are read pitch
    // bytes apart, and a pitch shorter than a row is refused.
    DisplayResult UploadLevel(int level, const PixelView& pixels) override {
        if (level < 0 || level >= levels_ || !pixels.memory)
            return kDisplayInvalidParams;
        const int w = std::max(width_ >> level, 1), h = std::max(height_ >> level, 1);
        if (pixels.width != w || pixels.height != h)
            return kDisplayInvalidParams;
        glBindTexture(GL_TEXTURE_2D, name_);
        // A packed row of three 16-bit pixels is 6 bytes long; the default alignment of 4 would
        // look for the next row at byte 8.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (gl_.blockBytes) {
            const std::int64_t rowBytes = static_cast<std::int64_t>((w + 3) / 4) * gl_.blockBytes;
            const int rows = (h + 3) / 4;
            if (pixels.pitch < rowBytes)
                return kDisplayInvalidParams;
            // The compressed upload is given no row pitch, so the block rows are packed together
            // first. Pitch here counts bytes from one row of blocks to the next, not from one row
            // of pixels.
            std::vector<std::uint8_t> tight(static_cast<std::size_t>(rowBytes * rows));
            for (int r = 0; r < rows; ++r)
                std::memcpy(tight.data() + rowBytes * r, pixels.memory + pixels.pitch * r,
                            static_cast<std::size_t>(rowBytes));
            glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, gl_.internal,
                                      static_cast<GLsizei>(tight.size()), tight.data());
        } else {
            const std::int64_t rowBytes = static_cast<std::int64_t>(w) * gl_.bytesPerPixel;
            // OpenGL takes the row length in whole pixels, so the pitch must divide evenly: a
            // pitch of 1024 at 2 bytes a pixel becomes a row length of 512.
            if (pixels.pitch < rowBytes || pixels.pitch % gl_.bytesPerPixel != 0)
                return kDisplayInvalidParams;
            glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pixels.pitch / gl_.bytesPerPixel));
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, gl_.format, gl_.type, pixels.memory);
            // The row length is context state, so it goes back to 0 (rows as wide as the upload)
            // for later uploads.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        return glGetError() == GL_NO_ERROR ? kDisplayOk : kDisplayGeneric;
    }

private:
    int width_, height_, levels_;
    SurfacePixelFormat format_;
    GLFormat gl_;
    GLuint name_ = 0;
};

// ---- the program for a state key ----

// The states a program depends on, one byte each: per stage colour op, two
// colour args, alpha op, two alpha args, texture bound; then shading, specular,
// fog, alpha test function.
constexpr int kStageKeyBytes = 7;
// Stage s starts at byte s * 7, so stage 2's alpha operation is byte 2 * 7 + 3 = 17; the four
// shared bytes follow the last stage. BuildKey writes this layout and BuildFragmentShader,
// ProgramFor and Prepare read it by the same offsets, so a change to it has to reach all four.
constexpr int kKeyBytes = kStageCount * kStageKeyBytes + 4;
using ProgramKey = std::array<std::uint8_t, kKeyBytes>;

// Mixes the bytes in order with an xor and a multiply. Collisions cost only time, because the map
// also compares the whole keys.
struct ProgramKeyHash {
    std::size_t operator()(const ProgramKey& k) const {
        std::size_t h = 1469598103934665603ull;
        for (std::uint8_t b : k)
            h = (h ^ b) * 1099511628211ull;
        return h;
    }
};

// Turns one stage argument into a GLSL expression, a float for the alpha channel or a vec3 for
// colour. Modifiers nest in a fixed order, replicate first and complement second, so a texture
// argument with both gives (1.0 - vec3(tex.a)). For alpha the replicate flag has no effect, as the
// value is alpha already.
std::string ArgExpr(std::uint32_t arg, bool alpha, int stage) {
    std::string base;
    switch (arg & tso::kArgSelectMask) {
    case tso::kArgDiffuse:
        base = "diffuse";
        break;
    // Before the first stage there is no earlier result, so current means the diffuse colour.
    case tso::kArgCurrent:
        base = stage == 0 ? "diffuse" : "current";
        break;
    case tso::kArgTexture:
        base = "tex";
        break;
    case tso::kArgFactor:
        base = "uFactor";
        break;
    case tso::kArgSpecular:
        base = "specular";
        break;
    default:
        base = "current";
        break;
    }
    std::string e;
    if (alpha)
        e = base + ".a";
    else if (arg & tso::kArgAlphaReplicate)
        e = "vec3(" + base + ".a)";
    else
        e = base + ".rgb";
    if (arg & tso::kArgComplement)
        e = "(1.0 - " + e + ")";
    return e;
}

// Writes the GLSL for one combine operation on two argument expressions. Nothing is clamped here;
// the caller clamps the finished stage to 0 to 1, so modulate2x of 0.75 and 0.8 gives 1.2 and ends
// as 1. The arguments are pasted in as text, which works because ArgExpr returns either a single
// term or a bracketed one.
std::string OpExpr(std::uint32_t op, const std::string& a1, const std::string& a2, bool alpha) {
    const std::string one = alpha ? "1.0" : "vec3(1.0)";
    switch (op) {
    case tso::kSelectArg1:
        return a1;
    case tso::kSelectArg2:
        return a2;
    case tso::kModulate:
        return a1 + " * " + a2;
    case tso::kModulate2x:
        return a1 + " * " + a2 + " * 2.0";
    case tso::kModulate4x:
        return a1 + " * " + a2 + " * 4.0";
    case tso::kAdd:
        return a1 + " + " + a2;
    case tso::kAddSigned:
        return a1 + " + " + a2 + " - 0.5";
    case tso::kAddSigned2x:
        return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case tso::kSubtract:
        return a1 + " - " + a2;
    // The sum less the product never exceeds 1 for inputs in range: 0.5 and 0.5 give 0.75.
    case tso::kAddSmooth:
        return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix moves from its first argument to its second as the weight grows, so the arguments are
    // swapped: full diffuse alpha selects argument 1 and zero alpha argument 2. The other mix
    // cases follow the same order.
    case tso::kBlendDiffuseAlpha:
        return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case tso::kBlendTextureAlpha:
        return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case tso::kBlendFactorAlpha:
        return "mix(" + a2 + ", " + a1 + ", uFactor.a)";
    // Argument 1 is added whole, as a colour already multiplied by its alpha; only argument 2 is
    // scaled.
    case tso::kBlendTextureAlphaPm:
        return a1 + " + " + a2 + " * (1.0 - tex.a)";
    case tso::kBlendCurrentAlpha:
        return "mix(" + a2 + ", " + a1 + ", current.a)";
    default: // disabled or not carried out: the value passes through
        return alpha ? "current.a" : "current.rgb";
    }
}

bool IsBump(std::uint32_t op) {
    return op == tso::kBumpEnvMap || op == tso::kBumpEnvMapLuminance;
}

const char* kVertexShader = R"(#version 330 core
in vec4 aPos;
in vec4 aDiffuse;
in vec4 aSpecular;
in vec2 aUV;
uniform vec2 uTarget;
uniform float uShift;
uniform float uZOffset;
SHADE out vec4 vDiffuse;
SHADE out vec3 vSpecular;
out float vFog;
out vec2 vUV;
void main() {
    float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;
    vec2 ndc = vec2((aPos.x + uShift) * 2.0 / uTarget.x - 1.0, 1.0 - (aPos.y + uShift) * 2.0 / uTarget.y);
    float z = (aPos.z - uZOffset) * 2.0 - 1.0;
    gl_Position = vec4(ndc * w, z * w, w);
    vDiffuse = aDiffuse;
    vSpecular = aSpecular.rgb;
    vFog = aSpecular.a;
    vUV = aUV;
}
)";

// Writes the fragment program for one key, stage by stage: each stage samples its texture,
// combines it with the result so far and leaves that in current. Specular is added after the last
// stage and fog is mixed in after that, so the order of these blocks is part of the result. Values
// that change without needing a new program, such as the texture factor, fog colour and alpha
// reference, are uniforms.
std::string BuildFragmentShader(const ProgramKey& key) {
    std::string s = "#version 330 core\n";
    const bool flat = key[kStageCount * kStageKeyBytes] != 0;
    const bool specularOn = key[kStageCount * kStageKeyBytes + 1] != 0;
    const bool fogOn = key[kStageCount * kStageKeyBytes + 2] != 0;
    const std::uint32_t alphaFunc = key[kStageCount * kStageKeyBytes + 3];
    // The interpolation qualifier has to match the vertex shader's, which ProgramFor sets from the
    // same key byte.
    s += flat ? "flat in vec4 vDiffuse;\nflat in vec3 vSpecular;\n"
              : "in vec4 vDiffuse;\nin vec3 vSpecular;\n";
    s += "in float vFog;\nin vec2 vUV;\nout vec4 fragColour;\n"
         "uniform sampler2D uTex[8];\nuniform vec4 uFactor;\nuniform vec4 uFogColour;\nuniform int "
         "uAlphaRef;\n"
         "uniform vec4 uBumpMat[8];\nuniform vec2 uBumpLum[8];\n"
         "void main() {\n"
         "    vec4 diffuse = vDiffuse;\n"
         "    vec4 specular = vec4(vSpecular, vFog);\n"
         "    vec4 current = diffuse;\n"
         "    vec4 tex;\n"
         "    vec2 uvOffset = vec2(0.0);\n"
         "    float luminance = 1.0;\n";
    for (int stage = 0; stage < kStageCount; ++stage) {
        const std::uint8_t* k = key.data() + stage * kStageKeyBytes;
        const std::uint32_t colourOp = k[0];
        // Stages form a chain that ends at the first disabled one; BuildKey leaves the bytes of
        // later stages at 0.
        if (colourOp == tso::kDisable || colourOp == 0)
            break;
        const std::string st = std::to_string(stage);
        s += "    // stage " + st + "\n";
        // Without a bound texture the sample is white and opaque, so modulating with it leaves the
        // other argument unchanged.
        s += k[6] ? "    tex = texture(uTex[" + st + "], vUV + uvOffset);\n" : "    tex = vec4(1.0);\n";
        // The offset and brightness set by a bump stage apply to this one lookup, so they are
        // reset right after use.
        s += "    tex.rgb *= luminance;\n    uvOffset = vec2(0.0);\n    luminance = 1.0;\n";
        // In a bump texture, bytes above 127 stand for negative steps: 200 becomes 200 - 256 =
        // -56, or about -0.44 after dividing by 127, and -128 / 127 is held at -1. The 2 x 2
        // matrix then turns du and dv into the offset for the next stage's coordinates.
        if (IsBump(colourOp)) {
            // The texture holds signed du (blue), dv (green) and luminance (red).
            s +=
                "    {\n"
                "        vec3 b = tex.bgr * 255.0;\n"
                "        vec2 d = vec2(b.x >= 128.0 ? b.x - 256.0 : b.x, b.y >= 128.0 ? b.y - 256.0 : b.y);\n"
                "        d = max(d / 127.0, vec2(-1.0));\n"
                "        uvOffset = vec2(uBumpMat[" +
                st + "].x * d.x + uBumpMat[" + st + "].z * d.y, uBumpMat[" + st + "].y * d.x + uBumpMat[" +
                st + "].w * d.y);\n";
            // Scale and offset turn the red channel into a factor for the next stage's sample: red
            // 0.5 with scale 1 and offset 0.25 gives 0.75.
            if (colourOp == tso::kBumpEnvMapLuminance)
                s += "        luminance = clamp(tex.r * uBumpLum[" + st + "].x + uBumpLum[" + st +
                     "].y, 0.0, 1.0);\n";
            s += "    }\n";
            // The colour passes through; only the next stage's lookup changes.
        } else {
            const std::string c =
                OpExpr(colourOp, ArgExpr(k[1], false, stage), ArgExpr(k[2], false, stage), false);
            const std::uint32_t alphaOp = k[3];
            const std::string a =
                (alphaOp == tso::kDisable || IsBump(alphaOp))
                    ? std::string("current.a")
                    : OpExpr(alphaOp, ArgExpr(k[4], true, stage), ArgExpr(k[5], true, stage), true);
            // Both parts are computed into locals before current is assigned, because the alpha
            // expression may still read the old current.
            s += "    {\n        vec3 c = " + c + ";\n        float a = " + a +
                 ";\n        current = clamp(vec4(c, a), 0.0, 1.0);\n    }\n";
        }
    }
    if (specularOn)
        s += "    current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
    // The factor is 1 for no fog and 0 for full fog colour. It comes from the specular alpha, and
    // Prepare supplies 0 for vertices without that colour.
    if (fogOn)
        s += "    current.rgb = mix(uFogColour.rgb, current.rgb, clamp(vFog, 0.0, 1.0));\n";
    // No test is written for 0, which BuildKey stores when the test is off, nor for always. Alpha
    // is first rounded to a whole number from 0 to 255 so that equality works: 0.5 gives
    // floor(128.0) = 128. The table is indexed by the comparison code, so code 2 tests with <.
    if (alphaFunc != 0 && alphaFunc != rs::kCmpAlways) {
        static const char* const kCompare[] = {"", "false", "<", "==", "<=", ">", "!=", ">="};
        s += "    int alpha = int(floor(current.a * 255.0 + 0.5));\n";
        if (alphaFunc == rs::kCmpNever)
            s += "    discard;\n";
        else if (alphaFunc < 8)
            s += std::string("    if (!(alpha ") + kCompare[alphaFunc] + " uAlphaRef)) discard;\n";
    }
    s += "    fragColour = current;\n}\n";
    return s;
}

// A location stays at -1 when the linker dropped a uniform that the key's shader does not use.
struct Program {
    GLuint name = 0;
    GLint target = -1, shift = -1, zOffset = -1, factor = -1, fogColour = -1, alphaRef = -1, bumpMat = -1,
          bumpLum = -1;
};

// ---- the device ----

struct RenderTargetInfo {
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
};

// Keeps its own copy of the state and brings OpenGL in line with it when drawing; sampler settings
// go out at once. The setters store values and raise dirty_, and Prepare rebuilds the key, picks
// or builds the program and streams the vertices. Clears and ApplyGamma raise fixedDirty_, because
// they disturb state that Prepare would otherwise believe current. Textures are borrowed: the
// caller keeps each one alive while it is bound or held by a state block still to be applied.
class GLDevice final : public Device3D {
public:
    GLDevice(std::vector<std::pair<ZBufferFormat, GLenum>> zFormats, bool s3tc)
        : zFormats_(std::move(zFormats)), s3tc_(s3tc) {
        renderStates_.fill(0);
        for (auto& stage : stageStates_)
            stage.fill(0);
        // Has to come before UpdateSampler, which reads the filter and address states set here.
        SetDefaults();
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vertexBuffer_);
        glGenBuffers(1, &indexBuffer_);
        glGenSamplers(kStageCount, samplers_);
        for (int s = 0; s < kStageCount; ++s)
            UpdateSampler(s);
        glGenTextures(1, &rampTexture_);
        glGenTextures(1, &copyTexture_);
        // The core profile refuses to draw with no vertex array bound, so the gamma pass, which
        // has no vertex inputs, binds this one.
        glGenVertexArrays(1, &emptyVao_);
    }

    ~GLDevice() override {
        // Gives the target frame buffer back its own depth buffer, so that frame buffer must still
        // exist at this point.
        DetachZBuffer();
        for (auto& [key, program] : programs_)
            glDeleteProgram(program.name);
        if (gammaProgram_)
            glDeleteProgram(gammaProgram_);
        glDeleteSamplers(kStageCount, samplers_);
        glDeleteBuffers(1, &vertexBuffer_);
        glDeleteBuffers(1, &indexBuffer_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteVertexArrays(1, &emptyVao_);
        glDeleteTextures(1, &rampTexture_);
        glDeleteTextures(1, &copyTexture_);
    }

    // Moves the device to another target. The z-buffer belongs to the old one, so it is detached
    // and its format forgotten, and AttachZBuffer has to be called again afterwards. The viewport
    // goes back to the whole new target.
    void SetTargetInfo(const RenderTargetInfo& target) {
        // The same target again keeps its z-buffer.
        if (target.framebuffer == target_.framebuffer && target.width == target_.width &&
            target.height == target_.height && (target_.width > 0 || target_.framebuffer != 0))
            return;
        DetachZBuffer();
        zFormat_ = ZBufferFormat{};
        target_ = target;
        viewport_ = Viewport3D{0, 0, target.width, target.height, 0.0f, 1.0f};
    }

    DisplayResult GetCaps(Device3DCaps* caps) override {
        *caps = Device3DCaps{};
        caps->renderBitDepths = kDepthBits16 | kDepthBits32;
        for (const auto& [format, internal] : zFormats_) {
            if (format.depthBits == 16)
                caps->zBufferBitDepths |= kDepthBits16;
            if (format.depthBits == 24)
                caps->zBufferBitDepths |= kDepthBits24;
            if (format.depthBits == 32)
                caps->zBufferBitDepths |= kDepthBits32;
        }
        caps->textureOpCaps = kImplementedOps;
        caps->maxTextureBlendStages = kStageCount;
        caps->maxSimultaneousTextures = kStageCount;
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        caps->maxTextureWidth = caps->maxTextureHeight = size;
        return kDeviceOk;
    }

    DisplayResult EnumerateTextureFormats(std::vector<SurfacePixelFormat>* formats) override {
        formats->clear();
        formats->push_back(Format565());
        formats->push_back(Format555());
        formats->push_back(Format1555());
        formats->push_back(Format4444());
        formats->push_back(Format8888());
        if (s3tc_) {
            for (std::uint32_t code : {kFourCCDxt1, kFourCCDxt2, kFourCCDxt3, kFourCCDxt4, kFourCCDxt5}) {
                SurfacePixelFormat f;
                f.flags = kPixelFourCC;
                f.fourCC = code;
                formats->push_back(f);
            }
        }
        return kDeviceOk;
    }

    // Accepts frame buffer objects and the window itself and refuses other surfaces. The window is
    // frame buffer 0, which the class takes to have a depth buffer of its own.
    DisplayResult SetRenderTarget(Surface& target) override {
        RenderTargetInfo info;
        switch (target.GetKind()) {
        case Surface::Kind::Framebuffer:
            info.framebuffer = target.Framebuffer();
            break;
        case Surface::Kind::WindowFramebuffer:
            info.framebuffer = 0;
            break;
        default:
            return kDisplayUnsupported;
        }
        info.width = target.Width();
        info.height = target.Height();
        SetTargetInfo(info);
        return kDeviceOk;
    }

    // Gives the current target a depth buffer of the wanted format, standing in for any
    // renderbuffer it already had. The old one is remembered by name, and DetachZBuffer puts it
    // back. The format has to be one the probe accepted. Call this after the target is set, as
    // moving to another target drops the attachment.
    DisplayResult AttachZBuffer(const ZBufferFormat& format) override {
        if (format.flags == 0) {
            DetachZBuffer();
            return kDeviceOk;
        }
        GLenum internal = 0;
        for (const auto& [f, gl] : zFormats_)
            if (f == format)
                internal = gl;
        if (internal == 0)
            return kDeviceInvalidPixelFormat;
        zFormat_ = format;
        if (target_.framebuffer == 0)
            return kDeviceOk; // the window's own depth buffer
        // Removes this device's previous buffer first, so that the queries below see the target's
        // own depth buffer and not ours.
        DetachZBuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
        GLint type = GL_NONE, name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type == GL_RENDERBUFFER)
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        GLint stencilType = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
        savedDepth_ = static_cast<GLuint>(name);
        savedDepthStencil_ = stencilType == GL_RENDERBUFFER;
        // Clears both attachment points, so that an old stencil buffer does not stay beside a new
        // depth-only buffer; mixed pairs can make the frame buffer incomplete.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glGenRenderbuffers(1, &depthBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, internal, target_.width, target_.height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  format.stencilBits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depthBuffer_);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // Set before the check, because on failure DetachZBuffer uses it to find the frame buffer
        // to restore.
        depthFramebuffer_ = target_.framebuffer;
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            DetachZBuffer();
            return kDeviceInvalidPixelFormat;
        }
        return kDeviceOk;
    }

    // Stored for Clear and ClearRects, which confine themselves to it. An empty rectangle is
    // accepted and makes them clear nothing.
    DisplayResult SetViewport(const Viewport3D& viewport) override {
        if (viewport.width < 0 || viewport.height < 0)
            return kDisplayInvalidParams;
        viewport_ = viewport;
        return kDeviceOk;
    }

    // While a block is being recorded the value goes into the block alone and the live state stays
    // as it was. Otherwise a value equal to the present one leaves dirty_ down, which spares the
    // next draw from rebuilding the key.
    DisplayResult SetRenderState(RenderState state, std::uint32_t value) override {
        const auto index = static_cast<std::uint32_t>(state);
        if (index >= kRenderStateLimit)
            return kDisplayInvalidParams;
        if (recording_) {
            Record(Entry{Entry::Render, 0, index, value});
            return kDeviceOk;
        }
        if (renderStates_[index] != value) {
            renderStates_[index] = value;
            dirty_ = true;
        }
        return kDeviceOk;
    }

    DisplayResult GetRenderState(RenderState state, std::uint32_t* value) override {
        const auto index = static_cast<std::uint32_t>(state);
        if (index >= kRenderStateLimit)
            return kDisplayInvalidParams;
        *value = renderStates_[index];
        return kDeviceOk;
    }

    DisplayResult SetStageState(int stage, StageState state, std::uint32_t value) override {
        const auto index = static_cast<std::uint32_t>(state);
        if (stage < 0 || stage >= kStageCount || index >= kStageStateLimit)
            return kDisplayInvalidParams;
        if (recording_) {
            Record(Entry{Entry::Stage, stage, index, value});
            return kDeviceOk;
        }
        if (stageStates_[stage][index] != value) {
            stageStates_[stage][index] = value;
            dirty_ = true;
            // Filters and addressing live in the sampler object instead of the shader, so they are
            // pushed here at once and need no new program.
            if (state == StageState::MagFilter || state == StageState::MinFilter ||
                state == StageState::MipFilter || state == StageState::AddressU ||
                state == StageState::AddressV)
                UpdateSampler(stage);
        }
        return kDeviceOk;
    }

    DisplayResult GetStageState(int stage, StageState state, std::uint32_t* value) override {
        const auto index = static_cast<std::uint32_t>(state);
        if (stage < 0 || stage >= kStageCount || index >= kStageStateLimit)
            return kDisplayInvalidParams;
        *value = stageStates_[stage][index];
        return kDeviceOk;
    }

    // Binds a texture to the stage or, with null, unbinds it, without taking ownership. The
    // texture must be one that CreateTexture made, as the pointer is cast without a check.
    DisplayResult SetTexture(int stage, DeviceTexture* texture) override {
        if (stage < 0 || stage >= kStageCount)
            return kDisplayInvalidParams;
        auto* gl = static_cast<GLTexture*>(texture);
        if (recording_) {
            Entry e{Entry::Texture, stage, 0, 0};
            e.texture = gl;
            Record(e);
            return kDeviceOk;
        }
        // The program depends on whether a texture is there, not on which one. Swapping one for
        // another therefore leaves dirty_ alone, and Prepare binds the present texture at each
        // draw.
        if ((textures_[stage] == nullptr) != (gl == nullptr))
            dirty_ = true;
        textures_[stage] = gl;
        return kDeviceOk;
    }

    // Until EndStateBlock the three setters record instead of acting. Blocks do not nest.
    DisplayResult BeginStateBlock() override {
        if (recording_)
            return kDeviceInvalidCall;
        recording_ = true;
        recorded_.clear();
        return kDeviceOk;
    }

    DisplayResult EndStateBlock(std::uint32_t* handle) override {
        if (!recording_)
            return kDeviceInvalidCall;
        recording_ = false;
        *handle = nextBlock_++;
        blocks_[*handle] = std::move(recorded_);
        // A moved-from vector is valid but its content is unspecified, so it is emptied
        // explicitly.
        recorded_.clear();
        return kDeviceOk;
    }

    // Replays the recorded entries through the ordinary setters, so that change tracking and
    // sampler updates work as for direct calls. Refused while recording, since the setters would
    // then record the entries again instead of applying them.
    DisplayResult ApplyStateBlock(std::uint32_t handle) override {
        if (recording_)
            return kDeviceInvalidCall;
        auto it = blocks_.find(handle);
        if (it == blocks_.end())
            return kDeviceInvalidStateBlock;
        for (const Entry& e : it->second) {
            switch (e.kind) {
            case Entry::Render:
                SetRenderState(static_cast<RenderState>(e.state), e.value);
                break;
            case Entry::Stage:
                SetStageState(e.stage, static_cast<StageState>(e.state), e.value);
                break;
            case Entry::Texture:
                SetTexture(e.stage, e.texture);
                break;
            }
        }
        return kDeviceOk;
    }

    DisplayResult DeleteStateBlock(std::uint32_t handle) override {
        if (recording_)
            return kDeviceInvalidCall;
        return blocks_.erase(handle) ? kDeviceOk : kDeviceInvalidStateBlock;
    }

    // Checks the size against the context's limit, the level count against 16 and then the format.
    // out is emptied first, so a request refused by these checks leaves it null.
    DisplayResult CreateTexture(int width, int height, int levels, const SurfacePixelFormat& format,
                                std::unique_ptr<DeviceTexture>* out) override {
        out->reset();
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        if (width <= 0 || height <= 0 || width > maxSize || height > maxSize || levels <= 0 || levels > 16)
            return kDisplayInvalidParams;
        GLFormat gl;
        if (!DescribeTextureFormat(format, &gl) || (gl.blockBytes && !s3tc_))
            return kDeviceInvalidPixelFormat;
        out->reset(new GLTexture(width, height, levels, format, gl));
        return glGetError() == GL_NO_ERROR ? kDeviceOk : kDisplayOutOfMemory;
    }

    DisplayResult Clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil) override {
        const PixelRect all{viewport_.x, viewport_.y, viewport_.x + viewport_.width,
                            viewport_.y + viewport_.height};
        return ClearRects(flags, colour, z, stencil, &all, 1);
    }

    // Clears every rectangle after cutting it to the viewport. The scissor box does the limiting,
    // since glClear ignores the viewport. Rectangles that end up empty are passed over, and a
    // count of 0 clears nothing.
    DisplayResult ClearRects(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil,
                             const PixelRect* rects, std::size_t count) override {
        if (count > 0 && !rects)
            return kDisplayInvalidParams;
        BindTarget();
        glEnable(GL_SCISSOR_TEST);
        GLbitfield mask = 0;
        if (flags & kClearTarget) {
            // The colour is packed 0xAARRGGBB: 0xFF8000FF clears to red 128/255, green 0, blue 1
            // and alpha 1.
            glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                         (colour & 0xFF) / 255.0f, (colour >> 24) / 255.0f);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if (flags & kClearZBuffer) {
            // glClear honours the depth mask, which the last draw may have left off.
            glDepthMask(GL_TRUE);
            glClearDepth(std::clamp(z, 0.0f, 1.0f));
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        if (flags & kClearStencil) {
            glStencilMask(0xFF);
            glClearStencil(static_cast<GLint>(stencil));
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Scissor boxes count rows from the bottom of the target.
            const int left = std::max(rects[i].left, viewport_.x);
            const int top = std::max(rects[i].top, viewport_.y);
            const int right = std::min(rects[i].right, viewport_.x + viewport_.width);
            const int bottom = std::min(rects[i].bottom, viewport_.y + viewport_.height);
            if (right <= left || bottom <= top)
                continue;
            // On a 480-row target a rectangle from 10 to 30 gives y = 480 - 30 = 450 and a height
            // of 20.
            glScissor(left, target_.height - bottom, right - left, bottom - top);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
        // The depth mask may have been changed above, so the next draw sends its fixed state
        // again.
        fixedDirty_ = true;
        return glGetError() == GL_NO_ERROR ? kDeviceOk : kDisplayGeneric;
    }

    // Raising fixedDirty_ makes the first draw of a scene send blend, depth and cull state afresh,
    // so it also takes in a target or z-buffer changed between scenes.
    DisplayResult BeginScene() override {
        if (inScene_)
            return kDeviceSceneInScene;
        inScene_ = true;
        fixedDirty_ = true;
        return kDeviceOk;
    }

    DisplayResult EndScene() override {
        if (!inScene_)
            return kDeviceSceneNotInScene;
        inScene_ = false;
        glFlush();
        return kDeviceOk;
    }

    // Bad arguments are refused before the empty case, so a draw of 0 vertices still fails with an
    // unsupported format. The vertex memory may be reused as soon as this returns, because Prepare
    // copies it into the buffer.
    DisplayResult DrawPrimitive(PrimitiveType type, std::uint32_t vertexFormat, const void* vertices,
                                std::uint32_t vertexCount) override {
        const std::uint32_t stride = VertexStride(vertexFormat);
        if (stride == 0 || !ValidPrimitive(type) || (vertexCount > 0 && !vertices))
            return kDisplayInvalidParams;
        if (vertexCount == 0)
            return kDeviceOk;
        if (!Prepare(vertexFormat, vertices, vertexCount, stride))
            return kDisplayGeneric;
        glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(vertexCount));
        return kDeviceOk;
    }

    // Draws through 16-bit indices, each counted from the start of the given vertices. The highest
    // index is checked before any upload: with 4 vertices an index of 3 is accepted and 4 is
    // refused.
    DisplayResult DrawIndexedPrimitive(PrimitiveType type, std::uint32_t vertexFormat, const void* vertices,
                                       std::uint32_t vertexCount, const std::uint16_t* indices,
                                       std::uint32_t indexCount) override {
        const std::uint32_t stride = VertexStride(vertexFormat);
        if (stride == 0 || !ValidPrimitive(type) || (vertexCount > 0 && !vertices) ||
            (indexCount > 0 && !indices))
            return kDisplayInvalidParams;
        if (indexCount == 0 || vertexCount == 0)
            return kDeviceOk;
        // An index past the vertices would read beyond the buffer.
        std::uint16_t highest = 0;
        for (std::uint32_t i = 0; i < indexCount; ++i)
            highest = std::max(highest, indices[i]);
        if (highest >= vertexCount)
            return kDisplayInvalidParams;
        if (!Prepare(vertexFormat, vertices, vertexCount, stride))
            return kDisplayGeneric;
        // The element buffer binding belongs to the bound vertex array, so it has to follow
        // Prepare, which binds vao_.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * 2, indices,
                     GL_STREAM_DRAW);
        glDrawElements(PrimitiveMode(type), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, nullptr);
        return kDeviceOk;
    }

    bool HasGammaControl() const override { return true; }

    // Reduces the 16-bit ramp to its high bytes and stores it as a 256 x 1 texture for ApplyGamma.
    // An entry of 0x8080 at position 128 becomes 128; a ramp whose high bytes all equal their
    // positions counts as identity, and the gamma pass is left out.
    DisplayResult SetGammaRamp(const GammaRamp& ramp, bool /*calibrate*/) override {
        identityRamp_ = true;
        for (int i = 0; i < 256; ++i) {
            rampBytes_[i * 4 + 0] = static_cast<std::uint8_t>(ramp.red[i] >> 8);
            rampBytes_[i * 4 + 1] = static_cast<std::uint8_t>(ramp.green[i] >> 8);
            rampBytes_[i * 4 + 2] = static_cast<std::uint8_t>(ramp.blue[i] >> 8);
            rampBytes_[i * 4 + 3] = 255;
            for (int c = 0; c < 3; ++c)
                if (rampBytes_[i * 4 + c] != i)
                    identityRamp_ = false;
        }
        glBindTexture(GL_TEXTURE_2D, rampTexture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rampBytes_.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        return glGetError() == GL_NO_ERROR ? kDeviceOk : kDisplayGeneric;
    }

    // Runs the finished picture through the ramp: copies the target to a texture, then redraws the
    // target with each channel looked up. Call it once per picture, after the drawing, as a second
    // call would apply the ramp to colours already changed. Without a ramp, or with one that
    // changes nothing, it returns at once.
    DisplayResult ApplyGamma() override {
        if (identityRamp_ || target_.width <= 0 || target_.height <= 0)
            return kDeviceOk;
        if (!gammaProgram_ && !BuildGammaProgram())
            return kDisplayGeneric;
        BindTarget();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, copyTexture_);
        // The default filter wants mipmaps; with one level and nearest filtering the texture is
        // complete, which texelFetch needs.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
        // A pass must not sample the image it is drawing to, hence the copy.
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, target_.width, target_.height, 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, rampTexture_);
        // A bound sampler object overrides the texture's own parameters, so the stage samplers are
        // taken off; Prepare binds them again for its stages.
        glBindSampler(0, 0);
        glBindSampler(1, 0);
        glUseProgram(gammaProgram_);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glViewport(0, 0, target_.width, target_.height);
        glBindVertexArray(emptyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glActiveTexture(GL_TEXTURE0);
        // The pass turned off blending, depth test and culling and switched programs behind the
        // tracking, so both records are dropped for the next draw.
        fixedDirty_ = true;
        boundProgram_ = 0;
        return glGetError() == GL_NO_ERROR ? kDeviceOk : kDisplayGeneric;
    }

    const RenderTargetInfo& Target() const { return target_; }

private:
    struct Entry {
        enum Kind { Render, Stage, Texture } kind;
        int stage;
        std::uint32_t state;
        std::uint32_t value;
        GLTexture* texture = nullptr;
    };

    // The new value takes the old entry's place, so a block holds at most one entry per state, in
    // the order of first setting.
    void Record(const Entry& e) {
        // A state set twice in one block keeps its last value.
        for (Entry& old : recorded_)
            if (old.kind == e.kind && old.stage == e.stage && old.state == e.state) {
                old = e;
                return;
            }
        recorded_.push_back(e);
    }

    // Writes the arrays directly, past the setters, so nothing is recorded; dirty_ starts out true
    // anyway. By default stage 0 multiplies texture by diffuse and takes its alpha from the
    // texture, and the later stages are off.
    void SetDefaults() {
        auto set = [&](RenderState s, std::uint32_t v) { renderStates_[static_cast<std::uint32_t>(s)] = v; };
        set(RenderState::TexturePerspective, 1);
        set(RenderState::ZEnable, 1);
        set(RenderState::FillMode, rs::kFillSolid);
        set(RenderState::ShadeMode, rs::kShadeGouraud);
        set(RenderState::ZWrite, 1);
        set(RenderState::SourceBlend, rs::kBlendOne);
        set(RenderState::DestBlend, rs::kBlendZero);
        set(RenderState::CullMode, rs::kCullCounterClockwise);
        set(RenderState::ZFunc, rs::kCmpLessEqual);
        set(RenderState::AlphaFunc, rs::kCmpAlways);
        set(RenderState::Clipping, 1);
        set(RenderState::Lighting, 1);
        for (int s = 0; s < kStageCount; ++s) {
            auto& st = stageStates_[s];
            st[static_cast<int>(StageState::ColourOp)] = s == 0 ? tso::kModulate : tso::kDisable;
            st[static_cast<int>(StageState::ColourArg1)] = tso::kArgTexture;
            st[static_cast<int>(StageState::ColourArg2)] = tso::kArgCurrent;
            st[static_cast<int>(StageState::AlphaOp)] = s == 0 ? tso::kSelectArg1 : tso::kDisable;
            st[static_cast<int>(StageState::AlphaArg1)] = tso::kArgTexture;
            st[static_cast<int>(StageState::AlphaArg2)] = tso::kArgCurrent;
            st[static_cast<int>(StageState::TexCoordIndex)] = static_cast<std::uint32_t>(s);
            st[static_cast<int>(StageState::AddressU)] = tso::kAddressWrap;
            st[static_cast<int>(StageState::AddressV)] = tso::kAddressWrap;
            st[static_cast<int>(StageState::MagFilter)] = tso::kFilterPoint;
            st[static_cast<int>(StageState::MinFilter)] = tso::kFilterPoint;
            st[static_cast<int>(StageState::MipFilter)] = tso::kMipNone;
            st[static_cast<int>(StageState::BumpLumScale)] = BitsOfFloat(1.0f);
        }
    }

    std::uint32_t RS(RenderState s) const { return renderStates_[static_cast<std::uint32_t>(s)]; }
    std::uint32_t SS(int stage, StageState s) const {
        return stageStates_[stage][static_cast<std::uint32_t>(s)];
    }

    // Folds the separate minify and mipmap settings into OpenGL's one minification filter: linear
    // minify with point mipmaps becomes GL_LINEAR_MIPMAP_NEAREST. A magnify or minify code other
    // than linear counts as nearest.
    void UpdateSampler(int s) {
        const bool magLinear = SS(s, StageState::MagFilter) == tso::kFilterLinear;
        const bool minLinear = SS(s, StageState::MinFilter) == tso::kFilterLinear;
        const std::uint32_t mip = SS(s, StageState::MipFilter);
        GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mip == tso::kMipPoint)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (mip == tso::kMipLinear)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(samplers_[s], GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(samplers_[s], GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
        auto wrap = [](std::uint32_t mode) -> GLint {
            switch (mode) {
            case tso::kAddressMirror:
                return GL_MIRRORED_REPEAT;
            case tso::kAddressClamp:
                return GL_CLAMP_TO_EDGE;
            default:
                return GL_REPEAT;
            }
        };
        glSamplerParameteri(samplers_[s], GL_TEXTURE_WRAP_S, wrap(SS(s, StageState::AddressU)));
        glSamplerParameteri(samplers_[s], GL_TEXTURE_WRAP_T, wrap(SS(s, StageState::AddressV)));
    }

    // Undoes AttachZBuffer: takes our buffer off the frame buffer it was attached to and puts back
    // the renderbuffer found there. Does nothing when there is no buffer of ours. Otherwise frame
    // buffer 0 is left bound, so callers bind the target again before using it.
    void DetachZBuffer() {
        if (depthBuffer_ == 0)
            return;
        glBindFramebuffer(GL_FRAMEBUFFER, depthFramebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (savedDepth_)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                      savedDepthStencil_ ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                      GL_RENDERBUFFER, savedDepth_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &depthBuffer_);
        depthBuffer_ = 0;
        savedDepth_ = 0;
    }

    void BindTarget() { glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer); }

    // Collects the states a program depends on into comparable bytes. Starting from zeros matters:
    // bytes of unused stages stay 0, so states set on a stage past the end of the chain do not
    // lead to another program.
    ProgramKey BuildKey() const {
        ProgramKey key{};
        for (int s = 0; s < kStageCount; ++s) {
            const std::uint32_t op = SS(s, StageState::ColourOp);
            // An operation outside the implemented set ends the chain like a disabled one, whereas
            // such an alpha operation only turns off alpha combining for its stage.
            if (op == tso::kDisable || !OpImplemented(op))
                break;
            std::uint8_t* k = key.data() + s * kStageKeyBytes;
            k[0] = static_cast<std::uint8_t>(op);
            k[1] = static_cast<std::uint8_t>(SS(s, StageState::ColourArg1));
            k[2] = static_cast<std::uint8_t>(SS(s, StageState::ColourArg2));
            const std::uint32_t alphaOp = SS(s, StageState::AlphaOp);
            k[3] = static_cast<std::uint8_t>(OpImplemented(alphaOp) ? alphaOp : tso::kDisable);
            k[4] = static_cast<std::uint8_t>(SS(s, StageState::AlphaArg1));
            k[5] = static_cast<std::uint8_t>(SS(s, StageState::AlphaArg2));
            k[6] = textures_[s] != nullptr;
        }
        std::uint8_t* tail = key.data() + kStageCount * kStageKeyBytes;
        tail[0] = RS(RenderState::ShadeMode) == rs::kShadeFlat;
        tail[1] = RS(RenderState::SpecularEnable) != 0;
        tail[2] = RS(RenderState::FogEnable) != 0;
        // Larger codes fold into 8, for which the shader builder writes no test, and 0 records
        // that the test is off.
        tail[3] = RS(RenderState::AlphaTest)
                      ? static_cast<std::uint8_t>(std::min<std::uint32_t>(RS(RenderState::AlphaFunc), 8))
                      : 0;
        return key;
    }

    // Returns the cached program for the key, or builds and caches it. Failure gives null and
    // caches nothing, so a later draw tries again. The pointer stays good while the map grows,
    // because unordered_map does not move its elements.
    const Program* ProgramFor(const ProgramKey& key) {
        auto it = programs_.find(key);
        if (it != programs_.end())
            return &it->second;
        std::string log;
        std::string vertex = kVertexShader;
        const bool flat = key[kStageCount * kStageKeyBytes] != 0;
        // Smooth shading needs no word in place of the marker, since it is the default for
        // outputs.
        for (std::size_t at; (at = vertex.find("SHADE")) != std::string::npos;)
            vertex.replace(at, 5, flat ? "flat" : "");
        Program p;
        p.name = LinkProgram(vertex, BuildFragmentShader(key), &log);
        if (!p.name)
            return nullptr;
        // glUniform calls act on the program in use, so this one is bound first and boundProgram_
        // is noted to match. The sampler uniforms are set just once, as stage s reads texture unit
        // s in each program.
        glUseProgram(p.name);
        for (int s = 0; s < kStageCount; ++s) {
            const std::string n = "uTex[" + std::to_string(s) + "]";
            glUniform1i(glGetUniformLocation(p.name, n.c_str()), s);
        }
        p.target = glGetUniformLocation(p.name, "uTarget");
        p.shift = glGetUniformLocation(p.name, "uShift");
        p.zOffset = glGetUniformLocation(p.name, "uZOffset");
        p.factor = glGetUniformLocation(p.name, "uFactor");
        p.fogColour = glGetUniformLocation(p.name, "uFogColour");
        p.alphaRef = glGetUniformLocation(p.name, "uAlphaRef");
        p.bumpMat = glGetUniformLocation(p.name, "uBumpMat");
        p.bumpLum = glGetUniformLocation(p.name, "uBumpLum");
        boundProgram_ = p.name;
        return &programs_.emplace(key, p).first->second;
    }

    static void Colour(GLint location, std::uint32_t argb) {
        if (location >= 0)
            glUniform4f(location, ((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                        (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f);
    }

    // Sends the states OpenGL keeps outside the program. Prepare calls it only while fixedDirty_
    // is up; a changed render state raises dirty_, which Prepare turns into fixedDirty_.
    void ApplyFixedState() {
        glDisable(GL_DITHER);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        // Depth outside 0 to 1 is held at the limit instead of cutting the triangle away, which
        // the bias could otherwise cause near z = 0.
        glEnable(GL_DEPTH_CLAMP);
        // Flat shading takes the colour of a listed triangle's first vertex; OpenGL's default
        // would take the last.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        if (RS(RenderState::AlphaBlend)) {
            glEnable(GL_BLEND);
            std::uint32_t src = RS(RenderState::SourceBlend), dst = RS(RenderState::DestBlend);
            // These two source codes define both factors, so the destination state is overridden.
            if (src == rs::kBlendBothSrcAlpha) {
                src = rs::kBlendSrcAlpha;
                dst = rs::kBlendInvSrcAlpha;
            } else if (src == rs::kBlendBothInvSrcAlpha) {
                src = rs::kBlendInvSrcAlpha;
                dst = rs::kBlendSrcAlpha;
            }
            glBlendFunc(BlendFactor(src), BlendFactor(dst));
        } else {
            glDisable(GL_BLEND);
        }
        const bool hasDepth = zFormat_.flags != 0 || target_.framebuffer == 0;
        if (RS(RenderState::ZEnable) && hasDepth) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(CompareFunc(RS(RenderState::ZFunc)));
            glDepthMask(RS(RenderState::ZWrite) ? GL_TRUE : GL_FALSE);
        } else {
            // With the test off OpenGL writes no depth either, so the mask needs no change.
            glDisable(GL_DEPTH_TEST);
        }
        // Both y axes are flipped (into the frame buffer and back out of it), so
        // OpenGL sees the winding the screen shows.
        switch (RS(RenderState::CullMode)) {
        case rs::kCullClockwise:
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            glCullFace(GL_BACK);
            break;
        case rs::kCullCounterClockwise:
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            glCullFace(GL_FRONT);
            break;
        default:
            glDisable(GL_CULL_FACE);
            break;
        }
        switch (RS(RenderState::FillMode)) {
        case rs::kFillPoint:
            glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
            break;
        case rs::kFillWireframe:
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            break;
        default:
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            break;
        }
    }

    // Brings OpenGL in line with the stored state and uploads the vertices; both draw calls run it
    // before issuing their draw. The order matters: the key selects the program, the program is
    // bound before its uniforms are set, and the vertex array is bound before the attribute
    // pointers and left bound for the draw. Returns false, with nothing uploaded, when the program
    // cannot be built.
    bool Prepare(std::uint32_t format, const void* vertices, std::uint32_t count, std::uint32_t stride) {
        if (dirty_ || !program_) {
            const ProgramKey key = BuildKey();
            // A changed state can still give the same key, as with a new blend factor, and then
            // the program stays.
            if (!program_ || key != programKey_) {
                program_ = ProgramFor(key);
                programKey_ = key;
            }
            fixedDirty_ = true;
            dirty_ = false;
        }
        if (!program_)
            return false;
        BindTarget();
        // The whole target, because the vertex shader converts from target pixels using uTarget.
        glViewport(0, 0, target_.width, target_.height);
        if (fixedDirty_) {
            ApplyFixedState();
            fixedDirty_ = false;
        }
        if (boundProgram_ != program_->name) {
            glUseProgram(program_->name);
            boundProgram_ = program_->name;
        }
        // Uniforms are sent at each draw: they belong to the program, and their states can have
        // changed while another program was in use.
        glUniform2f(program_->target, static_cast<float>(target_.width), static_cast<float>(target_.height));
        glUniform1f(program_->shift, kPixelShift);
        // A bias of 2 moves the surface 2/65536 nearer.
        glUniform1f(program_->zOffset, static_cast<float>(RS(RenderState::ZBias)) * kZBiasUnit);
        Colour(program_->factor, RS(RenderState::TextureFactor));
        Colour(program_->fogColour, RS(RenderState::FogColour));
        if (program_->alphaRef >= 0)
            glUniform1i(program_->alphaRef, static_cast<GLint>(RS(RenderState::AlphaRef) & 0xFF));
        // The linker drops uBumpMat from programs without a bump stage, which spares them this
        // upload. Each stage's four values go in the order 00, 01, 10, 11, read by the shader as
        // x, y, z, w.
        if (program_->bumpMat >= 0) {
            float mat[kStageCount * 4], lum[kStageCount * 2];
            for (int s = 0; s < kStageCount; ++s) {
                mat[s * 4 + 0] = FloatBits(SS(s, StageState::BumpMat00));
                mat[s * 4 + 1] = FloatBits(SS(s, StageState::BumpMat01));
                mat[s * 4 + 2] = FloatBits(SS(s, StageState::BumpMat10));
                mat[s * 4 + 3] = FloatBits(SS(s, StageState::BumpMat11));
                lum[s * 2 + 0] = FloatBits(SS(s, StageState::BumpLumScale));
                lum[s * 2 + 1] = FloatBits(SS(s, StageState::BumpLumOffset));
            }
            glUniform4fv(program_->bumpMat, kStageCount, mat);
            if (program_->bumpLum >= 0)
                glUniform2fv(program_->bumpLum, kStageCount, lum);
        }
        // Stops where the program's stage chain stops. A stage without a texture keeps whatever
        // its unit holds, as its shader code does not sample.
        for (int s = 0; s < kStageCount; ++s) {
            if (programKey_[s * kStageKeyBytes] == 0)
                break;
            if (textures_[s]) {
                glActiveTexture(GL_TEXTURE0 + s);
                glBindTexture(GL_TEXTURE_2D, textures_[s]->Name());
                glBindSampler(static_cast<GLuint>(s), samplers_[s]);
            }
        }
        glActiveTexture(GL_TEXTURE0);

        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        // Replacing the whole store each time lets the driver hand out fresh memory while earlier
        // draws still read the old.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * stride, vertices, GL_STREAM_DRAW);
        // vao_ remembers the pointers, so they are set again only for another format. boundFormat_
        // starts at 0, which is no drawable format, so the first draw sets them. With both colours
        // the offsets are 16, 20 and 24; without diffuse, specular moves to 16.
        if (format != boundFormat_) {
            std::uintptr_t offset = 0;
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride), nullptr);
            offset += 16;
            if (format & kVertexDiffuse) {
                glEnableVertexAttribArray(1);
                // GL_BGRA matches colours packed as 0xAARRGGBB, whose bytes lie blue, green, red,
                // alpha in little-endian memory.
                glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                                      reinterpret_cast<const void*>(offset));
                offset += 4;
            } else {
                glDisableVertexAttribArray(1);
                // The constant stands in for the absent array: white, so that modulating with
                // diffuse changes nothing.
                glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
            }
            if (format & kVertexSpecular) {
                glEnableVertexAttribArray(2);
                glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, static_cast<GLsizei>(stride),
                                      reinterpret_cast<const void*>(offset));
                offset += 4;
            } else {
                glDisableVertexAttribArray(2);
                glVertexAttrib4f(2, 0.0f, 0.0f, 0.0f, 0.0f);
            }
            if ((format >> kVertexTexCountShift) & 0xF) {
                glEnableVertexAttribArray(3);
                glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                                      reinterpret_cast<const void*>(offset));
            } else {
                glDisableVertexAttribArray(3);
                glVertexAttrib4f(3, 0.0f, 0.0f, 0.0f, 1.0f);
            }
            boundFormat_ = format;
        }
        return true;
    }

    // The vertex shader needs no input: vertices 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3),
    // a triangle that covers the whole target. The fragment shader fetches texels by integer
    // position, so nothing is filtered, and turns each channel into a ramp index, 0.5 giving 128.
    // Alpha is passed through.
    bool BuildGammaProgram() {
        const std::string vertex = R"(#version 330 core
out vec2 vPos;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
        const std::string fragment = R"(#version 330 core
uniform sampler2D uFrame;
uniform sampler2D uRamp;
out vec4 fragColour;
void main() {
    vec4 c = texelFetch(uFrame, ivec2(gl_FragCoord.xy), 0);
    ivec3 i = ivec3(floor(c.rgb * 255.0 + 0.5));
    fragColour = vec4(texelFetch(uRamp, ivec2(i.r, 0), 0).r, texelFetch(uRamp, ivec2(i.g, 0), 0).g,
                      texelFetch(uRamp, ivec2(i.b, 0), 0).b, c.a);
}
)";
        std::string log;
        gammaProgram_ = LinkProgram(vertex, fragment, &log);
        if (!gammaProgram_)
            return false;
        glUseProgram(gammaProgram_);
        glUniform1i(glGetUniformLocation(gammaProgram_, "uFrame"), 0);
        glUniform1i(glGetUniformLocation(gammaProgram_, "uRamp"), 1);
        return true;
    }

    std::vector<std::pair<ZBufferFormat, GLenum>> zFormats_;
    bool s3tc_;
    RenderTargetInfo target_;
    Viewport3D viewport_;
    ZBufferFormat zFormat_;
    // depthBuffer_ is ours and 0 while nothing is attached; savedDepth_ names the target's own
    // renderbuffer, which is not ours to delete.
    GLuint depthBuffer_ = 0, depthFramebuffer_ = 0, savedDepth_ = 0;
    bool savedDepthStencil_ = false;

    std::array<std::uint32_t, kRenderStateLimit> renderStates_;
    std::array<std::array<std::uint32_t, kStageStateLimit>, kStageCount> stageStates_;
    std::array<GLTexture*, kStageCount> textures_{};

    bool recording_ = false;
    std::vector<Entry> recorded_;
    std::map<std::uint32_t, std::vector<Entry>> blocks_;
    std::uint32_t nextBlock_ = 1;

    bool inScene_ = false;
    // dirty_ asks for a new key and, through it, raises fixedDirty_; fixedDirty_ alone resends the
    // fixed state with the same program.
    bool dirty_ = true;
    bool fixedDirty_ = true;
    std::unordered_map<ProgramKey, Program, ProgramKeyHash> programs_;
    // Points into programs_; null before the first draw or after a failed build.
    const Program* program_ = nullptr;
    ProgramKey programKey_{};
    // The program last put in use, or 0 for unknown. A method that switches programs outside
    // Prepare has to reset it, as ApplyGamma does.
    GLuint boundProgram_ = 0;
    std::uint32_t boundFormat_ = 0;

    GLuint vao_ = 0, emptyVao_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
    GLuint samplers_[kStageCount] = {};
    GLuint rampTexture_ = 0, copyTexture_ = 0, gammaProgram_ = 0;
    std::array<std::uint8_t, 1024> rampBytes_{};
    bool identityRamp_ = true;
};

// Depth formats the context can render with, found by trying each on a small framebuffer.
std::vector<std::pair<ZBufferFormat, GLenum>> ProbeZFormats() {
    struct Candidate {
        ZBufferFormat format;
        GLenum internal;
    };
    const Candidate candidates[] = {
        {{kZFormatDepth, 16, 0}, GL_DEPTH_COMPONENT16},
        {{kZFormatDepth, 24, 0}, GL_DEPTH_COMPONENT24},
        {{kZFormatDepth, 32, 0}, GL_DEPTH_COMPONENT32},
        {{kZFormatDepth | kZFormatStencil, 24, 8}, GL_DEPTH24_STENCIL8},
    };
    std::vector<std::pair<ZBufferFormat, GLenum>> out;
    GLuint colour = 0, fbo = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // The colour buffer stays the same throughout, so completeness turns on the depth format
    // alone.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    for (const Candidate& c : candidates) {
        GLuint depth = 0;
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, c.internal, 4, 4);
        const GLenum attachment = c.format.stencilBits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depth);
        // A format counts only when the storage call raised no error and the frame buffer is
        // complete; a driver may allow the one and refuse the other.
        if (glGetError() == GL_NO_ERROR &&
            glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            out.emplace_back(c.format, c.internal);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &depth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &colour);
    return out;
}

bool HasS3tc() {
    return epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
}

// Lists and creates devices on the display's window context. The three calls make that context
// current before they reach OpenGL, and the depth formats are probed anew each time, so the
// answers fit the context at hand.
class GLGraphics3D final : public Graphics3D {
public:
    explicit GLGraphics3D(DisplayDevice* display) : display_(display) {}

    DisplayResult EnumerateDevices(std::vector<Device3DInfo>* devices) override {
        MakeCurrent();
        devices->clear();
        Device3DInfo info;
        info.name = "OpenGL";
        info.description = reinterpret_cast<const char*>(
            glGetString(GL_RENDERER) ? glGetString(GL_RENDERER) : reinterpret_cast<const GLubyte*>("OpenGL"));
        info.guid = kDeviceGuidHardware;
        // A temporary device answers for the capabilities and frees its objects on return.
        GLDevice probe(ProbeZFormats(), HasS3tc());
        probe.GetCaps(&info.caps);
        devices->push_back(info);
        return kDeviceOk;
    }

    DisplayResult EnumerateZBufferFormats(const DeviceGuid& device,
                                          std::vector<ZBufferFormat>* out) override {
        out->clear();
        if (device != kDeviceGuidHardware)
            return kDisplayInvalidParams;
        MakeCurrent();
        for (const auto& [format, internal] : ProbeZFormats())
            out->push_back(format);
        return kDeviceOk;
    }

    DisplayResult CreateDevice(const DeviceGuid& device, Surface& renderTarget,
                               std::unique_ptr<Device3D>* out) override {
        out->reset();
        if (device != kDeviceGuidHardware)
            return kDisplayInvalidParams;
        MakeCurrent();
        auto gl = std::make_unique<GLDevice>(ProbeZFormats(), HasS3tc());
        DisplayResult r = gl->SetRenderTarget(renderTarget);
        if (r != kDeviceOk)
            return r;
        *out = std::move(gl);
        return kDeviceOk;
    }

private:
    // Without a display or window nothing is switched, and the calls that follow use whatever
    // context is current.
    void MakeCurrent() {
        if (display_ && display_->Window())
            display_->Window()->MakeCurrent();
    }
    DisplayDevice* display_;
};

// A frame buffer of its own with a colour texture and a device drawing into it, for pictures that
// are read back. Create must succeed before Device is used, since it makes the object that Device
// returns.
class GLOffscreenTarget final : public OffscreenTarget {
public:
    bool Create(int width, int height, ZBufferFormat zFormat, std::string* error) {
        width_ = width;
        height_ = height;
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        device_ = std::make_unique<GLDevice>(ProbeZFormats(), HasS3tc());
        device_->SetTargetInfo(RenderTargetInfo{fbo_, width, height});
        // A format with no flags asks for no z-buffer. On failure the caller drops the object, and
        // the destructor frees what was made so far.
        if (zFormat.flags != 0 && device_->AttachZBuffer(zFormat) != kDeviceOk) {
            if (error)
                *error = "z-buffer format not available";
            return false;
        }
        return true;
    }
    ~GLOffscreenTarget() override {
        // The device goes first: its destructor binds this frame buffer to detach the z-buffer, so
        // the frame buffer must still exist.
        device_.reset();
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &colour_);
    }
    Device3D& Device() override { return *device_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Returns the rows top first as 0xAARRGGBB. OpenGL reads from the bottom row, so at height 4
    // output row 0 comes from row 3; the RGBA bytes are reordered while copying.
    std::vector<std::uint32_t> ReadPixels() override {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) * height_ * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(width_) * height_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const std::uint8_t* p =
                    rgba.data() + (static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4;
                out[static_cast<std::size_t>(y) * width_ + x] =
                    (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[0]) << 16) |
                    (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
            }
        return out;
    }

private:
    int width_ = 0, height_ = 0;
    GLuint fbo_ = 0, colour_ = 0;
    std::unique_ptr<GLDevice> device_;
};

} // namespace

// The display is kept as a plain pointer, so it has to outlive the returned object.
std::unique_ptr<Graphics3D> CreateOpenGLGraphics3D(DisplayDevice* display) {
    return std::make_unique<GLGraphics3D>(display);
}

// Both sides must be from 1 to 4096. Refusal gives null, and error, which may itself be null,
// receives the reason.
std::unique_ptr<OffscreenTarget> CreateOffscreenTarget(int width, int height, ZBufferFormat zFormat,
                                                       std::string* error) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
        if (error)
            *error = "bad size";
        return nullptr;
    }
    // The context is tested first because asking epoxy for the version needs one. Version 3.3 is
    // reported as 33.
    if (SDL_GL_GetCurrentContext() == nullptr || epoxy_gl_version() < 33) {
        if (error)
            *error = "no OpenGL 3.3 context is current";
        return nullptr;
    }
    auto target = std::make_unique<GLOffscreenTarget>();
    if (!target->Create(width, height, zFormat, error))
        return nullptr;
    return target;
}

} // namespace platform
