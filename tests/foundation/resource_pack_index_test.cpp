// Name lookups through the in-memory name table give exactly the entry the
// walk along the pack's hash chain gives, on sound and on damaged directories.
#include "foundation/resource_pack.h"
#include "platform/ascii.h"
#include "writers/res_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using reswriter::ResPackWriter;

std::uint32_t U32At(const std::vector<std::uint8_t>& image, std::size_t at) {
    return image[at] | (image[at + 1] << 8) | (image[at + 2] << 16) | (std::uint32_t(image[at + 3]) << 24);
}

struct Layout {
    std::uint32_t count;
    std::size_t directory;
    std::size_t names;
};

Layout LayoutOf(const std::vector<std::uint8_t>& image) {
    Layout l{U32At(image, 4), U32At(image, 8), 0};
    l.names = l.directory + std::size_t(l.count) * reswriter::kEntrySize;
    return l;
}

std::size_t EntryAt(const Layout& l, std::uint32_t i) {
    return l.directory + std::size_t(i) * reswriter::kEntrySize;
}

// Overwrites the stored name of the entry called `from` with `to` (same length).
void Rename(std::vector<std::uint8_t>& image, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    const Layout l = LayoutOf(image);
    for (std::uint32_t i = 0; i < l.count; ++i) {
        const std::size_t e = EntryAt(l, i);
        const std::size_t length = image[e + 16] | (image[e + 17] << 8);
        const std::size_t at = l.names + U32At(image, e + 18);
        if (std::string(image.begin() + at, image.begin() + at + length) == from) {
            std::copy(to.begin(), to.end(), image.begin() + at);
            return;
        }
    }
    FAIL() << "no entry " << from;
}

// Every entry name, upper- and lower-cased, plus names no entry has.
std::vector<std::string> QueriesFor(const CResourceDirectory& pack) {
    std::vector<std::string> queries = {"",         "missing",  "item",    "item0000x",
                                        "ITEM9999", "meti0001", "1000meti"};
    for (std::uint32_t i = 0; i < pack.GetEntryCount(); ++i) {
        std::string name(pack.GetEntryName(static_cast<int>(i)));
        name = name.substr(0, name.find('\0'));
        std::string upper = name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        queries.push_back(name);
        queries.push_back(upper);
        queries.push_back(AsciiToLower(name));
        queries.push_back(name + "x");
    }
    return queries;
}

void ExpectLookupsAgree(const CResourceDirectory& pack) {
    for (const std::string& query : QueriesFor(pack))
        EXPECT_EQ(pack.FindEntry(query.c_str()), pack.FindEntryByChain(query.c_str())) << "name " << query;
}

// Names differing only in digits share a handful of home slots.
ResPackWriter CrowdedPack() {
    ResPackWriter w;
    char name[32];
    for (int i = 0; i < 600; ++i) {
        std::snprintf(name, sizeof name, "texts\\item%04d", i * 7);
        w.Add(name, std::string(name) + " data");
    }
    // Pairs with equal byte sums, renamed below into duplicates and case twins.
    w.Add("dupab", "dup first");
    w.Add("dupba", "dup second");
    w.Add("casexy.txt", "lower");
    w.Add("caseyx.txt", "upper");
    w.Add("casezw.txt", "mixed");
    return w;
}

std::vector<std::uint8_t> CrowdedImage() {
    std::vector<std::uint8_t> image = CrowdedPack().Build();
    Rename(image, "dupba", "dupab");
    Rename(image, "caseyx.txt", "CASEXY.TXT");
    Rename(image, "casezw.txt", "CaSexY.txt");
    return image;
}

TEST(ResourcePackIndex, AgreesWithTheChainOnCollidingDuplicateAndCaseTwinNames) {
    std::vector<std::uint8_t> image = CrowdedImage();
    CMappedResource pack;
    ASSERT_EQ(pack.TryAttach(image.data(), image.size()), 1);
    ASSERT_TRUE(pack.HasNameIndex());
    ExpectLookupsAgree(pack);

    // Against a scan of the whole directory: a name is found exactly when some
    // entry carries it, and the entry found carries it.
    for (const std::string& query : QueriesFor(pack)) {
        bool present = false;
        for (std::uint32_t i = 0; i < pack.GetEntryCount(); ++i)
            present = present || AsciiEqualNoCase(pack.GetEntryName(static_cast<int>(i)), query);
        const int found = pack.FindEntry(query.c_str());
        EXPECT_EQ(found >= 0, present) << query;
        if (found >= 0) {
            EXPECT_TRUE(AsciiEqualNoCase(pack.GetEntryName(found), query)) << query;
        }
    }

    // All three case twins give the one entry first on their chain.
    const int twin = pack.FindEntry("casexy.txt");
    ASSERT_GE(twin, 0);
    EXPECT_EQ(pack.FindEntry("CASEXY.TXT"), twin);
    EXPECT_EQ(pack.FindEntry("CaSexY.txt"), twin);
    EXPECT_EQ(pack.FindEntry("dupab"), pack.FindEntryByChain("dupab"));
    EXPECT_EQ(pack.FindEntry("dupba"), -1);
}

TEST(ResourcePackIndex, MappedAndFilePacksHandOutTheChainsEntry) {
    std::vector<std::uint8_t> image = CrowdedImage();
    CMappedResourceFile mapped;
    ASSERT_EQ(mapped.TryAttach(image.data(), image.size()), 1);
    ASSERT_TRUE(mapped.HasNameIndex());
    for (const char* name : {"DUPAB", "casexy.TXT", "texts\\ITEM0700", "texts\\item0701"}) {
        int size = -1;
        void* data = mapped.OpenFile(name, &size);
        const int index = mapped.FindEntryByChain(name);
        if (index < 0) {
            EXPECT_EQ(data, nullptr) << name;
            continue;
        }
        EXPECT_EQ(data, image.data() + mapped.GetEntryDataOffset(index)) << name;
        EXPECT_EQ(size, int(mapped.GetEntryDataSize(index))) << name;
    }
}

// Damaged chains: links rewritten at random (loops, shared tails, names cut
// off from their home slot). Lookups still agree with the chain walk.
TEST(ResourcePackIndex, AgreesWithTheChainWhenLinksAreScrambled) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::vector<std::uint8_t> image = CrowdedImage();
        const Layout l = LayoutOf(image);
        std::mt19937 random(seed);
        for (std::uint32_t i = 0; i < l.count; ++i) {
            const std::uint32_t roll = random() % 8;
            if (roll == 0)
                reswriter::PutU32(image, EntryAt(l, i), 0xFFFFFFFFu);
            else if (roll < 3)
                reswriter::PutU32(image, EntryAt(l, i), random() % l.count);
        }
        // A NUL inside one name: it must never be found.
        Rename(image, "texts\\item0014", std::string("texts\\it\0m0014", 14));
        CMappedResource pack;
        ASSERT_EQ(pack.TryAttach(image.data(), image.size()), 1) << seed;
        ASSERT_TRUE(pack.HasNameIndex()) << seed;
        ExpectLookupsAgree(pack);
        EXPECT_EQ(pack.FindEntry("texts\\it"), -1);
    }
}

// A byte string of `sum` (>= 500) from 'a'-'z'.
std::string NameWithSum(std::uint32_t sum) {
    const std::uint32_t length = (sum + 121) / 122;
    std::string name(length, 'a');
    std::uint32_t extra = sum - 97 * length;
    for (char& c : name) {
        const std::uint32_t add = extra < 25 ? extra : 25;
        c = static_cast<char>(c + add);
        extra -= add;
    }
    return name;
}

TEST(ResourcePackIndex, CostlyDamagedChainsFallBackToTheChainWalk) {
    // Entry i carries the name whose home is N-1-i and links to i+1: every
    // walk runs far, and half the names are out of their chain's reach.
    constexpr std::uint32_t kCount = 2000;
    ResPackWriter w;
    for (std::uint32_t home = 0; home < kCount; ++home)
        w.Add(NameWithSum(kCount + home), "x");
    std::vector<std::uint8_t> image = w.Build();
    const Layout l = LayoutOf(image);
    ASSERT_EQ(l.count, kCount);
    std::vector<std::uint8_t> names(image.begin() + EntryAt(l, 0), image.begin() + EntryAt(l, kCount));
    for (std::uint32_t i = 0; i < kCount; ++i) {
        const std::size_t e = EntryAt(l, i);
        const std::size_t from = std::size_t(kCount - 1 - i) * reswriter::kEntrySize;
        std::copy(names.begin() + from + 16, names.begin() + from + 22, image.begin() + e + 16);
        reswriter::PutU32(image, e, i + 1 < kCount ? i + 1 : 0xFFFFFFFFu);
    }
    CMappedResource pack;
    ASSERT_EQ(pack.TryAttach(image.data(), image.size()), 1);
    EXPECT_FALSE(pack.HasNameIndex());
    ExpectLookupsAgree(pack);
    EXPECT_GE(pack.FindEntry(NameWithSum(kCount).c_str()), 0);
    EXPECT_EQ(pack.FindEntry(NameWithSum(2 * kCount - 1).c_str()), -1);
}

TEST(ResourcePackIndex, EmptyPackAndClosedPackFindNothing) {
    std::vector<std::uint8_t> image = ResPackWriter().Build();
    CMappedResource pack;
    ASSERT_EQ(pack.TryAttach(image.data(), image.size()), 1);
    EXPECT_FALSE(pack.HasNameIndex());
    EXPECT_EQ(pack.FindEntry("a"), -1);

    std::vector<std::uint8_t> crowded = CrowdedImage();
    ASSERT_EQ(pack.TryAttach(crowded.data(), crowded.size()), 1);
    ASSERT_GE(pack.FindEntry("dupab"), 0);
    pack.Close();
    EXPECT_FALSE(pack.HasNameIndex());
    EXPECT_EQ(pack.FindEntry("dupab"), -1);
}

} // namespace
