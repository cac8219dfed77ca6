// An element over the managers of a started client world whose packs hold
// the sample pictures and figures: pictures, sprites and painted pictures
// come from the packs; a figure the packs do not hold adds no sprite, and a
// picture they do not hold, or a name that is no plain name, paints nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "models/interface_figure.h"
#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "render/material.h"
#include "render/texture.h"
#include "ui/interface3d.h"
#include "ui/interface_element.h"
#include "world/client_world_fixture.h"

namespace {

// The client world's graphics on a recording device.
class ElementPacksTest : public clientworldtest::ClientWorldFixtureOn<testdevice::DeviceFixture> {
protected:
    void SetUp() override {
        ClientWorldFixtureOn::SetUp();
        if (HasFatalFailure())
            return;
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 160;
        video.videoHeight = 120;
        video.videoColorDepth = 32;
        video.videoZBufferDepth = 16;
        video.drawingTarget = -1;
        device_.Create(testdevice::SharedWindow(), video);
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        world->InitGraphics(device_.GetDirect3DDevice());
        CClientGraphics& graphics = world->GetGraphics();
        ui_.graphics.textures = graphics.GetTextureManager();
        ui_.graphics.materials = graphics.GetMaterialManager();
        ui_.graphics.figures = graphics.GetFigureManager();
    }
    void TearDown() override {
        world.reset();
        device_.Destroy();
        ClientWorldFixtureOn::TearDown();
    }

    CD3DVisualizator device_;
    CInterface3D ui_;
};

TEST_F(ElementPacksTest, PicturesAndSpritesComeFromThePacks) {
    auto e = std::make_unique<CInterfaceElement>(&ui_);
    ASSERT_NE(e->GetBlackMaterial(), nullptr);
    ASSERT_NE(e->GetWhiteMaterial(), nullptr);
    EXPECT_EQ(e->GetBlackMaterial()->Description().diffuse[0], 0.0f);
    EXPECT_EQ(e->GetWhiteMaterial()->Description().diffuse[0], 1.0f);

    CTexture* picture = e->AddPicture("Scrollbar", CInterfaceElement::kPictureTextureType, nullptr);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(e->GetPictures().size(), 1u);

    // A sprite is the pack's figure with the element's first picture and its
    // black material.
    CI3DFigure* sprite = e->AddSprite("i3dquad");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->texture, picture);
    EXPECT_EQ(sprite->material, e->GetBlackMaterial());
    EXPECT_EQ(e->AddSprite("nosuchfigure"), nullptr);
    ASSERT_EQ(e->GetSprites().size(), 1u);

    // A replacement keeps the placement, texture and colour; a missing
    // figure leaves the old sprite in its place.
    sprite->colour[0] = 0.5f;
    EXPECT_EQ(e->ReplaceSprite(sprite, "nosuchfigure"), nullptr);
    EXPECT_EQ(e->GetSprites().front(), sprite);
    CI3DFigure* replaced = e->ReplaceSprite(sprite, "i3dquad");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(e->GetSprites().front(), replaced);
    EXPECT_EQ(replaced->texture, picture);
    EXPECT_EQ(replaced->colour[0], 0.5f);
    EXPECT_TRUE(e->RemoveSprite(replaced));
    EXPECT_TRUE(e->GetSprites().empty());
}

TEST_F(ElementPacksTest, PaintPictureTakesOnlyPlainNamesOfThePack) {
    CInterfaceElement e(&ui_);
    CTexture* canvas = e.AddPicture("Scrollbar", CInterfaceElement::kPictureTextureType, nullptr);
    ASSERT_NE(canvas, nullptr);
    struct Case {
        const char* name;
        bool painted;
    };
    const Case cases[] = {{"Scrollbar", true},
                          {"NoSuchPicture", false},
                          {"../Scrollbar", false},
                          {"sub/Scrollbar", false},
                          {"sub\\Scrollbar", false},
                          {"c:Scrollbar", false},
                          {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(e.PaintPicture(canvas, c.name, 256, 256, 64, 64, 0, 0), c.painted) << c.name;
    EXPECT_FALSE(e.PaintPicture(nullptr, "Scrollbar", 256, 256, 64, 64, 0, 0));
}

} // namespace
