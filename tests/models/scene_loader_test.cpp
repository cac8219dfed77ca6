#include "models/scene_loader.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "models/fake_unit.h"
#include "scene_fixtures.h"
#include "test_support.h"

using namespace scenetest;

namespace {

using amfwriter::AtlasTexture;

TEST(SceneMaterialPath, Derivation) {
    struct Case {
        const char* scene;
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"scenes\\hut.amf", nullptr, "Ini's\\hut.reg"},
        {"props\\hut.amf", nullptr, "props\\hut.reg"},
        {"scenes\\a.b.amf", nullptr, "Ini's\\a.b.reg"},
        {"scenes\\x.amf.amf", nullptr, "Ini's\\x.reg"},
        {"scenes\\x.amfold", nullptr, "Ini's\\x.reg"},
        {"Scenes\\x.amf", nullptr, "Scenes\\x.reg"},
        {"scenes\\hut.amf", "other.reg", "other.reg"},
        {"scenes\\hut.AMF", nullptr, ""},
        {"scenes\\hut", "given.reg", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeriveMaterialPath(c.scene, c.given), c.expected) << c.scene;
}

TEST(SceneMaterialNames, ParsesKeywordsWithoutLetterCase) {
    struct Case {
        const char* name;
        int texture;
        int material;
    };
    const Case cases[] = {
        {"wall.TM.WO", 3, 18}, {"a.nn.le", 0, 17},   {"a.um.me", 1, 19},   {"a.uw.cl", 2, 20},
        {"a.hm.sk", 4, 21},    {"a.hs.st", 5, 22},   {"a.spm.mg", 6, 23},  {"a.sm.wt", 7, 24},
        {"a.om.cr", 8, 25},    {"a.wtm.le", 9, 17},  {"a.wts.le", 10, 17}, {"a.sps.le", 12, 17},
        {"a.at1.le", 13, 17},  {"a.at2.le", 14, 17}, {"a.at3.le", 15, 17}, {"a.At4.Le", 16, 17},
        {"wall.tm", 1, 21},    {"a.tm.wo.x", 1, 21}, {"", 1, 21},          {"plain", 1, 21},
    };
    for (const Case& c : cases) {
        std::int32_t texture = -1, material = -1;
        EXPECT_EQ(ParseMaterialName(c.name, texture, material), 1);
        EXPECT_EQ(texture, c.texture) << c.name;
        EXPECT_EQ(material, c.material) << c.name;
    }
}

TEST(SceneMaterialNames, UnknownKeywordsAreFatalWithTheNamesAsText) {
    FatalAndBoxes guard;
    std::int32_t t, m;
    EXPECT_EQ(FatalText([&] { ParseMaterialName("x.ZZ.wo", t, m); }),
              "ParseMaterialName.\n Unknown texture type \"zz\" in material \"x.ZZ.wo\"\n");
    EXPECT_EQ(FatalText([&] { ParseMaterialName("x.tm.%s%n", t, m); }),
              "ParseMaterialName.\n Unknown material type \"%s%n\" in material \"x.tm.%s%n\"\n");
    EXPECT_EQ(FatalText([&] { ParseMaterialName("x..wo", t, m); }),
              "ParseMaterialName.\n Unknown texture type \"\" in material \"x..wo\"\n");
}

// A unit with recording services and a scratch folder for its files.
class SceneLoad : public testing::Test {
protected:
    SceneLoad() {
        unit.SetServices(&services);
        unit.Init();
    }
    ~SceneLoad() override { unit.Done(); }

    std::string Write(const std::string& name, const amfwriter::Scene& scene) {
        const std::string path = dir.file(name);
        amfwriter::WriteSceneFile(path, scene);
        return path;
    }
    std::string WriteReg(const std::string& name, std::optional<int> width, std::optional<int> height,
                         const std::vector<AtlasTexture>& textures) {
        const std::string path = dir.file(name);
        amfwriter::WriteSceneMaterials(path, width, height, textures);
        return path;
    }
    CSceneFigure& Figure(int i) { return *unit.GetFigures()[std::size_t(i)]; }
    FigureTexCoord Uv(int figure, int i) { return Figure(figure).GetTexCoordArray()[i]; }

    FatalAndBoxes guard;
    testsupport::TempDir dir;
    RecordingServices services;
    CFakeUnit unit;
};

amfwriter::Scene HutScene() {
    amfwriter::Scene s;
    s.meshes.push_back(Square("Hut", "", "wall.tm.wo", {5, 0, 0}));
    s.materials.push_back(Material("wall.tm.wo", "Bricks"));
    return s;
}

TEST_F(SceneLoad, CorrectsIntoTheAtlasBindsTexturesAndMaterialsAndPlacesTheUnit) {
    const std::string path = Write("hut.amf", HutScene());
    WriteReg("hut.reg", 256, 128, {{"bricks", "Atlas1.BMP", 64, 32, 128, 64}});
    services.materialManager.DescriptionOf(18).power = 77.0f;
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
    const float expected[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(Uv(0, i).u, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(Uv(0, i).v, expected[i][1]) << i;
    }

    // The texture is named without ".bmp", the material with it.
    ASSERT_EQ(services.textures.count(3), 1u);
    EXPECT_STREQ(services.textures[3]->GetName(), "Atlas1");
    ASSERT_EQ(services.materialRequests.size(), 1u);
    EXPECT_EQ(services.materialRequests[0], (std::pair<std::int32_t, std::int32_t>{3, 18}));
    CMaterial& material = *services.materials[{3, 18}];
    EXPECT_STREQ(material.GetName(), "Atlas1.BMP");
    EXPECT_EQ(material.Description().power, 77.0f);

    // Mesh arrays handed to the figure and published.
    const FigureDrawDescription& draw = figure.GetDrawDescription();
    EXPECT_EQ(draw.positionCount, 1u);
    EXPECT_EQ(draw.normalCount, 1u);
    EXPECT_EQ(draw.indexCount, 6u);
    EXPECT_EQ(draw.wedgeCount, 4u);
    EXPECT_EQ(draw.lightingCount, 4u);
    EXPECT_EQ(draw.texCoordCount, 4u);
    EXPECT_EQ(figure.GetColours().GetSize(), 4);
    const BoundsRecord& bounds = figure.GetBoundsRecord();
    EXPECT_FLOAT_EQ(bounds.centre[0], 0.5f); // local space: the object stood at (5, 0, 0)
    EXPECT_FLOAT_EQ(bounds.radius, std::sqrt(2.0f) / 2.0f);
    EXPECT_FLOAT_EQ(bounds.first[1], -0.5f);

    // A part of the unit, placed by the tree, with a drawing half.
    ASSERT_EQ(unit.GetParts().size(), 1u);
    EXPECT_EQ(unit.GetParts()[0], &figure);
    EXPECT_EQ(services.partsShown, 1);
    EXPECT_EQ(unit.GetHierarchy().GetRoot()->figure, &figure);
    EXPECT_EQ(figure.GetRefCount(), 2);
    EXPECT_NE(figure.GetClientHalf(), nullptr);
    EXPECT_EQ(services.halfFactory.halves.size(), 1u);
    const Vector3 at = unit.GetLocalPosition();
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.z, 500.0f);
}

TEST_F(SceneLoad, SectionLookupIgnoresCaseMaterialLookupDoesNot) {
    amfwriter::Scene s = HutScene();
    s.materials[0].texture = "BRICKS";
    s.meshes.push_back(Square("Shed", "Hut", "Wall.tm.wo"));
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
    EXPECT_TRUE(services.materialRequests.size() == 1u);
}

TEST_F(SceneLoad, AMissingRectangleWarnsAndMapsToTheCorner) {
    for (bool show : {false, true}) {
        SCOPED_TRACE(show);
        Boxes().clear();
        services.showWarnings = show;
        amfwriter::Scene s = HutScene();
        s.materials[0].texture = "Nope";
        const std::string path = Write("hut.amf", s);
        WriteReg("hut.reg", 256, 256, {{"Partial", "p.bmp", 1, 2, 3, std::nullopt}});
        ASSERT_EQ(LoadSceneAMF(unit, path.c_str()), 1);
        // All four became (0, 1) and were then welded into one.
        ASSERT_EQ(Figure(0).GetTexCoordArray().GetSize(), 1);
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
        EXPECT_STREQ(services.textures[3]->GetName(), "none");
    }
}

TEST_F(SceneLoad, ATextureCoordinateSharedByTwoGroupsIsCorrectedOnceByTheFirst) {
    amfwriter::Scene s;
    amfwriter::Object o = Square("Hut", "", "");
    o.groups = {{"a.tm.wo", {0}}, {"b.tm.wo", {1}}}; // faces share corners 0 and 2
    o.texVertices[3] = {0.0f, 0.5f, 0.0f};
    s.meshes.push_back(o);
    s.materials = {Material("a.tm.wo", "left"), Material("b.tm.wo", "right")};
    const std::string path = Write("hut.amf", s);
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
    s.meshes[0].faces[1].position[0] = 4;
    const std::string path = Write("hut.scene", s);
    ASSERT_EQ(LoadSceneAMF(unit, path.c_str()), 1);
    EXPECT_EQ(Figure(0).GetTextureType(), 0u);
    EXPECT_EQ(Figure(0).GetMaterialNumber(), 0u);
    EXPECT_EQ(Uv(0, 1).u, 1.0f);
    EXPECT_EQ(unit.GetNodeFigures()[0]->positions.size(), 5u);
    EXPECT_TRUE(services.textureRequests.empty());
    EXPECT_TRUE(services.materialRequests.empty());
}

TEST_F(SceneLoad, NodesWithoutGroupsTakeTheGroupAndTextureReadLast) {
    // Hut's group reads "Bricks" (main texture atlas.bmp); Shed's group names
    // no material; Bare has no group.
    const amfwriter::Object hut = Square("Hut", "", "wall.tm.wo");
    const amfwriter::Object shed = Square("Shed", "Hut", "door.hm.sk");
    const amfwriter::Object bare = Square("Bare", "Hut", "");
    struct Type {
        std::int32_t texture, material;
        bool operator==(const Type&) const = default;
    };
    struct Case {
        const char* what;
        std::vector<amfwriter::Object> nodes;                         // in file order
        std::vector<Type> types;                                      // of the nodes, in file order
        std::vector<std::uint32_t> textures;                          // texture types bound, in order
        std::vector<std::pair<std::int32_t, std::int32_t>> materials; // (texture, material) bound
    };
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
        services.textureRequests.clear();
        services.materialRequests.clear();
        services.textures.clear();
        amfwriter::Scene s;
        s.meshes = c.nodes;
        s.materials.push_back(Material("wall.tm.wo", "Bricks"));
        const std::string path = Write("hut.amf", s);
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
        EXPECT_EQ(services.textureRequests, c.textures);
        EXPECT_EQ(services.materialRequests, c.materials);
        for (std::uint32_t type : c.textures)
            EXPECT_STREQ(services.textures[type]->GetName(), "atlas") << type;
    }
}

TEST_F(SceneLoad, TwoTopLevelObjectsAreFatalWithTheirNames) {
    amfwriter::Scene s = HutScene();
    s.meshes.push_back(Square("Well %n", "", "wall.tm.wo"));
    const std::string path = Write("hut.amf", s);
    EXPECT_EQ(FatalText([&] { LoadSceneAMF(unit, path.c_str()); }),
              "Scene \"" + path +
                  "\" have more then one top-level object!\nCheck links!\n TopLevelObjects:\nHut\nWell %n\n");
}

TEST_F(SceneLoad, AMissingDescriptionFileIsFatal) {
    const std::string path = Write("hut.amf", HutScene());
    EXPECT_EQ(FatalText([&] { LoadSceneAMF(unit, path.c_str()); }),
              "Can't open .reg file \"" + dir.file("hut.reg") + "\".\n");
    const std::string other = dir.file("other%s.reg");
    EXPECT_EQ(FatalText([&] { LoadSceneAMF(unit, path.c_str(), other.c_str()); }),
              "Can't open .reg file \"" + other + "\".\n");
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
    bytes.resize(bytes.size() - 1);
    const std::string damaged = dir.file("damaged.amf");
    testsupport::WriteBytes(damaged, bytes);
    EXPECT_EQ(unit.LoadModel(damaged.c_str()), 0);
    ASSERT_EQ(Boxes().size(), 2u);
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
    EXPECT_EQ(services.halfFactory.halves.size(), 3u);
}

TEST_F(SceneLoad, ObjectsWithAMissingParentAreBuiltButNotPlaced) {
    amfwriter::Scene s = HutScene();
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
    s.meshes[0].positionKeys[0].position = {1, 0, 0};
    s.meshes.push_back(Square("Door", "Hut", "wall.tm.wo", {4, 0, 0}));
    s.meshes[1].rotationKeys[0] = {0, {0, 0, 1}, 3.14159265f};
    const std::string path = Write("hut.amf", s);
    WriteReg("hut.reg", 256, 256, {{"Bricks", "atlas.bmp", 0, 0, 256, 256}});
    ASSERT_EQ(LoadSceneAMF(unit, path.c_str()), 1);
    const Vector3 door = Figure(1).GetLocalPosition();
    EXPECT_NEAR(door.x, 3.0f, 1e-5f);
    EXPECT_NEAR(door.y, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(Figure(1).GetLocalOrientation().z), 1.0f, 1e-5f);
}

TEST(FakeUnit, LifeCycle) {
    RecordingServices services;
    CFakeUnit unit;
    unit.SetServices(&services);
    EXPECT_STREQ(unit.GetClassName(), "CFakeUnit");
    EXPECT_EQ(unit.GetClassCode(), 80);
    EXPECT_EQ(unit.Init(), 1);
    EXPECT_EQ(unit.GetHierarchy().GetOwner(), &unit);
    // Never loaded: nothing of its own.
    EXPECT_TRUE(unit.GetFigures().empty());
    EXPECT_TRUE(unit.GetNodeFigures().empty());
    EXPECT_EQ(unit.GetHierarchy().GetRoot(), nullptr);

    testsupport::TempDir dir;
    const std::string path = dir.file("hut.amf");
    amfwriter::WriteSceneFile(path, HutScene());
    amfwriter::WriteSceneMaterials(dir.file("hut.reg"), 256, 256, {{"Bricks", "a.bmp", 0, 0, 256, 256}});
    ASSERT_EQ(unit.LoadModel(path.c_str()), 1);

    unit.Done();
    EXPECT_TRUE(unit.GetFigures().empty());
    EXPECT_TRUE(unit.GetParts().empty());
    EXPECT_EQ(unit.GetHierarchy().GetRoot(), nullptr);
    EXPECT_EQ(unit.GetHierarchy().GetOwner(), nullptr);
    EXPECT_EQ(unit.GetNodeFigures().size(), 1u);
    EXPECT_EQ(unit.GetMaterials().size(), 1u);
}

TEST(FakeUnit, NamesFromDataArePlainNamesInTheSceneFolders) {
    FatalAndBoxes guard;
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "scenes");
    std::filesystem::create_directories(dir.path() / "Ini's");
    amfwriter::WriteSceneFile((dir.path() / "scenes" / "hut.amf").string(), HutScene());
    amfwriter::WriteSceneMaterials((dir.path() / "Ini's" / "hut.reg").string(), 256, 256,
                                   {{"Bricks", "a.bmp", 0, 0, 128, 256}});
    amfwriter::WriteSceneMaterials((dir.path() / "Ini's" / "alt.reg").string(), 256, 256,
                                   {{"Bricks", "b.bmp", 0, 0, 256, 256}});
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());

    RecordingServices services;
    {
        CFakeUnit unit;
        unit.SetServices(&services);
        unit.Init();
        for (const char* bad :
             {"", "..", "../hut.amf", "x/hut.amf", "x\\hut.amf", "C:hut.amf", "/tmp/hut.amf"}) {
            EXPECT_EQ(unit.LoadModelByName(bad), 0) << bad;
            EXPECT_EQ(unit.LoadModelByName("hut.amf", bad), 0) << bad;
        }
        EXPECT_EQ(Boxes().size(), 14u);
        EXPECT_EQ(unit.LoadModelByName("hut.amf"), 1);
        EXPECT_FLOAT_EQ(unit.GetFigures()[0]->GetTexCoordArray()[1].u, 0.5f);
        EXPECT_STREQ(services.textures[3]->GetName(), "a");
        EXPECT_EQ(unit.LoadModelByName("hut.amf", "alt.reg"), 1);
        EXPECT_STREQ(services.textures[3]->GetName(), "b");
        unit.Done();
    }
    std::filesystem::current_path(previous);
}

} // namespace
