// A created server world wired to recording fakes, with its message base
// written to a temporary resource folder and the shared random table seeded.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "foundation/error_report.h"
#include "foundation/random.h"
#include "services/settings.h"
#include "test_support.h"
#include "world/world_server.h"
#include "world_fakes.h"
#include "writers/message_base_writer.h"

namespace worldfakes {

// Fills the whole seed table from one number, so the shared random sequence repeats on each run.
// Unsigned arithmetic wraps by definition, and the second term makes neighbouring words differ
// even for seed 0: 0, 40503, 81006.
inline void SeedShared(std::uint32_t seed) {
    std::uint32_t material[CRandom::kSize];
    for (int i = 0; i < CRandom::kSize; ++i)
        material[i] = seed * 2654435761u + static_cast<std::uint32_t>(i) * 40503u;
    SharedRandom().SeedWith(material);
}

// How many words were taken from the shared table since `before`; -1 when
// more than a few hundred.
inline int DrawsSince(const CRandom& before) {
    // Steps a copy forward until it matches the shared table, so that counting takes no words from
    // it.
    CRandom copy = before;
    const CRandom& now = SharedRandom();
    for (int k = 0; k < 600; ++k) {
        // Compared before stepping, so no draws at all gives 0. The largest count that can be
        // found is 599.
        if (copy.count == now.count && copy.a == now.a && copy.b == now.b && copy.c == now.c)
            return k;
        IsaacNextRandom(copy);
    }
    return -1;
}

// Base of the world tests. The world keeps pointers to the fakes declared here, so they must
// outlive it: it is declared after them and is also reset first in TearDown.
class ServerWorldTest : public testing::Test {
protected:
    void SetUp() override {
        // Installed before the world is made, so that it covers Create as well.
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        savedResources_ = GetSettings().resourcesPath;
        savedScale_ = GetSettings().defaultTimeScale;
        savedVisible_ = GetSettings().drawVisibleOnly;
        GetSettings().resourcesPath = dir.path().string() + "/";
        messagebasewriter::SampleMessageBase().WriteFile((dir.path() / "SMessBase.reg").string());
        links.players = &players;
        links.aiMap = &map;
        links.appearances = &appearances;
        links.loot = &loot;
        links.heroOwners = &owners;
        links.weather = &weather;
        links.spells = &spells;
        links.scripts = &scripts;
        links.sides = &sides;
        world = std::make_unique<CWorldServer>();
        world->SetLinks(links);
        ASSERT_EQ(world->Create(), 1);
        // Seeded last, so that whatever Create draws does not shift the sequence a test sees.
        SeedShared(1);
    }
    void TearDown() override {
        world.reset();
        GetSettings().resourcesPath = savedResources_;
        GetSettings().defaultTimeScale = savedScale_;
        GetSettings().drawVisibleOnly = savedVisible_;
        SetFatalHandler(previous_);
    }
    // A fake object owned by the test, entered into the world.
    FakeObject& AddUnit(std::int32_t id, const Vector3& at, bool isStatic = false,
                        int classCode = kWorldUnitClassCode) {
        auto object = std::make_unique<FakeObject>();
        object->id = id;
        object->position = at;
        object->classCode = classCode;
        // Taken before the pointer is moved into the list. The object itself stays where it is on
        // the heap, so the reference remains valid.
        FakeObject& ref = *object;
        objects.push_back(std::move(object));
        world->AddObject(ref, WorldObjectPlacement{isStatic, false});
        return ref;
    }
    // Only makes and keeps the effect. Unlike AddUnit it does not enter it into the world; the
    // test does that.
    FakeEffect& MakeEffect(std::int32_t id) {
        effects.push_back(std::make_unique<FakeEffect>());
        effects.back()->id = id;
        return *effects.back();
    }

    testsupport::TempDir dir;
    FakePlayers players;
    FakeAIMap map;
    FakeAppearances appearances;
    FakeLoot loot;
    FakeOwners owners;
    FakeWeather weather;
    FakeSpellWorks spells;
    FakeScripts scripts;
    FakeSides sides;
    WorldServerLinks links;
    std::vector<std::unique_ptr<FakeObject>> objects;
    std::vector<std::unique_ptr<FakeEffect>> effects;
    std::vector<std::unique_ptr<FakeItem>> items;
    std::unique_ptr<CWorldServer> world;

private:
    FatalHandler previous_ = nullptr;
    std::string savedResources_;
    std::int32_t savedScale_ = 60;
    std::int32_t savedVisible_ = 1;
};

} // namespace worldfakes
