// The battle screen's portrait row over the sample heads, faces and HUD
// picture on the software OpenGL driver, with a fake client world, a fake
// frame time and the interface's generator reseeded: where portraits stand,
// what the bars, faces, flashes and heads show frame by frame, the camera
// marker, the clicks and moves that reach the battle screen, and pixels of
// a drawn portrait.
#include "ui/ingame/portrait_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle_world_fake.h"
#include "foundation/random.h"
#include "models/interface_figure.h"
#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "render/texture.h"
#include "services/settings.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"
#include "ui/interface3d.h"
#include "world/client_world_fixture.h"
#include "writers/sample_battle_hud.h"
#include "writers/sample_portraits.h"

namespace {

using battletest::FakeBattleWorld;
using battletest::FakeUnit;

constexpr float kPi = 3.1415927f;

// Channels are signed so that differences can go below zero in Near and so that -1 can stand for a
// pixel CellPixel could not read.
struct Rgb {
    int r, g, b;
};

::testing::AssertionResult Near(Rgb got, std::uint32_t want, int tolerance) {
    // The top byte of `want` is dropped, so alpha takes no part in the comparison. Against
    // 0xFFFFFF a tolerance of 8 accepts channels down to 247.
    const Rgb w{int(want >> 16 & 0xFF), int(want >> 8 & 0xFF), int(want & 0xFF)};
    if (std::abs(got.r - w.r) <= tolerance && std::abs(got.g - w.g) <= tolerance &&
        std::abs(got.b - w.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << got.r << "," << got.g << "," << got.b << " want " << w.r << "," << w.g << "," << w.b;
}

::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b) {
    // q and -q are one rotation.
    const float dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // Both arguments must be unit quaternions. The dot product is then the cosine of half the
    // angle between them, so a tolerance of 1e-4 lets through rotations about 0.028 rad (1.6
    // degrees) apart. Offsets smaller than that cannot be told from no offset here.
    if (std::fabs(std::fabs(dot) - 1.0f) < 1e-4f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.w << "," << a.x << "," << a.y << "," << a.z << ") vs ("
                                         << b.w << "," << b.x << "," << b.y << "," << b.z << ")";
}

Quaternion Turn(float angle, const Vector3& axis) {
    Quaternion q;
    return QuaternionFromAngleAxis(q, angle, axis);
}

// Quaternion products do not commute, so the argument order matters in each expected value built
// with this: the rest or eased orientation goes left, the tilt or animation offset goes right. The
// multiplication writes into a copy, which leaves `right` as it was.
Quaternion Product(const Quaternion& left, const Quaternion& right) {
    Quaternion q = right;
    return QuaternionMultiply(q, left);
}

// Stands in for the program around the interface. It offers no boxes or tutorial screens, keeps
// each cursor shape in the order set so that a test can look at the last one, and lets a test
// switch the pause by writing `paused` directly.
class RowShell : public IInterfaceShell {
public:
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D&) override { return nullptr; }
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D&, const CTutorialRequest&) override {
        return nullptr;
    }
    void SetCursorShape(int shape) override { shapes.push_back(shape); }
    bool IsPaused() override { return paused; }
    void SetPaused(bool p) override { paused = p; }
    std::vector<int> shapes;
    bool paused = false;
};

class OpenGLBase : public ::testing::Test {
protected:
    void SetUp() override { SetGraphics3DSource(nullptr); }
};

// The fixture joins a real device, a real interface and the world's own graphics managers with a
// fake battle world. A test fills world_, opens a battle screen with Start, and from then on
// changes world_ and calls Frame; the row picks the changes up in that update.
class PortraitRowTest : public clientworldtest::ClientWorldFixtureOn<OpenGLBase> {
protected:
    void SetUp() override {
        ClientWorldFixtureOn::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so without this
        // check the code below would go on with a half-made world.
        if (HasFatalFailure())
            return;
        ASSERT_NE(testdevice::SharedWindow(), nullptr);
        CSettings video;
        // Windowed, 800 by 600. The pixel and portrait positions expected by the tests follow from
        // this size, for example the row's centre at x 400.
        video.fullScreen = 0;
        video.videoWidth = 800;
        video.videoHeight = 600;
        video.videoColorDepth = 32;
        video.drawingTarget = -1;
        device_.Create(testdevice::SharedWindow(), video);
        // The flag is added to those Create left set, not put in their place.
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        // Black is what the drawing test expects wherever nothing was painted.
        device_.SetClearColor(0);
        ASSERT_EQ(device_.ResetView(ViewRect{0, 0, 800, 600}), 1);
        // The device has to exist by now, and the managers lent to ui_ below are taken from the
        // world's graphics after this call.
        world->InitGraphics(device_.GetDirect3DDevice());
        ui_.Create(shell_, 800, 600, dir.path().string());
        CClientGraphics& graphics = world->GetGraphics();
        // The interface gets plain pointers to managers that belong to the world, and one to
        // device_. TearDown therefore has to take the interface down before either of them.
        ui_.graphics.textures = graphics.GetTextureManager();
        ui_.graphics.materials = graphics.GetMaterialManager();
        ui_.graphics.figures = graphics.GetFigureManager();
        ui_.graphics.device = &device_;
    }
    // The order runs from users to owners: screens first, then the interface that holds pointers
    // into the world's graphics and to the device, then the world, then the device the world's
    // graphics were set up with, and the base fixture last.
    void TearDown() override {
        ui_.CloseAllScreens();
        ui_.Destroy();
        world.reset();
        device_.Destroy();
        ClientWorldFixtureOn::TearDown();
    }

    // A human hero at a pick rectangle off the row, with face `face` and head `head`.
    static FakeUnit Hero(const std::string& name, int face, int head, int x) {
        FakeUnit u;
        u.name = name;
        u.x1 = x;
        u.x2 = x + 40;
        u.y1 = 100;
        u.y2 = 140;
        // Full bars at the start, so that the first update sees no loss of hit points and nothing
        // flashes.
        u.look.hitPoints = u.look.maxHitPoints = 100;
        u.look.mana = u.look.maxMana = 60;
        u.look.model = "unhuma";
        // 0.5 selects the "me" body shape, which the head figure names in the tests count on.
        u.look.body = 0.5f;
        u.look.hasPrototype = true;
        u.look.faceNumber = face;
        u.look.headNumber = head;
        return u;
    }
    // Heroes 11, 12, 13 with faces 1, 2, 3 and head numbers 0, 1, 2.
    void AddHeroes(int count) {
        // Pick rectangles are 40 wide and 60 apart (100 to 140, 160 to 200, 220 to 260), so no two
        // heroes overlap. Head numbers count from 0 while the figure names count from 1: hero 11
        // has head number 0 and shows figure number 1.
        for (int i = 0; i < count; ++i) {
            const std::int32_t key = 11 + i;
            world_.units[key] = Hero("Hero" + std::to_string(i + 1), i + 1, i, 100 + 60 * i);
            world_.records.push_back({key, false});
        }
    }
    // Opens a battle screen over world_ as it stands. The row gets its portraits later, from
    // NotifyHeroAdded or from the first Frame, so a test may still change things between the two.
    CBattleScreen* Start() {
        auto screen = std::make_unique<CBattleScreen>(&ui_, world_, nullptr);
        // The pointer is taken before the move below, after which ui_ owns the screen and the
        // local unique_ptr is empty.
        screen_ = screen.get();
        std::uint32_t seed[CRandom::kSize] = {};
        for (int i = 0; i < CRandom::kSize; ++i)
            seed[i] = static_cast<std::uint32_t>(i * 7919 + 1);
        // A fixed seed makes the nod delays and idle looks the same on each run. It is set before
        // the screen goes to the interface, so that nothing is drawn from another state first.
        screen_->GetRandom().SeedWith(seed);
        ui_.SetScreen(std::move(screen));
        return screen_;
    }
    // The row returned belongs to the screen, so the reference ends with CloseAllScreens. Rebuilds
    // inside the same screen keep it valid, but figures fetched from it earlier may have been
    // replaced.
    CHeroPortraitRow& StartWithHeroes(int count) {
        AddHeroes(count);
        Start();
        for (int i = 0; i < count; ++i)
            ui_.NotifyHeroAdded(11 + i);
        return *screen_->GetPortraitRow();
    }
    // The time must be set before Update, which uses it as the length of this frame. No real clock
    // is involved, so a test can step by exact amounts, including 0.
    void Frame(float seconds) {
        ui_.SetFrameSeconds(seconds);
        ui_.Update();
    }
    // Indexing adds an empty unit when the key is absent, so this is for keys the test has already
    // put into the world. Writes are seen at the next Frame.
    BattleHeroLook& Look(std::int32_t key) { return world_.units[key].look; }

    // The canvas pixel at (x, y) of a portrait's cell, as 0xRRGGBB.
    Rgb CellPixel(CHeroPortraitRow& row, int index, int x = 64, int y = 64) {
        // Reads the face as composed on the canvas, before any drawing, which allows face checks
        // without a scene. The default point is the middle of the 128-pixel cell.
        CTexture* canvas = row.GetFaceCanvas(index);
        if (canvas == nullptr) {
            // The failure must be recorded here: -1 alone lies within Near's tolerance of a
            // channel of 0 and could pass unnoticed.
            ADD_FAILURE() << "no canvas for portrait " << index;
            return Rgb{-1, -1, -1};
        }
        platform::SurfaceDesc desc;
        if (!canvas->Lock(&desc)) {
            ADD_FAILURE() << "the canvas does not lock";
            return Rgb{-1, -1, -1};
        }
        platform::PixelView view;
        view.memory = static_cast<std::uint8_t*>(desc.memory);
        view.pitch = desc.pitch;
        view.width = desc.width;
        view.height = desc.height;
        view.format = desc.pixelFormat;
        // A canvas holds two by two cells of 128 pixels, filled row by row. Portrait 2 lies at (0,
        // 128), portrait 3 at (128, 128), and portrait 4 is back at (0, 0), on the next canvas.
        const int u = (index % 4 % 2) * 128, v = (index % 4 / 2) * 128;
        const std::uint32_t argb = platform::UnpackColour(view.format, view.Get(u + x, v + y));
        // The view points into the locked memory, so the pixel is read and unpacked before this
        // call.
        canvas->Unlock();
        return Rgb{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
    }

    // Draws the one element given and not the whole screen, so that the pixels read afterwards
    // come from it alone. An ASSERT that fails in here leaves only this helper, and the calling
    // test goes on.
    void DrawFrame(CInterfaceElement& element) {
        ASSERT_EQ(device_.BeginScene(), 1);
        device_.Clear();
        platform::Device3D* d = device_.GetDirect3DDevice()->GetDevice3D();
        // The states are set by hand because no screen drawing has prepared them. Without a depth
        // test what is drawn later covers what came before, and without blending a texel replaces
        // the colour under it, which lets the tests compare with plain colours.
        d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullNone);
        d->SetRenderState(platform::RenderState::ZEnable, 0);
        d->SetRenderState(platform::RenderState::AlphaBlend, 0);
        d->SetRenderState(platform::RenderState::AlphaTest, 0);
        device_.GetDirect3DDevice()->ApplyStageZeroBlock(kBlockModulateDiffuse);
        element.Draw3D(&device_);
        ASSERT_EQ(device_.EndScene(), 1);
    }
    // Reads back from the render surface, so it must follow a finished DrawFrame. Coordinates are
    // those of the 800 by 600 view.
    Rgb Pixel(int x, int y) {
        platform::Surface* render = device_.GetDirect3DDevice()->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        EXPECT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        const std::uint32_t argb = platform::UnpackColour(view.format, view.Get(x, y));
        render->Unlock();
        return Rgb{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
    }

    CD3DVisualizator device_;
    RowShell shell_;
    CInterface3D ui_;
    // Members are destroyed in reverse order, so this goes before ui_. An open screen refers to
    // it, which is another reason why TearDown closes the screens first. Tests that start over
    // assign a fresh value to this same object.
    FakeBattleWorld world_;
    // Not owned: ui_ holds the screen. It is of use only from Start until the screens are closed.
    CBattleScreen* screen_ = nullptr;
};

// ---- building ----

TEST_F(PortraitRowTest, OneToThreeHeroesStandCentredWithTheirHeadsFacesAndHotAreas) {
    struct Case {
        int heroes;
        std::vector<int> lefts;
    };
    // Portraits are 56 wide and the row is centred on x 400. Two of them take 112 pixels, so the
    // first starts at 400 - 56 = 344 and the second at 400.
    const Case cases[] = {{1, {372}}, {2, {344, 400}}, {3, {316, 372, 428}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heroes);
        // Clears the heroes and records of the round before; AddHeroes appends to the records and
        // would otherwise list them twice.
        world_ = FakeBattleWorld{};
        CHeroPortraitRow& row = StartWithHeroes(c.heroes);
        ASSERT_EQ(row.GetPortraitCount(), c.heroes);
        // One camera marker for the row, and for each portrait a head, a selection frame, a flash
        // and two bars: 6 sprites for one hero, 16 for three.
        EXPECT_EQ(row.GetSprites().size(), static_cast<std::size_t>(1 + 5 * c.heroes));
        EXPECT_EQ(row.GetHotAreaCount(), static_cast<std::size_t>(c.heroes));
        // One canvas for up to four faces, after the HUD picture.
        ASSERT_EQ(row.GetPictures().size(), 2u);
        for (int i = 0; i < c.heroes; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(row.GetPortraitLeft(i), c.lefts[static_cast<std::size_t>(i)]);
            EXPECT_EQ(row.GetPortraitWidth(i), 56);
            EXPECT_EQ(row.GetHeadFigure(i), writers::PortraitHeadName("unhuma", "me", i + 1));
            const PortraitState* state = row.GetState(i);
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->facePicture, writers::PortraitFaceName("m", i + 1, ""));
            // The head's name is put together from prefix, body shape and suffix: "infaunhuma" +
            // "me" + "1face". Keeping the outer parts lets the row swap only the shape when the
            // body changes.
            EXPECT_EQ(state->figurePrefix, "infaunhuma");
            EXPECT_EQ(state->figureSuffix, std::to_string(i + 1) + "face");
            EXPECT_TRUE(Near(CellPixel(row, i), writers::PortraitFaceColour(i + 1, ""), 8));
            const CHotArea* area = row.GetHotArea(static_cast<std::size_t>(i));
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->GetBound().left, c.lefts[static_cast<std::size_t>(i)]);
            EXPECT_EQ(area->GetBound().top, 510);
            ASSERT_NE(area->GetTooltip(), nullptr);
            ASSERT_FALSE(area->GetTooltip()->GetLines().empty());
            EXPECT_EQ(area->GetTooltip()->GetLines().front(), "Hero" + std::to_string(i + 1));
            // The head: the figure turned half round about x, in the cell of
            // its portrait, scaled for a wide portrait.
            CI3DFigure* head = row.GetPortraitSprite(i, CHeroPortraitRow::kHead);
            ASSERT_NE(head, nullptr);
            EXPECT_EQ(head->texture, row.GetFaceCanvas(i));
            // 0.3 goes with the 56-pixel portrait; the narrow 40-pixel ones in network games use
            // 0.22.
            EXPECT_FLOAT_EQ(head->GetScale(), 0.3f);
            EXPECT_FLOAT_EQ(head->GetTextureOffsetU(), (i % 2) * 0.5f);
            // The integer division picks the canvas row, and half a texture is added to it.
            // Portraits 0 and 1 get 0.5, portrait 2 gets 1.0.
            EXPECT_FLOAT_EQ(head->GetTextureOffsetV(), (i / 2) * 0.5f + 0.5f);
            EXPECT_TRUE(SameRotation(head->GetLocalOrientation(), Turn(kPi, Vector3{1, 0, 0})));
            // The zone starts with the first hero selected.
            EXPECT_EQ(row.GetPortraitSprite(i, CHeroPortraitRow::kFrame)->visible != 0, i == 0);
            EXPECT_FALSE(row.GetPortraitSprite(i, CHeroPortraitRow::kFlash)->visible);
            EXPECT_TRUE(row.GetPortraitSprite(i, CHeroPortraitRow::kHitPointBar)->visible);
        }
        // Destroys the screen and `row` with it, so the next round opens a new one against the new
        // world.
        ui_.CloseAllScreens();
    }
}

TEST_F(PortraitRowTest, AFifthPortraitStartsASecondCanvasAndARebuildDropsIt) {
    CHeroPortraitRow& row = StartWithHeroes(3);
    // Added straight to the row with no hero behind them. They get indices 3 and 4: the last cell
    // of the first canvas and the first cell of a second one.
    row.AddPortrait(writers::PortraitHeadName("unhuma", "me", 1), "facem01", false, false);
    row.AddPortrait(writers::PortraitHeadName("unhuma", "me", 1), "facem02", false, false);
    ASSERT_EQ(row.GetPortraitCount(), 5);
    // The HUD picture and two canvases.
    ASSERT_EQ(row.GetPictures().size(), 3u);
    EXPECT_NE(row.GetFaceCanvas(4), row.GetFaceCanvas(3));
    EXPECT_TRUE(Near(CellPixel(row, 3), writers::PortraitFaceColour(1, ""), 8));
    EXPECT_TRUE(Near(CellPixel(row, 4), writers::PortraitFaceColour(2, ""), 8));
    // Portraits are made anew from the three heroes the world has, so the two added by hand go,
    // and the second canvas with them.
    row.Rebuild(false);
    EXPECT_EQ(row.GetPortraitCount(), 3);
    EXPECT_EQ(row.GetPictures().size(), 2u);
    EXPECT_EQ(row.GetSprites().size(), 16u);
}

TEST_F(PortraitRowTest, AHeroWithoutAPrototypeOrAFigureIsAFlatQuad) {
    AddHeroes(2);
    // Changed before Start, so that the portrait is built from this look in the first place.
    Look(11).hasPrototype = false;
    Look(12).headNumber = 7; // no such head figure
    Start();
    ui_.NotifyHeroAdded(11);
    ui_.NotifyHeroAdded(12);
    CHeroPortraitRow& row = *screen_->GetPortraitRow();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // An empty name marks the flat quad. It also goes without the half turn about x that a
        // real head gets, hence the identity orientation below.
        EXPECT_EQ(row.GetHeadFigure(i), "");
        CI3DFigure* head = row.GetPortraitSprite(i, CHeroPortraitRow::kHead);
        ASSERT_NE(head, nullptr);
        EXPECT_TRUE(SameRotation(head->GetLocalOrientation(), kIdentityQuaternion));
        EXPECT_EQ(head->texture, row.GetFaceCanvas(i));
    }
    // No prototype: no face to name, the cell is white; a face of the pack
    // still shows on a missing figure.
    EXPECT_EQ(row.GetState(0)->facePicture, "");
    EXPECT_TRUE(Near(CellPixel(row, 0), 0xFFFFFF, 8));
    EXPECT_TRUE(Near(CellPixel(row, 1), writers::PortraitFaceColour(2, ""), 8));
    // The body shape of a flat head changes nothing.
    CI3DFigure* flat = row.GetPortraitSprite(1, CHeroPortraitRow::kHead);
    // 0.1 would turn a real head into the "th" shape. Here the sprite must stay the very same
    // object.
    Look(12).body = 0.1f;
    Frame(0.1f);
    EXPECT_EQ(row.GetPortraitSprite(1, CHeroPortraitRow::kHead), flat);
}

// ---- network games ----

TEST_F(PortraitRowTest, NetworkRowsWidenTheLeaderAndDimTheOtherPlayers) {
    struct Case {
        std::int32_t local;
        int firstWidth;
        std::vector<int> lefts;
    };
    // Three entries: hero 11 here, a player in camp, a player whose hero
    // kind the database does not know.
    const Case cases[] = {{11, 56, {332, 388, 428}}, {-1, 40, {340, 380, 420}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        world_ = FakeBattleWorld{};
        world_.network = true;
        world_.units[11] = Hero("Mine", 1, 0, 100);
        // Face 2 and head number 1, which show as the second face picture and, counted from 1, as
        // figure "infaunhumame2face".
        world_.kinds["Human Hero"] = BattleHeroKindLook{"unhuma", 2, 1};
        world_.session.players = {{0, 11, 5, "Me", "Human Hero"},
                                  {2, -1, 6, "Camper", "Human Hero"},
                                  {0, 40, 7, "Stranger", "No Such Kind"}};
        world_.session.localHeroKey = c.local;
        Start();
        // A frame of no length: the row takes up the session's players without any time passing
        // for animations. No hero is announced in this test.
        Frame(0.0f);
        CHeroPortraitRow& row = *screen_->GetPortraitRow();
        ASSERT_EQ(row.GetPortraitCount(), 3);
        EXPECT_EQ(row.GetPortraitWidth(0), c.firstWidth);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(row.GetPortraitLeft(i), c.lefts[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(row.GetPortraitWidth(1), 40);
        // The camper: the kind's head and face, dimmed, no bars, its name.
        EXPECT_EQ(row.GetHeadFigure(1), "infaunhumame2face");
        EXPECT_TRUE(row.GetState(1)->otherPlayer);
        EXPECT_FLOAT_EQ(row.GetPortraitSprite(1, CHeroPortraitRow::kHead)->colour[0], 0.5f);
        EXPECT_FLOAT_EQ(row.GetPortraitSprite(1, CHeroPortraitRow::kHead)->GetScale(), 0.22f);
        EXPECT_FALSE(row.GetPortraitSprite(1, CHeroPortraitRow::kHitPointBar)->visible);
        EXPECT_FALSE(row.GetPortraitSprite(1, CHeroPortraitRow::kManaBar)->visible);
        EXPECT_TRUE(Near(CellPixel(row, 1), writers::PortraitFaceColour(2, ""), 8));
        EXPECT_EQ(row.GetHotArea(1)->GetTooltip()->GetLines().front(), "Camper");
        // The stranger's kind names no prototype: a flat quad with a white cell.
        EXPECT_EQ(row.GetHeadFigure(2), "");
        EXPECT_EQ(row.GetState(2)->facePicture, "");
        EXPECT_TRUE(Near(CellPixel(row, 2), 0xFFFFFF, 8));
        EXPECT_EQ(row.GetHotArea(2)->GetTooltip()->GetLines().front(), "Stranger");
        ui_.CloseAllScreens();
    }
}

TEST_F(PortraitRowTest, OtherPlayersPortraitsAreNeitherAnimatedNorClickableButTakeTheClick) {
    world_.network = true;
    world_.units[11] = Hero("Mine", 1, 0, 100);
    world_.units[40] = Hero("Under", 1, 0, 400);
    // Puts the unit's pick rectangle, x 400 to 440 and y 500 to 600, under the camper's portrait.
    // That portrait starts at 400 - 48 + 56 = 408, so the click at x 418 is over both.
    world_.units[40].y1 = 500;
    world_.units[40].y2 = 600;
    world_.session.players = {{0, 11, 5, "Me", "Human Hero"}, {2, -1, 6, "Camper", "Human Hero"}};
    world_.session.localHeroKey = 11;
    Start();
    Frame(0.0f);
    CHeroPortraitRow& row = *screen_->GetPortraitRow();
    ASSERT_EQ(row.GetPortraitCount(), 2);
    // A copy, since the frames below update the state it is compared with.
    PortraitState before = *row.GetState(1);
    // 15 seconds. For an animated portrait each such frame starts an idle look with a chance of
    // 0.5 / 3, so 30 frames without one would have a chance of about 0.4 percent.
    for (int i = 0; i < 30; ++i)
        Frame(0.5f);
    EXPECT_EQ(row.GetState(1)->headAnimation, before.headAnimation);
    EXPECT_EQ(row.GetState(1)->animationTime, before.animationTime);
    EXPECT_TRUE(SameRotation(row.GetPortraitSprite(1, CHeroPortraitRow::kHead)->GetLocalOrientation(),
                             before.currentOrientation));
    // A click over it is taken and reaches nothing: no capture, no order,
    // no unit under it clicked.
    const std::size_t logged = world_.log.size();
    const int x = row.GetPortraitLeft(1) + 10;
    ui_.OnLButtonDown(1, x, 550);
    // On a portrait of an own hero the same press would make the row the capture handler.
    EXPECT_EQ(ui_.GetCaptureHandler(), nullptr);
    ui_.OnLButtonUp(0, x, 550);
    EXPECT_EQ(world_.log.size(), logged);
}

// ---- bars, faces and flashes ----

TEST_F(PortraitRowTest, BarsShowTheFractionsHeldToTheirFrames) {
    struct Case {
        std::int32_t hp, maxHp, mana, maxMana;
        float hpShown, manaShown;
    };
    // Shares are held to the range 0 to 1: -30 of 100 shows 0 and 150 of 100 shows 1. A maximum of
    // 0 shows an empty bar whatever the value, as 30 of 0 does.
    const Case cases[] = {{0, 100, 0, 60, 0.0f, 0.0f},      {-30, 100, 30, 60, 0.0f, 0.5f},
                          {50, 100, 60, 60, 0.5f, 1.0f},    {100, 100, 15, 60, 1.0f, 0.25f},
                          {150, 100, 90, 60, 1.0f, 1.0f},   {30, 0, 30, 0, 0.0f, 0.0f},
                          {32767, 1, 65535, 1, 1.0f, 1.0f}, {75, 100, 45, 60, 0.75f, 0.75f}};
    CHeroPortraitRow& row = StartWithHeroes(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hp) + "/" + std::to_string(c.maxHp) + " " + std::to_string(c.mana) +
                     "/" + std::to_string(c.maxMana));
        Look(11).hitPoints = c.hp;
        Look(11).maxHitPoints = c.maxHp;
        Look(11).mana = c.mana;
        Look(11).maxMana = c.maxMana;
        Frame(0.02f);
        EXPECT_FLOAT_EQ(row.GetBarFraction(0, CHeroPortraitRow::kHitPointBar), c.hpShown);
        EXPECT_FLOAT_EQ(row.GetBarFraction(0, CHeroPortraitRow::kManaBar), c.manaShown);
    }
}

TEST_F(PortraitRowTest, FacesFollowTheManaShare) {
    struct Case {
        std::int32_t mana, maxMana;
        int variant;
        const char* suffix;
    };
    // The limit is a quarter of the maximum, and exactly a quarter still counts as enough: 15 of
    // 60 keeps the plain face, 14 of 60 gives variant 3. No mana at all out of 0 counts as low.
    const Case cases[] = {
        {15, 60, 0, ""}, {14, 60, 3, "b"}, {0, 0, 3, "b"}, {60, 60, 0, ""}, {0, 60, 3, "b"}};
    CHeroPortraitRow& row = StartWithHeroes(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mana) + "/" + std::to_string(c.maxMana));
        Look(11).mana = c.mana;
        Look(11).maxMana = c.maxMana;
        Frame(0.02f);
        EXPECT_EQ(row.GetState(0)->faceVariant, c.variant);
        EXPECT_TRUE(Near(CellPixel(row, 0), writers::PortraitFaceColour(1, c.suffix), 8));
    }
    // A variant the pack lacks falls back to the plain face.
    row.GetState(0)->facePicture = "facem09";
    EXPECT_FALSE(row.SetFace(0, 1));
    EXPECT_TRUE(Near(CellPixel(row, 0), 0xFFFFFF, 8));
    // SetFace goes by the name in the state at the time of the call, so another base name takes
    // effect at once. Variants do not follow the letters: 1 is "a", 2 is "c" and 3 is "b".
    row.GetState(0)->facePicture = "facem03";
    EXPECT_TRUE(row.SetFace(0, 2));
    EXPECT_TRUE(Near(CellPixel(row, 0), writers::PortraitFaceColour(3, "c"), 8));
    // There is only one portrait; an index past the end is refused with false.
    EXPECT_FALSE(row.SetFace(7, 0));
}

TEST_F(PortraitRowTest, EveryDropFromTheLastFrameFlashesAlsoAfterAHeal) {
    CHeroPortraitRow& row = StartWithHeroes(1);
    CI3DFigure* flash = row.GetPortraitSprite(0, CHeroPortraitRow::kFlash);
    ASSERT_NE(flash, nullptr);
    // Settles the last seen hit points at 100, from which the next drop is measured.
    Frame(0.1f);
    EXPECT_FALSE(flash->visible);
    Look(11).hitPoints = 60;
    Frame(0.1f);
    EXPECT_TRUE(flash->visible);
    // Alpha is 200 times the flash strength. The strength is a full 1 in the frame that notices
    // the drop, giving 0xC8, and 0.75 after another quarter second, giving 150 or 0x96.
    EXPECT_EQ(flash->argb, 0xC8FF0000u);
    EXPECT_EQ(row.GetState(0)->temporaryFace, 2);
    EXPECT_EQ(row.GetState(0)->faceVariant, 2);
    EXPECT_TRUE(Near(CellPixel(row, 0), writers::PortraitFaceColour(1, "c"), 8));
    Frame(0.25f);
    EXPECT_FLOAT_EQ(row.GetState(0)->flash, 0.75f);
    EXPECT_EQ(flash->argb, 0x96FF0000u);
    Frame(1.0f);
    EXPECT_FALSE(flash->visible);
    // The hurt face shows 2 s.
    EXPECT_EQ(row.GetState(0)->faceVariant, 2);
    // Unlike the flash, the face timer also counts the frame of the drop: 0.1 + 0.25 + 1.0 + 0.7 =
    // 2.05 seconds, just past the 2. Before this frame it stood at 1.35.
    Frame(0.7f);
    EXPECT_EQ(row.GetState(0)->temporaryFace, 0);
    EXPECT_EQ(row.GetState(0)->faceVariant, 0);
    EXPECT_TRUE(Near(CellPixel(row, 0), writers::PortraitFaceColour(1, ""), 8));
    // Healed to 90, then hurt to 80: above the lowest value seen, still a flash.
    Look(11).hitPoints = 90;
    // This frame must run before the next drop, so that 90 becomes the value compared with.
    Frame(0.1f);
    EXPECT_FALSE(flash->visible);
    Look(11).hitPoints = 80;
    Frame(0.1f);
    EXPECT_TRUE(flash->visible);
    EXPECT_EQ(row.GetState(0)->lastHitPoints, 80);
    // Below 0 counts as 0: a dead hero does not flash again.
    Look(11).hitPoints = -10;
    // However long the frame that notices the drop, the flash is still shown in it; only the
    // following frame wears it off.
    Frame(2.0f);
    EXPECT_TRUE(flash->visible);
    Frame(2.0f);
    EXPECT_FALSE(flash->visible);
    // -10 and -20 both count as 0, so there is no drop between them.
    Look(11).hitPoints = -20;
    Frame(0.1f);
    EXPECT_FALSE(flash->visible);
}

TEST_F(PortraitRowTest, TheSpokenFaceShowsFourSeconds) {
    CHeroPortraitRow& row = StartWithHeroes(2);
    // The message sets the temporary face at once, but the picture in the cell follows only in the
    // next frame, which is why faceVariant is checked after Frame.
    screen_->OnMessage(12, 48, nullptr);
    EXPECT_EQ(row.GetState(1)->temporaryFace, 1);
    EXPECT_EQ(row.GetState(0)->temporaryFace, 0);
    Frame(0.1f);
    EXPECT_EQ(row.GetState(1)->faceVariant, 1);
    EXPECT_TRUE(Near(CellPixel(row, 1), writers::PortraitFaceColour(2, "a"), 8));
    // The timer stands at 3.9 seconds here and at 4.1 after the next frame, on either side of the
    // limit.
    Frame(3.8f);
    EXPECT_EQ(row.GetState(1)->faceVariant, 1);
    Frame(0.2f);
    EXPECT_EQ(row.GetState(1)->faceVariant, 0);
}

TEST_F(PortraitRowTest, PauseFreezesHeadsFlashesAndFaceTimers) {
    // Hero 11 nods while hurt; hero 12 rests, and would draw for idle looks.
    CHeroPortraitRow& row = StartWithHeroes(2);
    Look(11).hitPoints = 50;
    Frame(0.1f);
    // Started with no delay, so after the next frame the nod is 0.1 seconds in, well inside its
    // course of pi / 5 or about 0.63 seconds.
    row.StartAnimation(0, PortraitState::kNod, 0.0f);
    Frame(0.1f);
    const PortraitState before = *row.GetState(0);
    const Quaternion shown = row.GetPortraitSprite(0, CHeroPortraitRow::kHead)->GetLocalOrientation();
    // A copy of the generator keeps its position. If any number is drawn during the pause, the
    // next numbers of the two will differ.
    CRandom untouched = screen_->GetRandom();
    shell_.paused = true;
    // 8 seconds in total, enough to finish the nod, the flash of 1 second and the hurt face of 2
    // seconds if any of them still ran.
    for (int i = 0; i < 20; ++i)
        Frame(0.4f);
    const PortraitState& after = *row.GetState(0);
    EXPECT_EQ(after.flash, before.flash);
    EXPECT_EQ(after.animationTime, before.animationTime);
    EXPECT_EQ(after.headAnimation, PortraitState::kNod);
    EXPECT_EQ(after.temporaryFaceTime, before.temporaryFaceTime);
    EXPECT_TRUE(
        SameRotation(row.GetPortraitSprite(0, CHeroPortraitRow::kHead)->GetLocalOrientation(), shown));
    // No idle look was drawn for.
    EXPECT_EQ(IsaacNextRandom(screen_->GetRandom()), IsaacNextRandom(untouched));
    shell_.paused = false;
    // The 8 paused seconds must not be caught up: only this frame's 0.05 is added.
    Frame(0.05f);
    EXPECT_FLOAT_EQ(row.GetState(0)->animationTime, before.animationTime + 0.05f);
}

// ---- heads ----

TEST_F(PortraitRowTest, ABodyShapeChangeReplacesTheHeadInPlace) {
    CHeroPortraitRow& row = StartWithHeroes(2);
    CI3DFigure* head = row.GetPortraitSprite(1, CHeroPortraitRow::kHead);
    float x = 0, y = 0, z = 0;
    head->GetScreenPosition(&x, &y, &z);
    struct Case {
        float body;
        const char* shape;
        bool replaced;
    };
    // The cases build on each other, each starting from the head the one before left. 0.1 to 0.15
    // stays within "th" and keeps the figure, while going from 0.9 back to 0.5 needs a new one.
    const Case cases[] = {{0.6f, "me", false},
                          {0.1f, "th", true},
                          {0.15f, "th", false},
                          {0.9f, "fa", true},
                          {0.5f, "me", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Look(12).body = c.body;
        Frame(0.02f);
        CI3DFigure* now = row.GetPortraitSprite(1, CHeroPortraitRow::kHead);
        EXPECT_EQ(now != head, c.replaced);
        EXPECT_EQ(row.GetHeadFigure(1), writers::PortraitHeadName("unhuma", c.shape, 2));
        // The new value is stored even when the shape, and so the figure, stays the same.
        EXPECT_EQ(row.GetState(1)->bodyCoefficient, c.body);
        float nx = 0, ny = 0, nz = 0;
        now->GetScreenPosition(&nx, &ny, &nz);
        EXPECT_NEAR(nx, x, 0.01f);
        EXPECT_NEAR(ny, y, 0.01f);
        EXPECT_EQ(now->texture, row.GetFaceCanvas(1));
        EXPECT_FLOAT_EQ(now->GetTextureOffsetU(), 0.5f);
        EXPECT_FLOAT_EQ(now->GetTextureOffsetV(), 0.5f);
        EXPECT_FLOAT_EQ(now->GetScale(), 0.3f);
        // The next case compares with the head now shown. After a replacement the earlier pointer
        // must not be used any more.
        head = now;
    }
    // The other hero's head stays.
    EXPECT_EQ(row.GetHeadFigure(0), "infaunhumame1face");
}

TEST_F(PortraitRowTest, NodsAndShakesRunTheirCourseAfterTheirDelays) {
    CHeroPortraitRow& row = StartWithHeroes(2);
    // Selected hero 11 is ordered to move: its portrait nods after the
    // delay the order drew.
    screen_->SelectHero(0);
    screen_->OrderMove(Vector3{5, 5, 0}, false, 0);
    ASSERT_EQ(screen_->GetLastNods().size(), 1u);
    // A delay is held as a negative animation time that counts up, so -0.2 means the nod starts
    // 0.2 seconds from now.
    const float start = screen_->GetLastNods()[0];
    EXPECT_LE(start, 0.0f);
    EXPECT_GE(start, -0.3f);
    EXPECT_EQ(row.GetState(0)->headAnimation, PortraitState::kNod);
    EXPECT_EQ(row.GetState(0)->animationTime, start);
    EXPECT_EQ(row.GetState(1)->headAnimation, PortraitState::kNoAnimation);
    // Hero 12 is hurt by something: it shakes.
    screen_->OnMessage(12, 15, nullptr);
    EXPECT_EQ(row.GetState(1)->headAnimation, PortraitState::kShake);
    const float shakeStart = row.GetState(1)->animationTime;
    EXPECT_LE(shakeStart, 0.0f);

    // Frame by frame: the shown orientation is the eased one times the
    // animation's offset.
    const float dt = 0.05f;
    float nod = start, shake = shakeStart;
    bool nodEnded = false, shakeEnded = false;
    for (int frame = 0; frame < 40; ++frame) {
        const bool nodding = !nodEnded;
        // Both are taken before the frame, because the row eases from the orientation it had then
        // towards the tilted rest.
        const Quaternion current0 = row.GetState(0)->currentOrientation;
        const Quaternion target0 = Product(row.GetState(0)->baseOrientation, row.GetState(0)->selectionTilt);
        Frame(dt);
        nod += dt;
        shake += dt;
        Quaternion eased;
        // Each frame covers 2 * dt of the way that is left, here a tenth.
        QuaternionSlerp(eased, 2.0f * dt, current0, target0);
        Quaternion expected = eased;
        // Half a sine wave: the head tips by up to pi / 20 (9 degrees) and is back at 0 when 5t
        // reaches pi, at about 0.63 seconds. Before time 0 the delay is running and no offset is
        // added.
        if (nod >= 0.0f && nod < kPi / 5.0f)
            expected = Product(eased, Turn(std::sin(5.0f * nod) * kPi / 20.0f, Vector3{1, 0, 0}));
        // Once the nod is over an idle look may start.
        if (nodding) {
            // `nodding` was read before the frame, so the frame in which the nod ends is checked
            // too and must show the eased orientation with no offset.
            EXPECT_TRUE(SameRotation(row.GetPortraitSprite(0, CHeroPortraitRow::kHead)->GetLocalOrientation(),
                                     expected))
                << "frame " << frame;
        }
        if (nod >= kPi / 5.0f && !nodEnded) {
            EXPECT_EQ(row.GetState(0)->headAnimation, PortraitState::kNoAnimation) << "frame " << frame;
            nodEnded = true;
        } else if (nod < kPi / 5.0f) {
            EXPECT_EQ(row.GetState(0)->headAnimation, PortraitState::kNod) << "frame " << frame;
        }
        // A shake lasts 0.4 pi, about 1.26 seconds. Its end is checked in one frame only, since an
        // idle look may begin after that.
        if (shake < 0.4f * kPi) {
            EXPECT_EQ(row.GetState(1)->headAnimation, PortraitState::kShake) << "frame " << frame;
        } else if (!shakeEnded) {
            EXPECT_EQ(row.GetState(1)->headAnimation, PortraitState::kNoAnimation) << "frame " << frame;
            shakeEnded = true;
        }
        if (nodEnded && shakeEnded)
            break;
    }
    // Guards against the loop running out: 40 frames make 2 seconds, and an animation still
    // unfinished by then would otherwise go unnoticed.
    EXPECT_TRUE(nodEnded);
    EXPECT_TRUE(shakeEnded);
}

TEST_F(PortraitRowTest, IdleLooksDrawFromTheInterfacesGenerator) {
    CHeroPortraitRow& row = StartWithHeroes(1);
    // Until one starts, each frame draws one number r and starts a look when
    // dt / 3 > r / 2^32; the start draws three more.
    const float dt = 0.3f;
    int frames = 0;
    for (; frames < 200; ++frames) {
        // Copies taken before the frame foretell what the row will draw without disturbing the
        // real generators.
        CRandom copy = screen_->GetRandom();
        CRandom shared = SharedRandom();
        const float r = static_cast<float>(IsaacNextRandom(copy));
        // With dt 0.3 the chance is one in ten for each frame, so 200 frames are ample.
        const bool starts = dt / 3.0f > r / 4294967296.0f;
        Frame(dt);
        if (!starts) {
            ASSERT_EQ(row.GetState(0)->headAnimation, PortraitState::kNoAnimation);
            continue;
        }
        // The three draws must come in this order: delay, angle, speed. The delay lies between
        // -0.3 and 0, the angle within pi / 24 (7.5 degrees) either way, the speed between 1 and
        // 3.
        const float delay = -0.3f * static_cast<float>(IsaacNextRandom(copy)) / 4294967296.0f;
        const float angle = (static_cast<float>(IsaacNextRandom(copy)) / 2147483648.0f - 1.0f) * kPi / 24.0f;
        const float speed = 1.0f + static_cast<float>(IsaacNextRandom(copy)) / 2147483648.0f;
        const PortraitState& s = *row.GetState(0);
        EXPECT_EQ(s.headAnimation, PortraitState::kLookAround);
        // The frame that starts the look already counts towards its time.
        EXPECT_FLOAT_EQ(s.animationTime, delay + dt);
        EXPECT_FLOAT_EQ(s.lookSpeed, speed);
        EXPECT_TRUE(SameRotation(s.lookTarget,
                                 Product(Turn(angle, Vector3{0, 1, 0}), Turn(angle, Vector3{1, 0, 0}))));
        // The shared table was not drawn from.
        EXPECT_EQ(IsaacNextRandom(shared), IsaacNextRandom(SharedRandom()));
        // Copies of one generator agree from here on.
        EXPECT_EQ(IsaacNextRandom(copy), IsaacNextRandom(screen_->GetRandom()));
        break;
    }
    ASSERT_LT(frames, 200) << "no look started";
    // The look runs 2 pi / speed seconds, easing to its target and back.
    PortraitState& s = *row.GetState(0);
    // The running look is overwritten with round numbers. At speed 2 it lasts pi seconds, and with
    // the head already at its rest the easing moves nothing, which leaves the look as the only
    // change.
    s.lookSpeed = 2.0f;
    s.lookTarget = Turn(0.1f, Vector3{0, 1, 0});
    s.animationTime = 0.0f;
    s.currentOrientation = Product(s.baseOrientation, s.selectionTilt);
    Frame(kPi / 4.0f - 0.001f); // t = pi / 4: half way, cos(pi / 2) = 0
    Quaternion half;
    QuaternionSlerp(half, 0.5f, kIdentityQuaternion, s.lookTarget);
    // The shown orientation is the current one times the look's offset; currentOrientation itself
    // stays free of the offset.
    EXPECT_TRUE(SameRotation(row.GetPortraitSprite(0, CHeroPortraitRow::kHead)->GetLocalOrientation(),
                             Product(s.currentOrientation, half)));
    Frame(kPi / 4.0f);
    Frame(kPi / 4.0f);
    EXPECT_EQ(s.headAnimation, PortraitState::kLookAround);
    // The time was 3 pi / 4 - 0.001 and now becomes pi + 0.009, just past the end.
    Frame(kPi / 4.0f + 0.01f);
    EXPECT_EQ(s.headAnimation, PortraitState::kNoAnimation);
}

TEST_F(PortraitRowTest, TheSelectionTiltsTheHeadAndShowsTheFrame) {
    CHeroPortraitRow& row = StartWithHeroes(2);
    screen_->SelectHero(1);
    EXPECT_FALSE(row.GetPortraitSprite(0, CHeroPortraitRow::kFrame)->visible);
    EXPECT_TRUE(row.GetPortraitSprite(1, CHeroPortraitRow::kFrame)->visible);
    // A selected head leans by pi / 14, about 13 degrees, about the negative x axis.
    const Quaternion tilt = Turn(kPi / 14.0f, Vector3{-1, 0, 0});
    EXPECT_TRUE(SameRotation(row.GetState(1)->selectionTilt, tilt));
    EXPECT_TRUE(SameRotation(row.GetState(0)->selectionTilt, kIdentityQuaternion));
    // A long frame snaps the head to its tilted rest.
    Frame(0.5f);
    EXPECT_TRUE(
        SameRotation(row.GetState(1)->currentOrientation, Product(Turn(kPi, Vector3{1, 0, 0}), tilt)));
    EXPECT_TRUE(SameRotation(row.GetState(0)->currentOrientation, Turn(kPi, Vector3{1, 0, 0})));
    // A rebuild keeps what the world says is selected.
    world_.units[13] = Hero("Late", 3, 2, 400);
    world_.records.push_back({13, false});
    // Announcing the hero rebuilds the row inside the same screen, so `row` stays valid, but the
    // sprites have to be fetched again.
    ui_.NotifyHeroAdded(13);
    ASSERT_EQ(row.GetPortraitCount(), 3);
    EXPECT_TRUE(row.GetPortraitSprite(1, CHeroPortraitRow::kFrame)->visible);
    EXPECT_FALSE(row.GetPortraitSprite(2, CHeroPortraitRow::kFrame)->visible);
}

// ---- the camera marker ----

TEST_F(PortraitRowTest, TheMarkerStandsOverTheFollowedHero) {
    CHeroPortraitRow& row = StartWithHeroes(2);
    CI3DFigure* marker = row.GetMarker();
    ASSERT_NE(marker, nullptr);
    struct Case {
        std::int32_t followed;
        bool shown;
        float x;
    };
    // The marker's x is the middle of the portrait: the two start at 344 and 400 and are 56 wide,
    // giving 372 and 428. Key 20 belongs to no portrait, and -1 follows nobody.
    const Case cases[] = {{12, true, 428.0f}, {11, true, 372.0f}, {20, false, 0}, {-1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.followed);
        world_.followed = c.followed;
        Frame(0.02f);
        EXPECT_EQ(marker->visible != 0, c.shown);
        if (!c.shown)
            continue;
        float x = 0, y = 0, z = 0;
        marker->GetScreenPosition(&x, &y, &z);
        EXPECT_NEAR(x, c.x, 0.01f);
        // 15 pixels above the top of the portraits at 510.
        EXPECT_NEAR(y, 495.0f, 0.01f);
        EXPECT_NEAR(z, 10.0f, 0.001f);
    }
    // The world forgets hero 12: until the battle screen rebuilds the row
    // its portrait stands unresolved and shows nothing of it.
    world_.followed = 12;
    world_.units.erase(12);
    // Updates the row alone. A full Frame would also run the battle screen, which rebuilds the row
    // and would hide the state in between.
    row.Update();
    EXPECT_EQ(row.GetPortraitCount(), 2);
    EXPECT_FALSE(marker->visible);
    Frame(0.02f);
    EXPECT_EQ(row.GetPortraitCount(), 1);
    EXPECT_FALSE(marker->visible);
}

// ---- input ----

TEST_F(PortraitRowTest, ClicksSelectTheHeroAndMovesShowIt) {
    CHeroPortraitRow& row = StartWithHeroes(2);
    const int x = row.GetPortraitLeft(1) + 20;
    // The press only captures the mouse; the selection comes with the release.
    ui_.OnLButtonDown(1, x, 550);
    EXPECT_EQ(ui_.GetCaptureHandler(), &row);
    ui_.OnLButtonUp(0, x, 550);
    EXPECT_EQ(ui_.GetCaptureHandler(), nullptr);
    EXPECT_EQ(screen_->GetSelectedHeroes(), std::vector<std::int32_t>{12});
    EXPECT_TRUE(row.GetPortraitSprite(1, CHeroPortraitRow::kFrame)->visible);
    // With a selection, the click on the other hero's portrait selects it
    // as a click on the hero in the world would.
    const int x0 = row.GetPortraitLeft(0) + 20;
    ui_.OnLButtonDown(1, x0, 530);
    ui_.OnLButtonUp(0, x0, 530);
    EXPECT_EQ(screen_->GetSelectedHeroes(), std::vector<std::int32_t>{11});
    // With hero 12 selected, the click on hero 11 must change the selection and not give hero 12
    // an order.
    EXPECT_TRUE(world_.Orders().empty());
    // A release away from the portraits after a press on one clicks nothing.
    ui_.OnLButtonDown(1, x, 550);
    ui_.OnLButtonUp(0, 100, 100);
    // Had the press on portrait 1 counted as a click, hero 12 would be selected now.
    EXPECT_EQ(screen_->GetSelectedHeroes(), std::vector<std::int32_t>{11});
    EXPECT_EQ(ui_.GetCaptureHandler(), nullptr);
    // The mouse over a hero's portrait is the mouse over the hero: in
    // science targeting no own hero takes it.
    screen_->SetTargeting(CBattleScreen::kTargetScience, 0, -1);
    // Drops the shapes set so far, so that the last one found is due to the move below.
    shell_.shapes.clear();
    ui_.OnMouseMove(0, x, 550);
    ASSERT_FALSE(shell_.shapes.empty());
    EXPECT_EQ(shell_.shapes.back(), CBattleScreen::kShapeNotPossible);
}

// ---- drawn ----

TEST_F(PortraitRowTest, APortraitDrawsItsFaceBarsAndFrame) {
    // Left edge 372, width 56: bars from x 375 to 425.
    AddHeroes(1);
    // Both values are set before the screen opens, so that 50 is the first value seen and not a
    // drop, which would flash over the face.
    Look(11).hitPoints = 50;
    Look(11).mana = 90;
    Start();
    ui_.NotifyHeroAdded(11);
    CHeroPortraitRow& row = *screen_->GetPortraitRow();
    screen_->SelectHero(0);
    // Long enough for the head to reach its tilted rest in a single step, as 2 * 0.6 is more than
    // 1.
    Frame(0.6f);
    ASSERT_FALSE(row.GetPortraitSprite(0, CHeroPortraitRow::kFlash)->visible);
    DrawFrame(row);
    // The face at the head's middle.
    EXPECT_TRUE(Near(Pixel(400, 548), writers::PortraitFaceColour(1, ""), 8));
    // The hit-point bar up to half its length, nothing after it.
    EXPECT_TRUE(Near(Pixel(380, 589), writers::kHudHitPointStrip.colour, 2));
    EXPECT_TRUE(Near(Pixel(397, 589), writers::kHudHitPointStrip.colour, 2));
    EXPECT_TRUE(Near(Pixel(403, 589), 0x000000, 2));
    EXPECT_TRUE(Near(Pixel(420, 589), 0x000000, 2));
    // The mana bar above its maximum: full length, never past its end.
    EXPECT_TRUE(Near(Pixel(378, 594), writers::kHudManaStrip.colour, 2));
    EXPECT_TRUE(Near(Pixel(422, 594), writers::kHudManaStrip.colour, 2));
    EXPECT_TRUE(Near(Pixel(431, 594), 0x000000, 2));
    EXPECT_TRUE(Near(Pixel(445, 594), 0x000000, 2));
    // The selection frame's edges.
    EXPECT_TRUE(Near(Pixel(373, 560), writers::kHudPortraitFrame.colour, 2));
    EXPECT_TRUE(Near(Pixel(426, 560), writers::kHudPortraitFrame.colour, 2));
}

} // namespace
