// Writes what world objects read: the saved form of a map object (with the
// server half's part first) and a sample model set for objects whose nodes
// exercise the part-name rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/figure_writer.h"

namespace mapobjectwriter {

using Bytes = std::vector<std::uint8_t>;

struct SavedEffect {
    std::uint8_t code = 0;
    std::uint8_t level = 0;
    std::int32_t ticksLeft = 0;
    float strength = 0.0f;
    std::int32_t further = 0;
};

struct SavedServerHalf {
    std::array<float, 22> parameters{}; // the 88-byte block as 22 fields
    std::string primaryTextureSet = "none";
    std::string secondaryTextureSet = "none";
    std::vector<std::string> partNames;
};

struct SavedMapObject {
    bool withServerHalf = true;
    SavedServerHalf half;
    float savedValue = 1.0f;
    float position[3] = {0, 0, 0};
    float orientation[4] = {1, 0, 0, 0}; // w, x, y, z
    std::string modelName;
    float morph[3] = {0, 0, 0};
    std::vector<SavedEffect> effects;
    std::int32_t flags = 0;
    std::string scriptName;
    // Written only when asked (streams of version 79 and later hold them).
    bool withBaseMorph = true;
    float baseMorph[3] = {0, 0, 0};
};

Bytes WriteServerHalf(const SavedServerHalf& half);
Bytes WriteMapObject(const SavedMapObject& object);

// The parts of model "objset" with the material number and texture type of
// each part's image.
struct SampleObjectPart {
    const char* name;
    std::uint32_t material;
    std::uint32_t textureType;
};
inline constexpr SampleObjectPart kSampleObjectParts[] = {
    {"base01", 3, 5}, {"Crown", 18, 11}, {"emptyhand", 7, 13}, {"xbase", 12, 6}};

// Model "objset": nodes base01 (root), Crown, emptyhand and xbase, each a
// unit box whose bone places it; morphing figures whose box grows with the
// first coefficient.
figurewriter::ModelSet SampleObjectModelSet();

} // namespace mapobjectwriter
