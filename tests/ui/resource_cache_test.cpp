// The party screens' figure and picture caches: what stays loaded, what is
// let go, and that a steady frame loads nothing.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "ui/ingame/items/resource_cache.h"

namespace {

class Counted : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "Counted"; }
    int GetClassCode() const override { return 0; }
};

// Makes objects on demand with one reference each and keeps them alive, so
// a test can tell which ones the cache let go (count 0).
class Source {
public:
    CBaseObject* Load(const std::string& name) {
        if (missing.count(name))
            return nullptr;
        objects.push_back(std::make_unique<Counted>());
        objects.back()->AddRef();
        byName[name] = objects.back().get();
        ++loads[name];
        return objects.back().get();
    }
    CResourceCache::Loader Loader() {
        return [this](const std::string& n) { return Load(n); };
    }
    bool Held(const std::string& name) const {
        auto it = byName.find(name);
        return it != byName.end() && it->second->GetRefCount() > 0;
    }

    std::vector<std::unique_ptr<Counted>> objects;
    std::map<std::string, CBaseObject*> byName;
    std::map<std::string, int> loads;
    std::map<std::string, int> missing;
};

std::string Item(int i) {
    return "item" + std::to_string(i);
}

TEST(ResourceCacheTest, ManyNewEntriesAtOnceEndAtTheLimitWithTheOldestLetGo) {
    // Forty new items in one frame (one millisecond): the trim must still
    // find the oldest each time.
    Source source;
    CResourceCache cache(30);
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(cache.Get(Item(i), source.Loader()), nullptr);
    EXPECT_EQ(cache.GetSize(), 30u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(cache.Contains(Item(i)), i >= 10) << i;
        EXPECT_EQ(source.Held(Item(i)), i >= 10) << i;
    }
}

TEST(ResourceCacheTest, TheLeastRecentlyDrawnGoesAndIsLoadedAgainWhenDrawnAgain) {
    Source source;
    CResourceCache cache(30);
    for (int i = 0; i < 30; ++i)
        cache.Get(Item(i), source.Loader());
    // Item 0 is drawn again, so item 1 is now the least recently drawn.
    cache.Get(Item(0), source.Loader());
    cache.Get(Item(30), source.Loader());
    EXPECT_TRUE(cache.Contains(Item(0)));
    EXPECT_FALSE(cache.Contains(Item(1)));
    EXPECT_FALSE(source.Held(Item(1)));
    EXPECT_EQ(source.loads[Item(0)], 1);

    CBaseObject* again = cache.Get(Item(1), source.Loader());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(source.loads[Item(1)], 2);
    EXPECT_EQ(again->GetRefCount(), 1);
    EXPECT_FALSE(cache.Contains(Item(2)));
    EXPECT_EQ(cache.GetSize(), 30u);
}

TEST(ResourceCacheTest, ASteadyFrameLoadsNothing) {
    Source source;
    CResourceCache cache(30);
    for (int frame = 0; frame < 50; ++frame)
        for (int i = 0; i < 30; ++i)
            ASSERT_NE(cache.Get(Item((i + frame) % 30), source.Loader()), nullptr);
    EXPECT_EQ(cache.GetLoadCount(), 30u);
    for (const auto& [name, n] : source.loads)
        EXPECT_EQ(n, 1) << name;
}

TEST(ResourceCacheTest, LimitsFailuresAndReferences) {
    struct Case {
        unsigned limit;
        int inserted;
        std::size_t kept;
    };
    // A limit of 0 still keeps the entry just used: the caller draws it.
    for (const Case c : {Case{20, 25, 20}, Case{1, 3, 1}, Case{0, 3, 1}}) {
        Source source;
        CResourceCache cache(c.limit);
        for (int i = 0; i < c.inserted; ++i)
            ASSERT_NE(cache.Get(Item(i), source.Loader()), nullptr);
        EXPECT_EQ(cache.GetSize(), c.kept) << c.limit;
        EXPECT_TRUE(cache.Contains(Item(c.inserted - 1))) << c.limit;
    }

    // Lowering the limit and trimming lets the least recent go at once.
    Source source;
    {
        CResourceCache cache(30);
        for (int i = 0; i < 30; ++i)
            cache.Get(Item(i), source.Loader());
        cache.Get(Item(5), source.Loader());
        cache.SetLimit(20);
        cache.Trim();
        EXPECT_EQ(cache.GetSize(), 20u);
        EXPECT_TRUE(cache.Contains(Item(5)));
        EXPECT_FALSE(cache.Contains(Item(0)));
        EXPECT_FALSE(cache.Contains(Item(10)));
        EXPECT_TRUE(cache.Contains(Item(11)));

        // A failed load enters nothing and is tried again next time.
        source.missing["gone"] = 1;
        EXPECT_EQ(cache.Get("gone", source.Loader()), nullptr);
        EXPECT_FALSE(cache.Contains("gone"));
        EXPECT_EQ(cache.GetSize(), 20u);
        EXPECT_EQ(cache.Get("gone", CResourceCache::Loader()), nullptr);

        // An object entered again under its name replaces the old one.
        CBaseObject* old = cache.Find(Item(29));
        ASSERT_NE(old, nullptr);
        source.Load("fresh");
        cache.Insert(Item(29), source.byName["fresh"]);
        EXPECT_EQ(old->GetRefCount(), 0);
        EXPECT_EQ(cache.Find(Item(29)), source.byName["fresh"]);
    }
    // The cache let go of everything it held.
    for (const auto& object : source.objects)
        EXPECT_EQ(object->GetRefCount(), 0);
}

} // namespace
