// A party screen's item pictures and frame on the software OpenGL driver,
// over the sample texture pack, read back from the render surface: the slot
// square behind an item, the item's own picture, the dark red square over an
// item the screen would not take; and the caches and the frame it makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gamedata/item.h"
#include "models/interface_figure.h"
#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "render/texture.h"
#include "services/settings.h"
#include "ui/ingame/items/item_display_state.h"
#include "ui/ingame/items/party_frame.h"
#include "ui/ingame/items/party_screen.h"
#include "ui/interface3d.h"
#include "world/client_world_fixture.h"
#include "writers/sample_item_pictures.h"

namespace {

// A loot item that shows a named picture on a figure the packs do not hold
// (so it is the flat quad).
class PictureItem : public CItemLoot {
public:
    explicit PictureItem(std::string picture) : picture_(std::move(picture)) {}
    std::string GetPictureTexture() const override { return picture_; }
    std::string GetPictureFigure() const override { return "nosuchfigure"; }

private:
    std::string picture_;
};

class TestPartyScreen : public CPartyScreen {
public:
    using CPartyScreen::CPartyScreen;
    void Init() override {}
    void Release() override {}
    bool CanAcceptItem(const CItem*, int mode) override {
        lastMode = mode;
        return accept;
    }
    bool accept = true;
    int lastMode = -1;
};

struct Rgb {
    int r, g, b;
};

class OpenGLBase : public ::testing::Test {
protected:
    void SetUp() override { SetGraphics3DSource(nullptr); }
};

class PartyPicturesTest : public clientworldtest::ClientWorldFixtureOn<OpenGLBase> {
protected:
    void SetUp() override {
        ClientWorldFixtureOn::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(testdevice::SharedWindow(), nullptr);
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 800;
        video.videoHeight = 600;
        video.videoColorDepth = 32;
        video.drawingTarget = -1;
        device_.Create(testdevice::SharedWindow(), video);
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        device_.SetClearColor(0);
        ASSERT_EQ(device_.ResetView(ViewRect{0, 0, 800, 600}), 1);
        world->InitGraphics(device_.GetDirect3DDevice());
        CClientGraphics& graphics = world->GetGraphics();
        ui_.graphics.textures = graphics.GetTextureManager();
        ui_.graphics.materials = graphics.GetMaterialManager();
        ui_.graphics.figures = graphics.GetFigureManager();
        ui_.graphics.device = &device_;
        screen_ = std::make_unique<TestPartyScreen>(&ui_);
        ASSERT_NE(screen_->AddPicture("campframe", CInterfaceElement::kPictureTextureType, nullptr), nullptr);
    }
    void TearDown() override {
        screen_.reset();
        world.reset();
        device_.Destroy();
        ClientWorldFixtureOn::TearDown();
    }

    void Frame(const std::function<void()>& draw) {
        ASSERT_EQ(device_.BeginScene(), 1);
        device_.Clear();
        platform::Device3D* d = device_.GetDirect3DDevice()->GetDevice3D();
        d->SetRenderState(platform::RenderState::CullMode, platform::rs::kCullNone);
        d->SetRenderState(platform::RenderState::ZEnable, 0);
        d->SetRenderState(platform::RenderState::AlphaBlend, 0);
        d->SetRenderState(platform::RenderState::AlphaTest, 0);
        device_.GetDirect3DDevice()->ApplyStageZeroBlock(kBlockModulateDiffuse);
        draw();
        ASSERT_EQ(device_.EndScene(), 1);
    }
    Rgb Pixel(int x, int y) {
        platform::Surface* render = device_.GetDirect3DDevice()->GetRenderSurface()->GetSurface();
        platform::PixelView view;
        EXPECT_EQ(render->Lock(nullptr, platform::kLockReadOnly, &view, nullptr), platform::kDisplayOk);
        const std::uint32_t argb = platform::UnpackColour(view.format, view.Get(x, y));
        render->Unlock();
        return Rgb{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
    }
    static ::testing::AssertionResult Near(Rgb got, std::uint32_t want, int tolerance) {
        const Rgb w{int(want >> 16 & 0xFF), int(want >> 8 & 0xFF), int(want & 0xFF)};
        if (std::abs(got.r - w.r) <= tolerance && std::abs(got.g - w.g) <= tolerance &&
            std::abs(got.b - w.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "got " << got.r << "," << got.g << "," << got.b << " want "
                                             << w.r << "," << w.g << "," << w.b;
    }

    CD3DVisualizator device_;
    CInterface3D ui_;
    std::unique_ptr<TestPartyScreen> screen_;
};

TEST_F(PartyPicturesTest, CreateFrameLoadsTheRuneAndSlotPicturesAndBuildsTheFrame) {
    CPartyPictures& pictures = screen_->GetItemPictures();
    pictures.GetFigureCache().SetLimit(5);
    CPartyFrame* frame = screen_->CreateFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pictures.GetFrame(), frame);
    const auto& own = static_cast<CInterfaceElement&>(*screen_).GetPictures();
    ASSERT_EQ(own.size(), 3u);
    EXPECT_NE(own[1]->GetNameString().find("modifiers2"), std::string::npos) << own[1]->GetNameString();
    EXPECT_NE(own[2]->GetNameString().find("campslots"), std::string::npos) << own[2]->GetNameString();
    ASSERT_EQ(frame->GetSprites().size(), static_cast<std::size_t>(CPartyFrame::kSpriteCount));
    EXPECT_EQ(frame->GetPictures().front(), own.front());
    EXPECT_EQ(screen_->GetChildCount(), 1u);
    EXPECT_EQ(pictures.GetFigureCache().GetLimit(), 30u);
    EXPECT_EQ(pictures.GetPictureCache().GetLimit(), 30u);

    // The bars: column 0 at row 400, then moved.
    float x = 0, y = 0, z = 0;
    frame->GetSprites()[CPartyFrame::kBarLeft]->GetScreenPosition(&x, &y, &z);
    EXPECT_NEAR(x, 50.0f, 0.01f);
    EXPECT_NEAR(y, 400.0f, 0.01f);
    EXPECT_NEAR(z, 7.8f, 1e-5f);
    frame->SetBarRow(300);
    frame->GetSprites()[CPartyFrame::kBarRight]->GetScreenPosition(&x, &y, &z);
    EXPECT_NEAR(x, 150.0f, 0.01f);
    EXPECT_NEAR(y, 300.0f, 0.01f);
    // The tiled background is placed by its top-left corner.
    frame->GetSprites()[0]->GetScreenPosition(&x, &y, &z);
    EXPECT_NEAR(x, 0.0f, 0.01f);
    EXPECT_NEAR(y, 100.0f, 0.01f);
    EXPECT_NEAR(z, 8.0f, 1e-5f);

    CPartyScreen::lowTextureMemory = true;
    TestPartyScreen other(&ui_);
    other.CreateFrame();
    CPartyScreen::lowTextureMemory = false;
    EXPECT_EQ(other.GetItemPictures().GetPictureCache().GetLimit(), 20u);
}

TEST_F(PartyPicturesTest, AnItemSitsOnItsSlotSquareAndARefusedOneUnderTheDarkRedSquare) {
    screen_->CreateFrame();
    PictureItem item("itempic128");
    const ItemPictureRequest request{&item, 400.0f, 300.0f, 10.0f, 100.0f, 1};
    Frame([&] { screen_->DrawItemPicture(&device_, request); });
    // Outside the slot square: the clear colour.
    EXPECT_TRUE(Near(Pixel(362, 300), 0x000000u, 1));
    EXPECT_TRUE(Near(Pixel(400, 262), 0x000000u, 1));
    // The slot square's ring around the item, in the square's colour
    // (1:5:5:5 texture: within 8).
    EXPECT_TRUE(Near(Pixel(368, 300), writers::kSlotSquareColour, 8));
    EXPECT_TRUE(Near(Pixel(400, 333), writers::kSlotSquareColour, 8));
    // The item's picture in the middle: no blue in the sample item pictures of
    // 128 x 128, a mid red and green.
    const Rgb middle = Pixel(400, 300);
    EXPECT_LT(middle.b, 8);
    EXPECT_GT(middle.r, 60);
    EXPECT_LT(middle.r, 200);
    EXPECT_EQ(screen_->lastMode, 1);
    ASSERT_NE(FindItemDisplayState(item), nullptr);

    // Refused: the translucent dark red square covers the whole slot.
    screen_->accept = false;
    Frame([&] { screen_->DrawItemPicture(&device_, request); });
    for (const auto& [x, y] : {std::pair{366, 266}, {400, 300}, {433, 333}})
        EXPECT_TRUE(Near(Pixel(x, y), 0x804040u, 1)) << x << "," << y;
    EXPECT_TRUE(Near(Pixel(362, 300), 0x000000u, 1));

    // In the information panel neither square is drawn: the item is refused
    // but shows its own picture, greyed to half.
    Frame([&] {
        screen_->DrawItemPicture(&device_, ItemPictureRequest{&item, 400.0f, 300.0f, 10.0f, 100.0f, 9});
    });
    const Rgb info = Pixel(400, 300);
    EXPECT_FALSE(Near(info, 0x804040u, 8));
    EXPECT_LT(info.b, 8);
    EXPECT_LT(info.r + info.g, middle.r + middle.g);

    // The temporary quads are gone again; the figure and picture stay cached.
    EXPECT_TRUE(screen_->GetSprites().empty());
    EXPECT_EQ(screen_->GetItemPictures().GetFigureCache().GetSize(), 1u);
    EXPECT_EQ(screen_->GetItemPictures().GetPictureCache().GetSize(), 1u);
    EXPECT_EQ(screen_->GetItemPictures().GetPictureCache().GetLoadCount(), 1u);
}

TEST_F(PartyPicturesTest, MissingAndUnsafePictureNamesShowWhiteAndNoItemDrawsNothing) {
    screen_->CreateFrame();
    for (const char* name : {"nosuchpicture", "../textures", "a\\b", ""}) {
        PictureItem item(name);
        Frame([&] {
            screen_->DrawItemPicture(&device_, ItemPictureRequest{&item, 400.0f, 300.0f, 10.0f, 100.0f, 1});
        });
        EXPECT_TRUE(Near(Pixel(400, 300), 0xFFFFFFu, 1)) << name;
        EXPECT_TRUE(Near(Pixel(368, 300), writers::kSlotSquareColour, 8)) << name;
    }
    Frame([&] { screen_->DrawItemPicture(&device_, ItemPictureRequest{}); });
    EXPECT_TRUE(Near(Pixel(400, 300), 0x000000u, 1));
    EXPECT_TRUE(screen_->GetSprites().empty());
}

} // namespace
