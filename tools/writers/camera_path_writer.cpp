#include "writers/camera_path_writer.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace campathwriter {

namespace {

void PutFloat(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(bits >> shift & 0xFF));
}

} // namespace

std::vector<std::uint8_t> EncodeKeyframe(const Keyframe& frame) {
    std::vector<std::uint8_t> out;
    out.reserve(36);
    PutFloat(out, frame.time);
    out.insert(out.end(), 4, 0);
    for (float f : frame.eye)
        PutFloat(out, f);
    for (float f : frame.orientation)
        PutFloat(out, f);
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

} // namespace campathwriter
