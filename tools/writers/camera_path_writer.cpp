#include "writers/camera_path_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "foundation/little_endian.h"

namespace campathwriter {

namespace {} // namespace

std::vector<std::uint8_t> EncodeKeyframe(const Keyframe& frame) {
    std::vector<std::uint8_t> out;
    out.reserve(36);
    AppendF32LE(out, frame.time);
    out.insert(out.end(), 4, 0);
    for (float f : frame.eye)
        AppendF32LE(out, f);
    for (float f : frame.orientation)
        AppendF32LE(out, f);
    return out;
}

std::vector<std::uint8_t> EncodePath(const std::vector<Keyframe>& frames) {
    std::vector<std::uint8_t> out;
    for (const Keyframe& frame : frames) {
        std::vector<std::uint8_t> one = EncodeKeyframe(frame);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

void WritePathFile(const std::string& hostPath, const std::vector<Keyframe>& frames) {
    const std::vector<std::uint8_t> bytes = EncodePath(frames);
    std::FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + hostPath);
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok)
        throw std::runtime_error("cannot write " + hostPath);
}

Keyframe ViewFrom(const float eye[3], const float point[3]) {
    const double dx = double(point[0]) - eye[0], dy = double(point[1]) - eye[1],
                 dz = double(point[2]) - eye[2];
    const double pi = 3.14159265358979;
    // The same rotation the main menu's circle uses: a yaw turning +y toward
    // the point, then the pitch about the turned x axis.
    const double yaw = std::atan2(dy, dx) - pi / 2;
    const double pitch = std::atan2(-dz, std::sqrt(dx * dx + dy * dy));
    const double half = -(pitch + pi / 2) / 2;
    const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    const double ax = std::cos(yaw), ay = std::sin(yaw);
    const double cp = std::cos(half), sp = std::sin(half);
    Keyframe k;
    for (int i = 0; i < 3; ++i)
        k.eye[i] = eye[i];
    k.orientation[0] = static_cast<float>(cp * cy);
    k.orientation[1] = static_cast<float>(sp * ax * cy + sp * ay * sy);
    k.orientation[2] = static_cast<float>(sp * ay * cy - sp * ax * sy);
    k.orientation[3] = static_cast<float>(cp * sy);
    return k;
}

void WriteSampleCameraPaths(const std::string& workFolder) {
    const std::filesystem::path folder = std::filesystem::path(workFolder) / "camera";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
    // Twelve views on a circle of radius 40 around (64, 64), 20 above the
    // ground, each looking at the centre 30 degrees below the horizon; one
    // turn takes 1200 ticks.
    const double pi = 3.14159265358979;
    const double pitch = pi / 6;
    std::vector<Keyframe> frames;
    for (int i = 0; i <= 12; ++i) {
        const double a = 2 * pi * i / 12;
        Keyframe k;
        k.time = static_cast<float>(100 * i);
        k.eye[0] = static_cast<float>(64 + 40 * std::cos(a));
        k.eye[1] = static_cast<float>(64 + 40 * std::sin(a));
        k.eye[2] = 20.0f;
        // The view looks along its +z axis: a yaw turning +y toward the
        // centre, then the pitch about the turned x axis.
        const double yaw = a + pi / 2;
        const double half = -(pitch + pi / 2) / 2;
        const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
        const double ax = std::cos(yaw), ay = std::sin(yaw);
        const double cp = std::cos(half), sp = std::sin(half);
        // (cp, sp * (ax, ay, 0)) times (cy, 0, 0, sy)
        k.orientation[0] = static_cast<float>(cp * cy);
        k.orientation[1] = static_cast<float>(sp * ax * cy + sp * ay * sy);
        k.orientation[2] = static_cast<float>(sp * ay * cy - sp * ax * sy);
        k.orientation[3] = static_cast<float>(cp * sy);
        frames.push_back(k);
    }
    WritePathFile((folder / "MainMenu.cam").string(), frames);
    WritePathFile((folder / "greenfold.cam").string(), {ViewFrom(kSampleStartEye, kSampleStartLookAt)});
}

} // namespace campathwriter
