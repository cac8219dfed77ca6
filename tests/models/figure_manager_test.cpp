/*
 * Checks a CFigureManager from start to shutdown: its packs and menu rectangles, the objects it
 * makes by kind, the drawing halves it attaches, and the loading of figures and model sets. Tests
 * add files to a shared pack writer first, and Start then writes the packs and creates the
 * manager. The menu rectangles and the makers of sky figures and halves are reached through free
 * functions, not through the manager, so they outlast a single manager and a test that changes a
 * maker puts the former one back.
 */
#include <gtest/gtest.h>

#include "foundation/client_half_manager.h"
#include "model_fixtures.h"
#include "models/animation_system.h"
#include "models/animation_track.h"
#include "models/figure.h"
#include "models/interface_figure.h"
#include "writers/reg_writer.h"

namespace {

using figurewriter::Bytes;
using modeltest::Block;

// The base goes into both the positions and the centre of the stored bounds, so one number shows
// which file was read, whether a test loads the geometry or only the bounds. The radius is 2 for
// every box.
Bytes BoxFigure(float base) {
    return figurewriter::WritePlainFig(figurewriter::SimpleMesh(1), {Block(base)},
                                       {{base, 0, 0}, {-1, -1, -1}, {1, 1, 1}, 2});
}

// A complete set with links, bones and animations. The torso starts at 100 and the head at 200,
// and walk is the single animation.
figurewriter::ModelSet HeroSet() {
    figurewriter::ModelSet set;
    set.model = "hero";
    set.parts = {{"torso", BoxFigure(100)}, {"head", BoxFigure(200)}};
    set.links = {{"torso", ""}, {"head", "torso"}};
    set.bones = {{"torso", figurewriter::WriteBoneCorners({})}, {"head", figurewriter::WriteBoneCorners({})}};
    set.animations = {{"walk", {{"torso", figurewriter::WriteTrack({})}}}};
    return set;
}

class FigureManagerTest : public modeltest::FigurePackTest {
protected:
    void SetUp() override {
        // The base fixture is set up first. Nothing is written to disk yet, so a test may still
        // add files of its own before it calls Start.
        FigurePackTest::SetUp();
        figurewriter::AddModelSet(figures_, HeroSet());
        figurewriter::ModelSet bare;
        bare.model = "bare";
        bare.parts = {{"lump", BoxFigure(7)}};
        // This set has neither bones nor animations, for the tests of what a set answers about
        // packs it lacks.
        bare.withBones = bare.withAnimations = false;
        figurewriter::AddModelSet(figures_, bare);
        figures_.Add("propbox.fig", BoxFigure(1));
        figures_.Add("arrow.fig", BoxFigure(5));
        Bytes broken = BoxFigure(3);
        // One byte short is enough for the part to be refused, while the file itself can still be
        // found in the pack.
        broken.resize(broken.size() - 1);
        figures_.Add("propbroken.fig", broken);
    }
    // Files added to the writer after this call do not reach the manager, because the packs are
    // written here.
    CFigureManager& Start() {
        WritePacks(figures_);
        return StartManager();
    }
    reswriter::ResPackWriter figures_;
};

TEST_F(FigureManagerTest, StartsWithItsPacksAndTheMenuRectangles) {
    CFigureManager& manager = Start();
    EXPECT_EQ(manager.GetResourceCount(), 0u); // its packs are its own mapped ones
    // The file was added as propbox.fig, so the search takes no notice of case.
    EXPECT_EQ(manager.HasFile("PROPBOX.FIG"), 1);
    EXPECT_EQ(manager.HasFile("menus.reg"), 1);
    EXPECT_EQ(manager.HasFile("nothing.fig"), 0);
    EXPECT_STREQ(manager.GetClassName(), "CFigureManager");
    EXPECT_EQ(manager.GetClassCode(), 40);
    EXPECT_STREQ(manager.GetResourceName(), "figures");
    for (int i = 0; i < kMenuRectCount; ++i) {
        // The numbers follow the index: rectangle 3 is 30, 60, 35, 65. A swapped pair of entries
        // would show at once.
        EXPECT_EQ(GetMenuRect(i).left, 10 * i);
        EXPECT_EQ(GetMenuRect(i).top, 20 * i);
        EXPECT_EQ(GetMenuRect(i).right, 10 * i + 5);
        EXPECT_EQ(GetMenuRect(i).bottom, 20 * i + 5);
    }
}

// One entry at a time is given three numbers, five numbers or none at all. Each such fault costs
// just its own rectangle and leaves one message, and starting the manager still succeeds.
TEST_F(FigureManagerTest, BadMenuRectanglesAreLoggedAndOnlyTheirRowsGoMissing) {
    struct Case {
        const char* section;
        const char* key;
        std::vector<std::int32_t> values;
        const char* message;
    };
    const Case cases[] = {
        {"MainMenu", "Credits", {1, 2, 3}, "Can't get rect for MM Credits\n"},
        {"EscMenu", "ExitMM", {1, 2, 3, 4, 5}, "Can't get rect for EM ExitMM\n"},
        {"MainMenu", "NewGame", {}, "Can't get rect for MM NewGame\n"},
    };
    // The order matters: a row's place here is the index that GetMenuRect is asked for. Credits is
    // row 4, so its fault must empty rectangle 4.
    const char* const rows[11][2] = {
        {"MainMenu", "NewGame"}, {"MainMenu", "LoadGame"}, {"MainMenu", "ExitGame"},
        {"MainMenu", "Options"}, {"MainMenu", "Credits"},  {"MainMenu", "Multiplayer"},
        {"EscMenu", "SaveGame"}, {"EscMenu", "LoadGame"},  {"EscMenu", "ResumeGame"},
        {"EscMenu", "ExitMM"},   {"EscMenu", "Options"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        regwriter::RegFileWriter reg;
        int target = -1;
        for (int i = 0; i < 11; ++i) {
            const auto& row = rows[i];
            // Compared as std::string because comparing the bare pointers would compare addresses
            // and not text.
            const bool isTarget = std::string(row[0]) == c.section && std::string(row[1]) == c.key;
            if (isTarget)
                target = i;
            // Good rows carry their own index as the first number, which is checked below as the
            // left edge.
            if (!isTarget)
                reg.AddIntArray(row[0], row[1], {i, 2, 3, 4});
            else if (!c.values.empty())
                reg.AddIntArray(row[0], row[1], c.values);
        }
        // Guards against a case whose section and key match no row, which would leave the registry
        // without any fault to find.
        ASSERT_GE(target, 0);
        WritePacks(figures_, reg.Build());
        CFigureManager manager;
        ASSERT_NO_THROW(manager.Create(nullptr));
        // Create has already read the rectangles once. The second reading gives 11 - 1 = 10, and
        // the message still appears just once, so each reading starts its list of problems afresh.
        EXPECT_EQ(manager.LoadMenuRects(), 10);
        EXPECT_EQ(GetMenuRectProblems(), c.message);
        for (int i = 0; i < kMenuRectCount; ++i) {
            EXPECT_EQ(GetMenuRect(i).present, i != target) << i;
            EXPECT_EQ(GetMenuRect(i).left, i != target ? i : 0) << i;
        }
    }
}

// In the first case the registry is there under the wrong name, in the second the name is right
// but the contents are not a registry. Both drop all rectangles, with a message of their own, and
// neither is fatal.
TEST_F(FigureManagerTest, MissingOrForeignMenuRegistryIsLoggedAndLeavesNoRectangles) {
    figures_.WriteFile(dir_.file("figures.res"));
    struct Case {
        const char* file;
        Bytes contents;
        const char* message;
    };
    const std::string foreign = "not a registry";
    const Case cases[] = {
        {"other.reg", figurewriter::WriteMenuRects(),
         "Can't open file \"menus.reg\" with the main/esc menu rects\n"},
        {"menus.reg", Bytes(foreign.begin(), foreign.end()),
         "Can't open \"menus.reg\" as .reg with the main/esc menu rects\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A good reading first, so that the bad one has rectangles to drop.
        {
            reswriter::ResPackWriter menus;
            menus.Add("menus.reg", figurewriter::WriteMenuRects());
            menus.WriteFile(dir_.file("menus.res"));
            CFigureManager manager;
            ASSERT_NO_THROW(manager.Create(nullptr));
            ASSERT_TRUE(GetMenuRect(3).present);
            ASSERT_TRUE(GetMenuRectProblems().empty());
        }
        reswriter::ResPackWriter menus;
        menus.Add(c.file, c.contents);
        menus.WriteFile(dir_.file("menus.res"));
        CFigureManager manager;
        ASSERT_NO_THROW(manager.Create(nullptr));
        EXPECT_EQ(GetMenuRectProblems(), c.message);
        for (int i = 0; i < kMenuRectCount; ++i) {
            EXPECT_FALSE(GetMenuRect(i).present) << i;
            EXPECT_EQ(GetMenuRect(i).right, 0) << i;
        }
        // The manager itself works on.
        EXPECT_EQ(manager.HasFile("propbox.fig"), 1);
    }
}

// Kinds 65 and 66 share a class, so GetType is what tells them apart. Kind 68 makes nothing here
// because no sky maker has been set; the next test sets one.
TEST_F(FigureManagerTest, KindsMakeTheirObjectsAndOthersNone) {
    CFigureManager& manager = Start();
    struct Case {
        int kind;
        const char* className;
    };
    const Case cases[] = {{65, "CFigure"},           {66, "CFigure"},
                          {67, "CI3DFigure"},        {12299, "CAnimationTrack"},
                          {12300, "CAnimationNode"}, {12301, "CAnimationSystem2"}};
    for (const Case& c : cases) {
        CBaseObject* object = manager.RegisterInstant(c.kind, -1);
        ASSERT_NE(object, nullptr) << c.kind;
        EXPECT_STREQ(object->GetClassName(), c.className);
        EXPECT_EQ(object->GetType(), c.kind);
    }
    for (int kind : {69, 0, 64, 68, 12302}) {
        EXPECT_EQ(manager.CreateInstant(kind), nullptr) << kind;
        EXPECT_EQ(manager.RegisterInstant(kind, -1), nullptr) << kind;
    }
    auto* system = dynamic_cast<CAnimationSystem2*>(manager.RegisterInstant(12301, -1));
    ASSERT_NE(system, nullptr);
    // The system must know the manager that made it.
    EXPECT_EQ(system->GetFigureManager(), &manager);
}

CCopiedFigure* MakeSky() {
    return new CCopiedFigure;
}

TEST_F(FigureManagerTest, TheSkyKindComesFromItsMakerWithAHalf) {
    CFigureManager& manager = Start();
    SkyFigureMaker previous = SetSkyFigureMaker(MakeSky);
    auto* sky = dynamic_cast<CFigure*>(manager.RegisterInstant(68, -666));
    // Put back before the first assertion, since a failing ASSERT leaves the test at once and
    // later tests would then find this maker still set.
    SetSkyFigureMaker(previous);
    ASSERT_NE(sky, nullptr);
    // The second argument of RegisterInstant is the key, and the object hands it back unchanged.
    EXPECT_EQ(sky->GetKey(), -666);
    EXPECT_NE(sky->GetClientHalf(), nullptr);
}

// Three figures and two animation objects are made, but the factory is asked just three times. The
// half also has to point back to its figure.
TEST_F(FigureManagerTest, FiguresGetDrawingHalvesButAnimationObjectsDoNot) {
    CFigureManager& manager = Start();
    for (int kind : {65, 66, 67}) {
        auto* figure = dynamic_cast<CFigure*>(manager.RegisterInstant(kind, -1));
        ASSERT_NE(figure, nullptr);
        ASSERT_NE(figure->GetClientHalf(), nullptr) << kind;
        EXPECT_EQ(figure->GetClientHalf()->GetFigure(), figure);
    }
    manager.RegisterInstant(12299, -1);
    manager.RegisterInstant(12301, -1);
    EXPECT_EQ(halves_.requests, 3);
    // Without a factory (the server world) figures have no half.
    manager.SetHalfFactory(nullptr);
    auto* bare = dynamic_cast<CFigure*>(manager.RegisterInstant(66, -1));
    EXPECT_EQ(bare->GetClientHalf(), nullptr);
}

CBaseObject* MakeFakeHalf() {
    return new modeltest::FakeFigureHalf;
}

// Replaces the fixture's factory by one that draws halves from a CClientSpecificManager. A half
// then belongs to that manager and returns to its pool when the figure is pooled.
TEST_F(FigureManagerTest, HalvesComeFromTheClientWorldsHalfManager) {
    CFigureManager& manager = Start();
    CClientSpecificManager halves;
    halves.Init();
    CManagerFigureHalfFactory factory(&halves);
    manager.SetHalfFactory(&factory);
    const ClientHalfMaker previous = GetClientHalfMaker(kHalfKindFigure);
    // With no maker registered for the kind, the figure is still made, only without a half.
    RegisterClientHalfKind(kHalfKindFigure, nullptr);
    auto* without = dynamic_cast<CFigure*>(manager.RegisterInstant(66, -1));
    EXPECT_EQ(without->GetClientHalf(), nullptr);

    RegisterClientHalfKind(kHalfKindFigure, MakeFakeHalf);
    auto* figure = dynamic_cast<CFigure*>(manager.RegisterInstant(65, -1));
    // The former maker is restored as soon as the figure exists, before any check can end the
    // test.
    RegisterClientHalfKind(kHalfKindFigure, previous);
    ASSERT_NE(figure->GetClientHalf(), nullptr);
    EXPECT_EQ(figure->GetClientHalf()->GetType(), kHalfKindFigure);
    EXPECT_EQ(figure->GetClientHalf()->GetOwner(), &halves);
    // The first figure got no half, so one instant is the half of the second figure.
    EXPECT_EQ(halves.GetInstantCount(), 1);
    // Taking a reference and giving it back brings the count to zero, and that is what sends the
    // figure to the pool.
    figure->AddRef();
    figure->Release(); // back to the pool: its half goes back to the half manager's
    EXPECT_EQ(halves.GetInstantCount(), 0);
    EXPECT_EQ(halves.GetPooledCount(kHalfKindFigure), 1);
    // The local factory and half manager end with this function, while the figure manager lives on
    // in the fixture, so it must be pointed back at the fixture's factory.
    manager.SetHalfFactory(&halves_);
}

// The last argument of CreateFigure picks kind 66 when true and 65 when false. Creating a figure
// loads nothing; LoadFigure fills it, from folder plus name plus .fig (propbox.fig) without a set,
// or from the part of that name inside the set.
TEST_F(FigureManagerTest, LoadFigureReadsFolderAndNameOrTheModelSet) {
    CFigureManager& manager = Start();
    CFigure* loose = manager.CreateFigure("prop", "box", true);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetType(), 66);
    EXPECT_EQ(loose->GetFlags() & kFigureLoaded, 0);
    EXPECT_EQ(manager.LoadFigure(loose, nullptr, 0, 0, 0), 1);
    EXPECT_NE(loose->GetFlags() & kFigureLoaded, 0);
    EXPECT_EQ(loose->GetDrawDescription().positions[0].x[0], 1.0f);

    CModelSet* set = manager.LoadModelSet("hero");
    ASSERT_NE(set, nullptr);
    CFigure* head = manager.CreateFigure("hero", "head", false);
    EXPECT_EQ(head->GetType(), 65);
    EXPECT_EQ(manager.LoadFigure(head, set, 0, 0, 0), 1);
    EXPECT_EQ(head->GetDrawDescription().positions[0].x[0], 200.0f);
}

// Two different failures: a file that is absent ends in a fatal report, while one that is found
// but damaged returns 0 and leaves the figure empty and unmarked.
TEST_F(FigureManagerTest, AMissingFigureIsFatalAndADamagedOneIsRefused) {
    CFigureManager& manager = Start();
    CFigure* none = manager.CreateFigure("prop", "none", true);
    try {
        manager.LoadFigure(none, nullptr, 0, 0, 0);
        ADD_FAILURE() << "no fatal report";
    } catch (const FatalReport& report) {
        EXPECT_STREQ(report.what(), "Can't open file \"propnone.fig\"\n");
    }
    CFigure* broken = manager.CreateFigure("prop", "broken", false);
    EXPECT_EQ(manager.LoadFigure(broken, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(broken->GetFlags() & kFigureLoaded, 0);
    EXPECT_EQ(broken->GetDrawDescription().positionCount, 0u);
}

TEST_F(FigureManagerTest, FigureNamesOfAnyLengthAreLookedUp) {
    const std::string longName(700, 'n');
    // The file name comes to 4 + 700 + 4 = 708 characters. It has to be added before Start writes
    // the pack.
    figures_.Add("prop" + longName + ".fig", BoxFigure(9));
    CFigureManager& manager = Start();
    CFigure* figure = manager.CreateFigure("prop", longName, true);
    EXPECT_EQ(manager.LoadFigure(figure, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(figure->GetDrawDescription().positions[0].x[0], 9.0f);
}

// A null name gives a usable figure without geometry. Unlike LoadFigure, a missing file is not
// fatal here: the answer is null, as it is for a damaged file.
TEST_F(FigureManagerTest, InterfaceFiguresLoadByNameAndAreNeverCulled) {
    CFigureManager& manager = Start();
    const int before = manager.GetInstantCount();
    CI3DFigure* empty = manager.LoadFigureFile(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty->GetClientHalf(), nullptr);
    EXPECT_EQ(empty->GetFlags() & kFigureLoaded, 0);
    EXPECT_EQ(empty->GetDrawDescription().positionCount, 0u);
    EXPECT_EQ(empty->GetLocalPosition().z, 10.0f);
    EXPECT_EQ(empty->GetConstantColour(), 0xFF000000u);
    EXPECT_EQ(empty->visible, 1);
    EXPECT_EQ(empty->GetClassCode(), 70);

    EXPECT_EQ(manager.LoadFigureFile("missing"), nullptr);
    EXPECT_EQ(manager.LoadFigureFile("propbroken"), nullptr);
    EXPECT_EQ(manager.GetInstantCount(), before + 1); // the missing and the refused left nothing behind

    CI3DFigure* arrow = manager.LoadFigureFile("arrow");
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(arrow->GetFlags() & kFigureLoaded, 0);
    EXPECT_EQ(arrow->GetFolder(), "");
    EXPECT_STREQ(arrow->GetName(), "arrow");
    // Read through ReadFigureBounds, a box built the same way has flags 3. An interface figure
    // must end up with 0, which is what keeps it from being culled.
    EXPECT_EQ(arrow->GetBoundsRecord().flags, 0u);
    EXPECT_EQ(arrow->GetDrawDescription().positions[0].x[0], 5.0f);
}

// No figure object is needed: the record is filled from the part file, either loose or inside a
// model set. A missing file gives 0 here and no fatal report.
TEST_F(FigureManagerTest, BoundsAreReadWithoutGeometry) {
    CFigureManager& manager = Start();
    BoundsRecord record{};
    EXPECT_EQ(manager.ReadFigureBounds(record, nullptr, "prop", "box", 0, 0, 0), 1);
    EXPECT_EQ(record.flags, 3u);
    EXPECT_EQ(record.centre[0], 1.0f);
    EXPECT_EQ(record.radius, 2.0f);
    BoundsRecord fromSet{};
    EXPECT_EQ(manager.ReadFigureBounds(fromSet, manager.LoadModelSet("hero"), "hero", "torso", 0, 0, 0), 1);
    EXPECT_EQ(fromSet.centre[0], 100.0f);
    EXPECT_EQ(manager.ReadFigureBounds(record, nullptr, "prop", "none", 0, 0, 0), 0);
}

TEST_F(FigureManagerTest, ModelSetsAreCachedAndMissingOnesAskedAgain) {
    CFigureManager& manager = Start();
    CModelSet* hero = manager.LoadModelSet("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(manager.LoadModelSet("hero"), hero);
    EXPECT_EQ(manager.GetModelSetCount(), 1u);
    EXPECT_NE(hero->GetAnimation("walk"), nullptr);
    EXPECT_EQ(hero->GetAnimation("walk"), hero->GetAnimation("walk"));
    EXPECT_EQ(hero->GetAnimation("run"), nullptr);
    // The failed request for run is not remembered, so only walk counts.
    EXPECT_EQ(hero->GetCachedAnimationCount(), 1u);

    CModelSet* bare = manager.LoadModelSet("bare");
    ASSERT_NE(bare, nullptr);
    int size = 0;
    EXPECT_NE(bare->GetParts().OpenFile("lump", &size), nullptr);
    // The parts of this set open normally, while its absent bones and animations answer with null.
    EXPECT_EQ(bare->GetBones().OpenFile("lump", &size), nullptr);
    EXPECT_EQ(bare->GetAnimation("walk"), nullptr);

    // A set that is not found leaves no entry behind, so the count stays at 2 for hero and bare.
    EXPECT_EQ(manager.LoadModelSet("ghost"), nullptr);
    EXPECT_EQ(manager.LoadModelSet("ghost"), nullptr);
    EXPECT_EQ(manager.GetModelSetCount(), 2u);
}

// Damage counts where it sits: an unreadable .mod file means no set at all, while an unreadable
// .anm file costs a set just its animations.
TEST_F(FigureManagerTest, DamagedNestedPacksFindNothing) {
    figures_.Add("wreck.mod", std::string_view("not a pack at all"));
    figurewriter::ModelSet set = HeroSet();
    set.model = "shaky";
    // Keeps the writer from adding animations of its own, so that the damaged shaky.anm below is
    // the one the set finds.
    set.withAnimations = false;
    figurewriter::AddModelSet(figures_, set);
    // The length is 4 escaped bytes plus 7 letters. The last escape ends at 01 because g is not a
    // hexadecimal digit; a word starting with a to f would be drawn into it.
    figures_.Add("shaky.anm", std::string_view("\x3C\xE2\x9C\x01garbage", 11));
    CFigureManager& manager = Start();
    EXPECT_EQ(manager.LoadModelSet("wreck"), nullptr);
    CModelSet* shaky = manager.LoadModelSet("shaky");
    ASSERT_NE(shaky, nullptr);
    EXPECT_EQ(shaky->GetAnimation("walk"), nullptr);
}

// After Done the manager can still be asked, but it holds neither sets nor packs: a file that was
// found before is no longer there.
TEST_F(FigureManagerTest, DoneLetsGoOfTheModelSetsWithThePacks) {
    CFigureManager& manager = Start();
    ASSERT_NE(manager.LoadModelSet("hero"), nullptr);
    manager.Done();
    EXPECT_EQ(manager.GetModelSetCount(), 0u);
    EXPECT_EQ(manager.HasFile("propbox.fig"), 0);
}

} // namespace
