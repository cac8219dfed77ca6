// Writes the figure file formats: ".fig" images (plain, morphing and old
// layouts), link tables, bone entries, animation tracks, animation databases,
// model sets (nested ".mod", ".bon" and ".anm" packs) and the menus'
// rectangle registry; and the sample figure packs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace reswriter {
class ResPackWriter;
}

namespace figurewriter {

using Bytes = std::vector<std::uint8_t>;

struct Vec {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Four vertices: their x, then their y, then their z.
struct PosBlock {
    float x[4] = {0, 0, 0, 0};
    float y[4] = {0, 0, 0, 0};
    float z[4] = {0, 0, 0, 0};
};

struct Bounds {
    Vec centre;
    Vec first;
    Vec second;
    float radius = 0.0f;
};

// Everything of a figure that is never blended.
struct Mesh {
    std::uint32_t material = 0;
    std::uint32_t textureType = 0;
    std::vector<std::array<float, 16>> normals; // blocks as in memory
    std::vector<std::pair<float, float>> texCoords;
    std::vector<std::uint16_t> indices;
    std::vector<std::array<std::uint16_t, 3>> wedges; // position, normal, texture coordinate
    std::vector<std::array<std::uint16_t, 2>> lighting; // normal, then the position it is lit at
};

// Current layout, plain kind: the version character must not be '8'.
Bytes WritePlainFig(const Mesh& mesh, const std::vector<PosBlock>& blocks, const Bounds& bounds,
                    char version = '7');
// Current layout, morphing kind ("FIG8"): eight corner shapes of everything.
Bytes WriteMorphFig(const Mesh& mesh, const std::vector<std::array<PosBlock, 8>>& blocks,
                    const std::array<Bounds, 8>& bounds);
// Old layout: six shapes, with `skipped` unused 52-byte records.
Bytes WriteOldFig(const Mesh& mesh, const std::vector<std::array<PosBlock, 6>>& blocks,
                  const std::array<Bounds, 6>& bounds, std::uint32_t skipped = 0);

// A small valid mesh over `blocks` position blocks: one triangle per block.
Mesh SimpleMesh(std::uint32_t blocks);
// A flat quad of the half extents (x across, y along) at z = 0: two
// triangles with texture corners (0, 0) to (1, 1), facing -z, or both ways
// with `bothSides`. Facing -z: the triangles run counter-clockwise seen from
// -z, the side the object pass keeps, and clockwise seen from +z, which it
// culls; the interface's eye, at the origin looking along +z, sees a
// figure's -z side. The normals point along +z, as those of the interface's
// own quads do. `radius` is the bounding radius the figure records.
Bytes WriteFlatQuadFig(float halfX, float halfY, float radius, bool bothSides);

// Material numbers of the game's material table ("materials.res").
constexpr std::uint32_t kLeather = 17, kWood = 18, kMetal = 19, kCloth = 20, kSkin = 21, kStone = 22;

// A closed box between the corners, twelve triangles wound counter-clockwise
// seen from outside (the object pass culls clockwise ones), each face lit by
// its own outward normal.
Bytes WriteBoxFig(const Vec& minimum, const Vec& maximum, const Bounds& bounds, std::uint32_t material);

Bytes WriteLinkTable(const std::vector<std::pair<std::string, std::string>>& links);
Bytes WriteBonePoints(const std::array<Vec, 6>& points);
Bytes WriteBoneCorners(const std::array<Vec, 8>& corners);

struct Track {
    std::vector<std::array<float, 4>> rotations; // w, x, y, z
    std::vector<Vec> positions;
    std::uint32_t vertexCount = 0;
    std::vector<std::vector<Vec>> frames; // each of vertexCount vectors
};
Bytes WriteTrack(const Track& track);

struct AnimationEntry {
    std::string name; // at most 15 characters
    std::int32_t value = 0;
    std::uint32_t flags = 0;
    std::uint32_t requirement = 0;
    std::uint32_t chance = 100;
    std::uint32_t length = 0;
    // The frame a blow lands on.
    std::uint32_t strike = 0;
    // What the client half reads: step marks (frame + 1, 0 none, 1 ends the
    // list), the frame of the event sound, the sound numbers (up to the first
    // 0) and the ground covered per frame.
    std::int32_t stepMarks[4] = {};
    std::uint32_t soundFrame = 0;
    std::int32_t soundNumbers[4] = {};
    float groundSpeed = 0.0f;
};
constexpr std::uint32_t kLoops = 0x80000000u;
Bytes WriteAnimationDatabase(float sizeAtMorph0, float referenceSize, float sizeAtMorph1,
                             const std::vector<AnimationEntry>& records);

struct ModelSet {
    std::string model;
    std::vector<std::pair<std::string, Bytes>> parts; // part name -> ".fig" bytes
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<std::pair<std::string, Bytes>> bones; // part name -> bone entry
    // animation name -> (part name -> track bytes)
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, Bytes>>>> animations;
    bool withBones = true;
    bool withAnimations = true;
};
// Adds model + ".mod", ".bon" (when asked) and ".anm" (when asked) to the pack.
void AddModelSet(reswriter::ResPackWriter& pack, const ModelSet& set);
Bytes BuildModelPack(const ModelSet& set, const char* which); // "mod", "bon" or "anm"

// One body part of a footprint model: its box in the part's own frame,
// where its bone puts it in the model and what it is made of. The name
// decides how the AI map stamps it: a plain name is a wall, "FENCE..." a
// light obstacle the eye sees through, "BASE..." a walkable surface,
// "EMPTY..." nothing at all.
struct FootprintPart {
    std::string name;
    Vec minimum;
    Vec maximum;
    Vec rest;
    std::uint32_t material = kWood;
};
// A model set of box-shaped parts (plain figures, no animations); the first
// part is the root and the others hang from it. Each part's figure is the
// closed box in the part's material.
ModelSet FootprintModelSet(const std::string& model, const std::vector<FootprintPart>& parts);
// The sample footprint models: "fpwall" (a 6 x 0.6 x 2.5 wall), "fpfence"
// (a 4 x 0.2 x 1 fence), "fpbridge" (a 3 x 16 deck 0.3 high with a fence as
// rail) and "fpmarker" (a flag pole that leaves no footprint).
std::vector<ModelSet> SampleFootprintModels();

// The rows of "menus.reg": the main menu's six buttons, then the escape
// menu's five.
constexpr int kMenuRectRowCount = 11;
constexpr int kSampleEscapeMenuFirstRow = 6;
struct MenuRectangle {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// "menus.reg" with the eleven menu rectangles (row i is (10i, 20i, 10i+5, 20i+5)).
Bytes WriteMenuRects();
// The sample data set's "menus.reg": rectangles a player can click.
Bytes WriteSampleMenuRects();
MenuRectangle SampleMenuRect(int row);

// Writes "figures.res" (a sample model with a bone and an animation, and its
// animation database) and "menus.res" into `resourcesFolder`.
void WriteSampleFigurePacks(const std::string& resourcesFolder);

} // namespace figurewriter
