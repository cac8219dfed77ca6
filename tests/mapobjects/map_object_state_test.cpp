/*
 * Checks that a client's copy of a map object follows the server's object through create and
 * update messages. The server object records changes per block, 0 for parameters, 1 for morph, 2
 * for placement and the hidden flag, 3 for effects, and a message carries a mask with one bit per
 * block it holds. The fixture plays the network: it writes a message from the server object,
 * rewinds the stream and lets the client object read it. Both sides have to reset their state
 * baseline before changes are exchanged, and their running baselines have to stay equal
 * afterwards.
 */
#include "mapobjects/map_object.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "mapobjects/mapobject_fixtures.h"
#include "mapobjects/server_halves.h"

namespace {

using namespace mapobjecttest;

// Builds an effect whose level, strength and further are non-zero, so that ExpectFollows can tell
// fields that travel from fields that do not. The noWarning flag follows the code's lowest bit: 1
// for code 9, 0 for code 30.
EffectRecord Effect(int code, int ticks, float strength = 1.0f) {
    EffectRecord r;
    r.code = static_cast<std::uint8_t>(code);
    r.level = 12;
    r.ticksLeft = ticks;
    r.strength = strength;
    r.further = 77;
    r.noWarning = static_cast<std::uint8_t>(code & 1);
    return r;
}

// Writing leaves the stream at its end, so it has to go back to 0 before the same bytes can be
// read. Returns the stream it was given, not a copy.
CMemoryStream& Rewound(CMemoryStream& s) {
    s.Seek(0);
    return s;
}

// A server world and a client world, each with its object manager.
class StateTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousHandler_ = SetFatalHandler(ThrowingFatalHandler);
        clientWorld_.ground = 10.0f;
        serverObjects_.prototypes["rock"] = Parameters(20, 20, 2);
        clientObjects_.prototypes["rock"] = Parameters(20, 20, 2);
        server_ = MakeServerObject(serverObjects_, halves_);
        // As the server world sets up an object from its map record.
        server_->SetUserWord(4);
        server_->SetModelName("objset");
        server_->SetScriptName("door");
        server_->GetServerHalf()->SetTextureSets("moss", "none");
        server_->GetServerHalf()->GetPartNames() = {"base01", "Crown"};
        server_->GetServerHalf()->SetParameters(Parameters(20, 20, 2));
        server_->SetParametersFromPrototype("rock");
        // The baseline is taken before morph and position are set, so those count as changes and
        // travel in the creation stream.
        server_->ResetStateBaseline();
        server_->SetBaseMorph(0.25f, 0.5f, 0.0f);
        server_->ResetMorph();
        server_->SetLocalPosition(Vector3{12.0f, 34.0f, 1.5f});
        server_->SetLocalOrientation(Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
        // Setting a position does not by itself put block 2 into the next message here; the tests
        // mark it after each change of placement or flags.
        server_->MarkChanged(2);
    }
    void TearDown() override {
        // The client is null when a test has already released it or never created one.
        if (client_)
            client_->Release();
        server_->Release();
        SetFatalHandler(previousHandler_);
    }

    // The client's create handler: header, object, baseline, creation stream.
    bool Create() {
        CMemoryStream msg;
        server_->WriteCreateMessage(msg);
        Rewound(msg);
        MapObjectCreateHeader h;
        if (!CMapObject::ReadCreateHeader(msg, h))
            return false;
        header_ = h;
        // Kind and key come from the header, so the copy is registered under the same key as the
        // server's object; updates are matched by that key.
        client_ = static_cast<TestObject*>(clientObjects_.RegisterInstant(h.kind, h.key));
        // This is the reference that TearDown, or the test itself, gives back with Release.
        client_->AddRef();
        // A new half for each creation. Because the vector holds unique_ptrs, half_ stays valid
        // when the vector grows.
        halves.push_back(std::make_unique<RecordingMapHalf>());
        half_ = halves.back().get();
        client_->SetMapHalf(half_);
        client_->SetModelName(h.modelName);
        client_->SetUserWord(h.prototype);
        client_->SetBaseMorph(h.morph[0], h.morph[1], h.morph[2]);
        client_->ResetMorph();
        client_->SetScriptName(h.scriptName);
        // Takes over the hidden bit alone; the server's other flags, such as the one for changed
        // state, are its own bookkeeping.
        client_->SetFlags(h.flags & kMapObjectHidden);
        client_->SetParametersFromPrototype("rock");
        // Parameters come from the same "rock" values as on the server, and the baseline is reset
        // before the stream is read, so both sides count changes from a matching start.
        client_->ResetStateBaseline();
        // Reading has to end exactly at the last byte; leftover bytes would mean that writer and
        // reader disagree on the layout.
        return client_->ReadState(false, msg) && msg.GetPosition() == msg.GetSize();
    }

    // One server tick's update of the client copy.
    bool Update() {
        CMemoryStream msg;
        server_->WriteUpdateMessage(msg);
        Rewound(msg);
        // The key comes first and is consumed here, since ReadState starts at the mask.
        if (msg.ReadInt32() != client_->GetKey())
            return false;
        return client_->ReadState(true, msg) && msg.GetPosition() == msg.GetSize();
    }

    // The client copy shows what the server holds.
    // The client counts effect ticks down itself: its records hold the
    // ticks of the last block 3 it received.
    void ExpectFollows(bool ticks = true) {
        EXPECT_EQ(client_->GetPackedParameters(), server_->GetPackedParameters());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(client_->GetMorphCoefficients()[i], server_->GetMorphCoefficients()[i]);
        EXPECT_EQ(client_->GetLocalPosition().x, server_->GetLocalPosition().x);
        EXPECT_EQ(client_->GetLocalPosition().y, server_->GetLocalPosition().y);
        // Height travels relative to the ground, and the client adds its own: 1.5 on the server
        // becomes 11.5 over ground at 10.
        EXPECT_EQ(client_->GetLocalPosition().z, server_->GetLocalPosition().z + clientWorld_.ground);
        EXPECT_EQ(client_->GetLocalOrientation().z, server_->GetLocalOrientation().z);
        EXPECT_EQ(client_->GetFlags() & kMapObjectHidden, server_->GetFlags() & kMapObjectHidden);
        // At most 255 effects are sent, so a longer server list is compared over its first 255
        // entries.
        const std::size_t n = std::min<std::size_t>(server_->GetEffects().size(), 255);
        ASSERT_EQ(client_->GetEffects().size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const EffectRecord& s = server_->GetEffects()[i];
            const EffectRecord& c = client_->GetEffects()[i];
            EXPECT_EQ(c.code, s.code);
            EXPECT_EQ(c.level, s.level);
            if (ticks) {
                // Ticks arrive as their low 16 bits, so larger counts wrap around.
                EXPECT_EQ(c.ticksLeft, s.ticksLeft & 0xFFFF);
            }
            EXPECT_EQ(c.noWarning, s.noWarning);
            // Strength and further do not travel; the client's records hold zero for them.
            EXPECT_EQ(c.strength, 0.0f);
            EXPECT_EQ(c.further, 0);
        }
    }

    FakeObjectManager serverObjects_;
    FakeObjectManager clientObjects_;
    CServerSpecificManager halves_;
    FakeWorld serverWorld_;
    FakeWorld clientWorld_;
    // The scopes are declared after the managers and worlds they point to, so they are destroyed
    // before them.
    WorldScope serverScope_{&serverObjects_, &serverWorld_};
    WorldScope clientScope_{&clientObjects_, &clientWorld_};
    TestObject* server_ = nullptr;
    TestObject* client_ = nullptr;
    // The client's map halves belong to no manager: the fixture keeps them.
    std::vector<std::unique_ptr<RecordingMapHalf>> halves;
    RecordingMapHalf* half_ = nullptr;
    MapObjectCreateHeader header_;
    FatalHandler previousHandler_ = nullptr;
};

TEST_F(StateTest, CreateHeaderCarriesIdentityLooksAndNames) {
    ASSERT_TRUE(Create());
    EXPECT_EQ(header_.key, server_->GetKey());
    EXPECT_EQ(header_.kind, 55);
    EXPECT_EQ(header_.prototype, 4);
    EXPECT_EQ(header_.morph[1], 0.5f);
    EXPECT_EQ(header_.scriptName, "door");
    EXPECT_EQ(header_.modelName, "objset");
    EXPECT_EQ(header_.primaryTextureSet, "moss");
    EXPECT_EQ(header_.secondaryTextureSet, "none");
    EXPECT_EQ(header_.partNames, (std::vector<std::string>{"base01", "Crown"}));
    // The object is of kind 55, not a unit, so the two unit fields stay empty and zero.
    EXPECT_EQ(header_.unitName, "");
    EXPECT_EQ(header_.templatePrototype, 0);
    EXPECT_EQ(client_->GetKey(), server_->GetKey());
    EXPECT_EQ(half_->received, std::vector<bool>{}); // block 3 not in the creation stream yet
    ExpectFollows();
    // Writing the creation message also settles the pending changes, so no update is due right
    // after it.
    EXPECT_FALSE(server_->GetFlags() & kMapObjectStateChanged);
}

TEST_F(StateTest, AnObjectUnchangedSinceItsBaselineStillMakesAReadableCopy) {
    // Nothing marked since the baseline: the creation carries an empty mask,
    // and the copy reads it to the end.
    server_->ResetStateBaseline();
    // Create demands a successful read up to the last byte, so this covers the mask-only stream as
    // well as the header.
    ASSERT_TRUE(Create());
    EXPECT_EQ(client_->GetKey(), server_->GetKey());
    // What changes next reaches the copy as usual.
    server_->SetLocalPosition(Vector3{3.0f, 4.0f, 0.5f});
    server_->MarkChanged(2);
    ASSERT_TRUE(Update());
    EXPECT_EQ(client_->GetLocalPosition().x, 3.0f);
    EXPECT_EQ(client_->GetLocalPosition().y, 4.0f);
}

TEST_F(StateTest, ZOverGroundAndMoveThroughTheWorld) {
    ASSERT_TRUE(Create());
    EXPECT_EQ(client_->GetLocalPosition().z, 11.5f);
    ASSERT_FALSE(clientWorld_.moves.empty());
    EXPECT_EQ(clientWorld_.moves.back().x, 12.0f);
    ASSERT_FALSE(clientWorld_.groundQueries.empty());
    // The ground is looked up at the object's own x and y, which therefore have to be read before
    // the height can be worked out.
    EXPECT_EQ(clientWorld_.groundQueries.back(), std::make_pair(12.0f, 34.0f));
}

TEST_F(StateTest, OnlyBlockThreeAfterANewEffect) {
    ASSERT_TRUE(Create());
    server_->AddEffect(Effect(9, 40));
    CMemoryStream msg;
    server_->WriteUpdateMessage(msg);
    // Block 3 is bit 3 of the mask, 1 << 3 = 0x8; the other blocks stay out because nothing in
    // them changed.
    EXPECT_EQ(server_->GetStateSet().GetLastUpdateMask(), 0x8);
    Rewound(msg);
    msg.ReadInt32();
    EXPECT_EQ(msg.ReadUInt16(), 0x8);
    // The mask was read just to look at it. Going back to byte 4, right after the 32-bit key, puts
    // the stream where ReadState expects to begin.
    msg.Seek(4);
    ASSERT_TRUE(client_->ReadState(true, msg));
    // The half is told false for an update; effects that arrive with the creation are reported as
    // true.
    EXPECT_EQ(half_->received, std::vector<bool>{false});
    ExpectFollows();
}

TEST_F(StateTest, MorphReturningToItsResetValueReachesTheClient) {
    // The morph was set after the baseline at set-up; a weaken effect then
    // brings the first coefficient back to the reset value 0.
    ASSERT_TRUE(Create());
    server_->AddEffect(Effect(30, 50));
    // The client was sent 0.25 at creation. Comparing with the reset value would show no
    // difference and leave the client at 0.25, so a change has to be judged against what was last
    // sent.
    EXPECT_EQ(server_->GetMorphCoefficients()[0], 0.0f);
    ASSERT_TRUE(Update());
    ExpectFollows();
}

TEST_F(StateTest, ParametersChangedRule) {
    // Create: the hit points equal the prototype's, so no notice.
    ASSERT_TRUE(Create());
    EXPECT_EQ(client_->parametersChanged, 0);
    // An update carrying block 0 always tells, even with the same hit points.
    server_->MarkChanged(0);
    ASSERT_TRUE(Update());
    EXPECT_EQ(client_->parametersChanged, 1);
    // An update without block 0 does not.
    server_->MarkChanged(2);
    ASSERT_TRUE(Update());
    EXPECT_EQ(client_->parametersChanged, 1);
}

TEST_F(StateTest, CreateAfterDamageTellsTheNewHitPoints) {
    DamageRecord d;
    d.amounts[0] = 7; // 5 through the armour of 2
    server_->GetServerHalf()->TakeDamage(d);
    ASSERT_TRUE(Create());
    // The notice depends on the hit points differing from the prototype's: 20 - 5 leaves 15 here,
    // so the client is told during creation.
    EXPECT_EQ(client_->parametersChanged, 1);
    EXPECT_EQ(PackedHitPoints(client_->GetPackedParameters()), 15);
    ExpectFollows();
}

TEST_F(StateTest, SecondPrepareInOneTickWritesNothingNew) {
    ASSERT_TRUE(Create());
    server_->MarkChanged(2);
    server_->PrepareStateUpdate();
    EXPECT_FALSE(server_->GetFlags() & kMapObjectStateChanged);
    EXPECT_EQ(server_->GetStateSet().GetLastUpdateMask(), 0x4);
    // The first call used up the mark, so a second one in the same tick finds nothing to write.
    // What remains is an empty mask of two bytes.
    server_->PrepareStateUpdate();
    EXPECT_EQ(server_->GetStateSet().GetLastUpdateMask(), 0x0);
    EXPECT_EQ(server_->GetStateSet().GetUpdateStream().GetSize(), 2);
}

TEST_F(StateTest, MoreThan255EffectsCarryTheFirst255) {
    // Both limits are passed at once: 300 effects exceed the 255 that fit, and tick counts from
    // 70000 exceed 16 bits. Entry 254 arrives as 70254 - 65536 = 4718.
    for (int i = 0; i < 300; ++i)
        server_->AddEffect(Effect(9 + i % 3, 70000 + i));
    ASSERT_TRUE(Create());
    ASSERT_EQ(client_->GetEffects().size(), 255u);
    EXPECT_EQ(client_->GetEffects()[254].ticksLeft, (70000 + 254) & 0xFFFF);
    EXPECT_EQ(half_->received, std::vector<bool>{true});
    ExpectFollows();
}

// An update with a NaN or infinite number is rejected as a whole. In the coefficient cases the
// position is a sane 1, 1, 1, yet the client still has to keep its old x of 12, so one bad block
// keeps the other from being applied.
TEST_F(StateTest, NonFiniteStateIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        Vector3 position;
        float morph;
    } cases[] = {
        {"NaN position", {nan, 1, 1}, 0.0f},
        {"infinite height", {1, 1, -inf}, 0.0f},
        {"NaN coefficient", {1, 1, 1}, nan},
        {"infinite coefficient", {1, 1, 1}, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Create());
        const Vector3 before = client_->GetLocalPosition();
        server_->SetLocalPosition(c.position);
        server_->MarkChanged(2);
        server_->SetMorphCoefficients(c.morph, 0.5f, 0.0f);
        server_->MarkChanged(1);
        EXPECT_FALSE(Update());
        EXPECT_EQ(client_->GetLocalPosition().x, before.x);
        // Sane again for the next case.
        server_->SetLocalPosition(Vector3{12.0f, 34.0f, 1.5f});
        server_->SetMorphCoefficients(0.25f, 0.5f, 0.0f);
        server_->MarkChanged(1);
        server_->MarkChanged(2);
        // Takes the sane values into the server's state before the next pass writes a creation
        // message from it.
        server_->PrepareStateUpdate();
        client_->Release();
        // Cleared so that TearDown does not release the same object again.
        client_ = nullptr;
    }
}

TEST_F(StateTest, DamagedUpdatesFail) {
    ASSERT_TRUE(Create());
    // Together with the effect this puts blocks 0 and 3 into the message, a mask of 0x9, so there
    // is real content to damage.
    server_->MarkChanged(0);
    server_->AddEffect(Effect(9, 5));
    CMemoryStream msg;
    server_->WriteUpdateMessage(msg);
    const std::vector<std::uint8_t> good(msg.GetBuffer(), msg.GetBuffer() + msg.GetSize());
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"cut short", {good.begin(), good.end() - 3}},
        {"block 5 in the mask",
         [&] {
             auto b = good;
             // Byte 4 is the first byte after the key and holds the mask's low bits; 0x20 is bit
             // 5, which belongs to none of the blocks 0 to 3.
             b[4] |= 0x20;
             return b;
         }()},
        {"only the key", {good.begin(), good.begin() + 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryStream damaged;
        damaged.Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
        Rewound(damaged);
        // Skips the intact key, as Update does, so the failure has to come from what follows it.
        damaged.ReadInt32();
        EXPECT_FALSE(client_->ReadState(true, damaged));
    }
}

// Applies random changes for 150 ticks and checks the client after each one. The fixed seed makes
// a failure repeatable, and one of the six draws changes nothing, so quiet ticks are covered too.
TEST_F(StateTest, ClientFollowsAnySequenceOfChanges) {
    ASSERT_TRUE(Create());
    std::mt19937 rng(2024);
    for (int tick = 0; tick < 150; ++tick) {
        SCOPED_TRACE(tick);
        serverWorld_.tick = tick;
        switch (rng() % 6) {
        case 0: {
            DamageRecord d;
            d.amounts[rng() % 7] = float(rng() % 6);
            server_->GetServerHalf()->TakeDamage(d);
            break;
        }
        case 1:
            // Lifetimes of 1 to 4 ticks make effects run out during the run, so the client has to
            // follow removals as well as additions.
            server_->AddEffect(Effect(int(9 + rng() % 30), int(1 + rng() % 4)));
            break;
        case 2:
            server_->SetLocalPosition(
                Vector3{float(rng() % 500), float(rng() % 500), float(rng() % 7) * 0.5f});
            server_->MarkChanged(2);
            break;
        case 3:
            server_->SetFlags(server_->GetFlags() ^ kMapObjectHidden);
            server_->MarkChanged(2);
            break;
        case 4:
            server_->GetServerHalf()->SetParameters(Parameters(float(rng() % 50), 50, float(rng() % 3)));
            break;
        default:
            break;
        }
        // Advances the server object by one tick after the change, so that running effects are
        // included in what gets sent.
        server_->Segment();
        // An update goes out only when the server says something changed. The checks below run
        // either way, so a change that failed to raise the flag would show up as a difference.
        if (server_->GetFlags() & kMapObjectStateChanged) {
            EXPECT_EQ(server_->GetLastChangeTick(), tick);
            ASSERT_TRUE(Update());
        }
        // Ticks are left out because the server's counts move on without being resent.
        ExpectFollows(false);
        // Compares the baselines byte for byte, not just the visible values: later updates build
        // on them, so a hidden difference here would surface some ticks later.
        for (int b = 0; b < 4; ++b)
            ASSERT_EQ(std::vector<std::uint8_t>(
                          client_->GetStateSet().GetBlock(b).GetRunningBaseline().GetBuffer(),
                          client_->GetStateSet().GetBlock(b).GetRunningBaseline().GetBuffer() +
                              client_->GetStateSet().GetBlock(b).GetRunningBaseline().GetSize()),
                      std::vector<std::uint8_t>(
                          server_->GetStateSet().GetBlock(b).GetRunningBaseline().GetBuffer(),
                          server_->GetStateSet().GetBlock(b).GetRunningBaseline().GetBuffer() +
                              server_->GetStateSet().GetBlock(b).GetRunningBaseline().GetSize()))
                << "block " << b;
    }
}

} // namespace
