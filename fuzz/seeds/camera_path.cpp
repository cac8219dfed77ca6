// Writes a few inputs for the camera path fuzz target: a hold-limit byte, a
// start time, then a path file from the path writer.
#include <cstring>
#include <vector>

#include "seed_folder.h"
#include "writers/camera_path_writer.h"

namespace {

using campathwriter::Keyframe;

// Orientation element 0 is 1 when qz is zero and 0 otherwise, so qz = 1 still gives a unit
// quaternion, while the 0.3 and 0.6 used by the flight do not. Elements 1 and 2 are left as
// Keyframe sets them.
Keyframe Frame(float time, float x, float y, float z, float qz = 0.0f) {
    Keyframe k;
    k.time = time;
    k.eye[0] = x;
    k.eye[1] = y;
    k.eye[2] = z;
    k.orientation[0] = qz == 0.0f ? 1.0f : 0.0f;
    k.orientation[3] = qz;
    return k;
}

// Byte 0 is the hold limit, bytes 1 to 4 the start time in native byte order, and the encoded path
// follows. `extra` appends that many 0xAB bytes after the last keyframe.
bool Save(SeedFolder& folder, const char* name, std::int8_t hold, float start,
          const std::vector<Keyframe>& frames, std::size_t extra = 0) {
    std::vector<std::uint8_t> bytes(5);
    bytes[0] = static_cast<std::uint8_t>(hold);
    std::memcpy(bytes.data() + 1, &start, 4);
    const std::vector<std::uint8_t> path = campathwriter::EncodePath(frames);
    bytes.insert(bytes.end(), path.begin(), path.end());
    bytes.insert(bytes.end(), extra, 0xAB);
    return folder.Save(name, bytes);
}

} // namespace

int main(int argc, char** argv) {
    SeedFolder folder(argc, argv);
    if (!folder.Usable())
        return folder.ExitCode();
    Save(folder, "one", 0, 100.0f, {Frame(50, 1, 2, 3, 1)});
    Save(folder, "two_torn", 0, 0.0f, {Frame(0, 0, 0, 0), Frame(10, 10, 20, 30, 1)}, 28);
    Save(folder, "hold", 3, 7.0f,
         {Frame(0, 0, 0, 9), Frame(10, 1, 0, 9), Frame(700, 2, 0, 9, 1), Frame(710, 3, 0, 9)});
    std::vector<Keyframe> flight;
    // Times step by 2.5 and end at 97.5, so the start time of 1234.5 lies far past the last frame.
    for (int i = 0; i < 40; ++i)
        flight.push_back(Frame(i * 2.5f, i * 1.0f, 50.0f - i, 20.0f + (i % 5), (i % 3) * 0.3f));
    Save(folder, "flight", 20, 1234.5f, flight);
    // Equal times leave a zero-length interval between neighbouring frames.
    Save(folder, "same_times", 0, 0.0f, {Frame(5, 0, 0, 0), Frame(5, 1, 1, 1), Frame(5, 2, 2, 2)});
    Save(folder, "empty", 0, 0.0f, {});
    return folder.ExitCode();
}
