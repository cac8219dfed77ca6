#include "render/camera_path.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

float GetFloat(const std::uint8_t* p) {
    const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                               static_cast<std::uint32_t>(p[2]) << 16 |
                               static_cast<std::uint32_t>(p[3]) << 24;
    return std::bit_cast<float>(bits);
}

void PutFloat(std::uint8_t* p, float f) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i) & 0xFF);
}

} // namespace

void DecodeCameraPath(const std::uint8_t* data, std::size_t size, std::vector<CameraKeyframe>& out) {
    const std::size_t count = size / kCameraKeyframeSize;
    out.clear();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + i * kCameraKeyframeSize;
        CameraKeyframe frame;
        frame.time = GetFloat(p);
        frame.eye = {GetFloat(p + 8), GetFloat(p + 12), GetFloat(p + 16)};
        frame.orientation = {GetFloat(p + 20), GetFloat(p + 24), GetFloat(p + 28), GetFloat(p + 32)};
        out.push_back(frame);
    }
}

void EncodeCameraKeyframe(const CameraKeyframe& frame, std::uint8_t out[kCameraKeyframeSize]) {
    PutFloat(out, frame.time);
    PutFloat(out + 4, 0.0f);
    PutFloat(out + 8, frame.eye.x);
    PutFloat(out + 12, frame.eye.y);
    PutFloat(out + 16, frame.eye.z);
    PutFloat(out + 20, frame.orientation.w);
    PutFloat(out + 24, frame.orientation.x);
    PutFloat(out + 28, frame.orientation.y);
    PutFloat(out + 32, frame.orientation.z);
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
    if (holdLimit <= 1 || frames.size() <= static_cast<std::size_t>(holdLimit))
        return;
    for (int i = 1; i < holdLimit; ++i) {
        if (frames[i].time - frames[i - 1].time > kCameraPathHoldGap) {
            for (int j = 0; j < i; ++j) {
                frames[j].eye = frames[i].eye;
                frames[j].orientation = frames[i].orientation;
            }
            return;
        }
    }
}

bool IsPlainCameraPathName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20)
            return false;
    return true;
}

bool MakeCameraPathFileName(const std::string& workPath, const std::string& name, CameraPathSource source,
                            std::string& out) {
    if (IsPlainCameraPathName(name)) {
        out = workPath + "camera\\" + name;
        return true;
    }
    if (source == CameraPathSource::CommandLine && !name.empty() && name.find('\0') == std::string::npos) {
        out = name;
        return true;
    }
    return false;
}
