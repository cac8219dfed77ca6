/*
 * Turns camera keyframes into 36-byte records and back, checks and adjusts a decoded list, and
 * maps a path name to a file name. The functions share no state, so the caller chains them: decode
 * the bytes, refuse unusable frames, then apply the hold.
 */
#include "render/camera_path.h"

#include "foundation/little_endian.h"

#include <bit>
#include <cmath>
#include <cstring>

void DecodeCameraPath(const std::uint8_t* data, std::size_t size, std::vector<CameraKeyframe>& out) {
    const std::size_t count = size / kCameraKeyframeSize;
    out.clear();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + i * kCameraKeyframeSize;
        CameraKeyframe frame;
        frame.time = GetF32LE(p);
        // Bytes 4 to 7 are skipped, and the orientation is stored w first; EncodeCameraKeyframe
        // has to keep the same offsets.
        frame.eye = {GetF32LE(p + 8), GetF32LE(p + 12), GetF32LE(p + 16)};
        frame.orientation = {GetF32LE(p + 20), GetF32LE(p + 24), GetF32LE(p + 28), GetF32LE(p + 32)};
        out.push_back(frame);
    }
}

void EncodeCameraKeyframe(const CameraKeyframe& frame, std::uint8_t out[kCameraKeyframeSize]) {
    PutF32LE(out, frame.time);
    PutF32LE(out + 4, 0.0f);
    PutF32LE(out + 8, frame.eye.x);
    PutF32LE(out + 12, frame.eye.y);
    PutF32LE(out + 16, frame.eye.z);
    PutF32LE(out + 20, frame.orientation.w);
    PutF32LE(out + 24, frame.orientation.x);
    PutF32LE(out + 28, frame.orientation.y);
    PutF32LE(out + 32, frame.orientation.z);
}

bool IsUsableCameraPath(const std::vector<CameraKeyframe>& frames) {
    for (const CameraKeyframe& f : frames) {
        const float values[] = {f.time,          f.eye.x,         f.eye.y,         f.eye.z,
                                f.orientation.w, f.orientation.x, f.orientation.y, f.orientation.z};
        for (float v : values)
            if (!std::isfinite(v))
                return false;
    }
    return true;
}

void ApplyCameraPathHold(std::vector<CameraKeyframe>& frames, int holdLimit) {
    // Also keeps the index below within the list, since i stays under holdLimit.
    if (holdLimit <= 1 || frames.size() <= static_cast<std::size_t>(holdLimit))
        return;
    for (int i = 1; i < holdLimit; ++i) {
        // With limit 3 and times 0, 100, 700, 800, the gap of 600 at i = 2 gives frames 0 and 1
        // the view of frame 2. Their times stay.
        if (frames[i].time - frames[i - 1].time > kCameraPathHoldGap) {
            for (int j = 0; j < i; ++j) {
                frames[j].eye = frames[i].eye;
                frames[j].orientation = frames[i].orientation;
            }
            return;
        }
    }
}

bool MakeCameraPathFileName(const std::string& workPath, const std::string& name, CameraPathSource source,
                            std::string& out) {
    // Tested before the source, so a plain name typed on the command line also lands in the camera
    // folder.
    if (IsPlainName(name)) {
        out = workPath + "camera\\" + name;
        return true;
    }
    if (source == CameraPathSource::CommandLine && !name.empty() && name.find('\0') == std::string::npos) {
        out = name;
        return true;
    }
    return false;
}
