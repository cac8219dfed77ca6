// The client world's services for the objects it holds, against a recording
// 3D device: the units' mouth textures for the settlement's dialogues and
// the shadows the settings no longer allow.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client_world_fixture.h"
#include "mapobjects/map_object_manager.h"
#include "mapobjects/object3d_client.h"
#include "mapobjects/static_objects.h"
#include "players/player.h"
#include "platform/display.h"
#include "render/device_fixture.h"
#include "render/dx_direct_draw.h"
#include "render/test_render_device.h"
#include "render/texture.h"
#include "render/texture_manager.h"
#include "services/settings.h"
#include "units/unit.h"
#include "units/unit_client.h"
#include "units/unit_halves.h"
#include "units/units_database.h"
#include "world/world_client.h"
#include "world/world_client_links.h"
#include "writers/mmp_writer.h"
#include "writers/res_writer.h"
#include "writers/units_db_writer.h"

namespace {

using namespace testdevice;

// Builds a client world on a recording render device with a small units database and a texture
// pack, then checks what the world does with textures its objects hold. The mouth tests go from a
// unit to its client half, which works out a texture name from model and prototype, loads it and
// copies one of its frames into the unit's skin. The settlement and shadow tests work through the
// world, which loads or drops these textures as objects come and go or settings change. Tests need
// the graphics, the unit classes and the database from SetUp before they make a unit, and objects
// they make must go into held so that TearDown releases them.
class ClientServicesTest : public clientworldtest::ClientWorldFixtureOn<DeviceFixture> {
protected:
    // The order matters: the device must exist before the world's graphics start on it, and the
    // graphics must have started before Textures() can open a pack, since the texture manager is
    // reached through them.
    void SetUp() override {
        ClientWorldFixtureOn::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the setup would go on with a world that may not exist.
        if (HasFatalFailure())
            return;
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 160;
        video.videoHeight = 120;
        video.videoColorDepth = 32;
        video.videoZBufferDepth = 16;
        video.drawingTarget = -1;
        device.Create(SharedWindow(), video);
        device.SetFlags(device.GetFlags() | kDeviceActive);
        world->InitGraphics(device.GetDirect3DDevice());
        RegisterUnitClasses();
        // Prototypes: 0 "Hero" (head 3), 1 "Faceless" (head 7, no mouth in
        // the packs), 2 "Beast" (a kind-51 unit).
        using namespace unitsdbwriter;
        // A prototype's index is its place in this table, so the tests pass 0, 1 or 2 to MakeUnit.
        // Beast sets no head, because the mouth name of its kind does not use one.
        const auto image = UnitsDatabaseImage({
            {kStatsTable, {Stats("human", 50, "unhuma"), Stats("beast", 51, "beast")}},
            {kPrototypeTable,
             {Prototype("Hero", "human", 100.0f, 0.0f).Int(3, 3),
              Prototype("Faceless", "human", 100.0f, 0.0f).Int(3, 7),
              Prototype("Beast", "beast", 50.0f, 0.0f)}},
        });
        std::string error;
        ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
        // The mouths: two frames of a mouth area one above the other.
        reswriter::ResPackWriter mouths;
        // Only these two names are in the pack. The tests rely on "samplemouth_07" and "wolfmouth"
        // being absent to see a load fail.
        for (const char* name : {"samplemouth_03.mmp", "beastmouth.mmp"}) {
            writers::MmpFile f;
            f.width = 32;
            f.height = 64;
            f.format = writers::kMmpFormat8888;
            // With a single level in the file there is no smaller one to start from, so the
            // texture loads at its full 32 x 64, the size the first test expects.
            f.levels = writers::MipChain(std::vector<std::uint32_t>(32 * 64, 0xFF804020), 32, 64,
                                         writers::kMmpFormat8888, 1);
            mouths.Add(name, writers::BuildMmp(f));
        }
        const std::string pack = (dir.path() / "mouths.res").string();
        mouths.WriteFile(pack);
        ASSERT_EQ(Textures().OpenResource(pack.c_str()), 1);
    }
    // Tears down in the reverse order of use: the test's references go while the world and its
    // object manager still live, the world goes before the device its graphics draw on, and the
    // units database, which outlives a test, is emptied for the next one.
    void TearDown() override {
        for (CMapObject* o : held)
            o->Release();
        held.clear();
        world.reset();
        device.Destroy();
        GetUnitsDatabase().Clear();
        ClientWorldFixtureOn::TearDown();
    }
    // Good only between InitGraphics in SetUp and the world's reset in TearDown, as the manager
    // belongs to the world's graphics.
    CTextureManager& Textures() { return *world->GetGraphics().GetTextureManager(); }
    // A unit of the world's manager of that kind, prototype and model; the
    // test holds one reference until the end.
    CUnit* MakeUnit(int kind, std::int32_t key, std::int32_t prototype, const char* model) {
        // The unit is registered with the manager but not added to the world; a test that needs it
        // there calls AddObject itself. A failed cast is reported with EXPECT, because ASSERT
        // cannot be used in a function that returns a value, and the caller gets null.
        auto* unit = dynamic_cast<CUnit*>(world->GetMapObjectManager()->RegisterInstant(kind, key));
        EXPECT_NE(unit, nullptr);
        if (!unit)
            return nullptr;
        unit->AddRef();
        held.push_back(unit);
        unit->SetPrototypeIndex(prototype);
        unit->SetModelName(model);
        // The unit is already in held here, so the first one stands at x = 5, the next at x = 6,
        // and so on: no two units made by this method share a place.
        unit->SetLocalPosition({4.0f + static_cast<float>(held.size()), 4.0f, 0.0f});
        return unit;
    }
    // Takes null, so a unit that MakeUnit could not make shows up as a missing half in the
    // caller's ASSERT instead of a crash.
    static CUnitClientSpecific* HalfOf(CUnit* unit) {
        return unit ? dynamic_cast<CUnitClientSpecific*>(unit->GetHalf()) : nullptr;
    }

    TestRenderDevice device;
    // Each entry stands for one reference that the test took with AddRef; TearDown gives it back.
    // Pushing an object without AddRef would release it once too often.
    std::vector<CMapObject*> held;
};

TEST_F(ClientServicesTest, UnitsLoadTheMouthOfTheirModelAndHead) {
    struct Case {
        const char* what;
        int kind;
        std::int32_t prototype;
        const char* model;
        const char* name; // "" when none is made
        bool loads;
    };
    // The name and the load are checked apart. For kind 50 the name is the model, "mouth" and the
    // head in two digits, so "sample" with head 7 gives "samplemouth_07" even though no pack has
    // it. For kind 51 it is the model and "mouth" alone. Indexes -1 and 9 lie outside the table's
    // 0 to 2 and give an empty name.
    const Case cases[] = {
        {"a hero's mouth goes with its head", 50, 0, "sample", "samplemouth_03", true},
        {"a hero whose mouth is in no pack", 50, 1, "sample", "samplemouth_07", false},
        {"other units have one mouth for their model", 51, 2, "beast", "beastmouth", true},
        {"a unit of another model has none", 51, 2, "wolf", "wolfmouth", false},
        {"a unit without a prototype has none", 50, -1, "sample", "", false},
        {"a prototype outside the table", 50, 9, "sample", "", false},
    };
    std::int32_t key = 1000000001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUnit* unit = MakeUnit(c.kind, key++, c.prototype, c.model);
        CUnitClientSpecific* half = HalfOf(unit);
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->MouthTextureName(), c.name);
        half->SetMouthMoving(true);
        EXPECT_EQ(half->LoadMouthTexture(), c.loads);
        CTexture* mouth = half->GetMouthTexture();
        EXPECT_EQ(mouth != nullptr, c.loads);
        if (!c.loads) {
            // A mouth that does not load leaves nothing held and stops moving.
            half->ShowMouthFrame(true, true);
            EXPECT_FALSE(half->IsMouthOpen());
            continue;
        }
        ASSERT_NE(mouth, nullptr);
        EXPECT_EQ(mouth->GetNameString(), c.name);
        EXPECT_EQ(mouth->GetType(), CUnitClientSpecific::kMouthTextureType);
        EXPECT_TRUE(mouth->IsLoaded());
        EXPECT_EQ(mouth->GetWidth(), 32);
        EXPECT_EQ(mouth->GetHeight(), 64);
        // Held once: a second load keeps it, the release lets it go.
        const int count = mouth->GetRefCount();
        EXPECT_TRUE(half->LoadMouthTexture());
        EXPECT_EQ(half->GetMouthTexture(), mouth);
        EXPECT_EQ(mouth->GetRefCount(), count);
        // The test's own reference keeps the texture alive past the release, so its count can
        // still be read: one up here and one down in ReleaseMouthTexture brings it back to count.
        mouth->AddRef();
        half->ReleaseMouthTexture();
        EXPECT_EQ(half->GetMouthTexture(), nullptr);
        EXPECT_EQ(mouth->GetRefCount(), count);
        mouth->Release();
    }
}

// The raw pixel at (x, y) of a texture surface, or of its mip level.
std::uint32_t PixelAt(platform::Surface& surface, int x, int y) {
    platform::SurfaceDesc desc;
    EXPECT_EQ(surface.Lock(nullptr, platform::kLockReadOnly | platform::kLockWait, nullptr, &desc),
              platform::kDisplayOk);
    const int bytes = static_cast<int>(desc.pixelFormat.bitCount / 8);
    std::uint32_t value = 0;
    // Rows lie pitch bytes apart, which can be more than the width needs, so at 4 bytes a pixel
    // (100, 180) is read at 180 * pitch + 400. A point outside the surface reads as 0. The value
    // stays in the surface's own format, which is why the tests compare pixels with other pixels
    // and not with colour constants.
    if (desc.memory && x >= 0 && y >= 0 && x < desc.width && y < desc.height)
        std::memcpy(&value, desc.memory + y * desc.pitch + x * bytes, static_cast<std::size_t>(bytes));
    surface.Unlock();
    return value;
}

TEST_F(ClientServicesTest, MouthFramesAreCopiedIntoTheSkinAtEveryMipLevelOnlyOnAWideEnoughSkin) {
    // The human stats hold a mouth area of 16 x 16 at (100, 60): in a skin of
    // 256 pixels it lands at (100, 180).
    using namespace unitsdbwriter;
    // Loaded after SetUp's image because the stats there set no mouth area; prototype 0 is Hero
    // with head 3 in both. The expected row 180 equals 256 - 60 - 16, as when the stored row is
    // counted up from the bottom edge of the skin.
    const auto image = UnitsDatabaseImage({
        {kStatsTable, {Stats("human", 50, "unhuma").Int(47, 100).Int(48, 60).Int(49, 16).Int(50, 16)}},
        {kPrototypeTable, {Prototype("Hero", "human", 100.0f, 0.0f).Int(3, 3)}},
    });
    std::string error;
    ASSERT_TRUE(GetUnitsDatabase().LoadBytes(image.data(), image.size(), &error)) << error;
    // Textures keep their mip levels.
    GetSettings().mipmapping = 1;
    // The mouth: red above, the open frame green (rows 32..47), the closed
    // one blue (48..63). The skins are grey, of 256 and of 128 pixels.
    const auto picture = [](std::uint32_t w, std::uint32_t h, const std::function<std::uint32_t(std::uint32_t)>& row,
                            std::uint32_t levels) {
        // The colour depends on the row alone, so a column picked inside a frame does not matter
        // when its colour is sampled.
        std::vector<std::uint32_t> p(std::size_t(w) * h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                p[std::size_t(y) * w + x] = row(y);
        writers::MmpFile f;
        f.width = w;
        f.height = h;
        f.format = writers::kMmpFormat8888;
        f.levels = writers::MipChain(p, w, h, writers::kMmpFormat8888, levels);
        return writers::BuildMmp(f);
    };
    // In the mouth's file of 64 x 128, red fills rows 0..63, green 64..95 and blue 96..127.
    // Starting from the second level halves that to 32 x 64, with green in rows 32..47 and blue in
    // 48..63. The skins of 512 and 256 pixels become 256 and 128 in the same way, and the third
    // level in each file leaves one smaller level to check.
    reswriter::ResPackWriter pack;
    // The textures load from their second level on (the quality setting),
    // so each file holds one level more, twice the size.
    pack.Add("talkermouth_03.mmp",
             picture(64, 128, [](std::uint32_t y) { return y < 64 ? 0xFFFF0000u : y < 96 ? 0xFF00FF00u : 0xFF0000FFu; }, 3));
    pack.Add("wideskin.mmp", picture(512, 512, [](std::uint32_t) { return 0xFF808080u; }, 3));
    pack.Add("narrowskin.mmp", picture(256, 256, [](std::uint32_t) { return 0xFF808080u; }, 3));
    const std::string path = (dir.path() / "talker.res").string();
    pack.WriteFile(path);
    ASSERT_EQ(Textures().OpenResource(path.c_str()), 1);

    // Gives null when the half, its primary slot or the texture is missing. The qualified call
    // picks the GetHalf of CObject3D, whose result is cast to the 3D object's half and not to the
    // unit's half that HalfOf returns.
    const auto skinOf = [](CUnit* unit) {
        auto* look = dynamic_cast<CObject3DClientSpecific*>(unit->CObject3D::GetHalf());
        return look && look->GetPrimarySlot() ? look->GetPrimarySlot()->set : nullptr;
    };
    std::int32_t key = 1000000011;
    for (const char* skinName : {"wideskin", "narrowskin"}) {
        SCOPED_TRACE(skinName);
        const bool wide = std::string(skinName) == "wideskin";
        CUnit* unit = MakeUnit(50, key++, 0, "talker");
        CUnitClientSpecific* half = HalfOf(unit);
        ASSERT_NE(half, nullptr);
        auto* look = dynamic_cast<CObject3DClientSpecific*>(unit->CObject3D::GetHalf());
        ASSERT_NE(look, nullptr);
        look->GetTextureSet(1);
        look->SetTextureSets(skinName, "none");
        CTexture* skin = skinOf(unit);
        ASSERT_NE(skin, nullptr);
        ASSERT_TRUE(skin->IsLoaded());
        ASSERT_TRUE(half->LoadMouthTexture());
        ASSERT_EQ(skin->GetWidth(), wide ? 256 : 128);
        ASSERT_EQ(half->GetMouthTexture()->GetHeight(), 64);
        platform::Surface& mouth = *half->GetMouthTexture()->GetSurface()->GetSurface();
        platform::Surface& top = *skin->GetSurface()->GetSurface();
        std::shared_ptr<platform::Surface> next = top.Attached(platform::kCapsMipMap);
        std::shared_ptr<platform::Surface> mouthNext = mouth.Attached(platform::kCapsMipMap);
        ASSERT_NE(next, nullptr);
        ASSERT_NE(mouthNext, nullptr);
        // Reference pixels: (0, 0) of the skin lies outside the mouth area, row 40 of the mouth
        // inside the open frame and row 56 inside the closed one. The two checks below make sure
        // the frames can be told apart, or the comparisons that follow would prove nothing.
        const std::uint32_t grey = PixelAt(top, 0, 0);
        const std::uint32_t green = PixelAt(mouth, 0, 40), blue = PixelAt(mouth, 0, 56);
        ASSERT_NE(green, grey);
        ASSERT_NE(blue, green);
        // Opening, closing and opening again shows that each frame overwrites the one before it in
        // the same place.
        for (bool open : {true, false, true}) {
            half->ShowMouthFrame(open, true);
            if (!wide) {
                // A skin narrower than 256 pixels has no mouth scale: nothing
                // changes, neither the pixels nor the frame shown.
                EXPECT_FALSE(half->IsMouthOpen());
                // Column 50 is where the area would start if its place were halved along with the
                // skin, and steps of 7 reach row 91, inside the rows 90..97 it would then cover.
                for (int y = 0; y < 128; y += 7)
                    EXPECT_EQ(PixelAt(top, 50, y), grey) << y;
                continue;
            }
            EXPECT_EQ(half->IsMouthOpen(), open);
            const std::uint32_t want = open ? green : blue;
            // The area is 16 pixels each way, so its corners are (100, 180) and (115, 195); the
            // four checks after these sit one pixel outside it.
            EXPECT_EQ(PixelAt(top, 100, 180), want);
            EXPECT_EQ(PixelAt(top, 115, 195), want);
            EXPECT_EQ(PixelAt(top, 99, 180), grey) << "left of the area";
            EXPECT_EQ(PixelAt(top, 116, 180), grey) << "right of the area";
            EXPECT_EQ(PixelAt(top, 100, 196), grey) << "below the area";
            EXPECT_EQ(PixelAt(top, 100, 179), grey) << "above the area";
            // The next level holds the same frame at half the place and size.
            EXPECT_EQ(PixelAt(*next, 50, 90), PixelAt(*mouthNext, 0, open ? 20 : 28));
            // On the second level the mouth is 16 x 32, with the open frame in rows 16..23 and the
            // closed one in 24..31. The 8 x 8 area starts at (50, 90), so its last pixel is (57,
            // 97) and comes from column 7 of row 23 or 31.
            EXPECT_EQ(PixelAt(*next, 57, 97), PixelAt(*mouthNext, 7, open ? 23 : 31));
            EXPECT_EQ(PixelAt(*next, 58, 90), PixelAt(*next, 0, 0)) << "right of the halved area";
        }
    }
}

TEST_F(ClientServicesTest, TheSettlementLoadsEveryUnitsMouthAndDropsThoseThatLeave) {
    CUnit* hero = MakeUnit(50, 1000000001, 0, "sample");
    CUnit* beast = MakeUnit(51, 40, 2, "beast");
    CUnit* faceless = MakeUnit(50, 1000000002, 1, "sample");
    auto* stone =
        dynamic_cast<CMapObject*>(world->GetMapObjectManager()->RegisterInstant(mapobjectkind::kStone, 41));
    ASSERT_NE(stone, nullptr);
    stone->AddRef();
    held.push_back(stone);
    // The loop adds the units and the stone alike, so the world has to pick out the units itself
    // when it loads mouths.
    for (CMapObject* o : held)
        world->AddObject(o);
    // The count is of mouths that loaded: the hero's and the beast's. The faceless unit's texture
    // is in no pack, and the stone is no unit.
    EXPECT_EQ(world->LoadUnitMouthTextures(), 2);
    EXPECT_NE(HalfOf(hero)->GetMouthTexture(), nullptr);
    EXPECT_NE(HalfOf(beast)->GetMouthTexture(), nullptr);
    EXPECT_EQ(HalfOf(faceless)->GetMouthTexture(), nullptr);

    // The server's switch to the settlement loads the mouths of the units
    // there, and a unit that leaves the settlement lets its mouth go.
    for (CUnit* unit : {hero, beast})
        HalfOf(unit)->ReleaseMouthTexture();
    // The removals below depend on this player's screen field: changing it alone, with no further
    // SwitchScreen, decides whether a leaving unit drops its mouth.
    CPlayer* player = world->GetLocalPlayer();
    ASSERT_NE(player, nullptr);
    player->screen = CWorldClient::kSettlementScreen;
    static_cast<IPlayerClientWorld&>(world->GetPlayerWorld())
        .SwitchScreen(CWorldClient::kSettlementScreen, 0);
    EXPECT_NE(HalfOf(hero)->GetMouthTexture(), nullptr);
    EXPECT_NE(HalfOf(beast)->GetMouthTexture(), nullptr);
    // The reference in held keeps the hero alive after it leaves the world, so its half can still
    // be asked.
    world->RemoveObject(hero->GetKey());
    EXPECT_EQ(HalfOf(hero)->GetMouthTexture(), nullptr);
    // Elsewhere a unit leaves with its mouth.
    player->screen = CWorldClient::kBattleScreen;
    world->RemoveObject(beast->GetKey());
    EXPECT_NE(HalfOf(beast)->GetMouthTexture(), nullptr);

    // A unit that arrives while the settlement shows comes with its mouth.
    for (int screen : {CWorldClient::kBattleScreen, CWorldClient::kSettlementScreen}) {
        SCOPED_TRACE(screen);
        player->screen = screen;
        // Clears the mouth left from an earlier step, so that a texture found after the arrival
        // can only have been loaded by it. The removal at the end of the round lets the same unit
        // arrive again.
        HalfOf(hero)->ReleaseMouthTexture();
        world->GetObjectWorld().AddObject(*hero);
        EXPECT_EQ(HalfOf(hero)->GetMouthTexture() != nullptr, screen == CWorldClient::kSettlementScreen);
        world->RemoveObject(hero->GetKey());
    }
}

TEST_F(ClientServicesTest, ShadowsTheSettingsNoLongerAllowAreFreed) {
    // A unit, a tree, a building and a stone (which counts with the buildings).
    std::vector<CMapObject*> objects = {MakeUnit(50, 1000000001, 0, "sample")};
    std::int32_t key = 20;
    // These kinds are not units, so MakeUnit cannot make them; the references are taken by hand.
    // The key serves as the x position too, which puts them at 20, 21 and 22, apart from each
    // other and from the unit.
    for (int kind : {mapobjectkind::kTree, mapobjectkind::kBuilding, mapobjectkind::kStone}) {
        auto* o = dynamic_cast<CMapObject*>(world->GetMapObjectManager()->RegisterInstant(kind, key));
        ASSERT_NE(o, nullptr);
        o->AddRef();
        held.push_back(o);
        o->SetLocalPosition({static_cast<float>(key), 8.0f, 0.0f});
        objects.push_back(o);
        ++key;
    }
    for (CMapObject* o : objects)
        world->AddObject(o);
    auto halfOf = [](CMapObject* o) { return dynamic_cast<CObject3DClientSpecific*>(o->GetHalf()); };
    struct Case {
        const char* what;
        int quality, unit, flora, building;
        std::vector<bool> freed; // unit, tree, building, stone
    };
    // Quality 0 frees every shadow whatever the three switches say; with quality 2, each switch
    // frees its own group. The building switch covers two objects here, the building and the
    // stone, so that case expects a count of 2.
    const Case cases[] = {
        {"every kind still casts", 2, 1, 1, 1, {false, false, false, false}},
        {"shadows off", 0, 1, 1, 1, {true, true, true, true}},
        {"unit shadows off", 2, 0, 1, 1, {true, false, false, false}},
        {"flora shadows off", 2, 1, 0, 1, {false, true, false, false}},
        {"building shadows off", 2, 1, 1, 0, {false, false, true, true}},
    };
    CSettings& settings = GetSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with shadows allowed and drawn again, because the case before may have
        // freed some. DrawShadow leaves each half with a shadow texture, and without one there
        // would be nothing to free or count.
        settings.shadowQuality = 2;
        settings.unitShadow = settings.floraShadow = settings.buildingShadow = 1;
        for (CMapObject* o : objects) {
            ASSERT_NE(halfOf(o), nullptr);
            halfOf(o)->DrawShadow(0);
            ASSERT_NE(halfOf(o)->GetShadowTexture(), nullptr) << o->GetClassCode();
        }
        settings.shadowQuality = c.quality;
        settings.unitShadow = c.unit;
        settings.floraShadow = c.flora;
        settings.buildingShadow = c.building;
        int expected = 0;
        for (bool f : c.freed)
            expected += f ? 1 : 0;
        EXPECT_EQ(world->DropDisabledShadows(), expected);
        // The flags in freed follow the order in which objects was filled, so a kind added to one
        // must be added at the same place in the other.
        for (std::size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(halfOf(objects[i])->GetShadowTexture() == nullptr, c.freed[i])
                << objects[i]->GetClassCode();
        // Nothing is left to free a second time.
        EXPECT_EQ(world->DropDisabledShadows(), 0);
    }
}

} // namespace
