// Camera path files: a headerless run of 36-byte keyframes (time, a reserved
// word, eye point, view orientation), little-endian, in time order. A partial
// last record is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/string_helpers.h"
#include "foundation/vector_math.h"

struct CameraKeyframe {
    float time = 0.0f; // ticks of game time
    Vector3 eye;
    Quaternion orientation;
};

constexpr int kCameraKeyframeSize = 36;
// Gaps between keyframes longer than this many ticks are held (see ApplyCameraPathHold).
constexpr float kCameraPathHoldGap = 500.0f;

// Decodes every whole record of the bytes into out (replacing its content).
void DecodeCameraPath(const std::uint8_t* data, std::size_t size, std::vector<CameraKeyframe>& out);
// The 36 bytes of one keyframe; the reserved word is written as 0.
void EncodeCameraKeyframe(const CameraKeyframe& frame, std::uint8_t out[kCameraKeyframeSize]);

// Every field is a finite number. Playback cannot get past a keyframe whose
// time is not, so such files are refused.
bool IsUsableCameraPath(const std::vector<CameraKeyframe>& frames);

// With a hold limit above 1 and more keyframes than the limit, the first gap
// longer than kCameraPathHoldGap among the first `limit` keyframes makes the
// keyframes before it show the view after it, so the camera waits there.
void ApplyCameraPathHold(std::vector<CameraKeyframe>& frames, int holdLimit);

// Where a path name came from. Names from data (scripts, menus) must be plain
// names and live in the work path's camera folder; the player may also type a
// path of their own on the command line.
enum class CameraPathSource { Data, CommandLine };

// The file a path name stands for: work path + "camera\" + name for a plain
// name, the typed path itself for a command-line path. False for a name from
// data that is not plain.
bool MakeCameraPathFileName(const std::string& workPath, const std::string& name, CameraPathSource source,
                            std::string& out);
