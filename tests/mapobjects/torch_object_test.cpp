/*
 * Exercises a torch object and the half that holds its flame, light and sound through defaults,
 * settings, saving and a create message. Every test builds its own fixture, so two fixtures in one
 * test stand for two separate worlds that share nothing but a stream. Data goes one way: settings
 * are put on the first torch's half, written out, then read by a second torch and compared on its
 * half. The checks on the stream position make sure that a reader takes exactly what the writer
 * wrote.
 */
#include "mapobjects/torch_object.h"

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "mapobjects/server_halves.h"
#include "mapobjects/stream_cuts.h"

namespace {

class Torches : public CBaseManager {
public:
    CBaseObject* CreateInstant(int) override { return new CTorchObject; }
    const char* GetClassName() const override { return "Torches"; }
    int GetClassCode() const override { return 906; }
};

// The server half is installed before any half is registered. The fixture owns one reference to
// the torch, and the destructor body drops it before the two managers are destroyed as members.
struct TorchFixture {
    TorchFixture() {
        InstallTorchServerHalf();
        halves.Init();
        objects.Init();
        torch = static_cast<CTorchObject*>(objects.RegisterInstant(58, -1));
        torch->AddRef();
        torch->AttachHalf(halves.RegisterInstant(70, -1));
        torch->AttachHalf(halves.RegisterInstant(71, -1));
        torch->AttachHalf(halves.RegisterInstant(75, -1));
    }
    ~TorchFixture() { torch->Release(); }
    CServerSpecificManager halves;
    Torches objects;
    CTorchObject* torch = nullptr;
};

void SetUpFire(CTorchObjectSpecific& half, float size) {
    // As a fire of a zone file is set up: flame, light of range size × 10, sound.
    const float colour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    half.SetFlame(8193, Vector3{0, 0, 0.5f}, size);
    half.SetLight(Vector3{0, 0, 0.5f}, size * 10.0f, colour);
    half.SetSound("nature\\fire\\small.wav");
}

TEST(TorchObject, IdentityAndDefaults) {
    TorchFixture f;
    EXPECT_STREQ(f.torch->GetClassName(), "CTorchObject");
    EXPECT_EQ(f.torch->GetClassCode(), 87);
    EXPECT_TRUE(f.torch->IsDynamic());
    EXPECT_EQ(f.torch->Segment(), 1);
    EXPECT_EQ(f.torch->GetStateSet().GetBlockCount(), 5);
    CTorchObjectSpecific* half = f.torch->GetTorchHalf();
    ASSERT_NE(half, nullptr);
    EXPECT_STREQ(half->GetClassName(), "CTorchObjectSpecific");
    EXPECT_EQ(half->GetClassCode(), 66);
    EXPECT_EQ(half->flameSize, 1.0f);
    EXPECT_EQ(half->lightRange, 10.0f);
    EXPECT_EQ(half->lightColour[3], 1.0f);
    EXPECT_EQ(half->Segment(), 1);
    EXPECT_NE(f.torch->GetServerHalf(), nullptr); // kind 71 still goes to the map half
}

TEST(TorchObject, FireRecordSettings) {
    TorchFixture f;
    SetUpFire(*f.torch->GetTorchHalf(), 0.7f);
    EXPECT_FLOAT_EQ(f.torch->GetTorchHalf()->lightRange, 7.0f);
    EXPECT_EQ(f.torch->GetTorchHalf()->lightColour[0], 0.8f);
    EXPECT_EQ(f.torch->GetTorchHalf()->flameType, 8193);
}

TEST(TorchObject, SaveLoadRoundTrip) {
    TorchFixture a;
    SetUpFire(*a.torch->GetTorchHalf(), 1.5f);
    a.torch->SetLocalPosition(Vector3{3, 4, 5});
    CMemoryStream stream;
    a.torch->Save(stream);
    // The size is noted right after saving, so the load can be held to the same number of bytes:
    // stopping earlier or later means the two sides disagree on the layout.
    const int size = stream.GetSize();

    TorchFixture b;
    stream.Seek(0);
    ASSERT_TRUE(b.torch->LoadTorch(stream));
    EXPECT_EQ(stream.GetPosition(), size);
    const CTorchObjectSpecific& h = *b.torch->GetTorchHalf();
    EXPECT_EQ(h.flameType, 8193);
    EXPECT_EQ(h.soundName, "nature\\fire\\small.wav");
    EXPECT_EQ(h.flameSize, 1.5f);
    EXPECT_EQ(h.lightRange, 15.0f);
    EXPECT_EQ(h.flameOffset.z, 0.5f);
    EXPECT_EQ(h.lightOffset.z, 0.5f);
    EXPECT_EQ(b.torch->GetLocalPosition().y, 4.0f);

    // Cut short anywhere in the half's part: the half keeps its settings.
    for (int cut = 1; cut < 50; cut += 7) {
        // A fresh torch for each cut (1, 8, 15 and so on to 43), so that settings from an earlier
        // load cannot hide a half that was partly filled.
        TorchFixture c;
        CMemoryStream shortStream;
        mapobjecttest::CutShort(stream, cut, shortStream);
        EXPECT_FALSE(c.torch->LoadTorch(shortStream)) << cut;
        EXPECT_EQ(c.torch->GetTorchHalf()->flameType, 0) << cut;
        EXPECT_EQ(c.torch->GetTorchHalf()->soundName, "") << cut;
    }
}

TEST(TorchObject, BlockFourTravelsToAnotherTorch) {
    TorchFixture server;
    // As the server world makes a fire: a fresh baseline, then the settings.
    server.torch->ResetStateBaseline();
    SetUpFire(*server.torch->GetTorchHalf(), 0.2f);
    server.torch->MarkChanged(4);
    CMemoryStream message;
    server.torch->WriteCreateMessage(message);
    TorchFixture client;
    // The reading order matters: the create header comes first and leaves the stream at the state
    // blocks, which ReadState then takes to the end of the message.
    message.Seek(0);
    MapObjectCreateHeader header;
    ASSERT_TRUE(CMapObject::ReadCreateHeader(message, header));
    client.torch->ResetStateBaseline();
    ASSERT_TRUE(client.torch->ReadState(false, message));
    EXPECT_EQ(message.GetPosition(), message.GetSize());
    const CTorchObjectSpecific& h = *client.torch->GetTorchHalf();
    EXPECT_EQ(h.flameType, 8193);
    // The light range follows from the size: 0.2 × 10 = 2.
    EXPECT_FLOAT_EQ(h.lightRange, 2.0f);
    EXPECT_EQ(h.soundName, "nature\\fire\\small.wav");
}

} // namespace
