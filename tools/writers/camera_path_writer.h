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

// The sample work folder's paths: "camera/MainMenu.cam", a slow circle around
// the middle of a small map that the main menu shows behind its buttons.
void WriteSampleCameraPaths(const std::string& workFolder);

} // namespace campathwriter
