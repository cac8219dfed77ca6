/*
 * Writes map areas to a memory stream and reads them back, then checks which points an area
 * contains. The stream carries its own version, and reading picks the layout by it, so the tests
 * pair byte images with version numbers. A refused read must leave the target as it was.
 * Containment is tested on a rectangle turned about its own centre by the area's rotation.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/stream.h"
#include "terrain/map_area.h"

namespace {

// Fills the area with values other than the zeros an old stream leaves, so a field that is lost or
// reset shows. The bounds are lowest x, lowest y, highest x, highest y.
CMapArea Sample() {
    CMapArea a;
    a.passTime = 1.5f;
    for (int i = 0; i < 4; ++i)
        a.deploy[i] = float(i + 10);
    a.area[0] = -5;
    a.area[1] = -1;
    a.area[2] = 5;
    a.area[3] = 1;
    a.rotation = 0.25f;
    a.name = "harbour";
    a.entrance = 3;
    a.viewAngle = 2.0f;
    a.deployAngleFlag = 1;
    a.deployAngle = 0.75f;
    return a;
}

std::vector<std::uint8_t> Bytes(const CMapArea& a) {
    CMemoryStream s;
    a.Write(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool ReadBytes(CMapArea& a, const std::vector<std::uint8_t>& bytes, std::int32_t version) {
    CMemoryStream s;
    // The version has to be set before Read, which chooses the layout from it.
    s.SetVersion(version);
    if (!bytes.empty())
        s.Write(bytes.data(), int(bytes.size()));
    // Writing leaves the position at the end, so without going back the read would find no bytes.
    s.Seek(0);
    return a.Read(s);
}

TEST(MapArea, TheNewestFormComesBackWhole) {
    const CMapArea a = Sample();
    const std::vector<std::uint8_t> bytes = Bytes(a);
    // 5 words, 4 bounds, name and zero, 2 words, flag, word, angle.
    EXPECT_EQ(bytes.size(), 20u + 16u + 8u + 8u + 1u + 4u + 4u);
    CMapArea b;
    ASSERT_TRUE(ReadBytes(b, bytes, kNewestStreamVersion));
    // Writing the copy again and comparing bytes covers every stored field at once, including
    // those not named below.
    EXPECT_EQ(Bytes(b), bytes);
    EXPECT_EQ(b.name, "harbour");
    EXPECT_FLOAT_EQ(b.rotation, 0.25f);
    EXPECT_EQ(b.entrance, 3);
    EXPECT_EQ(b.deployAngleFlag, 1);
}

TEST(MapArea, StreamsBeforeVersion104HaveNoTurnFlagOrDeployAngle) {
    std::vector<std::uint8_t> bytes = Bytes(Sample());
    // The last 9 bytes are the flag, a word and the angle, 1 + 4 + 4, which older streams do not
    // have.
    bytes.resize(bytes.size() - 9);
    for (std::int32_t version : {0, 103}) {
        // The target starts with these fields set, so the zeros below show that reading an old
        // stream resets them and does not just skip them.
        CMapArea b = Sample();
        ASSERT_TRUE(ReadBytes(b, bytes, version)) << version;
        EXPECT_EQ(b.rotation, 0.0f);
        EXPECT_EQ(b.deployAngleFlag, 0);
        EXPECT_EQ(b.deployAngle, 0.0f);
        EXPECT_EQ(b.name, "harbour");
        EXPECT_FLOAT_EQ(b.viewAngle, 2.0f);
    }
}

TEST(MapArea, ShortStreamsAndLongNamesAreRefusedWithNothingApplied) {
    const std::vector<std::uint8_t> whole = Bytes(Sample());
    std::vector<std::vector<std::uint8_t>> bad;
    // The cuts give an empty stream, one ending inside the five leading words (20 bytes), one
    // ending right before the name (20 + 16), one inside the name, and one lacking only the last
    // byte.
    for (std::size_t cut :
         {std::size_t(0), std::size_t(19), std::size_t(36), std::size_t(40), whole.size() - 1})
        bad.emplace_back(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    CMapArea named = Sample();
    // 256 characters is one too many; the 255 tried at the end is the longest name accepted.
    named.name = std::string(256, 'n');
    bad.push_back(Bytes(named));
    for (const auto& bytes : bad) {
        CMapArea target;
        target.name = "kept";
        target.entrance = 9;
        EXPECT_FALSE(ReadBytes(target, bytes, kNewestStreamVersion)) << bytes.size();
        EXPECT_EQ(target.name, "kept");
        EXPECT_EQ(target.entrance, 9);
    }
    named.name = std::string(255, 'n');
    CMapArea longest;
    ASSERT_TRUE(ReadBytes(longest, Bytes(named), kNewestStreamVersion));
    EXPECT_EQ(longest.name.size(), 255u);
}

TEST(MapArea, ContainsIncludesEdgesAndTurnsAboutTheCentre) {
    CMapArea a;
    a.area[0] = 0;
    a.area[1] = 0;
    a.area[2] = 10;
    a.area[3] = 2;
    a.name = "none";
    struct Case {
        float angle;
        float x, y;
        bool inside;
    };
    const float q = 1.5707964f;
    // The centre is (5, 1) and the half sizes are 5 and 1. After a quarter turn x runs from 4 to 6
    // and y from -4 to 6, so (5, 5.99) is inside and (5, 6.1) is not. After an eighth turn (8.5,
    // 4.5) lies 3.5 * 1.414 = 4.95 along the long axis, within 5, while (9.5, 1) lies about 3.18
    // across it, beyond 1.
    const Case cases[] = {
        {0, 0, 0, true},
        {0, 10, 2, true},
        {0, 5, 1, true},
        {0, 10.01f, 1, false},
        {0, 5, -0.01f, false},
        {0, -0.01f, 1, false},
        // A quarter turn: 10 long across y, 2 across x, about (5, 1).
        {q, 5, 5.99f, true},
        {q, 5, -3.99f, true},
        {q, 5.99f, 1, true},
        {q, 6.1f, 1, false},
        {q, 9, 1, false},
        {q, 5, 6.1f, false},
        // An eighth turn: the far end of the long axis moves onto the diagonal.
        {q / 2, 5 + 3.5f, 1 + 3.5f, true},
        {q / 2, 5 + 4.5f, 1, false},
    };
    for (const Case& c : cases) {
        a.rotation = c.angle;
        EXPECT_EQ(a.Contains(c.x, c.y), c.inside) << c.angle << " at " << c.x << "," << c.y;
    }
}

} // namespace
