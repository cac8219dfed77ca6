// Writes camera path files: no header, one 36-byte keyframe after another,
// little-endian: time, a reserved word (0), eye x, y, z, then the view
// orientation quaternion w, x, y, z.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace campathwriter {

struct Keyframe {
    float time = 0.0f;
    float eye[3] = {0.0f, 0.0f, 0.0f};
    float orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f}; // w, x, y, z
};

std::vector<std::uint8_t> EncodeKeyframe(const Keyframe& frame);
std::vector<std::uint8_t> EncodePath(const std::vector<Keyframe>& frames);
// Creates or truncates the host file; throws std::runtime_error on failure.
void WritePathFile(const std::string& hostPath, const std::vector<Keyframe>& frames);

// One keyframe at `eye` looking at `point` (the view turned about z from +y,
// then pitched about its own x axis), at time 0.
Keyframe ViewFrom(const float eye[3], const float point[3]);

// The sample work folder's paths: "camera/MainMenu.cam", a slow circle around
// the middle of a small map that the main menu shows behind its buttons.
// Also writes "camera/greenfold.cam", the sample zone's start view: one
// keyframe looking north over the lake from the road.
inline constexpr float kSampleStartEye[3] = {34.0f, 52.0f, 26.0f};
inline constexpr float kSampleStartLookAt[3] = {34.0f, 112.0f, 12.0f};
void WriteSampleCameraPaths(const std::string& workFolder);

} // namespace campathwriter
