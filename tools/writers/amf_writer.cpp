/*
 * Serialises a scene as one run of bytes: counts, mesh objects, animation objects, then materials;
 * a second pair of functions describes a texture atlas as a registry. WriteObject serves both
 * kinds of object. The bytes hold no offsets, so the order of the append calls is the format, and
 * moving one shifts everything after it. The optional counts of an Object replace the real sizes
 * in its header, which allows files whose header and data disagree.
 */
#include "writers/amf_writer.h"
#include "writers/byte_appender.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "writers/reg_writer.h"

namespace amfwriter {

namespace {

using namespace writerbytes;




void V3(std::vector<std::uint8_t>& out, const Vec3& v) {
    F32(out, v.x);
    F32(out, v.y);
    F32(out, v.z);
}

void Bytes(std::vector<std::uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

void Zeros(std::vector<std::uint8_t>& out, std::size_t n) {
    out.insert(out.end(), n, 0);
}

void WriteObject(std::vector<std::uint8_t>& out, const Object& o, bool mesh, bool tagged) {
    // This count also sets how many positions each morph frame gets, while the vertex list below
    // is written at its real size whatever the override says.
    const std::uint32_t vertexCount = o.vertexCount.value_or(std::uint32_t(o.vertices.size()));
    U16(out, std::uint16_t(o.name.size()));
    U16(out, std::uint16_t(o.parent.size()));
    U32(out, vertexCount);
    U32(out, o.texVertexCount.value_or(std::uint32_t(o.texVertices.size())));
    U32(out, o.faceCount.value_or(std::uint32_t(o.faces.size())));
    U32(out, o.groupCount.value_or(std::uint32_t(o.groups.size())));
    V3(out, o.pivot);
    U32(out, std::uint32_t(o.positionKeys.size()));
    U32(out, std::uint32_t(o.rotationKeys.size()));
    // Without an override the word is one more than the number of morph frames: none gives 1,
    // three give 4.
    U32(out, o.morphWord.value_or(std::uint32_t(o.morphFrames.size() + 1)));
    Bytes(out, o.name);
    Bytes(out, o.parent);
    // An animation object skips the geometry, yet its counts are already in the header above; they
    // are 0 only if its vectors are empty and no override is set.
    if (mesh) {
        for (const Vec3& v : o.vertices)
            V3(out, v);
        for (const Vec3& t : o.texVertices)
            V3(out, t);
        for (const Face& f : o.faces) {
            for (std::uint32_t p : f.position)
                U32(out, p);
            for (std::uint32_t t : f.texVertex)
                U32(out, t);
            U32(out, 0);
        }
        for (const Group& g : o.groups) {
            U16(out, std::uint16_t(g.name.size()));
            U32(out, std::uint32_t(g.faces.size()));
            Bytes(out, g.name);
            for (std::uint32_t f : g.faces)
                U32(out, f);
        }
    }
    for (const PositionKey& k : o.positionKeys) {
        U16(out, std::uint16_t(k.frame));
        // The filler brings the two-byte frame number to 8 bytes, which makes a position key 20
        // bytes long and a rotation key, with its angle, 24.
        Zeros(out, 6);
        V3(out, k.position);
    }
    for (const RotationKey& k : o.rotationKeys) {
        U16(out, std::uint16_t(k.frame));
        Zeros(out, 6);
        V3(out, k.axis);
        F32(out, k.angle);
    }
    // The header has no count for scale keys, so there is exactly one for each rotation key. With
    // three rotation keys and one scale key the last two are default Vec3 values; surplus scale
    // keys are dropped.
    if (tagged)
        for (std::size_t i = 0; i < o.rotationKeys.size(); ++i) {
            Zeros(out, 8);
            V3(out, i < o.scaleKeys.size() ? o.scaleKeys[i] : Vec3{});
        }
    for (const MorphFrame& m : o.morphFrames) {
        U32(out, m.frameWord);
        U32(out, 0);
        // Each frame is brought to vertexCount positions: short ones are filled with default Vec3
        // values, longer ones cut. Otherwise the next frame would start at the wrong place.
        for (std::uint32_t j = 0; j < vertexCount; ++j)
            V3(out, j < m.positions.size() ? m.positions[j] : Vec3{});
    }
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

std::vector<std::uint8_t> BuildScene(const Scene& scene) {
    std::vector<std::uint8_t> out;
    // The first word and the scale key blocks depend on the same flag, so the two must change
    // together.
    U32(out, scene.tagged ? kScaleKeyTag : 0);
    U32(out, std::uint32_t(scene.meshes.size()));
    U32(out, std::uint32_t(scene.animations.size()));
    U32(out, std::uint32_t(scene.materials.size()));
    U16(out, scene.frameCount);
    U16(out, 0);
    for (const Object& o : scene.meshes)
        WriteObject(out, o, true, scene.tagged);
    for (const Object& o : scene.animations)
        WriteObject(out, o, false, scene.tagged);
    for (const Material& m : scene.materials) {
        V3(out, m.ambient);
        V3(out, m.diffuse);
        V3(out, m.specular);
        F32(out, m.power);
        // The fixed part of a material is 62 bytes: three vectors (36), power (4), filler (8),
        // alpha (4), filler (4) and three string lengths (6).
        Zeros(out, 8);
        F32(out, m.alpha);
        Zeros(out, 4);
        // All three lengths come before the first string. The strings have no terminator, so the
        // lengths are the only way to split them.
        U16(out, std::uint16_t(m.name.size()));
        U16(out, std::uint16_t(m.texture.size()));
        U16(out, std::uint16_t(m.secondTexture.size()));
        Bytes(out, m.name);
        Bytes(out, m.texture);
        Bytes(out, m.secondTexture);
    }
    return out;
}

void WriteSceneFile(const std::string& path, const Scene& scene) {
    // The bytes are complete before WriteFile opens and truncates the path, so an exception while
    // building leaves an existing file as it was.
    WriteFile(path, BuildScene(scene));
}

std::vector<std::uint8_t> BuildSceneMaterials(std::optional<std::int32_t> atlasWidth,
                                              std::optional<std::int32_t> atlasHeight,
                                              const std::vector<AtlasTexture>& textures) {
    regwriter::RegFileWriter reg;
    // Only an absent value is left out; a width of 0 is still written.
    if (atlasWidth)
        reg.AddInt("Dimentions", "Width", *atlasWidth);
    if (atlasHeight)
        reg.AddInt("Dimentions", "Height", *atlasHeight);
    for (const AtlasTexture& t : textures) {
        // Keeps a section in the registry even when none of its values are set.
        reg.AddKey(t.section);
        if (t.mainTextureName)
            reg.AddString(t.section, "Main Texture Name", *t.mainTextureName);
        if (t.x)
            reg.AddInt(t.section, "X", *t.x);
        if (t.y)
            reg.AddInt(t.section, "Y", *t.y);
        if (t.width)
            reg.AddInt(t.section, "Width", *t.width);
        if (t.height)
            reg.AddInt(t.section, "Height", *t.height);
    }
    return reg.Build();
}

void WriteSceneMaterials(const std::string& path, std::optional<std::int32_t> atlasWidth,
                         std::optional<std::int32_t> atlasHeight, const std::vector<AtlasTexture>& textures) {
    WriteFile(path, BuildSceneMaterials(atlasWidth, atlasHeight, textures));
}

} // namespace amfwriter
