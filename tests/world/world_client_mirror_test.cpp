// The client world fed by a real server half over the in-process link: the
// zone snapshot rebuilds it on the sample zone's map, and the object records
// keep its copies equal to what the server sent, tick by tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <list>
#include <sstream>

#include "foundation/error_report.h"
#include "foundation/text_manager.h"
#include "gamedata/item_fixtures.h"
#include "gamedata/item_manager.h"
#include "gamedata/items_database.h"
#include "gamedata/spell.h"
#include "gamedata/spell_manager.h"
#include "mapobjects/mapobject_fixtures.h"
#include "mapobjects/server_halves.h"
#include "players/game_message.h"
#include "players/player_server.h"
#include "render/texture_manager.h"
#include "services/log_channels.h"
#include "services/settings.h"
#include "test_support.h"
#include "units/unit_appearance.h"
#include "world/client_world_fixture.h"
#include "world/world_client.h"
#include "world/world_client_graphics.h"
#include "world/world_client_links.h"
#include "world/world_map_list.h"
#include "writers/figure_writer.h"
#include "writers/game_message_writer.h"
#include "writers/map_list_writer.h"
#include "writers/sample_game_data.h"
#include "writers/sample_materials.h"
#include "writers/sample_textures.h"
#include "writers/sample_zone.h"
#include "writers/text_pack_writer.h"

namespace {

using namespace mapobjecttest;

// The defaults are a snapshot that LoadMap accepts, so a test sets only the field it is about. The
// order of the fields is the order in which Snapshot writes them.
struct SnapshotFields {
    std::int32_t tick = 41;
    std::string map = std::string(writers::kSampleZoneMap) + ".mpr";
    std::string objects;
    std::vector<CMapArea> areas;
    std::int32_t sky = 0;
    bool looks = true;
};

// Writes the parts with nothing between them, so the order here is the format itself: a part moved
// or left out shifts whatever is read after it. The final seek puts the stream back at its start,
// where LoadMap begins to read.
void Snapshot(const SnapshotFields& f, CMemoryStream& s) {
    s.WriteInt32(f.tick);
    s.WriteCString(f.map.c_str());
    s.WriteCString(f.objects.c_str());
    // The count stands directly before the areas and takes four bytes. The refused snapshots
    // overwrite exactly these bytes, so an offset is worked out there from the order kept here.
    s.WriteInt32(static_cast<std::int32_t>(f.areas.size()));
    for (const CMapArea& a : f.areas)
        a.Write(s);
    s.WriteInt32(f.sky);
    if (f.looks) {
        UnitAppearanceRegistry looks(AppearanceItemLimits{});
        looks.Write(s);
    }
    s.Seek(0);
}

// The two corners go into area as x0, y0, x1, y1. The name matters too: an area called "none" is
// kept in the list but gets no exit marker.
CMapArea Exit(const char* name, float x0, float y0, float x1, float y1) {
    CMapArea a;
    a.name = name;
    a.area[0] = x0;
    a.area[1] = y0;
    a.area[2] = x1;
    a.area[3] = y1;
    return a;
}

// Created first so the client world's locator finds the server objects'
// world behind its own.
class ServerSide {
public:
    FakeObjectManager objects;
    CServerSpecificManager halves;
    // Its tick is the server's clock: BeginTick raises it and Tick hands it to the player's half
    // with the set in view.
    FakeWorld world;
    // Declared last because it takes the addresses of objects and world: members are built in
    // order and destroyed in reverse, so the scope ends while both still exist.
    WorldScope scope{&objects, &world};
};

// Holds both ends of one connection in a single process. A test loads a snapshot into the client
// world, calls Connect, changes stones between BeginTick and Tick, and then compares the two sides
// with ExpectMirror.
class ClientMirrorTest : public clientworldtest::ClientWorldFixture {
protected:
    void BeforeWorld() override {
        // The zone's files go into the maps folder of the test's own directory, where LoadMap
        // looks them up by the name in the snapshot.
        writers::WriteSampleZone((dir.path() / "maps").string());
        server = std::make_unique<ServerSide>();
    }
    void SetUp() override {
        ClientWorldFixture::SetUp();
        serverPlayer.Init();
        // The player has its half from here on but no link yet; Connect supplies that, so Tick is
        // of use only after Connect.
        serverPlayer.SetHalf(&half);
    }
    // The order matters. The half first drops what it remembers of the stones and is parted from
    // the player, then the client world goes, then the stones lose the reference taken in
    // MakeStone, and only then does the manager that registered them go with the server.
    void TearDown() override {
        half.ForgetSent();
        serverPlayer.SetHalf(nullptr);
        world.reset();
        for (TestObject* o : serverObjects)
            o->Release();
        server.reset();
        ClientWorldFixture::TearDown();
    }
    // Joins the client world to a new in-process link and gives the other end to the server's
    // player. It can be called again in one test: the client world is emptied and the sending
    // starts over.
    void Connect() {
        // Every connection gets a factory of its own. A std::list never moves its elements, so a
        // factory used for an earlier connection keeps its address when the next one is added.
        CLocalLinkFactory& factory = factories.emplace_back();
        world->ConnectLocal(factory);
        std::vector<TRefHandle<CMessageLink>> links;
        factory.TakeNewLinks(links);
        ASSERT_EQ(links.size(), 1u);
        serverLink = links[0];
        // The record of sent objects belongs to the previous connection. Without this the half
        // would take the emptied client to hold them still, and would not send them in full.
        half.ForgetSent();
        serverPlayer.SetLink(serverLink.Get());
    }
    // Makes a server stone and files it for TearDown. It is registered with -1 in place of a key,
    // so tests ask the stone for its key. The height of 0.5 is deliberate input for ExpectMirror:
    // the copy must stand at the client's ground height plus 0.5, which a height of 0 would test
    // less well.
    TestObject* MakeStone(float x, float y) {
        auto* o = static_cast<TestObject*>(server->objects.RegisterInstant(mapobjectkind::kStone, -1));
        // This reference is the fixture's own, given back in TearDown, so the pointers in
        // serverObjects stay good for the whole test even when a stone leaves the view.
        o->AddRef();
        o->AttachHalf(server->halves.RegisterInstant(70, -1));
        o->AttachHalf(server->halves.RegisterInstant(71, -1));
        o->SetModelName("rock");
        o->ResetStateBaseline();
        o->SetLocalPosition({x, y, 0.5f});
        o->MarkChanged(2);
        serverObjects.push_back(o);
        return o;
    }
    // The server's next tick begins: changes from now on are this tick's.
    void BeginTick() { ++server->world.tick; }
    // The server tick sends the set in view, then the client ticks once.
    int Tick(const std::vector<CMapObject*>& view) {
        half.UpdateObjects(view, server->world.tick);
        // A failed send gives -1, which cannot be mistaken for the client's own result: Segment
        // gives 1 for a good tick and 0 when the link has closed.
        if (!half.Flush())
            return -1;
        return world->Segment();
    }
    // The client's copies equal what the server sent.
    void ExpectMirror(const char* when) {
        const std::vector<std::int32_t>& sent = half.GetSentObjectKeys();
        // Equal counts together with a copy found for each sent key mean that the two sets are the
        // same; the loop alone would miss a copy the client should have dropped.
        EXPECT_EQ(world->GetObjects().size(), sent.size()) << when;
        for (std::int32_t key : sent) {
            CMapObject* copy = world->FindObject(key);
            ASSERT_NE(copy, nullptr) << when << " key " << key;
            auto* original = dynamic_cast<CMapObject*>(server->objects.FindInstant(key));
            ASSERT_NE(original, nullptr);
            EXPECT_EQ(copy->GetType(), original->GetType()) << when;
            // Positions are compared exactly, not within a tolerance: the coordinates must arrive
            // as the same floats the server holds.
            EXPECT_EQ(copy->GetLocalPosition().x, original->GetLocalPosition().x) << when << " key " << key;
            EXPECT_EQ(copy->GetLocalPosition().y, original->GetLocalPosition().y) << when << " key " << key;
            // Heights travel as heights above the ground (the server's ground is 0 here).
            EXPECT_EQ(copy->GetLocalPosition().z,
                      world->GetGroundHeight(copy->GetLocalPosition().x, copy->GetLocalPosition().y) +
                          original->GetLocalPosition().z)
                << when << " key " << key;
            // The components are compared one by one, so the negated quaternion would fail here
            // although it stands for the same rotation.
            const Quaternion& a = copy->GetLocalOrientation();
            const Quaternion& b = original->GetLocalOrientation();
            EXPECT_TRUE(a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z) << when << " key " << key;
            EXPECT_EQ(copy->GetFlags() & kMapObjectHidden, original->GetFlags() & kMapObjectHidden) << when;
            // Filed in the cell of its position.
            int column = 0, row = 0;
            const Vector3 p = copy->GetLocalPosition();
            // A position for which CellOf finds no cell is left out of this check; for the others
            // the copy must be in the list of that one cell.
            if (world->GetGrid().CellOf(p.x, p.y, column, row)) {
                const auto& cell = world->GetGrid().Cell(column, row);
                EXPECT_NE(std::find(cell.begin(), cell.end(), copy), cell.end()) << when << " key " << key;
            }
        }
    }

    std::unique_ptr<ServerSide> server;
    // Each entry stands for one reference held by the fixture, whether or not the stone is still
    // in the set being sent.
    std::vector<TestObject*> serverObjects;
    std::list<CLocalLinkFactory> factories;
    TRefHandle<CMessageLink> serverLink;
    CPlayerServer half;
    CPlayer serverPlayer;
};

// ---- the zone snapshot ----

TEST_F(ClientMirrorTest, SnapshotLoadsTheSampleZone) {
    SnapshotFields f;
    f.areas = {Exit("none", 0, 0, 10, 10), Exit("gz02", 100, 0, 120, 20)};
    // Becomes a relighting interval of 15 ticks below, in line with 1000 / 66 = 15 in whole
    // numbers.
    GetSettings().terrainLightingFreq = 1000;
    CMemoryStream s;
    Snapshot(f, s);
    ASSERT_EQ(world->LoadMap(s), 1);
    ASSERT_TRUE(world->GetTerrain()->IsLoaded());
    EXPECT_EQ(world->GetTickCount(), 41);
    EXPECT_EQ(world->GetTerrainSet(), "tolvar");
    EXPECT_EQ(world->GetTicksSinceMapLoad(), 0);
    // Grid cells are 16 units wide. The width is rounded to a whole number before the division, so
    // a float just under 128 still gives 8 columns, not 7.
    const int side = static_cast<int>(std::nearbyint(world->GetTerrain()->GetMapWidth())) / 16;
    EXPECT_GT(side, 0);
    EXPECT_EQ(world->GetGrid().GetColumns(), side);
    EXPECT_EQ(world->GetSecondGrid().GetColumns(), side);
    ASSERT_EQ(world->GetExitAreas().size(), 2u);
    // One marker per area, in the same order: false for the area named "none", true for "gz02".
    EXPECT_EQ(world->GetExitMarkers(), (std::vector<bool>{false, true}));
    EXPECT_EQ(world->GetTerrain()->GetRelightInterval(), 15);
    // The ground now answers, clamped to the map.
    const float w = world->GetTerrain()->GetMapWidth();
    // Both coordinates lie outside the map on purpose. The x of -5 is pulled up to 0 and the y of
    // 1000 down to the width less one.
    EXPECT_EQ(world->GetGroundHeight(-5.0f, 1000.0f), world->GetTerrain()->GetHeight(0.0f, w - 1.0f, 0));
    EXPECT_TRUE(messages.empty());

    // The camera's view of the map and the objects near it.
    float width = 0, height = 0;
    ASSERT_TRUE(world->GetTerrainSize(width, height));
    EXPECT_EQ(width, world->GetTerrain()->GetMapWidth());
    // The rest needs a connected client, since camera queries answer from the client's copies and
    // not from the server's stones.
    BeginTick();
    TestObject* stone = MakeStone(30, 30);
    Connect();
    ASSERT_EQ(Tick({stone}), 1);
    std::vector<CameraObjectInfo> seen;
    // The stone at (30, 30) is about 2.8 units from (28, 28), well within 16. From (80, 80),
    // queried next, it is about 71 units away and must not be listed.
    world->CollectCameraObjects({28, 28, 0}, 16, seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].key, stone->GetKey());
    EXPECT_EQ(seen[0].position.x, 30.0f);
    seen.clear();
    world->CollectCameraObjects({80, 80, 0}, 16, seen);
    EXPECT_TRUE(seen.empty());
    CameraObjectInfo one;
    // Looking up by key has no distance limit, and an unknown key gives false.
    EXPECT_TRUE(world->FindCameraObject(stone->GetKey(), one));
    EXPECT_EQ(one.position.y, 30.0f);
    EXPECT_FALSE(world->FindCameraObject(stone->GetKey() + 1000, one));
}

// The hooks all append to one list, so a single comparison checks both that each was called once
// and that they came in the right order.
TEST_F(ClientMirrorTest, TheMapLoadTellsTheFlowMutesAndDropsTheLastZonesCompositions) {
    std::vector<std::string> steps;
    world->GetHooks().zoneMapLoaded = [&steps] { steps.push_back("flow"); };
    world->GetHooks().muteSounds = [&steps] { steps.push_back("mute"); };
    world->GetHooks().ensureZone = [&steps](const std::string& map, const std::string&) {
        steps.push_back("zone " + map);
    };
    std::vector<std::vector<int>> restored;
    world->GetHooks().restoreVolumes = [&restored](int sfx, int speech, int stream) {
        restored.push_back({sfx, speech, stream});
    };
    GetSettings().audioSfx = 70;
    GetSettings().audioSpeech = 55;
    GetSettings().audioStreaming = 40;
    // A composition the last zone's looks left behind.
    CTextureManager* textures = world->GetGraphics().GetTextureManager();
    ASSERT_NE(textures, nullptr);
    CCompositionRequest request;
    const std::uint8_t description[] = {1};
    request.description.Assign(description, 1);
    request.layerNames = {"layer_skin.mmp"};
    request.side = 128;
    std::string out;
    ASSERT_EQ(textures->BuildComposedTexture(out, request, "prot1p", "prot1p", 3, 0, 0x5551), 1);
    const std::filesystem::path composed = dir.path() / "textures" / "prot1p.mmp";
    // The file must be seen to exist first, otherwise its absence after the load would prove
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(composed));

    CMemoryStream s;
    Snapshot(SnapshotFields{}, s);
    ASSERT_EQ(world->LoadMap(s), 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"flow", "mute",
                                               std::string("zone ") + writers::kSampleZoneMap + ".mpr"}));
    EXPECT_FALSE(std::filesystem::exists(composed));
    // The volumes come back on the tenth tick, once, from the settings.
    for (int tick = 1; tick <= 12; ++tick) {
        world->Segment();
        // The loop runs two ticks past the restoring one, so a second restore on tick 11 or 12
        // would raise the count to 2 and fail.
        EXPECT_EQ(restored.size(), tick < CWorldClient::kVolumeTick ? 0u : 1u) << tick;
    }
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0], (std::vector<int>{70, 55, 40}));
}

// Only a sky of 1 counts as a dungeon; 0 and 2 both give the open reverb. The three loads run in
// one world, so the last one also shows the reverb changing back from one zone to the next.
TEST_F(ClientMirrorTest, TheMapLoadGivesTheZoneItsReverbAfterMutingAndBeforeTheZoneLoads) {
    std::vector<std::string> steps;
    world->GetHooks().muteSounds = [&steps] { steps.push_back("mute"); };
    world->GetHooks().zoneReverb = [&steps](bool dungeon) {
        steps.push_back(dungeon ? "reverb dungeon" : "reverb open");
    };
    world->GetHooks().ensureZone = [&steps](const std::string&, const std::string&) { steps.push_back("zone"); };
    for (const auto& [sky, reverb] : std::vector<std::pair<std::int32_t, const char*>>{
             {1, "reverb dungeon"}, {0, "reverb open"}, {2, "reverb open"}}) {
        SCOPED_TRACE(sky);
        // The hooks keep appending through all the loads, so the steps of the previous zone have
        // to go first.
        steps.clear();
        SnapshotFields f;
        f.sky = sky;
        CMemoryStream s;
        Snapshot(f, s);
        ASSERT_EQ(world->LoadMap(s), 1);
        EXPECT_EQ(steps, (std::vector<std::string>{"mute", reverb, "zone"}));
    }
    // A snapshot that cannot be read changes no reverb.
    steps.clear();
    // This snapshot ends after the tick and has no map name.
    CMemoryStream cut;
    cut.WriteInt32(41);
    EXPECT_EQ(world->LoadMap(cut), 0);
    // Muting happens before the snapshot is read, so it is recorded even for a load that fails,
    // while the reverb and the zone steps are not reached.
    EXPECT_EQ(steps, (std::vector<std::string>{"mute"}));
}

TEST_F(ClientMirrorTest, VoiceConditionsFollowTheZonesIslandAndSky) {
    // Time and precipitation are held fixed so that the sky is the only input that changes between
    // the cases.
    world->SetTime(12.0f);
    world->SetPrecipitation(0);
    // A zone the map list does not know is on the island "tolvar".
    for (const auto& [sky, bit] :
         std::vector<std::pair<std::int32_t, int>>{{1, 0x400}, {0, 0x200}, {2, 0x200}}) {
        SnapshotFields f;
        f.sky = sky;
        CMemoryStream s;
        Snapshot(f, s);
        ASSERT_EQ(world->LoadMap(s), 1);
        // The whole mask is compared, so a stray bit fails too. A sky of 1 gives 0x10 | 0x80 |
        // 0x400 | 0x2000 = 0x2490, the others 0x2290.
        EXPECT_EQ(world->GetVoiceConditions(nullptr), 0x10 | 0x80 | bit | 0x2000) << sky;
    }
}

TEST_F(ClientMirrorTest, VoiceConditionsNameTheIslandOfTheZone) {
    // Zones of the campaign's map list on islands named in any letter case.
    textwriter::TextPackWriter pack;
    pack.AddEntry("voicezones.txt", writers::MapListWriter()
                                        .Zone("vcTolvar", "Tolvar", "game")
                                        .Zone("vcEnnsk", "Ennsk", "game")
                                        .Zone("vcDravholm", "DRAVHOLM", "game")
                                        .Zone("vcTolvarh", "tolvarh", "game")
                                        .Zone("vcArdan", "Ardan", "game")
                                        .Text());
    const std::string path = (dir.path() / "voicezones.res").string();
    pack.WriteFile(path);
    CTextManager texts;
    ASSERT_EQ(texts.AddPack(path.c_str()), 1);
    ASSERT_TRUE(GetWorldMapList().ParseFile(texts, "voicezones.txt"));
    world->SetTime(12.0f);
    world->SetPrecipitation(0);
    // The part of the mask that is the same for all the zones, 0x2280: a sky of 0 with the time
    // and precipitation set above.
    const int rest = 0x80 | 0x200 | 0x2000;
    struct Case {
        const char* zone;
        const char* set;
        int bit;
    };
    // The names must match whole but in any letter case: "DRAVHOLM" gets its bit, while "tolvarh"
    // gets none although it begins with "tolvar". "Ardan" is a listed island without a bit, and a
    // zone not in the list falls back to "tolvar".
    const Case cases[] = {
        {"vcTolvar", "tolvar", 0x10}, {"vcEnnsk", "ennsk", 0x20}, {"vcDravholm", "dravholm", 0x40},
        {"vcTolvarh", "tolvarh", 0},  {"vcArdan", "ardan", 0},    {"vcUnlisted", "tolvar", 0x10},
    };
    std::string zone;
    // Each pass loads the same map file; only the name given by this hook picks the entry of the
    // map list.
    world->GetHooks().getZoneName = [&] { return zone; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        zone = c.zone;
        CMemoryStream s;
        Snapshot(SnapshotFields{}, s);
        ASSERT_EQ(world->LoadMap(s), 1);
        EXPECT_EQ(world->GetTerrainSet(), c.set);
        EXPECT_EQ(world->GetVoiceConditions(nullptr), c.bit | rest);
    }
    // The hook refers to the local zone string, while the world lives on until TearDown, so it is
    // taken out before the string goes.
    world->GetHooks().getZoneName = nullptr;
}

TEST_F(ClientMirrorTest, ShortRelightingPeriodsAreAtLeastOneTick) {
    // The expected values agree with whole-number division by 66, raised to at least 1: 200 / 66
    // gives 3, 66 / 66 gives 1, and 65 / 66 gives 0, which becomes 1.
    for (const auto& [freq, ticks] : std::vector<std::pair<int, int>>{{10, 1}, {65, 1}, {66, 1}, {200, 3}}) {
        GetSettings().terrainLightingFreq = freq;
        CMemoryStream s;
        Snapshot(SnapshotFields{}, s);
        ASSERT_EQ(world->LoadMap(s), 1);
        EXPECT_EQ(world->GetTerrain()->GetRelightInterval(), ticks) << freq;
    }
}

// A good zone with one stone in it is set up first, so that a refused load that had already begun
// to clear the world would show as a lost stone or a changed grid.
TEST_F(ClientMirrorTest, RefusedSnapshotsLeaveTheWorldAsItWas) {
    CMemoryStream good;
    Snapshot(SnapshotFields{}, good);
    ASSERT_EQ(world->LoadMap(good), 1);
    BeginTick();
    TestObject* stone = MakeStone(5, 5);
    Connect();
    ASSERT_EQ(Tick({stone}), 1);
    ASSERT_NE(world->FindObject(stone->GetKey()), nullptr);
    const int columns = world->GetGrid().GetColumns();

    struct Case {
        const char* name;
        SnapshotFields fields;
        int cut; // bytes taken off the end, or -1 for a count patched in
        std::int32_t count;
    };
    // Takes the good defaults and applies one change, so each case has a single reason to be
    // refused.
    auto with = [](auto change) {
        SnapshotFields f;
        change(f);
        return f;
    };
    // The names may not carry a folder, a drive or a step upwards, and the map may not be empty.
    // The bad counts are patched in because Snapshot always writes the true one: no areas are
    // written, so even a count of 3 promises more than the stream holds.
    const std::vector<Case> cases = {
        {"path", with([](SnapshotFields& f) { f.map = "../greenfold.mpr"; }), 0, 0},
        {"folder", with([](SnapshotFields& f) { f.map = "maps/greenfold.mpr"; }), 0, 0},
        {"backslash", with([](SnapshotFields& f) { f.map = "x\\greenfold.mpr"; }), 0, 0},
        {"drive", with([](SnapshotFields& f) { f.map = "C:greenfold.mpr"; }), 0, 0},
        {"absolute", with([](SnapshotFields& f) { f.map = "/etc/passwd"; }), 0, 0},
        {"empty", with([](SnapshotFields& f) { f.map = ""; }), 0, 0},
        {"object file", with([](SnapshotFields& f) { f.objects = "../x.mob"; }), 0, 0},
        {"cut", SnapshotFields{}, 5, 0},
        {"huge count", SnapshotFields{}, -1, 0x7FFFFFFF},
        {"negative count", SnapshotFields{}, -1, -2},
        {"count beyond the bytes", SnapshotFields{}, -1, 3},
    };
    for (const Case& c : cases) {
        CMemoryStream s;
        Snapshot(c.fields, s);
        std::vector<std::uint8_t> bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
        if (c.cut > 0)
            bytes.resize(bytes.size() - static_cast<std::size_t>(c.cut));
        if (c.cut < 0) {
            // The count follows the tick and the two names.
            const std::size_t at = 4 + c.fields.map.size() + 1 + c.fields.objects.size() + 1;
            // The lowest byte goes first, so -2 is stored as FE FF FF FF.
            for (int i = 0; i < 4; ++i)
                bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.count >> (8 * i));
        }
        CMemoryStream bad;
        bad.Write(bytes.data(), static_cast<int>(bytes.size()));
        bad.Seek(0);
        EXPECT_EQ(world->LoadMap(bad), 0) << c.name;
        EXPECT_NE(world->FindObject(stone->GetKey()), nullptr) << c.name;
        EXPECT_EQ(world->GetGrid().GetColumns(), columns) << c.name;
    }
    // A refused snapshot is reported by the result alone; nothing is shown to the user, unlike a
    // well-formed snapshot whose map file is missing.
    EXPECT_TRUE(messages.empty());
}

// Here the snapshot travels the whole way, squeezed and sent over the link and read by Segment,
// because closing the link is part of what is tested and a direct LoadMap call would not show it.
TEST_F(ClientMirrorTest, AMissingMapIsShownAndTheLinkCloses) {
    Connect();
    SnapshotFields f;
    f.map = "nosuchmap.mpr";
    CMemoryStream payload;
    Snapshot(f, payload);
    CMemoryStream message;
    message.WriteUInt8(0x02);
    // The snapshot is embedded in the message behind the leading byte, and the whole is then
    // squeezed as one.
    WriteEmbeddedStream(message, payload.GetBuffer(), static_cast<std::uint32_t>(payload.GetSize()));
    CMemoryStream squeezed;
    CLzCodec codec;
    ASSERT_TRUE(SqueezeMessage(message, codec, squeezed, 1 << 20));
    ASSERT_TRUE(serverLink->Send(squeezed));
    std::ostringstream log;
    // The log writes into a local buffer during this one call. The old buffer is put back before
    // any assertion that could leave the test, so the log never points at a destroyed stream.
    std::streambuf* saved = NetLog.rdbuf(log.rdbuf());
    EXPECT_EQ(world->Segment(), 0);
    NetLog.rdbuf(saved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Can't load terrain or map file \"" + GetSettings().workPath + "maps\\nosuchmap.mpr\".\n");
    EXPECT_NE(log.str().find(CWorldClient::kParseFailureText), std::string::npos);
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(world->IsConnectionLost());
}

TEST_F(ClientMirrorTest, AnEmptyItemsMessageOnlyUnpins) {
    // A stream with no bytes at all counts as success, not as a list cut short.
    CMemoryStream empty;
    EXPECT_EQ(world->LoadItemsAndSpells(empty), 1);
    EXPECT_EQ(world->GetItemManager()->GetInstantCount(), 0);
    // A replacement of an unknown kind fails and creates nothing.
    CMemoryStream bad;
    bad.WriteUInt8(1);
    bad.WriteInt32(5);
    bad.WriteInt32(0x7777);
    bad.WriteInt32(0);
    bad.WriteUInt8(0);
    EXPECT_EQ(world->ReplaceItemsAndSpells(bad), 0);
    EXPECT_EQ(world->GetSpellManager()->GetInstantCount(), 0);
    // An end mark for both managers replaces nothing and succeeds.
    CMemoryStream none;
    none.WriteUInt8(0);
    none.WriteUInt8(0);
    EXPECT_EQ(world->ReplaceItemsAndSpells(none), 1);
}

// Both kinds of object travel in one list, and each record ends up in the manager that makes its
// kind. The cases share one world, so each is followed by an empty message that clears both
// managers.
TEST_F(ClientMirrorTest, ThePlayersObjectListFillsTheItemAndSpellManagers) {
    const auto itemsImage = gamedatatest::SampleItemsImage();
    ASSERT_TRUE(GetItemsDatabase().ReadImage(itemsImage.data(), itemsImage.size()));
    // The server's own items and spells, written as it sends a player's objects.
    CItemManager serverItems;
    CSpellManager serverSpells;
    CBaseObject* loot = serverItems.RegisterInstant(kItemKindLoot, 40);
    CBaseObject* spell = serverSpells.RegisterInstant(kSpellKindCode, 41);
    ASSERT_NE(loot, nullptr);
    ASSERT_NE(spell, nullptr);
    // A value set by hand shows that the object's own data is carried over, not just its key and
    // kind.
    loot->SetUserWord(7);
    CMemoryStream list;
    CWorld::WriteObjectList(list, {loot, spell});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int result;
        int items, spells;
    };
    const std::vector<std::uint8_t> good(list.GetBuffer(), list.GetBuffer() + list.GetSize());
    // The record by hand: mark 1, key 9, kind 0x7777 with the lowest byte first, a zero word, and
    // the end mark of the list.
    std::vector<std::uint8_t> unknown = {1, 9, 0, 0, 0, 0x77, 0x77, 0, 0, 0, 0, 0, 0, 0};
    // Reading is not undone on failure: the list cut by two bytes gives 0, yet both objects are
    // already in their managers. The unknown kind and the bad mark fail before anything is made.
    const Case cases[] = {
        {"the server's empty list", {0}, 1, 0, 0},
        {"an item and a spell", good, 1, 1, 1},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 2), 0, 1, 1},
        {"a kind neither manager makes", unknown, 0, 0, 0},
        {"a record mark that is neither 0 nor 1", {2}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CMemoryStream in;
        in.Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
        in.Seek(0);
        EXPECT_EQ(world->LoadItemsAndSpells(in), c.result) << c.what;
        EXPECT_EQ(world->GetItemManager()->GetInstantCount(), c.items) << c.what;
        EXPECT_EQ(world->GetSpellManager()->GetInstantCount(), c.spells) << c.what;
        if (c.result == 1 && c.items == 1) {
            CBaseObject* copy = world->GetItemManager()->FindInstant(40);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->GetType(), kItemKindLoot);
            EXPECT_EQ(copy->GetUserWord(), 7);
            ASSERT_NE(world->GetSpellManager()->FindInstant(41), nullptr);
            EXPECT_EQ(world->GetSpellManager()->FindInstant(41)->GetType(), kSpellKindCode);
        }
        // The next message starts from empty managers.
        CMemoryStream empty;
        // Must work after failed lists as well, since the cut one leaves two instances behind.
        EXPECT_EQ(world->LoadItemsAndSpells(empty), 1);
        EXPECT_EQ(world->GetItemManager()->GetInstantCount(), 0) << c.what;
        EXPECT_EQ(world->GetSpellManager()->GetInstantCount(), 0) << c.what;
    }
    // The instances go back to the managers that made them before the items database is emptied.
    // The database is shared by the whole process, so it is not left filled for other tests.
    serverItems.UnregisterInstant(loot);
    serverSpells.UnregisterInstant(spell);
    GetItemsDatabase().Clear();
}

// Guards the order inside a replacement: if the held instance were let go before the new kind is
// known to be possible, a bad record would cost the client an item or spell it still uses.
TEST_F(ClientMirrorTest, AReplacementOfAKindNoManagerTakesKeepsTheHeldInstance) {
    const auto itemsImage = gamedatatest::SampleItemsImage();
    ASSERT_TRUE(GetItemsDatabase().ReadImage(itemsImage.data(), itemsImage.size()));
    CItemManager serverItems;
    CSpellManager serverSpells;
    CBaseObject* loot = serverItems.RegisterInstant(kItemKindLoot, 40);
    CBaseObject* spell = serverSpells.RegisterInstant(kSpellKindCode, 41);
    ASSERT_NE(loot, nullptr);
    ASSERT_NE(spell, nullptr);
    // A record of the key with another kind, and an empty list.
    auto record = [](std::int32_t key, std::int32_t kind) {
        std::vector<std::uint8_t> r = {1};
        for (std::int32_t v : {key, kind, 0})
            for (int i = 0; i < 4; ++i)
                r.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        r.push_back(0);
        return r;
    };
    const std::vector<std::uint8_t> none = {0};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> spells, items;
    };
    // The spells' list and the items' list are each served by their own manager, so a kind that is
    // valid in the other list is refused just like one that nobody makes.
    const Case cases[] = {
        {"a spell's key, a kind nobody makes", record(41, 0x7777), none},
        {"a spell's key, an item's kind", record(41, kItemKindLoot), none},
        {"an item's key, a kind nobody makes", none, record(40, 0x7777)},
        {"an item's key, a spell's kind", none, record(40, kSpellKindCode)},
    };
    for (const Case& c : cases) {
        // The instances the client holds: one spell, one item, each pinned.
        CMemoryStream held;
        // Two separate lists, spells before items; the message under test below is put together in
        // the same order.
        CWorld::WriteObjectList(held, {spell});
        CWorld::WriteObjectList(held, {loot});
        ASSERT_EQ(world->ReplaceItemsAndSpells(held), 1) << c.what;
        CBaseObject* heldSpell = world->GetSpellManager()->FindInstant(41);
        CBaseObject* heldItem = world->GetItemManager()->FindInstant(40);
        ASSERT_NE(heldSpell, nullptr);
        ASSERT_NE(heldItem, nullptr);

        CMemoryStream in;
        in.Write(c.spells.data(), static_cast<int>(c.spells.size()));
        in.Write(c.items.data(), static_cast<int>(c.items.size()));
        EXPECT_EQ(world->ReplaceItemsAndSpells(in), 0) << c.what;
        // The pointers are compared, so an instance dropped and made again with the same key and
        // kind would not do.
        EXPECT_EQ(world->GetSpellManager()->FindInstant(41), heldSpell) << c.what;
        EXPECT_EQ(world->GetItemManager()->FindInstant(40), heldItem) << c.what;
        EXPECT_EQ(heldSpell->GetType(), kSpellKindCode) << c.what;
        EXPECT_EQ(heldItem->GetType(), kItemKindLoot) << c.what;
        // One reference is the client's own pin. A 0 or a 2 here would mean that the failed
        // replacement had dropped it or added another.
        EXPECT_EQ(heldSpell->GetRefCount(), 1) << c.what;
        EXPECT_EQ(heldItem->GetRefCount(), 1) << c.what;
        EXPECT_EQ(world->GetSpellManager()->GetInstantCount(), 1) << c.what;
        EXPECT_EQ(world->GetItemManager()->GetInstantCount(), 1) << c.what;
        CMemoryStream empty;
        // Lets go of the held pair so that the next case starts with fresh instances.
        EXPECT_EQ(world->LoadItemsAndSpells(empty), 1);
    }
    serverItems.UnregisterInstant(loot);
    serverSpells.UnregisterInstant(spell);
    GetItemsDatabase().Clear();
}

// ---- the mirror ----

TEST_F(ClientMirrorTest, CopiesEqualTheServersSentSetTickByTick) {
    CMemoryStream s;
    Snapshot(SnapshotFields{}, s);
    ASSERT_EQ(world->LoadMap(s), 1);
    Connect();
    BeginTick();
    std::vector<CMapObject*> view;
    // Twelve stones from (4, 6), 9 apart in x up to 103 and on five rows in y up to 34, so they
    // begin in several grid cells.
    for (int i = 0; i < 12; ++i)
        view.push_back(
            MakeStone(4.0f + 9.0f * static_cast<float>(i), 6.0f + 7.0f * static_cast<float>(i % 5)));
    // One hidden stone, so that the comparison of the hidden flag also meets a set one.
    view[3]->SetFlags(view[3]->GetFlags() | kMapObjectHidden);
    view[3]->MarkChanged(2);
    for (int t = 1; t <= 100; ++t) {
        if (t > 1)
            BeginTick();
        // Every tick a few stones move and turn, some across cells.
        for (std::size_t i = 0; i < view.size(); ++i)
            if ((static_cast<std::size_t>(t) + i) % 4 == 0) {
                // Three of the twelve stones reach this on any tick, and each stone every fourth
                // tick: on tick 1 they are 3, 7 and 11. The others stay as they are and must keep
                // their copies without a change.
                Vector3 p = view[i]->GetLocalPosition();
                // The remainder keeps the stones below 120 on both axes and makes some jump back
                // to the low edge: stone 11 starts at x = 103, and its fifth move takes it from
                // 117 to 0.5, far from its old cell.
                p.x = std::fmod(p.x + 3.5f, 120.0f);
                p.y = std::fmod(p.y + 1.25f * static_cast<float>(i % 3), 120.0f);
                view[i]->SetLocalPosition(p);
                Quaternion q;
                QuaternionFromAxisAngle(q, {0, 0, 1}, 0.1f * static_cast<float>(t + static_cast<int>(i)));
                view[i]->SetLocalOrientation(q);
                view[i]->MarkChanged(2);
            }
        ASSERT_EQ(Tick(view), 1) << t;
        if (t == 1 || t == 10 || t == 100)
            ExpectMirror(t == 1 ? "tick 1" : t == 10 ? "tick 10" : "tick 100");
    }
    // Removed on the server: gone on the client one tick later.
    const std::int32_t gone = view[5]->GetKey();
    view.erase(view.begin() + 5);
    BeginTick();
    ASSERT_EQ(Tick(view), 1);
    EXPECT_EQ(world->FindObject(gone), nullptr);
    ExpectMirror("after a removal");

    // A second connection empties the world, and the server's sets start again.
    Connect();
    // Checked before any tick: connecting by itself empties the world.
    EXPECT_TRUE(world->GetObjects().empty());
    BeginTick();
    // Nothing moves on this tick, so the eleven stones arrive only because Connect made the half
    // forget what it had sent.
    ASSERT_EQ(Tick(view), 1);
    ExpectMirror("after reconnecting");
    EXPECT_EQ(world->GetObjects().size(), view.size());

    // A damaged message closes the link; the world and the program go on.
    ExpectDamagedMessageClosesTheLink(*serverLink.Get(), 64, 0);
    // Losing the link does not clear the copies; it is the next connection that does.
    EXPECT_EQ(world->GetObjects().size(), view.size());
}

} // namespace
