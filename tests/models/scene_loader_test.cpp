/*
 * Checks the text handling behind a scene's materials: turning a scene path into the path of its
 * ".reg" file, and turning a dotted material name into a texture number and a material number.
 * Each test runs a table of inputs through one function and compares the results, so a new rule is
 * covered by adding a row.
 */
#include "models/scene_loader.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "scene_fixtures.h"
#include "test_support.h"

using namespace scenetest;

namespace {

using amfwriter::AtlasTexture;

// The path is cut at the first ".amf", so "x.amf.amf" and "x.amfold" both give "x.reg", and a
// leading "scenes\" becomes "Ini's\". Both matches heed letter case. Without ".amf" the result is
// empty even when a name is given.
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

// Three dot-separated parts are looked up, the second as texture and the third as material. Names
// with two or four parts fall back to 1 and 21 and still count as success.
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

TEST(SceneMaterialNames, UnknownKeywordsAreRefusedWithTheNamesAsText) {
    FatalAndBoxes guard;
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"x.ZZ.wo", "ParseMaterialName.\n Unknown texture type \"zz\" in material \"x.ZZ.wo\"\n"},
        {"x.tm.%s%n", "ParseMaterialName.\n Unknown material type \"%s%n\" in material \"x.tm.%s%n\"\n"},
        {"x..wo", "ParseMaterialName.\n Unknown texture type \"\" in material \"x..wo\"\n"},
        {"x.wo.tm", "ParseMaterialName.\n Unknown texture type \"wo\" in material \"x.wo.tm\"\n"},
    };
    for (const Case& c : cases) {
        // The -7 shows that a refused name leaves both outputs untouched.
        std::int32_t texture = -7, material = -7;
        std::string error;
        EXPECT_EQ(FatalText([&] { EXPECT_EQ(ParseMaterialName(c.name, texture, material, &error), 0); }), "")
            << c.name;
        // The keyword is quoted in lower case but the name as given, and "%s%n" must come through
        // as plain characters, not act as a format.
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(texture, -7) << c.name;
        EXPECT_EQ(material, -7) << c.name;
        // Without a place for the reason the answer is the same.
        EXPECT_EQ(ParseMaterialName(c.name, texture, material), 0) << c.name;
    }
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
