// Exported scene files (".amf"): mesh objects with their parent names,
// vertices, texture vertices, triangles grouped by material, animation keys
// and morph frames; animation-only objects; material records. Little-endian,
// no padding, strings without terminators.
//
// The reader checks every count, index and length against the bytes it has
// and refuses a damaged file with a text saying why; it fills nothing then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector_math.h"
#include "models/fake_figure.h"

class CMaterial;
class CRawFile;

// Header tag of files whose object records carry scale keys.
inline constexpr std::uint32_t kAmfScaleKeyTag = 0x1468FCCA;
inline constexpr std::size_t kAmfHeaderSize = 20;
inline constexpr std::size_t kAmfObjectHeaderSize = 44;
inline constexpr std::size_t kAmfFaceSize = 28;
inline constexpr std::size_t kAmfGroupHeaderSize = 6;
inline constexpr std::size_t kAmfPositionKeySize = 20;
inline constexpr std::size_t kAmfRotationKeySize = 24;
inline constexpr std::size_t kAmfScaleKeySize = 20;
inline constexpr std::size_t kAmfMorphFrameHeaderSize = 8;
inline constexpr std::size_t kAmfMaterialRecordSize = 62;

struct AmfPositionKey {
    std::int16_t frame = 0;
    Vector3 position;
};

struct AmfRotationKey {
    std::int16_t frame = 0;
    float angle = 0.0f;
    Vector3 axis;
};

struct AmfMorphFrame {
    std::int16_t frame = 0;
    std::vector<Vector3> positions;
};

// One mesh object of a scene, kept by the loader while it builds the nodes.
struct AmfSceneObject {
    std::string name;
    std::string parentName;
    Vector3 pivot;
    Vector3 firstRotationAxis;
    float firstRotationAngle = 0.0f;
    Vector3 initialPosition;
    Quaternion initialOrientation;
    Vector3 restPosition;
    Quaternion restOrientation;
    std::vector<AmfPositionKey> positionKeys;
    std::vector<AmfRotationKey> rotationKeys;
    std::vector<AmfMorphFrame> morphFrames;
    std::vector<Vector3> scaleKeys;
    // Indices of the child objects in the scene's object list.
    std::vector<int> children;
};

using CMaterialArray = std::vector<std::unique_ptr<CMaterial>>;

// Reads a whole scene image. On success the three arrays hold one node figure
// and one scene object per mesh object and one material per material record,
// and frameCount the header's frame count. On failure the arrays are left as
// they were and `error` says what is wrong.
bool ReadSceneAMF(const std::uint8_t* data, std::size_t size, CFakeFigureArray& figures,
                  CMaterialArray& materials, std::vector<AmfSceneObject>& objects, std::uint16_t& frameCount,
                  std::string& error);
// The same from an open file, read from its start.
bool ReadSceneAMF(CRawFile& file, CFakeFigureArray& figures, CMaterialArray& materials,
                  std::vector<AmfSceneObject>& objects, std::uint16_t& frameCount, std::string& error);
