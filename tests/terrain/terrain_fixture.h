// Shared set-up of the terrain tests: archives written by the map writer into
// a scratch folder and loaded through the real pack reader, a host with a
// settable clock and fade distance, and a throwing fatal handler.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "foundation/error_report.h"
#include "foundation/random.h"
#include "platform/runtime_rand.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "writers/map_archive_writer.h"

namespace terraintest {

class FakeHost : public ITerrainHost {
public:
    float GetBorderFogDistance() override { return fade; }
    int GetClientTick() override { return tick; }
    float GetTickFraction() override { return fraction; }
    float GetHourOfDay() override { return hour; }

    float fade = 0.0f;
    int tick = 0;
    float fraction = 0.0f;
    float hour = 12.0f;
};

// Reseeds the shared random table and the run-time rand so that every test
// draws the same numbers.
inline void Reseed() {
    std::uint32_t material[CRandom::kSize] = {};
    for (int i = 0; i < CRandom::kSize; ++i)
        material[i] = std::uint32_t(i * 2654435761u);
    SharedRandom().SeedWith(material);
    RuntimeSeedRand(1);
}

class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFatalHandler(ThrowingFatalHandler);
        Reseed();
        terrain.SetHost(&host);
        terrain.Init();
    }
    void TearDown() override {
        terrain.Clear();
        SetFatalHandler(previous_);
    }

    // Writes the archive as "<name>.mpr" and loads it; the load's answer.
    int Load(const mapwriter::ArchiveFields& fields, const std::string& island = "tolvar",
             bool dungeon = false, const std::string& name = "zone") {
        path = dir.file(name + ".mpr");
        mapwriter::WriteArchive(fields, path);
        return terrain.LoadMap(path, island, dungeon);
    }

    testsupport::TempDir dir;
    FakeHost host;
    CTerrain terrain;
    std::string path;

private:
    FatalHandler previous_ = nullptr;
};

} // namespace terraintest
