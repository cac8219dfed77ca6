// The writers' interface quad figure and the menu model "unmoco1" as the
// figure manager finds them in the figure pack.
#include <gtest/gtest.h>

#include "model_fixtures.h"
#include "models/figure_manager.h"
#include "models/interface_figure.h"
#include "models/model_set.h"
#include "writers/menu_model_writer.h"

namespace {

class MenuModelsTest : public modeltest::FigurePackTest {
protected:
    // The base SetUp runs first, so the throwing fatal handler and the resources path are in place
    // before the packs are written. No manager starts here; each test calls StartManager once the
    // packs are on disk.
    void SetUp() override {
        FigurePackTest::SetUp();
        reswriter::ResPackWriter figures;
        figurewriter::AddMenuModels(figures);
        WritePacks(figures);
    }
};

TEST_F(MenuModelsTest, TheQuadFigureLoadsAsAnInterfaceFigure) {
    CFigureManager& manager = StartManager();
    CI3DFigure* quad = manager.LoadFigureFile("i3dquad");
    ASSERT_NE(quad, nullptr);
    EXPECT_TRUE(quad->GetFlags() & kFigureLoaded);
    const FigureDrawDescription& d = quad->GetDrawDescription();
    ASSERT_EQ(d.positionCount, 1u);
    ASSERT_EQ(d.indexCount, 6u);
    ASSERT_EQ(d.texCoordCount, 4u);
    // Positions are stored in blocks of four vertices, so one block covers the quad, while texture
    // coordinates are counted per vertex. The corners run up the left side and then up the right:
    // 0 is (-1, -1), 1 is (-1, 1), 2 is (1, -1) and 3 is (1, 1).
    const float x[4] = {-1, -1, 1, 1}, y[4] = {-1, 1, -1, 1};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(d.positions[0].x[j], x[j]);
        EXPECT_EQ(d.positions[0].y[j], y[j]);
        EXPECT_EQ(d.positions[0].z[j], 0.0f);
    }
    EXPECT_EQ(d.texCoords[3].u, 1.0f);
    EXPECT_EQ(d.texCoords[3].v, 1.0f);
    EXPECT_EQ(quad->GetBoundsRecord().flags, 0u);
}

TEST_F(MenuModelsTest, TheMenuModelHasItsPartsBoneAndAnimation) {
    CFigureManager& manager = StartManager();
    CModelSet* model = manager.LoadModelSet("unmoco1");
    ASSERT_NE(model, nullptr);
    int size = 0;
    EXPECT_NE(model->GetParts().OpenFile("body", &size), nullptr);
    EXPECT_NE(model->GetParts().OpenFile("arm", &size), nullptr);
    EXPECT_NE(model->GetBones().OpenFile("arm", &size), nullptr);
    EXPECT_NE(model->GetAnimation("unmoco1"), nullptr);
    // A name the model has no animation for must give null, not fall back to "unmoco1".
    EXPECT_EQ(model->GetAnimation("wave"), nullptr);
}

} // namespace
