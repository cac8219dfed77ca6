/*
 * Flattens a saved map object into one byte buffer and builds the sample model set that goes with
 * such objects. WriteMapObject starts from the server half's bytes, when that half is wanted, and
 * appends the object's own fields in a fixed order. Strings end in a zero byte and lists start
 * with a 32-bit count. Neither the server half nor the closing base morph leaves a mark of its
 * presence, so a reader has to know from elsewhere whether each is there.
 */
#include "writers/map_object_writer.h"
#include "writers/byte_appender.h"

#include <bit>
#include <cstring>

namespace mapobjectwriter {
namespace {

using namespace writerbytes;




// The zero byte is the only end mark, so a text with a zero inside would look shorter to a reader
// that stops at the first one.
void Text(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

} // namespace

Bytes WriteServerHalf(const SavedServerHalf& half) {
    Bytes out;
    for (float v : half.parameters)
        F32(out, v);
    Text(out, half.primaryTextureSet);
    Text(out, half.secondaryTextureSet);
    U32(out, static_cast<std::uint32_t>(half.partNames.size()));
    for (const std::string& name : half.partNames)
        Text(out, name);
    return out;
}

Bytes WriteMapObject(const SavedMapObject& object) {
    Bytes out;
    if (object.withServerHalf)
        out = WriteServerHalf(object.half);
    F32(out, object.savedValue);
    for (float v : object.position)
        F32(out, v);
    for (float v : object.orientation)
        F32(out, v);
    Text(out, object.modelName);
    for (float v : object.morph)
        F32(out, v);
    U32(out, static_cast<std::uint32_t>(object.effects.size()));
    for (const SavedEffect& e : object.effects) {
        U8(out, e.code);
        U8(out, e.level);
        U32(out, static_cast<std::uint32_t>(e.ticksLeft));
        F32(out, e.strength);
        U32(out, static_cast<std::uint32_t>(e.further));
    }
    U32(out, static_cast<std::uint32_t>(object.flags));
    Text(out, object.scriptName);
    if (object.withBaseMorph)
        for (float v : object.baseMorph)
            F32(out, v);
    return out;
}

figurewriter::ModelSet SampleObjectModelSet() {
    using figurewriter::Bounds;
    using figurewriter::PosBlock;
    using figurewriter::Vec;
    figurewriter::ModelSet set;
    set.model = "objset";
    set.links = {{"base01", ""}, {"Crown", "base01"}, {"emptyhand", "base01"}, {"xbase", "base01"}};
    // Corner shape k of a morphing figure: its box half-size is 0.5 + k,
    // so the first coefficient scales it from 0.5 to 1.5.
    std::array<figurewriter::PosBlock, 8> blocks{};
    std::array<Bounds, 8> bounds{};
    for (int k = 0; k < 8; ++k) {
        // Only bit 0 of k counts: shapes 0, 2, 4 and 6 get h = 0.5, shapes 1, 3, 5 and 7 get 1.5.
        const float h = 0.5f + float(k & 1);
        bounds[std::size_t(k)] = Bounds{{0, 0, 0.5f}, {-h, -h, -0.5f}, {h, h, 0.5f}, h * 1.5f};
        // Bits 0 and 1 of j pick the signs of x and y, giving four corners at z = 0, 0.25, 0.5 and
        // 0.75.
        for (int j = 0; j < 4; ++j) {
            blocks[std::size_t(k)].x[j] = (j & 1) ? h : -h;
            blocks[std::size_t(k)].y[j] = (j & 2) ? h : -h;
            blocks[std::size_t(k)].z[j] = float(j) * 0.25f;
        }
    }
    for (const SampleObjectPart& part : kSampleObjectParts) {
        figurewriter::Mesh mesh = figurewriter::SimpleMesh(1);
        mesh.material = part.material;
        mesh.textureType = part.textureType;
        set.parts.emplace_back(part.name, figurewriter::WriteMorphFig(mesh, {blocks}, bounds));
    }
    // The same point in all eight corners keeps a bone's place independent of the morph
    // coefficients.
    auto bone = [](Vec at) {
        std::array<Vec, 8> corners;
        corners.fill(at);
        return figurewriter::WriteBoneCorners(corners);
    };
    set.bones = {{"base01", bone({0, 0, 0})},
                 {"Crown", bone({0, 0, 2})},
                 {"emptyhand", bone({1, 0, 1})},
                 {"xbase", bone({-3, 0, 0})}};
    set.withAnimations = false;
    return set;
}

} // namespace mapobjectwriter
