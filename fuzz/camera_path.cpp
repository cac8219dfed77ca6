// Camera path files as the camera loads and plays them: the first byte is the
// hold limit, the next four the playback start time, the rest the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/camera.h"
#include "render/camera_path.h"

namespace {

bool SameBits(const Vector3& a, const Vector3& b) {
    return std::memcmp(&a.x, &b.x, 4) == 0 && std::memcmp(&a.y, &b.y, 4) == 0 &&
           std::memcmp(&a.z, &b.z, 4) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    const int holdLimit = static_cast<std::int8_t>(data[0]);
    float start;
    std::memcpy(&start, data + 1, 4);
    const std::uint8_t* file = data + 5;
    const std::size_t length = size - 5;

    std::vector<CameraKeyframe> frames;
    DecodeCameraPath(file, length, frames);
    if (frames.size() != length / kCameraKeyframeSize)
        __builtin_trap();
    if (!IsUsableCameraPath(frames))
        return 0; // refused by the loader
    const std::vector<CameraKeyframe> decoded = frames;
    ApplyCameraPathHold(frames, holdLimit);
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (std::memcmp(&frames[i].time, &decoded[i].time, 4) != 0)
            __builtin_trap(); // holding never moves a keyframe in time

    CCamera camera;
    camera.SetKeyframes(frames);
    if (camera.GoToPathStart() != (frames.empty() ? 0 : 1))
        __builtin_trap();
    if (!camera.BeginPathPlayback(start)) {
        if (frames.empty())
            return 0;
        const float offset = start - frames[0].time;
        for (const CameraKeyframe& f : frames)
            if (!std::isfinite(f.time + offset))
                return 0;
        __builtin_trap(); // refused a path it could play
    }
    // Step through every keyframe time and a little past each one.
    const float offset = camera.GetPathTimeOffset();
    for (std::size_t i = 0; i < frames.size() && (camera.GetFlags() & CCamera::kFlagPlaying); ++i) {
        const float at = frames[i].time + offset;
        camera.PlayPathStep(at);
        camera.PlayPathStep(std::nextafter(at, INFINITY));
        const int k = camera.GetKeyframeIndex();
        if (k < 0 || k >= static_cast<int>(frames.size()))
            __builtin_trap();
    }
    camera.PlayPathStep(INFINITY);
    if (camera.GetFlags() & CCamera::kFlagPlaying)
        __builtin_trap(); // a step past every keyframe ends playback
    if (!SameBits(camera.GetLocalPosition(), frames.back().eye))
        __builtin_trap();
    return 0;
}
