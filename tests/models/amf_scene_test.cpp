/*
 * Builds scenes in memory with a writer, reads them back and compares the figures, objects,
 * materials and frame count. Good scenes are read in a tagged and an untagged layout. Much of the
 * rest is about welding, where the corners of faces that share a vertex and a texture vertex
 * become one figure vertex, numbered in the order they are met. Broken scenes, with counts or
 * indices out of range or bytes missing, must be refused with an error text.
 */
#include "models/amf_scene.h"

#include <gtest/gtest.h>

#include "platform/raw_file.h"
#include "render/material.h"
#include "scene_fixtures.h"
#include "test_support.h"

using namespace scenetest;

namespace {

// Everything one read gives back, starting empty, so each test sees only the results of its own
// call.
struct Read {
    bool ok = false;
    CFakeFigureArray figures;
    CMaterialArray materials;
    std::vector<AmfSceneObject> objects;
    std::uint16_t frames = 0;
    std::string error;
};

Read ReadBytes(const std::vector<std::uint8_t>& bytes) {
    Read r;
    r.ok = ReadSceneAMF(bytes.data(), bytes.size(), r.figures, r.materials, r.objects, r.frames, r.error);
    return r;
}

Read ReadScene(const amfwriter::Scene& scene) {
    return ReadBytes(amfwriter::BuildScene(scene));
}

// Holds one mesh, one animation-only record and one material, in that order in the scene, so a
// reader that takes a wrong number of bytes for any part goes wrong in a later one.
amfwriter::Scene FullScene(bool tagged) {
    amfwriter::Scene s;
    s.tagged = tagged;
    s.frameCount = 7;
    amfwriter::Object root = Square("Root", "", "wall.tm.wo");
    // Set for both layouts, though only the tagged one brings scale keys back.
    root.scaleKeys = {{2.0f, 3.0f, 4.0f}};
    // The high half of the frame word is filled on purpose: a reader must keep only the low 16
    // bits, which are 5. The four positions match the four vertices of the square.
    root.morphFrames = {{0x00010005u, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}}};
    s.meshes.push_back(root);
    amfwriter::Object anim;
    anim.name = "Camera";
    anim.vertices = {{9, 9, 9}, {8, 8, 8}}; // only counted: sizes the morph frames
    // Counts without any faces or groups behind them. A reader that went on to look for that data
    // would run into the keys that follow.
    anim.faceCount = 5;
    anim.groupCount = 3;
    anim.positionKeys = {{0, {1, 2, 3}}};
    anim.rotationKeys = {{0, {1, 0, 0}, 1.0f}};
    anim.morphFrames = {{1, {{7, 7, 7}, {6, 6, 6}}}};
    s.animations.push_back(anim);
    amfwriter::Material m = Material("wall.tm.wo", "Bricks");
    m.ambient = {0.1f, 0.2f, 0.3f};
    m.diffuse = {0.4f, 0.5f, 0.6f};
    m.specular = {0.7f, 0.8f, 0.9f};
    m.power = 12.0f;
    m.alpha = 0.25f;
    m.secondTexture = "Detail";
    s.materials.push_back(m);
    return s;
}

TEST(AmfSceneReader, EmptySceneGivesEmptyCollectionsAndTheFrameCount) {
    amfwriter::Scene s;
    s.frameCount = 42;
    Read r = ReadScene(s);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.figures.empty());
    EXPECT_TRUE(r.materials.empty());
    EXPECT_TRUE(r.objects.empty());
    // The frame count stands apart from the content and is returned even when there is nothing to
    // animate.
    EXPECT_EQ(r.frames, 42);
}

TEST(AmfSceneReader, ReadsObjectKeysMorphFramesAndMaterialsInBothLayouts) {
    for (bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "tagged" : "untagged");
        Read r = ReadScene(FullScene(tagged));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.frames, 7);
        // One of each, although the scene has two object records: the animation-only one adds
        // neither a figure nor an object.
        ASSERT_EQ(r.figures.size(), 1u);
        ASSERT_EQ(r.objects.size(), 1u);
        const AmfSceneObject& o = r.objects[0];
        EXPECT_EQ(r.figures[0]->name, "Root");
        EXPECT_EQ(o.name, "Root");
        EXPECT_EQ(o.parentName, "");
        // This key comes from Square, as FullScene gives the root none of its own.
        ASSERT_EQ(o.rotationKeys.size(), 1u);
        EXPECT_FLOAT_EQ(o.rotationKeys[0].axis.z, 1.0f);
        if (tagged) {
            ASSERT_EQ(o.scaleKeys.size(), 1u);
            EXPECT_FLOAT_EQ(o.scaleKeys[0].y, 3.0f);
        } else {
            EXPECT_TRUE(o.scaleKeys.empty());
        }
        ASSERT_EQ(o.morphFrames.size(), 1u);
        EXPECT_EQ(o.morphFrames[0].frame, 5); // low 16 bits
        // Four welded vertices, each made from the vertex of the same number.
        ASSERT_EQ(o.morphFrames[0].positions.size(), 4u);
        EXPECT_FLOAT_EQ(o.morphFrames[0].positions[2].x, 3.0f);

        // The animation-only record was consumed exactly: the material follows.
        ASSERT_EQ(r.materials.size(), 1u);
        const CMaterial& m = *r.materials[0];
        EXPECT_STREQ(m.GetName(), "wall.tm.wo");
        EXPECT_EQ(m.GetTextureName(), "Bricks");
        EXPECT_EQ(m.GetSecondTextureName(), "Detail");
        const MaterialDescription& d = m.Description();
        EXPECT_FLOAT_EQ(d.ambient[0], 0.1f);
        EXPECT_FLOAT_EQ(d.ambient[2], 0.3f);
        EXPECT_FLOAT_EQ(d.diffuse[1], 0.5f);
        // The material's single alpha of 0.25 ends up as the fourth part of the diffuse colour.
        EXPECT_FLOAT_EQ(d.diffuse[3], 0.25f);
        EXPECT_FLOAT_EQ(d.specular[2], 0.9f);
        EXPECT_FLOAT_EQ(d.power, 12.0f);
    }
}

TEST(AmfSceneReader, AMorphWordOfOneMeansNoMorphFrames) {
    amfwriter::Scene s;
    s.meshes.push_back(Square("A", "", "g"));
    // 1 is the lowest value accepted here; the next test shows that 0 is an error and not another
    // way to say none.
    s.meshes[0].morphWord = 1;
    Read r = ReadScene(s);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.objects[0].morphFrames.empty());
}

TEST(AmfSceneReader, AMorphWordOfZeroIsRefused) {
    // Both record types hold a morph word, so the check is needed on each path.
    for (bool mesh : {true, false}) {
        amfwriter::Scene s;
        amfwriter::Object o = Square("A", "", "g");
        o.morphWord = 0;
        (mesh ? s.meshes : s.animations).push_back(o);
        Read r = ReadScene(s);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("morph frame count is 0"), std::string::npos) << r.error;
    }
}

TEST(AmfSceneReader, CornersWeldByVertexAndTextureVertex) {
    amfwriter::Scene s;
    amfwriter::Object o = Square("A", "", "g");
    // Face 1 uses vertex 0 with texture vertex 1: a second welded vertex at
    // the same position.
    o.faces[1].texVertex[0] = 1;
    s.meshes.push_back(o);
    Read r = ReadScene(s);
    ASSERT_TRUE(r.ok) << r.error;
    const CFakeFigure& f = *r.figures[0];
    // The square's four vertices plus a second copy of vertex 0. One position can carry only one
    // texture coordinate, so a corner with another one needs its own slot.
    ASSERT_EQ(f.positions.size(), 5u);
    // Welded in group order: face 0 gives 0,1,2; face 1 gives (0,1) new, then 2, 3.
    EXPECT_EQ(f.faces[1].position[0], 3u);
    EXPECT_EQ(f.faces[1].position[1], 2u);
    EXPECT_EQ(f.faces[1].position[2], 4u);
    EXPECT_FLOAT_EQ(f.positions[3].x, f.positions[0].x);
    EXPECT_FLOAT_EQ(f.positions[3].y, f.positions[0].y);
    // Slot 3 has the texture coordinate of texture vertex 1, while slot 0 keeps that of texture
    // vertex 0 at the same place in space.
    EXPECT_FLOAT_EQ(f.texCoords[3].u, 1.0f);
    EXPECT_FLOAT_EQ(f.texCoords[0].u, 0.0f);
    // Texture-coordinate slots equal the position slots; the normal slots
    // keep the file's vertex numbers.
    EXPECT_EQ(f.faces[1].texCoord[0], 3u);
    EXPECT_EQ(f.faces[1].normal[0], 0u);
    EXPECT_EQ(f.faces[1].normal[2], 3u);
}

TEST(AmfSceneReader, WithoutTextureVerticesCornersWeldByVertexAlone) {
    amfwriter::Scene s;
    amfwriter::Object o = Square("A", "", "g");
    o.texVertices.clear();
    o.faces[1].texVertex[0] = 77; // ignored without texture vertices
    s.meshes.push_back(o);
    Read r = ReadScene(s);
    ASSERT_TRUE(r.ok) << r.error;
    const CFakeFigure& f = *r.figures[0];
    ASSERT_EQ(f.positions.size(), 4u);
    // The figure still gets one texture coordinate for each position, filled with zeros, so faces
    // can use the same slot for both.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.texCoords[i].u, 0.0f);
        EXPECT_EQ(f.texCoords[i].v, 0.0f);
    }
}

TEST(AmfSceneReader, FacesInNoGroupAreWeldedAfterTheGroupedOnes) {
    amfwriter::Scene s;
    amfwriter::Object o = Square("A", "", "");
    o.groups = {{"g", {1}}}; // face 0 is in no group
    s.meshes.push_back(o);
    Read r = ReadScene(s);
    ASSERT_TRUE(r.ok) << r.error;
    const CFakeFigure& f = *r.figures[0];
    ASSERT_EQ(f.positions.size(), 4u);
    // Face 1 (0, 2, 3) first, then face 0 adds vertex 1.
    EXPECT_EQ(f.faces[1].position[0], 0u);
    EXPECT_EQ(f.faces[1].position[1], 1u);
    EXPECT_EQ(f.faces[1].position[2], 2u);
    EXPECT_EQ(f.faces[0].position[0], 0u);
    EXPECT_EQ(f.faces[0].position[1], 3u);
    EXPECT_EQ(f.faces[0].position[2], 1u);
    // The last slot lies at (1, 0), the place of the file's vertex 1, which face 0 alone uses.
    // This ties the new numbering to the geometry and not just to the indices.
    EXPECT_FLOAT_EQ(f.positions[3].x, 1.0f);
    EXPECT_FLOAT_EQ(f.positions[3].y, 0.0f);
}

TEST(AmfSceneReader, VertexNumbersBeyond16BitsDoNotCollide) {
    // Vertices 1 and 65537 agree in their low 16 bits.
    amfwriter::Scene s;
    amfwriter::Object o;
    o.name = "Big";
    // Just large enough for 65537 to be the last valid index. That number is 0x10001, so a welding
    // key that kept 16 bits would take it for vertex 1.
    o.vertices.resize(65538);
    o.vertices[1] = {1, 0, 0};
    o.vertices[65537] = {5, 0, 0};
    o.vertices[2] = {0, 1, 0};
    amfwriter::Face f;
    f.position[0] = 1, f.position[1] = 65537, f.position[2] = 2;
    o.faces = {f};
    o.groups = {{"g", {0}}};
    s.meshes.push_back(o);
    Read r = ReadScene(s);
    ASSERT_TRUE(r.ok) << r.error;
    const CFakeFigure& fig = *r.figures[0];
    // Three of 65538: vertices that no face uses do not reach the figure. A collision would have
    // left two.
    ASSERT_EQ(fig.positions.size(), 3u);
    EXPECT_FLOAT_EQ(fig.positions[0].x, 1.0f);
    EXPECT_FLOAT_EQ(fig.positions[1].x, 5.0f);
}

TEST(AmfSceneReader, AnObjectWithMoreWeldedVerticesThanAFigureHoldsIsRefused) {
    amfwriter::Scene s;
    amfwriter::Object o;
    o.name = "Huge";
    // The faces below share no vertex, so each corner welds to a new one. Up to two vertices at
    // the end may not fill a face, and adding 3 makes sure that at least one more than the limit
    // is still used.
    const std::uint32_t n = kMaxNodeVertices + 3;
    o.vertices.resize(n);
    // Testing i + 2 keeps the last face inside the list: with 10 vertices the faces start at 0, 3
    // and 6, and vertex 9 is left out.
    for (std::uint32_t i = 0; i + 2 < n; i += 3) {
        amfwriter::Face f;
        f.position[0] = i, f.position[1] = i + 1, f.position[2] = i + 2;
        o.faces.push_back(f);
    }
    s.meshes.push_back(o);
    Read r = ReadScene(s);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("more vertices than a figure can hold"), std::string::npos);
    // The error also names the object, so the culprit can be found in a scene of many.
    EXPECT_NE(r.error.find("\"Huge\""), std::string::npos);
}

TEST(AmfSceneReader, OutOfRangeNumbersAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(amfwriter::Object&);
        const char* expected;
    };
    // The square has vertices 0 to 3 and faces 0 and 1, so vertex 4 and face 2 are each the first
    // number out of range. That catches a check that is off by one.
    const Case cases[] = {
        {"vertex", [](amfwriter::Object& o) { o.faces[0].position[2] = 4; }, "vertex beyond"},
        {"texture vertex", [](amfwriter::Object& o) { o.faces[1].texVertex[1] = 9; },
         "texture vertex beyond"},
        {"group face", [](amfwriter::Object& o) { o.groups[0].faces[1] = 2; }, "face beyond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        amfwriter::Scene s;
        s.meshes.push_back(Square("A", "", "g"));
        // Done after the push, since the scene holds its own copy of the square.
        c.damage(s.meshes[0]);
        Read r = ReadScene(s);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
    }
}

TEST(AmfSceneReader, EveryTruncationIsRefusedAndLeavesTheArraysAlone) {
    for (bool tagged : {false, true}) {
        const std::vector<std::uint8_t> bytes = amfwriter::BuildScene(FullScene(tagged));
        // Tries every length from no bytes at all to one short of the whole scene; the full length
        // is left out because it would succeed.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            Read r;
            // A figure that was there before the call. A reader that cleared the array or added to
            // it before knowing that the whole scene is good would lose this one or give it
            // company.
            r.figures.push_back(std::make_unique<CFakeFigure>());
            r.figures[0]->name = "kept";
            r.ok = ReadSceneAMF(bytes.data(), n, r.figures, r.materials, r.objects, r.frames, r.error);
            ASSERT_FALSE(r.ok) << n;
            EXPECT_FALSE(r.error.empty());
            ASSERT_EQ(r.figures.size(), 1u);
            EXPECT_EQ(r.figures[0]->name, "kept");
        }
    }
}

TEST(AmfSceneReader, HugeCountsAreRefusedBeforeAnythingIsAllocated) {
    struct Case {
        const char* what;
        void (*damage)(amfwriter::Scene&);
    };
    // Each count claims far more than the few bytes that follow. Some would also wrap when
    // multiplied in 32 bits: 0x40000000 × 4 is 2^32, which becomes 0 and could pass a careless
    // size check.
    const Case cases[] = {
        {"mesh count", [](amfwriter::Scene&) {}},
        {"vertices", [](amfwriter::Scene& s) { s.meshes[0].vertexCount = 0xFFFFFFFFu; }},
        {"texture vertices", [](amfwriter::Scene& s) { s.meshes[0].texVertexCount = 0x7FFFFFFFu; }},
        {"faces", [](amfwriter::Scene& s) { s.meshes[0].faceCount = 0x40000000u; }},
        {"groups", [](amfwriter::Scene& s) { s.meshes[0].groupCount = 0xFFFFFFF0u; }},
        {"morph frames", [](amfwriter::Scene& s) { s.meshes[0].morphWord = 0xFFFFFFFFu; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        amfwriter::Scene s;
        s.meshes.push_back(Square("A", "", "g"));
        c.damage(s);
        std::vector<std::uint8_t> bytes = amfwriter::BuildScene(s);
        // The writer takes this count from the mesh list, so it is spoiled in the finished bytes
        // instead, which is why its row in the table does nothing.
        if (std::string(c.what) == "mesh count")
            bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0xFF;
        Read r = ReadBytes(bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(AmfSceneReader, ReadsFromAFileOpenedAnywhere) {
    testsupport::TempDir dir;
    const std::string path = dir.file("scene.amf");
    amfwriter::WriteSceneFile(path, FullScene(true));
    CRawFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CRawFile::Mode::Read));
    char skip[3];
    ASSERT_EQ(file.Read(skip, 3), 3); // the reader starts from the beginning
    Read r;
    // The overload for files must give what the one for memory gives for the same scene: one
    // figure and one material.
    r.ok = ReadSceneAMF(file, r.figures, r.materials, r.objects, r.frames, r.error);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.figures.size(), 1u);
    EXPECT_EQ(r.materials.size(), 1u);
}

} // namespace
