/*
 * Checks units that are shown through a loaded scene. Most tests write a scene and a .reg
 * description of its texture atlas into a scratch folder, load them, and read the outcome from the
 * unit and from the recording halves around it. The first tests load by full path and follow
 * correction, welding, binding, placing, refused data and repeated loads. The later ones cover the
 * unit's life, its creation by kind, and loading by plain name relative to the current folder,
 * which those tests must change first and restore afterwards.
 */
#include "units/fake_unit.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "mapobjects/map_object_manager.h"
#include "models/scene_loader.h"
#include "services/log_channels.h"
#include "scene_unit_fixtures.h"
#include "test_support.h"
#include "writers/sample_scene.h"

using namespace scenetest;

namespace {

using amfwriter::AtlasTexture;

// A display-only unit of a manager, in a client world, with a recording
// client half, 3D half and scene services, and a scratch folder for its files.
class SceneLoad : public testing::Test {
protected:
    std::string Write(const std::string& name, const amfwriter::Scene& scene) {
        const std::string path = dir.file(name);
        amfwriter::WriteSceneFile(path, scene);
        return path;
    }
    // Unless a description is given, a load looks beside the scene for one with the same base
    // name, so the name used here has to match: hut.reg for hut.amf.
    std::string WriteReg(const std::string& name, std::optional<int> width, std::optional<int> height,
                         const std::vector<AtlasTexture>& textures) {
        const std::string path = dir.file(name);
        amfwriter::WriteSceneMaterials(path, width, height, textures);
        return path;
    }
    // Figures stand in the order of the scene's meshes. The index is not checked, so a test must
    // first know that the load succeeded.
    CSceneFigure& Figure(int i) { return *unit.GetFigures()[std::size_t(i)]; }
    FigureTexCoord Uv(int figure, int i) { return Figure(figure).GetTexCoordArray()[i]; }

    // Members are destroyed in reverse order, so the rig with its unit goes before the scratch
    // folder, and the guard goes last.
    FatalAndBoxes guard;
    testsupport::TempDir dir;
    SceneRig rig;
    // These references name parts of the rig and have to be declared after it.
    CFakeUnit& unit = rig.unit;
    RecordingClientHalf& half = rig.half;
    RecordingObjectHalf& shape = rig.shape;
    RecordingSceneWorld& world = rig.world.scene;
};

// The smallest scene the tests load: one top-level square whose only group names the one material.
// The material's texture, "Bricks", is the section looked up in the description. Tests copy this
// scene and spoil or extend the copy.
amfwriter::Scene HutScene() {
    amfwriter::Scene s;
    s.meshes.push_back(Square("Hut", "", "wall.tm.wo", {5, 0, 0}));
    s.materials.push_back(Material("wall.tm.wo", "Bricks"));
    return s;
}

TEST_F(SceneLoad, CorrectsIntoTheAtlasBindsTexturesAndMaterialsAndPlacesTheUnit) {
    const std::string path = Write("hut.amf", HutScene());
    WriteReg("hut.reg", 256, 128, {{"bricks", "Atlas1.BMP", 64, 32, 128, 64}});
    // Set before the load, so that finding 77 in the bound material below proves its description
    // was taken from the manager's entry 18.
    world.materialManager.DescriptionOf(18).power = 77.0f;
    ASSERT_EQ(unit.LoadModel(path.c_str()), 1);

    ASSERT_EQ(unit.GetFigures().size(), 1u);
    ASSERT_EQ(unit.GetNodeFigures().size(), 1u);
    CSceneFigure& figure = Figure(0);
    EXPECT_STREQ(figure.GetName(), "Hut");
    EXPECT_EQ(figure.GetTextureType(), 3u);
    EXPECT_EQ(figure.GetMaterialNumber(), 18u);
    EXPECT_EQ(unit.GetNodeFigures()[0]->textureType, 3);
    EXPECT_EQ(unit.GetNodeFigures()[0]->materialType, 18);

    // u' = u * 128/256 + 64/256; v' = 1 - ((1 - v) * 64/128 + 32/128).
    ASSERT_EQ(figure.GetTexCoordArray().GetSize(), 4);
    // The rectangle starts at (64, 32) and measures 128 by 64 in an atlas of 256 by 128. So u 0
    // becomes 64/256 = 0.25 and u 1 becomes 0.5 + 0.25 = 0.75; v 0 becomes 1 - (0.5 + 0.25) = 0.25
    // and v 1 becomes 1 - 0.25 = 0.75.
    const float expected[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(Uv(0, i).u, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(Uv(0, i).v, expected[i][1]) << i;
    }

    // The texture is named without ".bmp", the material with it.
    ASSERT_EQ(half.textures.count(3), 1u);
    EXPECT_STREQ(half.textures[3]->GetName(), "Atlas1");
    ASSERT_EQ(half.materialRequests.size(), 1u);
    EXPECT_EQ(half.materialRequests[0], (std::pair<std::int32_t, std::int32_t>{3, 18}));
    CMaterial& material = *half.materials[{3, 18}];
    EXPECT_STREQ(material.GetName(), "Atlas1.BMP");
    EXPECT_EQ(material.Description().power, 77.0f);

    // Mesh arrays handed to the figure and published.
    const FigureDrawDescription& draw = figure.GetDrawDescription();
    EXPECT_EQ(draw.positionCount, 1u);
    EXPECT_EQ(draw.normalCount, 1u);
    // Two triangles give six indices, but they share two corners, which leaves four distinct
    // wedges.
    EXPECT_EQ(draw.indexCount, 6u);
    EXPECT_EQ(draw.wedgeCount, 4u);
    EXPECT_EQ(draw.lightingCount, 4u);
    EXPECT_EQ(draw.texCoordCount, 4u);
    EXPECT_EQ(figure.GetColours().GetSize(), 4);
    const BoundsRecord& bounds = figure.GetBoundsRecord();
    EXPECT_FLOAT_EQ(bounds.centre[0], 0.5f); // local space: the object stood at (5, 0, 0)
    // Half the diagonal of a square of side 1: the root of 0.5 * 0.5 + 0.5 * 0.5, about 0.707.
    EXPECT_FLOAT_EQ(bounds.radius, std::sqrt(2.0f) / 2.0f);
    EXPECT_FLOAT_EQ(bounds.first[1], -0.5f);

    // A part of the unit, placed by the tree, with a drawing half.
    ASSERT_EQ(unit.GetParts().size(), 1u);
    EXPECT_EQ(unit.GetParts()[0], &figure);
    EXPECT_EQ(shape.partsShown, 1);
    EXPECT_EQ(unit.GetHierarchy().GetRoot()->figure, &figure);
    // One reference more than a figure that was built but not placed in the tree; the test with
    // the stray object shows that count.
    EXPECT_EQ(figure.GetRefCount(), 2);
    EXPECT_NE(figure.GetClientHalf(), nullptr);
    EXPECT_EQ(world.halfFactory.halves.size(), 1u);
    const Vector3 at = unit.GetLocalPosition();
    // The hut's own offset of 5 along x is not passed on to the unit, whose x stays 0.
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.z, 500.0f);
}

TEST_F(SceneLoad, SectionLookupIgnoresCaseMaterialLookupDoesNot) {
    amfwriter::Scene s = HutScene();
    s.materials[0].texture = "BRICKS";
    s.meshes.push_back(Square("Shed", "Hut", "Wall.tm.wo"));
    // All four coordinates sit at 0.5 so that any correction would show: the rectangle below
    // covers half the atlas each way and would turn (0.5, 0.5) into (0.25, 0.75).
    s.meshes[1].texVertices = {{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
    const std::string path = Write("hut.amf", s);
    WriteReg("hut.reg", 256, 256, {{"bricks", "atlas.bmp", 0, 0, 128, 128}});
    ASSERT_EQ(LoadSceneAMF(unit, path.c_str()), 1);
    EXPECT_FLOAT_EQ(Uv(0, 1).u, 0.5f); // corrected through "bricks"
    // "Wall.tm.wo" names no material: untouched, yet typed from its name.
    EXPECT_FLOAT_EQ(Uv(1, 0).u, 0.5f);
    EXPECT_FLOAT_EQ(Uv(1, 0).v, 0.5f);
    EXPECT_EQ(Figure(1).GetTextureType(), 3u);
    EXPECT_EQ(Figure(1).GetMaterialNumber(), 18u);
    // Both figures have texture type 3 and material 18, yet the pair is requested once, not once
    // for each figure.
    EXPECT_TRUE(half.materialRequests.size() == 1u);
}

// The load succeeds with warnings on or off; the setting decides only whether a box is shown.
TEST_F(SceneLoad, AMissingRectangleWarnsAndMapsToTheCorner) {
    for (bool show : {false, true}) {
        SCOPED_TRACE(show);
        Boxes().clear();
        world.showWarnings = show;
        amfwriter::Scene s = HutScene();
        s.materials[0].texture = "Nope";
        const std::string path = Write("hut.amf", s);
        WriteReg("hut.reg", 256, 256, {{"Partial", "p.bmp", 1, 2, 3, std::nullopt}});
        ASSERT_EQ(LoadSceneAMF(unit, path.c_str()), 1);
        // All four became (0, 1) and were then welded into one.
        ASSERT_EQ(Figure(0).GetTexCoordArray().GetSize(), 1);
        // The missing rectangle counts as all zeros, so u becomes u * 0 + 0 = 0 and v becomes 1 -
        // ((1 - v) * 0 + 0) = 1, whatever the corner was.
        EXPECT_EQ(Uv(0, 0).u, 0.0f);
        EXPECT_EQ(Uv(0, 0).v, 1.0f);
        if (show) {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].icon, MessageBoxIcon::Warning);
            EXPECT_EQ(
                Boxes()[0].text,
                "CorrectMappings.\n Incorrect mapping values\n Material \"wall.tm.wo\"\n Texture \"Nope\"\n");
        } else {
            EXPECT_TRUE(Boxes().empty());
        }
        // The section's main texture name defaults to "none".
        EXPECT_STREQ(half.textures[3]->GetName(), "none");
    }
}

TEST_F(SceneLoad, ATextureCoordinateSharedByTwoGroupsIsCorrectedOnceByTheFirst) {
    amfwriter::Scene s;
    amfwriter::Object o = Square("Hut", "", "");
    o.groups = {{"a.tm.wo", {0}}, {"b.tm.wo", {1}}}; // faces share corners 0 and 2
    // Vertex 3 belongs to the second face alone, so it is the one corner that the right rectangle
    // corrects: u = 0 * 0.5 + 0.5 = 0.5, and v = 1 - (0.5 * 1 + 0) = 0.5.
    o.texVertices[3] = {0.0f, 0.5f, 0.0f};
    s.meshes.push_back(o);
    s.materials = {Material("a.tm.wo", "left"), Material("b.tm.wo", "right")};
    const std::string path = Write("hut.amf", s);
    // Each rectangle is half the width and the full height of the atlas: left maps u to u * 0.5,
    // right to u * 0.5 + 0.5, and neither changes v.
    WriteReg("hut.reg", 100, 100, {{"left", "x.bmp", 0, 0, 50, 100}, {"right", "x.bmp", 50, 0, 50, 100}});
    ASSERT_EQ(LoadSceneAMF(unit, path.c_str()), 1);
    // Welded vertices: 0, 1, 2 from face 0, then 3 from face 1. The right
    // rectangle would have given the shared 0 and 2 the u values 0.5 and 1.
    ASSERT_EQ(Figure(0).GetTexCoordArray().GetSize(), 4);
    EXPECT_FLOAT_EQ(Uv(0, 0).u, 0.0f);
    EXPECT_FLOAT_EQ(Uv(0, 1).u, 0.5f);
    EXPECT_FLOAT_EQ(Uv(0, 2).u, 0.5f);
    EXPECT_FLOAT_EQ(Uv(0, 2).v, 1.0f);
    EXPECT_FLOAT_EQ(Uv(0, 3).u, 0.5f);
    EXPECT_FLOAT_EQ(Uv(0, 3).v, 0.5f);
}

TEST_F(SceneLoad, APathWithoutTheSceneEndingSkipsCorrectionWeldingAndBinding) {
    amfwriter::Scene s = HutScene();
    s.meshes[0].vertices.push_back({5, 0, 0}); // a duplicate of vertex 0
    // The second face uses the copy, so welding would have merged it into vertex 0 and left four
    // positions. The five found below show that no welding took place.
    s.meshes[0].faces[1].position[0] = 4;
    const std::string path = Write("hut.scene", s);
    // No description has been written for this scene, and the load succeeds without one.
    ASSERT_EQ(LoadSceneAMF(unit, path.c_str()), 1);
    EXPECT_EQ(Figure(0).GetTextureType(), 0u);
    EXPECT_EQ(Figure(0).GetMaterialNumber(), 0u);
    // The coordinate as it stands in the file, neither scaled nor moved.
    EXPECT_EQ(Uv(0, 1).u, 1.0f);
    EXPECT_EQ(unit.GetNodeFigures()[0]->positions.size(), 5u);
    EXPECT_TRUE(half.textureRequests.empty());
    EXPECT_TRUE(half.materialRequests.empty());
}

TEST_F(SceneLoad, NodesWithoutGroupsTakeTheGroupAndTextureReadLast) {
    // Hut's group reads "Bricks" (main texture atlas.bmp); Shed's group names
    // no material; Bare has no group.
    const amfwriter::Object hut = Square("Hut", "", "wall.tm.wo");
    // The types come from the parts of the name: tm gives texture type 3 and wo material 18, while
    // hm gives 4 and sk 21.
    const amfwriter::Object shed = Square("Shed", "Hut", "door.hm.sk");
    const amfwriter::Object bare = Square("Bare", "Hut", "");
    struct Type {
        std::int32_t texture, material;
        // Lets whole vectors of types be compared in a single expectation.
        bool operator==(const Type&) const = default;
    };
    struct Case {
        const char* what;
        std::vector<amfwriter::Object> nodes;                         // in file order
        std::vector<Type> types;                                      // of the nodes, in file order
        std::vector<std::uint32_t> textures;                          // texture types bound, in order
        std::vector<std::pair<std::int32_t, std::int32_t>> materials; // (texture, material) bound
    };
    // The default types are texture 1 and material 21. Material 21 is also what Shed's "sk" gives,
    // so for Bare it is the texture type, 4 against 1, that tells an inherited group from the
    // defaults.
    const Case cases[] = {
        // Shed is typed by its own group and binds the texture read for Hut;
        // Bare takes Shed's group, read last, and the same texture.
        {"after groups", {hut, shed, bare}, {{3, 18}, {4, 21}, {4, 21}}, {3, 4}, {{3, 18}, {4, 21}}},
        // Nothing read yet: the default types, and no texture to bind.
        {"before any group", {bare, hut}, {{1, 21}, {3, 18}}, {3}, {{3, 18}}},
        {"no group at all", {Square("Hut", "", "")}, {{1, 21}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases load into the same unit and the same client half, so the records of the case
        // before have to go first.
        half.textureRequests.clear();
        half.materialRequests.clear();
        half.textures.clear();
        amfwriter::Scene s;
        s.meshes = c.nodes;
        s.materials.push_back(Material("wall.tm.wo", "Bricks"));
        const std::string path = Write("hut.amf", s);
        // The rectangle covers the whole atlas, which makes the correction leave the coordinates
        // as they were; this test is about types and bindings only.
        WriteReg("hut.reg", 256, 256, {{"Bricks", "atlas.bmp", 0, 0, 256, 256}});
        ASSERT_EQ(LoadSceneAMF(unit, path.c_str()), 1);
        std::vector<Type> types;
        for (const auto& node : unit.GetNodeFigures())
            types.push_back({node->textureType, node->materialType});
        EXPECT_EQ(types, c.types);
        ASSERT_EQ(unit.GetFigures().size(), c.types.size());
        for (std::size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(Figure(int(i)).GetTextureType(), std::uint32_t(c.types[i].texture)) << i;
            EXPECT_EQ(Figure(int(i)).GetMaterialNumber(), std::uint32_t(c.types[i].material)) << i;
            // Every node's faces were welded and handed on, groups or not.
            EXPECT_EQ(Figure(int(i)).GetDrawDescription().indexCount, 6u) << i;
        }
        // In the first case three nodes lead to two requests of each sort, because Bare repeats
        // the types already bound for Shed.
        EXPECT_EQ(half.textureRequests, c.textures);
        EXPECT_EQ(half.materialRequests, c.materials);
        for (std::uint32_t type : c.textures)
            EXPECT_STREQ(half.textures[type]->GetName(), "atlas") << type;
    }
}

// Takes the console log's text for one test.
class ConsoleLogCapture {
public:
    // rdbuf installs the new buffer and returns the old one, which is kept for the destructor.
    ConsoleLogCapture() : previous_(ConsoleLog.rdbuf(&text_)) {}
    // Runs before text_ is destroyed, so the log is not left writing to a dead buffer.
    ~ConsoleLogCapture() { ConsoleLog.rdbuf(previous_); }
    // Hands over the text gathered so far and empties the buffer, so that the next call returns
    // only what was logged in between.
    std::string Take() {
        std::string text = text_.str();
        text_.str(std::string());
        return text;
    }

private:
    // Must stay declared before previous_: members are built in this order, and the initialiser of
    // previous_ already hands this buffer to the log.
    std::stringbuf text_;
    std::streambuf* previous_;
};

TEST_F(SceneLoad, DataFaultsAreRefusedLoggedAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        amfwriter::Scene scene;
        bool writeDescription;
        const char* givenDescription; // a file name in the scratch folder
        std::string expected;          // with "@" for the scene's path and "#" for the description's
    };
    auto twoTops = HutScene();
    // The percent signs in this and later names must reach the log unchanged. A name used as a
    // format string would lose them or do worse.
    twoTops.meshes.push_back(Square("Well %n", "", "wall.tm.wo"));
    auto noTop = HutScene();
    // Hut now hangs from Door and Door from Hut. Both parents exist, but the two form a ring with
    // no top-level object.
    noTop.meshes[0].parent = "Door";
    noTop.meshes.push_back(Square("Door", "Hut", "wall.tm.wo"));
    auto pivot = HutScene();
    pivot.meshes.push_back(Square("Door %s", "Hut", "wall.tm.wo"));
    pivot.meshes[1].pivot = {1.5f, 0.0f, -2.0f};
    auto late = HutScene();
    late.meshes.push_back(Square("Door", "Hut", "wall.tm.wo"));
    // The first key stands at frame 1, while the loader insists that positions start at frame 0.
    late.meshes[1].positionKeys[0].frame = 1;
    auto texture = HutScene();
    // Group and material are renamed together, so the group still finds its material and the fault
    // lies in the type alone. The message quotes the type in lower case, "zz", but the full name
    // as written.
    texture.meshes[0].groups[0].name = texture.materials[0].name = "wall.ZZ.wo";
    auto material = HutScene();
    material.meshes[0].groups[0].name = material.materials[0].name = "wall.tm.%n";
    // The last two cases differ in what is absent. "nodesc" has no description at all. "givendesc"
    // has one under the derived name, but the load is given another name that does not exist, and
    // it must fail instead of falling back to the derived one.
    const Case cases[] = {
        {"tops", twoTops, true, nullptr,
         "Scene \"@\" have more then one top-level object!\nCheck links!\n TopLevelObjects:\nHut\nWell %n\n"},
        {"notop", noTop, true, nullptr, "Can't find top-level object in hierarchy\n"},
        {"pivot", pivot, true, nullptr, "node Door %s have NONULL pivot\nx = 1.5\ty = 0\tz = -2\n"},
        {"late", late, true, nullptr, "ResolveNodesAMF.\n This version requires start from position 0 !\n"},
        {"texture", texture, true, nullptr,
         "ParseMaterialName.\n Unknown texture type \"zz\" in material \"wall.ZZ.wo\"\n"},
        {"material", material, true, nullptr,
         "ParseMaterialName.\n Unknown material type \"%n\" in material \"wall.tm.%n\"\n"},
        {"nodesc", HutScene(), false, nullptr, "Can't open .reg file \"#\".\n"},
        {"givendesc", HutScene(), true, "other%s.reg", "Can't open .reg file \"#\".\n"},
    };
    const std::string good = Write("good.amf", HutScene());
    WriteReg("good.reg", 256, 256, {{"Bricks", "atlas.bmp", 0, 0, 256, 256}});
    ConsoleLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A loaded scene first, so that the refusal is seen to take it out too.
        ASSERT_EQ(unit.LoadModel(good.c_str()), 1);
        ASSERT_EQ(unit.GetParts().size(), 1u);
        // Counted after the good load, so an unchanged number below means the refused scene made
        // no drawing half.
        const std::size_t halves = world.halfFactory.halves.size();
        // Drops anything the good load logged; the comparison below then sees the refusal's text
        // alone.
        log.Take();

        const std::string path = Write(std::string(c.name) + ".amf", c.scene);
        if (c.writeDescription)
            WriteReg(std::string(c.name) + ".reg", 256, 256, {{"Bricks", "atlas.bmp", 0, 0, 256, 256}});
        const std::string description =
            c.givenDescription ? dir.file(c.givenDescription) : dir.file(std::string(c.name) + ".reg");
        std::string expected;
        // The expected text is built one character at a time, so an "@" or "#" inside an inserted
        // path is not replaced again.
        for (char ch : c.expected)
            expected += ch == '@' ? path : ch == '#' ? description : std::string(1, ch);

        EXPECT_EQ(unit.LoadModel(path.c_str(), c.givenDescription ? description.c_str() : nullptr), 0);
        EXPECT_EQ(log.Take(), expected);
        // Faults in the data go to the console log, not to a message box; the next test covers
        // files that cannot be opened or read, which do show a box.
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(unit.GetFigures().empty());
        EXPECT_TRUE(unit.GetNodeFigures().empty());
        EXPECT_TRUE(unit.GetMaterials().empty());
        EXPECT_TRUE(unit.GetParts().empty());
        EXPECT_TRUE(unit.GetSceneParts().empty());
        EXPECT_EQ(unit.GetHierarchy().GetRoot(), nullptr);
        EXPECT_EQ(world.halfFactory.halves.size(), halves);
        Boxes().clear();
    }
    // The unit still loads a good scene after them all.
    ASSERT_EQ(unit.LoadModel(good.c_str()), 1);
    EXPECT_EQ(unit.GetParts().size(), 1u);
    EXPECT_NE(unit.GetHierarchy().GetRoot(), nullptr);
    // The capture is still in place, so this also shows that a good load logs nothing.
    EXPECT_EQ(log.Take(), "");
}

TEST_F(SceneLoad, AnUnreadableSceneLeavesTheUnitEmpty) {
    const std::string good = Write("hut.amf", HutScene());
    WriteReg("hut.reg", 256, 256, {{"Bricks", "atlas.bmp", 0, 0, 256, 256}});
    ASSERT_EQ(unit.LoadModel(good.c_str()), 1);

    const std::string missing = dir.file("none.amf");
    EXPECT_EQ(unit.LoadModel(missing.c_str()), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't open file " + missing + ".\n");
    EXPECT_EQ(Boxes()[0].icon, MessageBoxIcon::Error);
    EXPECT_TRUE(unit.GetFigures().empty());
    EXPECT_TRUE(unit.GetMaterials().empty());
    EXPECT_TRUE(unit.GetParts().empty());

    std::vector<std::uint8_t> bytes = amfwriter::BuildScene(HutScene());
    // One byte short: the file opens, but the reader runs out of data before the scene is
    // complete.
    bytes.resize(bytes.size() - 1);
    const std::string damaged = dir.file("damaged.amf");
    testsupport::WriteBytes(damaged, bytes);
    EXPECT_EQ(unit.LoadModel(damaged.c_str()), 0);
    ASSERT_EQ(Boxes().size(), 2u);
    // rfind with position 0 finds the text only at the very start, so this checks the beginning of
    // the message and leaves the rest open.
    EXPECT_EQ(Boxes()[1].text.rfind("Can't read file " + damaged + ".\nReadSceneAMF.\n", 0), 0u)
        << Boxes()[1].text;
    EXPECT_TRUE(unit.GetNodeFigures().empty());
    EXPECT_TRUE(unit.GetFigures().empty());
}

TEST_F(SceneLoad, ASecondLoadTakesTheEarlierFiguresOutOfTheUnitFirst) {
    amfwriter::Scene s = HutScene();
    s.meshes.push_back(Square("Door", "Hut", "wall.tm.wo"));
    const std::string two = Write("two.amf", s);
    WriteReg("two.reg", 256, 256, {{"Bricks", "atlas.bmp", 0, 0, 256, 256}});
    const std::string one = Write("one.amf", HutScene());
    WriteReg("one.reg", 256, 256, {{"Bricks", "atlas.bmp", 0, 0, 256, 256}});

    ASSERT_EQ(unit.LoadModel(two.c_str()), 1);
    ASSERT_EQ(unit.GetParts().size(), 2u);
    ASSERT_EQ(unit.LoadModel(one.c_str()), 1);
    ASSERT_EQ(unit.GetFigures().size(), 1u);
    ASSERT_EQ(unit.GetParts().size(), 1u);
    EXPECT_EQ(unit.GetParts()[0], unit.GetFigures()[0].get());
    EXPECT_EQ(unit.GetFigures()[0]->GetRefCount(), 2);
    // The factory's record keeps the halves of figures that are gone: two from the first load and
    // one from the second.
    EXPECT_EQ(world.halfFactory.halves.size(), 3u);
    // The unit's 3D half was given every figure and told of the two taken out.
    EXPECT_EQ(shape.partsShown, 3);
    EXPECT_EQ(shape.partsHidden, 2);
}

TEST_F(SceneLoad, ObjectsWithAMissingParentAreBuiltButNotPlaced) {
    amfwriter::Scene s = HutScene();
    // No mesh is called "Ghost". Unlike a scene without a top-level object, this is not refused,
    // because Hut still serves as the root.
    s.meshes.push_back(Square("Stray", "Ghost", "wall.tm.wo", {2, 2, 0}));
    const std::string path = Write("hut.amf", s);
    WriteReg("hut.reg", 256, 256, {{"Bricks", "atlas.bmp", 0, 0, 256, 256}});
    ASSERT_EQ(LoadSceneAMF(unit, path.c_str()), 1);
    ASSERT_EQ(unit.GetFigures().size(), 2u);
    EXPECT_EQ(Figure(1).GetDrawDescription().indexCount, 6u);
    EXPECT_EQ(Figure(1).GetRefCount(), 1); // the part list only
    EXPECT_TRUE(unit.GetHierarchy().GetRoot()->children.empty());
}

TEST_F(SceneLoad, ASceneOfNoFramesIsStillShownInItsFrameZeroPose) {
    amfwriter::Scene s = HutScene();
    s.frameCount = 0;
    // Door's local position is its own less its parent's: 4 - 1 = 3 along x. Moving the hut from 5
    // to 1 makes the expected value easy to tell from the raw 4.
    s.meshes[0].positionKeys[0].position = {1, 0, 0};
    s.meshes.push_back(Square("Door", "Hut", "wall.tm.wo", {4, 0, 0}));
    s.meshes[1].rotationKeys[0] = {0, {0, 0, 1}, 3.14159265f};
    const std::string path = Write("hut.amf", s);
    WriteReg("hut.reg", 256, 256, {{"Bricks", "atlas.bmp", 0, 0, 256, 256}});
    ASSERT_EQ(LoadSceneAMF(unit, path.c_str()), 1);
    const Vector3 door = Figure(1).GetLocalPosition();
    EXPECT_NEAR(door.x, 3.0f, 1e-5f);
    EXPECT_NEAR(door.y, 0.0f, 1e-5f);
    // A half turn about z is the quaternion (0, 0, 1, 0), and its negative is the same rotation,
    // so the sign of z is left open.
    EXPECT_NEAR(std::fabs(Figure(1).GetLocalOrientation().z), 1.0f, 1e-5f);
}

TEST(FakeUnit, LifeCycle) {
    SceneRig rig;
    CFakeUnit& unit = rig.unit;
    EXPECT_STREQ(unit.GetClassName(), "CFakeUnit");
    EXPECT_EQ(unit.GetClassCode(), 80);
    EXPECT_EQ(unit.GetType(), 57);
    EXPECT_EQ(unit.GetHierarchy().GetOwner(), &unit);
    // Never loaded: nothing of its own.
    EXPECT_TRUE(unit.GetFigures().empty());
    EXPECT_TRUE(unit.GetNodeFigures().empty());
    EXPECT_TRUE(unit.GetParts().empty());
    EXPECT_EQ(unit.GetHierarchy().GetRoot(), nullptr);

    testsupport::TempDir dir;
    const std::string path = dir.file("hut.amf");
    amfwriter::WriteSceneFile(path, HutScene());
    amfwriter::WriteSceneMaterials(dir.file("hut.reg"), 256, 256, {{"Bricks", "a.bmp", 0, 0, 256, 256}});
    ASSERT_EQ(unit.LoadModel(path.c_str()), 1);
    EXPECT_EQ(rig.shape.partsShown, 1);

    // Done gives up the figures, the parts, the half and the tree with its owner, but the node
    // data and materials read from the file stay, as the last two checks show.
    unit.Done();
    EXPECT_TRUE(unit.GetFigures().empty());
    EXPECT_TRUE(unit.GetParts().empty());
    EXPECT_EQ(unit.GetHalf(), nullptr);
    EXPECT_EQ(unit.GetHierarchy().GetRoot(), nullptr);
    EXPECT_EQ(unit.GetHierarchy().GetOwner(), nullptr);
    EXPECT_EQ(unit.GetNodeFigures().size(), 1u);
    EXPECT_EQ(unit.GetMaterials().size(), 1u);
}

TEST(FakeUnit, IsAUnitInEverythingButItsLook) {
    SceneRig rig;
    CFakeUnit& unit = rig.unit;
    // The calls go through the base type, as code that knows only ordinary units would make them.
    CUnit& asUnit = unit;
    asUnit.SetSide(4);
    asUnit.SetName("Well");
    unittest::FakeItem sword(7, 0x00020000u);
    EXPECT_EQ(asUnit.AddWeapon(&sword), 0);
    EXPECT_EQ(sword.refs, 1);
    EXPECT_EQ(asUnit.GetSide(), 4);
    EXPECT_STREQ(asUnit.GetName(), "Well");
    EXPECT_EQ(unit.GetHalf(), &rig.half);
    EXPECT_TRUE(asUnit.IsDynamic());
    // The sword is a local declared after the rig and is destroyed before it, so the unit has to
    // give up its reference while the test still runs.
    asUnit.RemoveAllItems();
    EXPECT_EQ(sword.refs, 0);
}

TEST(FakeUnit, TheMapObjectManagerMakesDisplayOnlyUnitsOfKind57) {
    RegisterUnitClasses();
    CMapObjectManager manager;
    struct Case {
        int kind;
        const char* className;
    } cases[] = {{50, "CUnit"}, {51, "CUnit"}, {52, "CUnit"}, {57, "CFakeUnit"}};
    for (const Case& c : cases) {
        CBaseObject* made = manager.CreateInstant(c.kind);
        ASSERT_NE(made, nullptr) << c.kind;
        EXPECT_NE(dynamic_cast<CUnit*>(made), nullptr) << c.kind;
        // The comparison works both ways: kind 57 must give a CFakeUnit, and the other kinds must
        // not.
        EXPECT_EQ(dynamic_cast<CFakeUnit*>(made) != nullptr, c.kind == 57) << c.kind;
        EXPECT_STREQ(made->GetClassName(), c.className);
        // The class code is 80 for ordinary and display-only units alike, so it cannot tell them
        // apart; the class name and the cast can.
        EXPECT_EQ(made->GetClassCode(), 80);
        delete made;
    }
}

// Runs the test body in a folder holding "scenes/" and "Ini's/" with a hut
// and an alternative description of it.
class SceneFolders : public testing::Test {
protected:
    SceneFolders() {
        std::filesystem::create_directories(dir.path() / "scenes");
        std::filesystem::create_directories(dir.path() / "Ini's");
        amfwriter::WriteSceneFile((dir.path() / "scenes" / "hut.amf").string(), HutScene());
        // Here "Bricks" takes the left half of the atlas, in alt.reg all of it under another
        // texture name. A test can thus tell from the coordinates or the name which description
        // was used.
        amfwriter::WriteSceneMaterials((dir.path() / "Ini's" / "hut.reg").string(), 256, 256,
                                       {{"Bricks", "a.bmp", 0, 0, 128, 256}});
        amfwriter::WriteSceneMaterials((dir.path() / "Ini's" / "alt.reg").string(), 256, 256,
                                       {{"Bricks", "b.bmp", 0, 0, 256, 256}});
        previous = std::filesystem::current_path();
        // Loading by name uses relative folders, so the scratch folder must be the current one
        // before a test body runs.
        std::filesystem::current_path(dir.path());
    }
    // The body of a destructor runs before the members are destroyed, so the process has left the
    // scratch folder by the time dir goes.
    ~SceneFolders() override { std::filesystem::current_path(previous); }

    FatalAndBoxes guard;
    testsupport::TempDir dir;
    std::filesystem::path previous;
};

TEST_F(SceneFolders, NamesFromDataArePlainNamesInTheSceneFolders) {
    SceneRig rig;
    CFakeUnit& unit = rig.unit;
    for (const char* bad : {"", "..", "../hut.amf", "x/hut.amf", "x\\hut.amf", "C:hut.amf", "/tmp/hut.amf"}) {
        // Each name is tried as the scene and then as the description of a good scene, so a
        // refusal in the second call can come only from the description.
        EXPECT_EQ(unit.LoadModelByName(bad), 0) << bad;
        EXPECT_EQ(unit.LoadModelByName("hut.amf", bad), 0) << bad;
    }
    // Seven names, two calls each, one box a call.
    EXPECT_EQ(Boxes().size(), 14u);
    EXPECT_TRUE(unit.GetFigures().empty());
    EXPECT_EQ(unit.LoadModelByName("hut.amf"), 1);
    // u 1 scaled by 128/256 gives 0.5, which shows that hut.reg was found from the scene's name.
    EXPECT_FLOAT_EQ(unit.GetFigures()[0]->GetTexCoordArray()[1].u, 0.5f);
    EXPECT_STREQ(rig.half.textures[3]->GetName(), "a");
    EXPECT_EQ(unit.LoadModelByName("hut.amf", "alt.reg"), 1);
    EXPECT_STREQ(rig.half.textures[3]->GetName(), "b");
}

TEST_F(SceneFolders, EnteringTheClientWorldLoadsTheSceneTheModelNames) {
    struct Case {
        const char* model;
        int loaded;
        std::size_t boxes;
    } cases[] = {
        {"hut.amf", 1, 0},    // the scene, its description derived from the name
        {"shed.amf", 0, 1},   // no such scene: a box, nothing loaded
        {"../hut.amf", 0, 1}, // not a plain name: refused
        {"", 0, 1},
    };
    for (const Case& c : cases) {
        Boxes().clear();
        // A fresh rig for each case starts the counts of shown parts and drawing halves at zero,
        // so they can be compared with the expected load directly.
        SceneRig rig;
        rig.unit.SetModelName(c.model);
        EXPECT_EQ(EnterClientWorld(rig.unit), c.loaded) << c.model;
        EXPECT_EQ(rig.unit.GetFigures().size(), std::size_t(c.loaded)) << c.model;
        EXPECT_EQ(rig.shape.partsShown, c.loaded) << c.model;
        // Every figure gets its drawing half from the client world.
        EXPECT_EQ(rig.world.scene.halfFactory.halves.size(), std::size_t(c.loaded)) << c.model;
        EXPECT_EQ(Boxes().size(), c.boxes) << c.model;
    }
    // Objects other than display-only units load nothing.
    unittest::UnitManager units;
    CUnit* plain = unittest::MakeUnit(units);
    // This scene exists, so the result 0 below comes from the kind of unit and not from a missing
    // file.
    plain->SetModelName("hut.amf");
    EXPECT_EQ(EnterClientWorld(*plain), 0);
    EXPECT_TRUE(plain->GetParts().empty());
    plain->Release();
    plain->Done();
}

TEST_F(SceneFolders, WithoutAClientWorldTheSceneLoadsButNothingIsBound) {
    // A unit outside any world (no services): the scene is read and the
    // figures are parts, but no texture, material or drawing half is made.
    SceneUnitManager manager;
    auto* unit = static_cast<CFakeUnit*>(manager.RegisterInstant(CFakeUnit::kKind, -1));
    // The test holds its own reference while it uses the unit, and gives it back before calling
    // Done.
    unit->AddRef();
    EXPECT_EQ(unit->GetSceneWorld(), nullptr);
    EXPECT_EQ(unit->GetTextureSet(3), nullptr);
    EXPECT_EQ(unit->LoadModelByName("hut.amf"), 1);
    ASSERT_EQ(unit->GetFigures().size(), 1u);
    EXPECT_EQ(unit->GetParts().size(), 1u);
    // With a client world the same load gives the figure a drawing half; here it stays null
    // although the figure is a part of the unit.
    EXPECT_EQ(unit->GetFigures()[0]->GetClientHalf(), nullptr);
    unit->Release();
    unit->Done();
}

TEST(FakeUnit, TheSampleZonesDisplayOnlyUnitShowsTheSampleScene) {
    FatalAndBoxes guard;
    testsupport::TempDir dir;
    writers::WriteSampleScene(dir.path().string());
    const std::filesystem::path previous = std::filesystem::current_path();
    // The sample scene's name is resolved against the current folder, so the folder is changed
    // before the unit enters the world.
    std::filesystem::current_path(dir.path());
    {
        // The inner block ends the life of the rig and its unit before the former folder is
        // restored and the scratch folder goes.
        SceneRig rig;
        rig.unit.SetModelName(writers::kSampleSceneName);
        EXPECT_EQ(EnterClientWorld(rig.unit), 1);
        ASSERT_EQ(rig.unit.GetFigures().size(), 2u);
        EXPECT_EQ(rig.unit.GetParts().size(), 2u);
        // One top-level node (the ring) carrying the roof.
        ASSERT_NE(rig.unit.GetHierarchy().GetRoot(), nullptr);
        // Two figures with one child under the root: the whole scene hangs in one tree, with
        // nothing left unplaced.
        EXPECT_EQ(rig.unit.GetHierarchy().GetRoot()->children.size(), 1u);
        EXPECT_STREQ(rig.half.textures[3]->GetName(), "well");
        EXPECT_TRUE(Boxes().empty());
    }
    std::filesystem::current_path(previous);
}

} // namespace
