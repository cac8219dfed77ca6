/*
 * Checks the two steps that turn a fire record into something visible: whether the flame point
 * lies close enough to height zero to light a campfire, and how a torch's half receives its flame,
 * light and sound settings. The record is filled by hand with a null manager, and the settings are
 * read back from the half. Non-finite numbers run through both tests, since they must neither
 * light a fire nor reach the half.
 */
#include "mapobjects/fire_setup.h"

#include "mapobjects/mob_records.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/torch_fixture.h"
#include "mapobjects/torch_object.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using torchtest::Torch;

TEST(FireSetup, CampfireOnlyForAFlameNearHeightZero) {
    struct Case {
        Vector3 position;
        Vector3 offset;
        bool lights;
    };
    // The height tested is position.z + flameOffset.z, and its magnitude must be strictly below
    // 0.7: 1.0 - 0.5 = 0.5 lights, 0.2 + 0.6 = 0.8 does not, and 0.7 itself is already out.
    const Case cases[] = {
        {{5, 5, 0.5f}, {0, 0, 0}, true},
        {{5, 5, 0.0f}, {0, 0, 0.69f}, true},
        {{5, 5, 0.7f}, {0, 0, 0}, false},
        {{5, 5, -0.7f}, {0, 0, 0}, false},
        {{5, 5, -0.69f}, {0, 0, 0}, true},
        {{5, 5, 1.0f}, {0, 0, -0.5f}, true}, // the flame point counts, not the object
        {{5, 5, 0.2f}, {0, 0, 0.6f}, false},
        {{5, 5, kNaN}, {0, 0, 0}, false},
        {{5, 5, 0.0f}, {0, 0, kInf}, false},
        {{kNaN, 5, 0.0f}, {0, 0, 0}, false}, // nowhere to cast it
    };
    for (const Case& c : cases) {
        CMobFireRecord record(nullptr);
        record.position = c.position;
        record.flameOffset = c.offset;
        EXPECT_EQ(FireLightsCampfire(record), c.lights)
            << c.position.x << " " << c.position.z << " + " << c.offset.z;
    }
    CMobFireRecord record(nullptr);
    record.position = {1, 2, 3};
    record.flameOffset = {0.5f, -1, 0.25f};
    const Vector3 point = GetFlamePoint(record);
    EXPECT_EQ(point.x, 1.5f);
    EXPECT_EQ(point.y, 1.0f);
    EXPECT_EQ(point.z, 3.25f);
}

TEST(FireSetup, TorchHalfTakesFlameLightAndSound) {
    Torch bare(false);
    Torch lit;
    CMobFireRecord record(nullptr);
    record.flameSize = 1.5f;
    record.flameOffset = {0.1f, 0.2f, 0.3f};
    record.sound = "nature\\fire\\big.wav";
    EXPECT_FALSE(SetUpFireHalf(record, *bare.torch)); // no half
    ASSERT_TRUE(SetUpFireHalf(record, *lit.torch));
    const CTorchObjectSpecific& half = lit.Half();
    EXPECT_EQ(half.flameType, 0x2001);
    EXPECT_EQ(half.flameSize, 1.5f);
    EXPECT_EQ(half.flameOffset.z, 0.3f);
    EXPECT_EQ(half.lightOffset.y, 0.2f);
    // The range is ten times the flame size, 1.5 * 10 = 15, and the light sits at the flame's own
    // offset.
    EXPECT_EQ(half.lightRange, 15.0f);
    const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(half.lightColour[i], grey[i]);
    EXPECT_EQ(half.soundName, "nature\\fire\\big.wav");

    // Settings that are not numbers leave the half as it was.
    struct Bad {
        float size;
        Vector3 offset;
    };
    // 3e38 is still a finite float, but ten times it overflows, so the derived range has to be
    // checked as well as the size. A refusal must come before the first write, or the half would
    // mix old and new settings.
    for (const Bad& bad : {Bad{kNaN, {0, 0, 0}}, Bad{kInf, {0, 0, 0}}, Bad{3e38f, {0, 0, 0}},
                           Bad{1.0f, {kNaN, 0, 0}}, Bad{1.0f, {0, 0, -kInf}}}) {
        CMobFireRecord broken(nullptr);
        broken.flameSize = bad.size;
        broken.flameOffset = bad.offset;
        broken.sound = "other.wav";
        EXPECT_FALSE(SetUpFireHalf(broken, *lit.torch));
        EXPECT_EQ(half.flameSize, 1.5f);
        EXPECT_EQ(half.lightRange, 15.0f);
        EXPECT_EQ(half.soundName, "nature\\fire\\big.wav");
    }
}

} // namespace
