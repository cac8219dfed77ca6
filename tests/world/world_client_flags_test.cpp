// The client world's marks on objects share the objects' flags word with the
// bits the objects keep for themselves: a mark must not change how the object
// builds or draws its figure.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mapobjects/map_object_manager.h"
#include "mapobjects/object3d.h"
#include "world/client_world_fixture.h"
#include "world/world_client.h"

namespace {

class ClientWorldFlagsTest : public clientworldtest::ClientWorldFixture {
protected:
    void TearDown() override {
        for (CMapObject* o : held)
            o->Release();
        held.clear();
        ClientWorldFixture::TearDown();
    }
    // A rock in the world whose figure is still to be completed.
    CMapObject* AddWaitingStone(std::int32_t key) {
        auto* o = dynamic_cast<CMapObject*>(
            world->GetMapObjectManager()->RegisterInstant(mapobjectkind::kStone, key));
        EXPECT_NE(o, nullptr);
        if (!o)
            return nullptr;
        o->AddRef();
        held.push_back(o);
        o->SetLocalPosition({8.0f + float(key), 8.0f, 0.0f});
        o->CreateFigure("st.rock1", {"rock"}, false);
        o->SetFlags(o->GetFlags() & ~(kObjectFigureComplete | kObjectStaticFigure));
        world->AddObject(o);
        return o;
    }
    std::vector<CMapObject*> held;
};

TEST_F(ClientWorldFlagsTest, TheWorldsMarksLeaveTheFigureToBeBuiltAndDrawn) {
    struct Case {
        const char* name;
        std::int32_t mark;
    };
    const Case cases[] = {
        {"kept out of picks", CWorldClient::kFlagNoPick}, {"bounds stale", CWorldClient::kFlagBoundsStale},
        {"selected", CWorldClient::kFlagSelected},        {"highlighted", CWorldClient::kFlagHighlighted},
        {"in view", CWorldClient::kFlagInView},
    };
    std::int32_t key = 1;
    for (const Case& c : cases) {
        CMapObject* o = AddWaitingStone(key++);
        ASSERT_NE(o, nullptr) << c.name;
        ASSERT_EQ(o->GetFlags() & kObjectFigureComplete, 0) << c.name;
        o->SetFlags(o->GetFlags() | c.mark);
        // The drawing completes the figure, which makes a stone's figure static.
        o->Draw(0);
        EXPECT_NE(o->GetFlags() & kObjectFigureComplete, 0) << c.name;
        EXPECT_NE(o->GetFlags() & kObjectStaticFigure, 0) << c.name;
        EXPECT_NE(o->GetFlags() & c.mark, 0) << c.name;
    }
}

TEST_F(ClientWorldFlagsTest, PickAndBoundsMarksKeepTheirMeaning) {
    CMapObject* o = AddWaitingStone(1);
    ASSERT_NE(o, nullptr);
    o->CompleteFigure();
    const_cast<ScreenRect&>(o->GetScreenRect()) = ScreenRect{0, 0, 10, 10};
    o->SetFlags(o->GetFlags() | CWorldClient::kFlagHasRect | CWorldClient::kFlagNoPick);
    EXPECT_EQ(world->RecordPickRect(*o, world->GetPickRecords()), 0);
    o->SetFlags(o->GetFlags() & ~CWorldClient::kFlagNoPick);
    EXPECT_EQ(world->RecordPickRect(*o, world->GetPickRecords()), 1);

    // A complete figure's bounds stand when it is selected; marked stale,
    // they are measured again.
    CMapObject* rock = o;
    const float measured = rock->GetBoundsRadius();
    ASSERT_GT(measured, 0.0f);
    rock->SetBounds({-9.0f, -9.0f, 0.0f}, {9.0f, 9.0f, 1.0f});
    const float set = rock->GetBoundsRadius();
    ASSERT_NE(set, measured);
    world->SelectObject(rock);
    EXPECT_EQ(rock->GetBoundsRadius(), set);
    world->DeselectObject(nullptr);
    rock->SetFlags(rock->GetFlags() | CWorldClient::kFlagBoundsStale);
    world->SelectObject(rock);
    EXPECT_EQ(rock->GetBoundsRadius(), measured);
    world->DeselectObject(nullptr);
}

} // namespace
