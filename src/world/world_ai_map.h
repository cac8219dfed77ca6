// The server world's own AI map: the zone's CAIMap with its sector grid,
// answering the questions the world asks through IWorldAIMap. Until a zone's
// map is loaded it has no tiles and no sectors, so every query answers as
// outside the map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ai/ai_map.h"
#include "world/world_links.h"

class CWorldAIMap : public IWorldAIMap {
public:
    CAIMap& GetMap() { return map_; }
    const CAIMap& GetMap() const { return map_; }
    // The map's load answer: 1 when loaded.
    int Load(const std::string& archive, const std::string& resourcePath) {
        return map_.Load(archive, resourcePath);
    }

    int GetTilesX() const override;
    int GetTilesY() const override;
    std::uint16_t GetTileHeight(int column, int row) const override;
    std::uint16_t GetTileWord(int column, int row) const override;
    float GetHeightScale() const override { return map_.GetHeightScale(); }
    float GetSurfaceHeight(float x, float y) const override;
    bool IsWater(float x, float y) const override;
    float GetLargestStep(const Vector3& from, const Vector3& to) const override;
    int GetSectorsX() const override;
    int GetSectorsY() const override;
    void CollectSectorUnits(int column, int row, float radiusInSectors,
                            std::vector<std::int32_t>& ids) override;
    void QueryRadius(const Vector3& point, float radius, std::vector<std::int32_t>& ids) override;
    // Expires the traces whose wheel slot comes round. The map takes the
    // world's tick too: routes planned from now on start from it.
    void TickStimuli(std::int32_t tick) override {
        map_.SetCurrentTick(tick);
        map_.GetStimulusMap().Tick(tick);
    }
    void Clear() override { map_.Reset(); }

private:
    bool Inside(int column, int row) const { return map_.IsLoaded() && map_.IsInside(column, row); }

    CAIMap map_;
};
