/*
 * Lights fires from map records in a created world and checks two results of LightFire that must
 * stay independent: the torch gets its flame, and the campfire spell is cast when the flame is
 * near the ground. The fixture's fake spell works record what was asked for and cast, and can be
 * told to make no spells. The return value reports the spell, not the torch.
 */
#include "world/world_fires.h"

#include "mapobjects/mob_records.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/torch_fixture.h"
#include "mapobjects/torch_object.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

namespace {

using worldfakes::ServerWorldTest;

using torchtest::Torch;

TEST_F(ServerWorldTest, FiresNearTheGroundGetTheCampfireSpellAtTheirFlame) {
    struct Case {
        float z;
        float offsetZ;
        bool campfire;
    };
    // What counts is the record's height plus the flame offset: 1.5 - 1.0 = 0.5 gets the spell
    // though the fire stands high, and 0.0 + 0.9 does not. The limit applies below ground as well,
    // as -0.7 shows.
    const Case cases[] = {{0.5f, 0.0f, true}, {0.7f, 0.0f, false}, {-0.7f, 0.0f, false},
                          {0.0f, 0.3f, true}, {1.5f, -1.0f, true}, {0.0f, 0.9f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z + c.offsetZ);
        spells.applications.clear();
        spells.asked.clear();
        // This counter is not reset between cases, so each case compares against its value at the
        // start.
        const int released = spells.releasedSpells;
        Torch torch;
        const CTorchObjectSpecific& half = torch.Half();
        CMobFireRecord record(nullptr);
        record.id = 12;
        record.position = {4.0f, 6.0f, c.z};
        record.flameOffset = {0.5f, 0.0f, c.offsetZ};
        record.flameSize = 0.5f;
        EXPECT_EQ(LightFire(*world, record, *torch.torch), c.campfire);
        // The torch burns either way.
        EXPECT_EQ(half.flameType, 0x2001);
        EXPECT_EQ(half.lightRange, 5.0f);
        if (c.campfire) {
            ASSERT_EQ(spells.asked, std::vector<std::string>{"campfire"});
            ASSERT_EQ(spells.applications.size(), 1u);
            const worldfakes::SpellApplication& cast = spells.applications[0];
            EXPECT_EQ(cast.target, -1);
            EXPECT_EQ(cast.origin.x, 4.5f);
            EXPECT_EQ(cast.origin.z, c.z + c.offsetZ);
            EXPECT_EQ(cast.point.x, 4.5f);
            EXPECT_EQ(cast.point.y, 6.0f);
            // The world sets a spell's point on the surface below it.
            EXPECT_EQ(cast.point.z, world->GetSurfaceHeight(4.5f, 6.0f) + 0.3f);
            EXPECT_EQ(spells.releasedSpells, released + 1);
        } else {
            EXPECT_TRUE(spells.asked.empty());
            EXPECT_TRUE(spells.applications.empty());
        }
    }
}

TEST_F(ServerWorldTest, AFireBurnsWhenTheCampfireSpellCannotBeMade) {
    // The request is still logged, but a null spell comes back, so there must be neither a cast
    // nor a release.
    spells.makesSpells = false;
    Torch torch;
    const CTorchObjectSpecific& half = torch.Half();
    CMobFireRecord record(nullptr);
    record.position = {1.0f, 1.0f, 0.0f};
    EXPECT_FALSE(LightFire(*world, record, *torch.torch));
    EXPECT_EQ(spells.asked, std::vector<std::string>{"campfire"});
    EXPECT_TRUE(spells.applications.empty());
    EXPECT_EQ(spells.releasedSpells, 0);
    EXPECT_EQ(half.flameType, 0x2001);
    EXPECT_EQ(half.soundName, "nature\\fire\\small.wav");
}

} // namespace
