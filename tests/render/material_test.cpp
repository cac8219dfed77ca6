/*
 * Writes small resource packs to a temporary directory, loads them through CMaterialManager and
 * compares the material descriptions with the numbers written. The fixture's WritePack creates the
 * pack and tells the manager where it lies, so it has to run before Init. After Init the tests
 * read the table by material number, or create CMaterial objects that take their description from
 * it. Whole descriptions are compared as 17 raw floats. The last test needs no pack and checks the
 * values objects have straight after construction.
 */
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "render/material.h"
#include "test_support.h"
#include "writers/material_writer.h"
#include "writers/res_writer.h"

namespace {

// Steps of 0.125 are exact in binary, so the tests can compare with ==. Description(50) ends with
// 50 + 15 * 0.125 = 51.875 and 50 + 16 * 0.125 = 52.
std::array<float, 17> Description(float seed) {
    std::array<float, 17> d{};
    for (int i = 0; i < 17; ++i)
        d[i] = seed + 0.125f * i;
    return d;
}

class MaterialManagerTest : public testing::Test {
protected:
    testsupport::TempDir dir;
    CMaterialManager manager;

    // Seeds run from 1 to 6 in the order of the names, so each entry can be told by its numbers:
    // leather has 1, metal 3, stone 6. The magic entry is set apart with 50.
    void WritePack(bool withMagic, bool shortLeather = false) {
        reswriter::ResPackWriter pack;
        const char* names[] = {"leather.mat", "wood.mat", "metal.mat", "cloth.mat", "skin.mat", "stone.mat"};
        float seed = 1.0f;
        for (const char* name : names) {
            auto entry = materialwriter::MaterialEntry(std::string("name of ") + name, Description(seed));
            // One byte less leaves the entry too short for its last value.
            if (shortLeather && std::string(name) == "leather.mat")
                entry.resize(entry.size() - 1);
            pack.Add(name, entry);
            seed += 1.0f;
        }
        if (withMagic)
            pack.Add("magic.mat", materialwriter::MaterialEntry("", Description(50)));
        pack.WriteFile(dir.file("materials.res"));
        manager.SetResourcesPath(dir.path().string() + "/");
    }
    // Relies on MaterialDescription being exactly 17 floats with no padding, since sizeof d bytes
    // go into the array. Words 12 to 15 are the emissive colour and word 16 is the power.
    static std::array<float, 17> Words(const MaterialDescription& d) {
        std::array<float, 17> w;
        std::memcpy(w.data(), &d, sizeof d);
        return w;
    }
};

TEST_F(MaterialManagerTest, TableFromThePack) {
    WritePack(true);
    ASSERT_EQ(manager.Init(), 1);
    EXPECT_EQ(Words(manager.DescriptionOf(17)), Description(1)); // leather
    EXPECT_EQ(Words(manager.DescriptionOf(22)), Description(6)); // stone
    EXPECT_EQ(Words(manager.DescriptionOf(19)), Description(3)); // metal
    const MaterialDescription& magic = manager.DescriptionOf(23);
    // The pack holds 50 + 12 * 0.125 = 51.5 here, but the emissive colour of number 23 is forced
    // to 1; only its alpha and the power come from the file.
    EXPECT_EQ(magic.emissive[0], 1.0f);
    EXPECT_EQ(magic.emissive[2], 1.0f);
    EXPECT_EQ(magic.emissive[3], Description(50)[15]); // alpha as read
    EXPECT_EQ(magic.power, Description(50)[16]);
    EXPECT_FALSE(manager.HasDescription(24));
}

TEST_F(MaterialManagerTest, MissingEntryTakesTheDefault) {
    WritePack(false);
    ASSERT_EQ(manager.Init(), 1);
    const MaterialDescription& magic = manager.DescriptionOf(23);
    // Compared by bit pattern to pin the exact float: 0.3 here, 0.7 for ambient and 0.2 for
    // specular below.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(magic.diffuse[0]), 0x3E99999Au);
    EXPECT_EQ(magic.diffuse[3], 1.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(magic.ambient[1]), 0x3F333333u);
    EXPECT_EQ(magic.ambient[3], 0.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(magic.specular[2]), 0x3E4CCCCDu);
    EXPECT_EQ(magic.power, 5.0f);
    EXPECT_EQ(magic.emissive[0], 1.0f);
    EXPECT_EQ(magic.emissive[1], 1.0f);
    EXPECT_EQ(magic.emissive[2], 1.0f);
    EXPECT_EQ(magic.emissive[3], 0.0f);
}

TEST_F(MaterialManagerTest, CutEntryIsNotReadPastItsEnd) {
    WritePack(true, true);
    ASSERT_EQ(manager.Init(), 1);
    // The complete entry would give 1 + 16 * 0.125 = 3. The default of 5 shows that the cut value
    // was not taken, and number 18 shows that the next entry is unharmed.
    EXPECT_EQ(manager.DescriptionOf(17).power, 5.0f);
    EXPECT_EQ(Words(manager.DescriptionOf(18)), Description(2));
}

TEST_F(MaterialManagerTest, NumbersNineteenAndTwentyFiveAreSeparateCopies) {
    WritePack(true);
    ASSERT_EQ(manager.Init(), 1);
    EXPECT_EQ(Words(manager.DescriptionOf(19)), Words(manager.DescriptionOf(25)));
    // DescriptionOf returns a reference into the table, so this write would show under 19 if the
    // two numbers shared one description.
    manager.DescriptionOf(25).power = 99.0f;
    EXPECT_EQ(manager.DescriptionOf(19).power, Description(3)[16]);
}

TEST_F(MaterialManagerTest, CreateAndInitMaterials) {
    WritePack(true);
    ASSERT_EQ(manager.Init(), 1);
    // Number 24 has no description after Init. Creating it still succeeds, with all 17 words zero,
    // and adds that description to the table.
    CMaterial* unknown = manager.CreateMaterial(24);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(Words(unknown->Description()), (std::array<float, 17>{}));
    EXPECT_EQ(unknown->GetFlags() & CMaterial::kFlagDescribed, CMaterial::kFlagDescribed);
    EXPECT_EQ(unknown->GetType(), 24);
    EXPECT_TRUE(manager.HasDescription(24)); // stays in the map

    // A null material is refused before the number is looked up, so 31 gets no entry.
    EXPECT_EQ(manager.InitMaterial(nullptr, 31), 0);
    EXPECT_FALSE(manager.HasDescription(31));
    CMaterial* wood = manager.CreateMaterial(18);
    wood->SetName("bark");
    // Initialising again replaces the description with that of 17 but keeps the name.
    EXPECT_EQ(manager.InitMaterial(wood, 17), 1);
    EXPECT_EQ(Words(wood->Description()), Description(1));
    EXPECT_STREQ(wood->GetName(), "bark");
}

TEST_F(MaterialManagerTest, PooledMaterialIsInitialisedAgain) {
    WritePack(true);
    ASSERT_EQ(manager.Init(), 1);
    CMaterial* first = manager.CreateMaterial(20);
    first->AddRef();
    first->SetName("rag");
    first->SetTextureName("cloth01");
    // Name, texture, description and records are all changed, so a field missed by the reset would
    // show when the same object is handed out again.
    first->Description().power = 77.0f;
    first->Records().push_back({{1, 2, 3, 4}});
    first->Release(); // back to the pool
    CMaterial* again = manager.CreateMaterial(20);
    EXPECT_EQ(again, first);
    EXPECT_STREQ(again->GetName(), "none");
    EXPECT_EQ(again->GetTextureName(), "none");
    EXPECT_TRUE(again->Records().empty());
    EXPECT_EQ(Words(again->Description()), Description(4));
}

TEST(Material, ConstructionAndIdentity) {
    CMaterial material;
    EXPECT_STREQ(material.GetName(), "none");
    EXPECT_EQ(material.Description().diffuse[3], 1.0f);
    EXPECT_EQ(material.GetTextureName(), "none");
    EXPECT_EQ(material.GetSecondTextureName(), "none");
    EXPECT_EQ(material.GetTextureWord(), 0);
    EXPECT_STREQ(material.GetClassName(), "CMaterial");
    EXPECT_EQ(material.GetClassCode(), 5);
    CMaterialManager manager;
    EXPECT_STREQ(manager.GetClassName(), "CMaterialManager");
    EXPECT_EQ(manager.GetClassCode(), 39);
    EXPECT_STREQ(manager.GetResourceName(), "materials");
    // Made outside the pool, so the test deletes it itself. The number is kept as the type though
    // no description exists for it.
    CBaseObject* any = manager.CreateInstant(12345);
    EXPECT_EQ(any->GetType(), 12345);
    delete any;
}

} // namespace
