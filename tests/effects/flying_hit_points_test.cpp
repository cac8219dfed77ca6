// Flying hit points on a recording device, a fake world and a set clock.
#include <gtest/gtest.h>

#include "effects/flying_hit_points.h"
#include "effects_fakes.h"
#include "models/figure.h"
#include "render/figure_flags.h"

using namespace effectstest;

namespace {

std::uint32_t g_now = 0;
std::uint32_t Now() { return g_now; }

class HitPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        head = new CCopiedFigure;
        head->Init();
        head->SetName("hd01");
        unit.AddPart(head);
        unit.SetKey(42);
        unit.SetFlags(0x20 | 0x400000);
        unit.SetScreenRect(ScreenRect{100, 200, 140, 260}); // centre (120, 230)
        world.objects[42] = &unit;
        numbers.SetClock(Now);
        numbers.Init();
        numbers.SetTexture();
        g_now = 0xFFFFF000u; // just before the clock wraps
        CFlyingHitPoints::DisplayOption() = true;
    }
    void TearDown() override {
        numbers.Clear();
        unit.RemovePart(head);
        delete head;
    }
    const TransformedDraw& Only() {
        EXPECT_EQ(device.transformed.size(), 1u);
        return device.transformed.at(0);
    }

    FakeCatalog catalog;
    FakeEffectsWorld world;
    struct Unit : FakeCarrier {
        Unit() : FakeCarrier(kClassCodeUnit) {}
        void SetKey(std::int32_t k) { key_ = k; }
    } unit;
    CCopiedFigure* head = nullptr;
    CFlyingHitPoints numbers{&world};
    RecordingVisualizator device;
};

TEST_F(HitPointsTest, NumberRisesRightAndFadesOverThreeSeconds) {
    numbers.Add(42, 125, 0);
    g_now += 1500; // f = 0.5, across the wrap
    ASSERT_EQ(numbers.Draw(device, 640, 480), 1);
    const TransformedDraw& d = Only();
    ASSERT_EQ(d.vertices.size(), 12u); // three digits
    ASSERT_EQ(d.indices.size(), 18u);
    // Box 24 x 12 centred 60 right of and 50 above the head.
    EXPECT_FLOAT_EQ(d.vertices[0].x, 180.0f - 12.0f);
    EXPECT_FLOAT_EQ(d.vertices[0].y, 180.0f - 6.0f);
    EXPECT_FLOAT_EQ(d.vertices[3].x, 168.0f + 8.0f);
    EXPECT_FLOAT_EQ(d.vertices[3].y, 186.0f);
    EXPECT_EQ(d.vertices[0].diffuse >> 24, 127u);
    EXPECT_EQ(d.vertices[0].diffuse & 0xFFFFFFu, 0x40ff40u);
    EXPECT_EQ(d.vertices[0].rhw, 1.0f);
    EXPECT_EQ(d.vertices[0].specular, 0xff000000u);
    // Digit 1: column 1, row 0, shifted by 1/512.
    EXPECT_FLOAT_EQ(d.vertices[0].u, 0.125f + 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(d.vertices[0].v, 1.0f - 1.0f / 512.0f);
    // Digit 5: column 1, row 1.
    EXPECT_FLOAT_EQ(d.vertices[8].v, 1.0f - 0.15625f - 1.0f / 512.0f);
    const std::uint16_t six[6] = {0, 2, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.indices[std::size_t(i)], six[i]);
    // Gone after three seconds.
    g_now += 1501;
    device.transformed.clear();
    numbers.Draw(device, 640, 480);
    EXPECT_TRUE(numbers.GetEntries().empty());
    EXPECT_TRUE(device.transformed.empty());
}

TEST_F(HitPointsTest, TheNumberRisesFromTheHeadWhereItWasDrawnThisFrame) {
    // The head was drawn at (300, 100)..(320, 120): the number starts from
    // its centre, not from the middle of the whole figure.
    world.partRects[head] = ScreenRect{300, 100, 320, 121}; // centre (310, 110)
    struct Case {
        bool drawn;
        float x, y; // the box's top-left at f = 0.5
    };
    for (const Case& c : {Case{true, 310.0f + 60.0f - 12.0f, 110.0f - 50.0f - 6.0f},
                          Case{false, 120.0f + 60.0f - 12.0f, 230.0f - 50.0f - 6.0f}}) {
        head->SetFlags(c.drawn ? head->GetFlags() | kFigureDrawn : head->GetFlags() & ~kFigureDrawn);
        numbers.Clear();
        numbers.SetTexture();
        device.transformed.clear();
        const std::uint32_t added = g_now;
        numbers.Add(42, 125, 0);
        g_now = added + 1500;
        ASSERT_EQ(numbers.Draw(device, 640, 480), 1);
        const TransformedDraw& d = Only();
        ASSERT_EQ(d.vertices.size(), 12u);
        EXPECT_FLOAT_EQ(d.vertices[0].x, c.x) << c.drawn;
        EXPECT_FLOAT_EQ(d.vertices[0].y, c.y) << c.drawn;
    }
    // No head: the body anchors, drawn where its own rectangle says.
    unit.RemovePart(head);
    auto* body = new CCopiedFigure;
    body->Init();
    body->SetName("bd");
    body->SetFlags(body->GetFlags() | kFigureDrawn);
    unit.AddPart(body);
    world.partRects[body] = ScreenRect{400, 300, 440, 340}; // centre (420, 320)
    numbers.Clear();
    numbers.SetTexture();
    device.transformed.clear();
    numbers.Add(42, 125, 0);
    g_now += 1500;
    numbers.Draw(device, 640, 480);
    const TransformedDraw& d = Only();
    EXPECT_FLOAT_EQ(d.vertices[0].x, 420.0f + 60.0f - 12.0f);
    EXPECT_FLOAT_EQ(d.vertices[0].y, 320.0f - 50.0f - 6.0f);
    unit.RemovePart(body);
    delete body;
    unit.AddPart(head);
}

TEST_F(HitPointsTest, LabelsDelayColoursAndEdges) {
    // One digit with the first label: box 64 x 22.
    numbers.Add(42, 7, CFlyingHitPoints::kLabelFirst);
    numbers.Draw(device, 640, 480);
    const TransformedDraw& d = Only();
    ASSERT_EQ(d.vertices.size(), 8u);
    EXPECT_FLOAT_EQ(d.vertices[0].x, 120.0f - 32.0f + 28.0f);
    EXPECT_FLOAT_EQ(d.vertices[0].y, 230.0f - 11.0f);
    EXPECT_FLOAT_EQ(d.vertices[4].x, 88.0f);
    EXPECT_FLOAT_EQ(d.vertices[4].y, 219.0f + 12.0f);
    EXPECT_FLOAT_EQ(d.vertices[4].v, 0.5390625f - 1.0f / 512.0f);
    numbers.Clear();
    numbers.SetTexture();

    // Delayed: nothing for half a second, cyan after, alive 3.5 s.
    const std::uint32_t added = g_now;
    numbers.Add(42, 3, CFlyingHitPoints::kDelayed);
    device.transformed.clear();
    g_now = added + 499;
    numbers.Draw(device, 640, 480);
    EXPECT_TRUE(device.transformed.empty());
    EXPECT_EQ(numbers.GetEntries().size(), 1u);
    g_now = added + 600;
    numbers.Draw(device, 640, 480);
    ASSERT_EQ(device.transformed.size(), 1u);
    EXPECT_EQ(device.transformed[0].vertices[0].diffuse & 0xFFFFFFu, 0x40ffffu);
    g_now = added + 3500;
    numbers.Draw(device, 640, 480);
    EXPECT_EQ(numbers.GetEntries().size(), 1u);
    g_now = added + 3501;
    numbers.Draw(device, 640, 480);
    EXPECT_TRUE(numbers.GetEntries().empty());

    // A unit with a player: red. A box crossing the edge: not drawn.
    world.playerKeys[42] = true;
    numbers.Add(42, 12, 0);
    device.transformed.clear();
    numbers.Draw(device, 640, 480);
    ASSERT_EQ(device.transformed.size(), 1u);
    EXPECT_EQ(device.transformed[0].vertices[0].diffuse & 0xFFFFFFu, 0xff4040u);
    device.transformed.clear();
    numbers.Draw(device, 125, 480);
    EXPECT_TRUE(device.transformed.empty());
}

TEST_F(HitPointsTest, RefusalsAndMarkers) {
    numbers.Add(0, 5, 0);
    numbers.Add(42, -1, 0);
    EXPECT_TRUE(numbers.GetEntries().empty());
    // Hidden or unknown units are skipped.
    numbers.Add(7, 5, 0);
    unit.SetFlags(0x20 | 0x40 | 0x400000);
    numbers.Add(42, 5, 0);
    numbers.Draw(device, 640, 480);
    EXPECT_TRUE(device.transformed.empty());
    unit.SetFlags(0x20 | 0x400000);
    numbers.Clear();
    numbers.SetTexture();

    // A marker: one yellow quad for one frame.
    numbers.Add(42, 0, CFlyingHitPoints::kMarker);
    numbers.Draw(device, 640, 480);
    ASSERT_EQ(device.transformed.size(), 1u);
    EXPECT_FLOAT_EQ(device.transformed[0].vertices[0].x, 104.0f);
    EXPECT_FLOAT_EQ(device.transformed[0].vertices[0].y, 205.0f);
    EXPECT_EQ(device.transformed[0].vertices[0].diffuse, 0xffffff00u);
    EXPECT_FLOAT_EQ(device.transformed[0].vertices[0].u, 0.5f + 1.0f / 256.0f);
    EXPECT_TRUE(numbers.GetEntries().empty());

    // Display off: markers and numbers are not drawn, numbers leave by age.
    CFlyingHitPoints::DisplayOption() = false;
    numbers.Add(42, 0, CFlyingHitPoints::kMarker);
    numbers.Add(42, 9, 0);
    device.transformed.clear();
    EXPECT_EQ(numbers.Draw(device, 640, 480), 1);
    EXPECT_TRUE(device.transformed.empty());
    EXPECT_EQ(numbers.GetEntries().size(), 2u);
    CFlyingHitPoints::DisplayOption() = true;

    // A texture the device refuses: 0 and a log line, nothing ends.
    device.refused = catalog.Named("numbers")->GetTexture();
    EXPECT_EQ(numbers.Draw(device, 640, 480), 0);
    numbers.Clear();
    EXPECT_EQ(numbers.Draw(device, 640, 480), 0);
}

} // namespace
