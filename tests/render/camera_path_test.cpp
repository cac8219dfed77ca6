/*
 * Tests camera paths from bytes to motion: decoding and encoding keyframes, the hold rule for long
 * gaps, the naming of path files, then loading, playback and recording through a CCamera. Files
 * are written by a separate writer, so the camera's reading and writing are checked against a
 * second encoder. Most camera tests follow one order: write a file in the rig's folder, LoadPath,
 * BeginPathPlayback with a start moment, then PlayPathStep with later moments on the same clock.
 * Recording goes the other way, from the camera's position to bytes that are compared with the
 * writer's.
 */
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "camera_fakes.h"
#include "render/camera.h"
#include "render/camera_path.h"
#include "test_support.h"
#include "writers/camera_path_writer.h"

namespace {

using camerafakes::FakeWorld;
using campathwriter::Keyframe;

constexpr float kEps = 1e-5f;

// The orientation is given with w first and defaults to the identity, so tests about position or
// time can leave it out.
Keyframe Frame(float time, float x, float y, float z, float w = 1, float qx = 0, float qy = 0, float qz = 0) {
    Keyframe k;
    k.time = time;
    k.eye[0] = x;
    k.eye[1] = y;
    k.eye[2] = z;
    k.orientation[0] = w;
    k.orientation[1] = qx;
    k.orientation[2] = qy;
    k.orientation[3] = qz;
    return k;
}

void ExpectVector(const Vector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, kEps);
    EXPECT_NEAR(v.y, y, kEps);
    EXPECT_NEAR(v.z, z, kEps);
}

void ExpectQuaternion(const Quaternion& q, float w, float x, float y, float z) {
    EXPECT_NEAR(q.w, w, kEps);
    EXPECT_NEAR(q.x, x, kEps);
    EXPECT_NEAR(q.y, y, kEps);
    EXPECT_NEAR(q.z, z, kEps);
}

// A camera whose work path is a scratch folder with a "camera" folder in it.
struct PathRig {
    // Members are destroyed in reverse order: the camera goes first, then the world it was given a
    // pointer to, and the folder last.
    testsupport::TempDir dir;
    FakeWorld world;
    CCamera camera;

    PathRig() {
        std::filesystem::create_directories(dir.path() / "camera");
        // The path must end with a separator, because the camera folder's name is appended to it
        // directly.
        world.workPath = dir.path().string() + "\\";
        camera.SetWorld(&world);
    }
    std::string PathFile(const std::string& name) const { return (dir.path() / "camera" / name).string(); }
    void Write(const std::string& name, const std::vector<Keyframe>& frames) const {
        campathwriter::WritePathFile(PathFile(name), frames);
    }
};

// ---- the file ----

TEST(CameraPathFile, HundredBytesHoldTwoKeyframes) {
    std::vector<std::uint8_t> bytes =
        campathwriter::EncodePath({Frame(1, 2, 3, 4, 0.5f, 0.5f, 0.5f, 0.5f), Frame(7, 8, 9, 10)});
    // A keyframe takes 36 bytes, so 72 of the 100 hold two and the remaining 28 are too few for a
    // third; the filler must not turn up as a keyframe.
    bytes.resize(100, 0xEE);
    std::vector<CameraKeyframe> frames;
    DecodeCameraPath(bytes.data(), bytes.size(), frames);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].time, 1.0f);
    ExpectVector(frames[0].eye, 2, 3, 4);
    ExpectQuaternion(frames[0].orientation, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(frames[1].time, 7.0f);
    ExpectVector(frames[1].eye, 8, 9, 10);
}

TEST(CameraPathFile, RecordCountsAndTheReservedWord) {
    for (std::size_t size : {0u, 35u, 36u, 71u, 72u}) {
        std::vector<std::uint8_t> bytes(size, 0);
        // Starts with five entries, to show that decoding replaces the list's contents and does
        // not append to them.
        std::vector<CameraKeyframe> frames(5);
        DecodeCameraPath(bytes.data(), bytes.size(), frames);
        EXPECT_EQ(frames.size(), size / 36) << size;
    }
    // Hand-made: a reserved word that is not zero is ignored.
    std::vector<std::uint8_t> bytes = campathwriter::EncodeKeyframe(Frame(2, 1, 1, 1));
    // The reserved word is bytes 4 to 7, between the time and the eye; setting its first and last
    // byte must change neither.
    bytes[4] = 0xFF;
    bytes[7] = 0x7F;
    std::vector<CameraKeyframe> frames;
    DecodeCameraPath(bytes.data(), bytes.size(), frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].time, 2.0f);
    ExpectVector(frames[0].eye, 1, 1, 1);
}

TEST(CameraPathFile, EncodingMatchesTheWriter) {
    CameraKeyframe frame{12.5f, {1.5f, -2, 3}, {0.6f, 0, 0.8f, 0}};
    std::uint8_t encoded[kCameraKeyframeSize];
    EncodeCameraKeyframe(frame, encoded);
    // Compares all bytes, so the order of the fields and the reserved word have to agree with the
    // writer too.
    EXPECT_EQ(std::vector<std::uint8_t>(encoded, encoded + kCameraKeyframeSize),
              campathwriter::EncodeKeyframe(Frame(12.5f, 1.5f, -2, 3, 0.6f, 0, 0.8f, 0)));
}

struct HoldCase {
    int limit;
    int heldUpTo; // keyframes before this index take its view; 0 = nothing changes
};

TEST(CameraPathFile, HoldRuleForLongGaps) {
    // The long gap lies between keyframes 1 and 2 (10 to 700). Limit 3 reaches keyframe 2, and
    // keyframes 0 and 1 take its view; limit 2 stops short of it. A limit equal to the number of
    // keyframes, here 4, changes nothing, nor does one of zero or less.
    const HoldCase cases[] = {{3, 2}, {2, 0}, {0, 0}, {1, 0}, {4, 0}, {-3, 0}};
    for (const HoldCase& c : cases) {
        std::vector<CameraKeyframe> frames;
        const float times[] = {0, 10, 700, 710};
        for (int i = 0; i < 4; ++i)
            frames.push_back(CameraKeyframe{times[i], {float(i), 0, 0}, {1, 0, 0, 0}});
        // Gives keyframe 2 an orientation of its own, so the check can tell whether the hold
        // copies the orientation along with the eye.
        frames[2].orientation = {0, 0, 0, 1};
        ApplyCameraPathHold(frames, c.limit);
        for (int i = 0; i < 4; ++i) {
            // With limit 3 keyframes 0 and 1 are expected to show keyframe 2's eye and orientation
            // but keep their own times, 0 and 10.
            const int source = i < c.heldUpTo ? c.heldUpTo : i;
            EXPECT_EQ(frames[i].time, times[i]) << "limit " << c.limit << " frame " << i;
            EXPECT_EQ(frames[i].eye.x, float(source)) << "limit " << c.limit << " frame " << i;
            EXPECT_EQ(frames[i].orientation.z, source == 2 ? 1.0f : 0.0f)
                << "limit " << c.limit << " frame " << i;
        }
    }
}

TEST(CameraPathFile, OnlyTheFirstLongGapCounts) {
    std::vector<CameraKeyframe> frames;
    const float times[] = {0, 600, 610, 1300, 1310};
    for (int i = 0; i < 5; ++i)
        frames.push_back(CameraKeyframe{times[i], {float(i), 0, 0}, {1, 0, 0, 0}});
    // The gap of 600 before keyframe 1 already counts as long, so keyframe 0 takes that view. The
    // gap of 690 before keyframe 3 is within the limit as well, but comes second and moves
    // nothing.
    ApplyCameraPathHold(frames, 4);
    const float eyes[] = {1, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frames[i].eye.x, eyes[i]) << i;
}

struct NameCase {
    const char* name;
    CameraPathSource source;
    bool accepted;
    const char* file;
};

TEST(CameraPathFile, NamesFromDataArePlain) {
    // A name from data must be a bare file name: separators, a drive colon, "..", control
    // characters and an empty name are refused. On the command line a bare name still goes to the
    // camera folder, while one with a separator is used as it stands.
    const NameCase cases[] = {
        {"MainMenu.cam", CameraPathSource::Data, true, "W\\camera\\MainMenu.cam"},
        {"intro2.cam", CameraPathSource::CommandLine, true, "W\\camera\\intro2.cam"},
        {"..\\x.cam", CameraPathSource::Data, false, ""},
        {"../x.cam", CameraPathSource::Data, false, ""},
        {"..", CameraPathSource::Data, false, ""},
        {"a/b.cam", CameraPathSource::Data, false, ""},
        {"a\\b.cam", CameraPathSource::Data, false, ""},
        {"C:x.cam", CameraPathSource::Data, false, ""},
        {"/etc/x.cam", CameraPathSource::Data, false, ""},
        {"", CameraPathSource::Data, false, ""},
        {"tab\there", CameraPathSource::Data, false, ""},
        {"/home/me/fly.cam", CameraPathSource::CommandLine, true, "/home/me/fly.cam"},
        {"paths\\fly.cam", CameraPathSource::CommandLine, true, "paths\\fly.cam"},
        {"", CameraPathSource::CommandLine, false, ""},
    };
    for (const NameCase& c : cases) {
        std::string file = "unchanged";
        EXPECT_EQ(MakeCameraPathFileName("W\\", c.name, c.source, file), c.accepted) << c.name;
        // The output is compared only for accepted names; what a refused one leaves in it is not
        // fixed here.
        if (c.accepted) {
            EXPECT_EQ(file, c.file) << c.name;
        }
    }
}

// ---- loading ----

TEST(CameraPathLoad, ReadsFromTheCameraFolderOfTheWorkPath) {
    PathRig rig;
    rig.Write("mainmenu.cam", {Frame(0, 1, 2, 3), Frame(5, 4, 5, 6)});
    EXPECT_EQ(rig.camera.LoadPath("MainMenu.cam", 0), 1); // found without letter case
    ASSERT_EQ(rig.camera.GetKeyframes().size(), 2u);
    ExpectVector(rig.camera.GetKeyframes()[1].eye, 4, 5, 6);
    EXPECT_EQ(rig.camera.GoToPathStart(), 1);
    ExpectVector(rig.camera.GetLocalPosition(), 1, 2, 3);
}

TEST(CameraPathLoad, MissingFileKeepsTheKeyframes) {
    PathRig rig;
    rig.Write("a.cam", {Frame(0, 1, 2, 3)});
    ASSERT_EQ(rig.camera.LoadPath("a.cam", 0), 1);
    // A failed load returns 0 before it touches the list, so the path loaded earlier can still be
    // played.
    EXPECT_EQ(rig.camera.LoadPath("missing.cam", 0), 0);
    ASSERT_EQ(rig.camera.GetKeyframes().size(), 1u);
    ExpectVector(rig.camera.GetKeyframes()[0].eye, 1, 2, 3);
}

TEST(CameraPathLoad, NameOutsideTheCameraFolderIsRefused) {
    PathRig rig;
    // The file really exists one level above the camera folder, so the refusals below come from
    // the name and not from a missing file.
    campathwriter::WritePathFile((rig.dir.path() / "outside.cam").string(), {Frame(0, 9, 9, 9)});
    EXPECT_EQ(rig.camera.LoadPath("..\\outside.cam", 0), 0);
    EXPECT_EQ(rig.camera.LoadPath("../outside.cam", 0), 0);
    EXPECT_TRUE(rig.camera.GetKeyframes().empty());
    // The player may name it on the command line.
    EXPECT_EQ(
        rig.camera.LoadPath((rig.dir.path() / "outside.cam").string(), 0, CameraPathSource::CommandLine), 1);
    ASSERT_EQ(rig.camera.GetKeyframes().size(), 1u);
    ExpectVector(rig.camera.GetKeyframes()[0].eye, 9, 9, 9);
}

TEST(CameraPathLoad, HoldLimitAppliesOnLoad) {
    PathRig rig;
    // Limit 3 with a gap of 690 before the third keyframe: the first two take its eye, x = 2, and
    // keep their times.
    rig.Write("hold.cam", {Frame(0, 0, 0, 0), Frame(10, 1, 0, 0), Frame(700, 2, 0, 0), Frame(710, 3, 0, 0)});
    ASSERT_EQ(rig.camera.LoadPath("hold.cam", 3), 1);
    EXPECT_EQ(rig.camera.GetKeyframes()[0].eye.x, 2.0f);
    EXPECT_EQ(rig.camera.GetKeyframes()[1].eye.x, 2.0f);
    EXPECT_EQ(rig.camera.GetKeyframes()[1].time, 10.0f);
    EXPECT_EQ(rig.camera.GetKeyframes()[3].eye.x, 3.0f);
}

TEST(CameraPathLoad, KeyframeThatIsNotANumberIsRefused) {
    PathRig rig;
    rig.Write("good.cam", {Frame(0, 1, 2, 3)});
    ASSERT_EQ(rig.camera.LoadPath("good.cam", 0), 1);
    // Playback could never pass a keyframe at a time that is not a number.
    rig.Write("nan.cam", {Frame(0, 0, 0, 0), Frame(std::nanf(""), 1, 1, 1), Frame(20, 2, 2, 2)});
    // One bad keyframe refuses the whole file, even with good ones around it, and the keyframes of
    // good.cam stay loaded.
    EXPECT_EQ(rig.camera.LoadPath("nan.cam", 0), 0);
    rig.Write("inf.cam", {Frame(0, 0, 0, 0), Frame(10, INFINITY, 1, 1)});
    EXPECT_EQ(rig.camera.LoadPath("inf.cam", 0), 0);
    ASSERT_EQ(rig.camera.GetKeyframes().size(), 1u);
    ExpectVector(rig.camera.GetKeyframes()[0].eye, 1, 2, 3);
}

TEST(CameraPathPlay, MomentsBeyondFloatRangeAreNotPlayed) {
    PathRig rig;
    // Both times are finite, so the file loads. Starting at moment 1 shifts the path by about
    // 3e38, which would put the second key at 6e38, beyond the largest float of about 3.4e38.
    rig.Write("far.cam", {Frame(-3e38f, 0, 0, 0), Frame(3e38f, 1, 1, 1)});
    ASSERT_EQ(rig.camera.LoadPath("far.cam", 0), 1);
    EXPECT_FALSE(rig.camera.BeginPathPlayback(1.0f)); // the second key would fall at infinity
    EXPECT_EQ(rig.camera.GetFlags() & CCamera::kFlagPlaying, 0);
}

TEST(CameraPathLoad, EmptyFileLeavesNothingToShow) {
    PathRig rig;
    rig.Write("empty.cam", {});
    // An empty file is a valid path without keyframes, so loading succeeds; the calls that need a
    // first keyframe are the ones that report failure.
    EXPECT_EQ(rig.camera.LoadPath("empty.cam", 0), 1);
    EXPECT_EQ(rig.camera.GoToPathStart(), 0);
    EXPECT_FALSE(rig.camera.BeginPathPlayback(3.0f));
    EXPECT_EQ(rig.camera.GetFlags() & CCamera::kFlagPlaying, 0);
}

TEST(CameraPathLoad, SampleMainMenuPathCirclesAndLooksAtTheMiddle) {
    PathRig rig;
    campathwriter::WriteSampleCameraPaths(rig.dir.path().string());
    ASSERT_EQ(rig.camera.LoadPath("MainMenu.cam", 0), 1);
    ASSERT_EQ(rig.camera.GetKeyframes().size(), 13u);
    for (const CameraKeyframe& k : rig.camera.GetKeyframes()) {
        Vector3 view, right;
        QuaternionAxisZ(view, k.orientation);
        QuaternionAxisX(right, k.orientation);
        // The circle's middle is (64, 64) and its radius 40. The view drops half a unit for each
        // unit of length, which leaves sqrt(1 - 0.25) = sqrt(0.75) for the level part.
        const float dx = 64 - k.eye.x, dy = 64 - k.eye.y;
        const float across = std::sqrt(dx * dx + dy * dy);
        EXPECT_NEAR(across, 40.0f, 1e-3f);
        EXPECT_NEAR(view.x, dx / across * std::sqrt(0.75f), 1e-4f) << k.time;
        EXPECT_NEAR(view.y, dy / across * std::sqrt(0.75f), 1e-4f) << k.time;
        EXPECT_NEAR(view.z, -0.5f, 1e-4f) << k.time;
        EXPECT_NEAR(right.z, 0.0f, 1e-4f) << k.time;
    }
    EXPECT_EQ(rig.camera.GetKeyframes()[12].time, 1200.0f);
}

TEST(CameraPathLoad, ViewFromLooksAtItsPointLevel) {
    // Eye and point pairs in every quarter, level, straight down the axes,
    // above and below: the view axis is the unit direction to the point and
    // the view's x axis stays level.
    struct Case {
        float eye[3];
        float point[3];
    };
    const Case cases[] = {
        {{0, 0, 10}, {0, 50, 0}},  {{10, 10, 5}, {-20, 40, 5}}, {{5, 5, 5}, {5, -30, -10}},
        {{0, 0, 0}, {30, 0, -40}}, {{2, 3, 4}, {-7, -8, 20}},   {{34, 52, 26}, {34, 112, 12}},
    };
    for (const Case& c : cases) {
        PathRig rig;
        const campathwriter::Keyframe k = campathwriter::ViewFrom(c.eye, c.point);
        rig.Write("view.cam", {k});
        ASSERT_EQ(rig.camera.LoadPath("view.cam", 0), 1);
        const CameraKeyframe& loaded = rig.camera.GetKeyframes()[0];
        Vector3 view, right;
        QuaternionAxisZ(view, loaded.orientation);
        QuaternionAxisX(right, loaded.orientation);
        const float d[3] = {c.point[0] - c.eye[0], c.point[1] - c.eye[1], c.point[2] - c.eye[2]};
        // Scales the way to the point to length 1. The last case has d = (0, 60, -14) and length
        // 61.61, so the view is about (0, 0.974, -0.227).
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_NEAR(view.x, d[0] / length, 1e-4f) << c.point[0] << "," << c.point[1];
        EXPECT_NEAR(view.y, d[1] / length, 1e-4f) << c.point[0] << "," << c.point[1];
        EXPECT_NEAR(view.z, d[2] / length, 1e-4f) << c.point[0] << "," << c.point[1];
        EXPECT_NEAR(right.z, 0.0f, 1e-4f);
        ExpectVector(loaded.eye, c.eye[0], c.eye[1], c.eye[2]);
    }
}

TEST(CameraPathLoad, SampleZoneStartViewLooksAtItsPoint) {
    PathRig rig;
    campathwriter::WriteSampleCameraPaths(rig.dir.path().string());
    ASSERT_EQ(rig.camera.LoadPath("greenfold.cam", 0), 1);
    ASSERT_EQ(rig.camera.GetKeyframes().size(), 1u);
    // A path of one keyframe serves as a still view: the camera is placed on it without any
    // playback.
    ASSERT_EQ(rig.camera.GoToPathStart(), 1);
    const float* eye = campathwriter::kSampleStartEye;
    const float* at = campathwriter::kSampleStartLookAt;
    ExpectVector(rig.camera.GetLocalPosition(), eye[0], eye[1], eye[2]);
    Vector3 view;
    QuaternionAxisZ(view, rig.camera.GetLocalOrientation());
    const Vector3 d{at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(view.x, d.x / length, 1e-4f);
    EXPECT_NEAR(view.y, d.y / length, 1e-4f);
    EXPECT_NEAR(view.z, d.z / length, 1e-4f);
}

// ---- playback ----

TEST(CameraPathPlay, SingleKeyframeEndsAtTheFirstStep) {
    PathRig rig;
    rig.Write("one.cam", {Frame(50, 1, 2, 3, 0, 0, 0, 1)});
    ASSERT_EQ(rig.camera.LoadPath("one.cam", 0), 1);
    ASSERT_TRUE(rig.camera.BeginPathPlayback(100.0f));
    // The offset is the start moment minus the first keyframe's time, 100 - 50; adding it to a
    // keyframe's time gives the moment that keyframe is due.
    EXPECT_EQ(rig.camera.GetPathTimeOffset(), 50.0f);
    EXPECT_NE(rig.camera.GetFlags() & CCamera::kFlagPlaying, 0);
    // With no second keyframe to move towards, the first step sets the view and clears the playing
    // flag at once.
    rig.camera.PlayPathStep(100.0f);
    ExpectVector(rig.camera.GetLocalPosition(), 1, 2, 3);
    ExpectQuaternion(rig.camera.GetLocalOrientation(), 0, 0, 0, 1);
    EXPECT_EQ(rig.camera.GetFlags() & CCamera::kFlagPlaying, 0);
}

TEST(CameraPathPlay, InterpolatesAndReachesTOneExactlyAtTheNextKey) {
    PathRig rig;
    rig.Write("two.cam", {Frame(0, 0, 0, 0), Frame(10, 10, 20, 30, 0, 0, 0, 1)});
    ASSERT_EQ(rig.camera.LoadPath("two.cam", 0), 1);
    ASSERT_TRUE(rig.camera.BeginPathPlayback(5.0f));

    // Started at 5, the keys are due at 5 and 15, so moment 10 gives t = 0.5. Halfway between no
    // turn and a half turn about z is a quarter turn, with w and z both sqrt(0.5).
    rig.camera.PlayPathStep(10.0f); // halfway
    ExpectVector(rig.camera.GetLocalPosition(), 5, 10, 15);
    ExpectQuaternion(rig.camera.GetLocalOrientation(), std::sqrt(0.5f), 0, 0, std::sqrt(0.5f));

    rig.camera.PlayPathStep(15.0f); // exactly the second key: t = 1 on the same pair
    ExpectVector(rig.camera.GetLocalPosition(), 10, 20, 30);
    ExpectQuaternion(rig.camera.GetLocalOrientation(), 0, 0, 0, 1);
    // The index moves on only when the moment is past the next key, not when it equals it;
    // playback therefore still runs here.
    EXPECT_EQ(rig.camera.GetKeyframeIndex(), 0);
    EXPECT_NE(rig.camera.GetFlags() & CCamera::kFlagPlaying, 0);

    rig.camera.PlayPathStep(15.01f); // past it: the last keyframe, and the end
    ExpectVector(rig.camera.GetLocalPosition(), 10, 20, 30);
    EXPECT_EQ(rig.camera.GetKeyframeIndex(), 1);
    EXPECT_EQ(rig.camera.GetFlags() & CCamera::kFlagPlaying, 0);

    // Ended: further steps do nothing.
    rig.camera.SetLocalPosition({7, 7, 7});
    rig.camera.PlayPathStep(16.0f);
    ExpectVector(rig.camera.GetLocalPosition(), 7, 7, 7);
}

TEST(CameraPathPlay, SkipsKeyframesThatArePast) {
    PathRig rig;
    rig.Write("three.cam", {Frame(100, 0, 0, 0), Frame(110, 10, 0, 0), Frame(130, 30, 0, 0)});
    ASSERT_EQ(rig.camera.LoadPath("three.cam", 0), 1);
    ASSERT_TRUE(rig.camera.BeginPathPlayback(0.0f));
    EXPECT_EQ(rig.camera.GetPathTimeOffset(), -100.0f);
    // Moment 20 is time 120 on the path. Keyframe 1, at 110, is already past, so one step goes
    // straight to the pair 110 and 130, where t = 0.5 gives x = 20.
    rig.camera.PlayPathStep(20.0f);
    EXPECT_EQ(rig.camera.GetKeyframeIndex(), 1);
    ExpectVector(rig.camera.GetLocalPosition(), 20, 0, 0);
}

TEST(CameraPathPlay, EqualTimesGiveTZero) {
    PathRig rig;
    rig.Write("same.cam", {Frame(0, 0, 0, 0), Frame(0, 5, 0, 0), Frame(10, 9, 0, 0)});
    ASSERT_EQ(rig.camera.LoadPath("same.cam", 0), 1);
    ASSERT_TRUE(rig.camera.BeginPathPlayback(0.0f));
    // The first two keys share time 0, so t cannot be the elapsed time divided by the gap. It is
    // taken as 0, and the view is the first key's, not the second's at x = 5.
    rig.camera.PlayPathStep(0.0f);
    EXPECT_EQ(rig.camera.GetKeyframeIndex(), 0);
    ExpectVector(rig.camera.GetLocalPosition(), 0, 0, 0);
}

TEST(CameraPathPlay, CameraMakesNoMotionOfItsOwnWhilePlaying) {
    PathRig rig;
    rig.Write("two.cam", {Frame(0, 0, 0, 0), Frame(10, 10, 20, 30)});
    ASSERT_EQ(rig.camera.LoadPath("two.cam", 0), 1);
    ASSERT_TRUE(rig.camera.BeginPathPlayback(0.0f));
    rig.camera.PlayPathStep(5.0f);
    // Gives the camera a motion that Advance could apply; the position must stay where the path
    // step put it.
    rig.camera.SetZoomSpeed(5.0f);
    rig.camera.Advance(1.0f);
    ExpectVector(rig.camera.GetLocalPosition(), 5, 10, 15);
    EXPECT_EQ(rig.camera.GetFocusPoint().x, 5.0f);
}

TEST(CameraPathPlay, PathReplacedByAnEmptyOneEndsPlayback) {
    PathRig rig;
    rig.Write("two.cam", {Frame(0, 0, 0, 0), Frame(10, 10, 20, 30)});
    rig.Write("empty.cam", {});
    ASSERT_EQ(rig.camera.LoadPath("two.cam", 0), 1);
    ASSERT_TRUE(rig.camera.BeginPathPlayback(0.0f));
    ASSERT_EQ(rig.camera.LoadPath("empty.cam", 0), 1);
    // Playback began on two keyframes and the list is now empty, so the step has to notice that
    // before it uses an index, and end the playback.
    rig.camera.PlayPathStep(1.0f);
    EXPECT_EQ(rig.camera.GetFlags() & CCamera::kFlagPlaying, 0);
}

// ---- recording ----

TEST(CameraPathRecord, MissingFileWritesNothing) {
    PathRig rig;
    // Starting only takes the name and needs no file. It is the step that finds none, returns 0
    // and does not create one.
    ASSERT_TRUE(rig.camera.StartRecording("rec.cam"));
    EXPECT_EQ(rig.camera.RecordPathStep(1.0f), 0);
    EXPECT_FALSE(std::filesystem::exists(rig.PathFile("rec.cam")));
}

TEST(CameraPathRecord, AppendsOneKeyframePerStep) {
    PathRig rig;
    // Recording appends only to a file that exists, so an empty one is made first.
    rig.Write("rec.cam", {});
    EXPECT_EQ(rig.camera.RecordPathStep(1.0f), 0); // not recording yet
    ASSERT_TRUE(rig.camera.StartRecording("rec.cam"));
    rig.camera.SetLocalPosition({1, 2, 3});
    rig.camera.SetLocalOrientation({0.6f, 0, 0.8f, 0});
    EXPECT_EQ(rig.camera.RecordPathStep(12.5f), 1);
    rig.camera.SetLocalPosition({4, 5, 6});
    EXPECT_EQ(rig.camera.RecordPathStep(13.5f), 1);
    const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(rig.PathFile("rec.cam"));
    // The orientation was set once and is stored with both keyframes: a step records the camera's
    // whole current view, not what changed.
    EXPECT_EQ(bytes, campathwriter::EncodePath(
                         {Frame(12.5f, 1, 2, 3, 0.6f, 0, 0.8f, 0), Frame(13.5f, 4, 5, 6, 0.6f, 0, 0.8f, 0)}));
    rig.camera.StopRecording();
    EXPECT_EQ(rig.camera.RecordPathStep(14.5f), 0);
    // Still two records of 36 bytes: the step after StopRecording wrote nothing.
    EXPECT_EQ(testsupport::ReadBytes(rig.PathFile("rec.cam")).size(), 72u);
}

TEST(CameraPathRecord, TornLastRecordIsDroppedBeforeAppending) {
    PathRig rig;
    std::vector<std::uint8_t> torn = campathwriter::EncodePath({Frame(1, 1, 1, 1)});
    // Four stray bytes make the file 40 long. Appending after them would shift every later record
    // off its 36-byte place, so they have to go: 36 bytes are kept and 36 added.
    torn.insert(torn.end(), {1, 2, 3, 4});
    testsupport::WriteBytes(rig.PathFile("torn.cam"), torn);
    ASSERT_TRUE(rig.camera.StartRecording("torn.cam"));
    rig.camera.SetLocalPosition({2, 2, 2});
    EXPECT_EQ(rig.camera.RecordPathStep(2.0f), 1);
    EXPECT_EQ(testsupport::ReadBytes(rig.PathFile("torn.cam")),
              campathwriter::EncodePath({Frame(1, 1, 1, 1), Frame(2, 2, 2, 2)}));
    // What was recorded plays back.
    ASSERT_EQ(rig.camera.LoadPath("torn.cam", 0), 1);
    EXPECT_EQ(rig.camera.GetKeyframes().size(), 2u);
}

TEST(CameraPathRecord, RefusedNameDoesNotStartRecording) {
    PathRig rig;
    EXPECT_FALSE(rig.camera.StartRecording("../rec.cam"));
    // A refused name leaves the recording flag clear, and the camera still accepts a proper name
    // afterwards.
    EXPECT_EQ(rig.camera.GetFlags() & CCamera::kFlagRecording, 0);
    EXPECT_TRUE(rig.camera.StartRecording("rec.cam"));
    // The recording file is named by the same rule as a path to load: the work path, the camera
    // folder, then the bare name.
    EXPECT_EQ(rig.camera.GetRecordingFile(), rig.world.workPath + "camera\\rec.cam");
}

} // namespace
