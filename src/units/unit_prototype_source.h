// The units database as the map-object manager reads it: prototype and
// unit-stats values copied into the manager's own records, made once per
// name or index and kept while the adapter lives (the manager holds the
// answers it is given across calls).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "mapobjects/map_object_manager.h"

class CUnitsDatabase;

class CUnitPrototypeSource : public IUnitPrototypeSource {
public:
    explicit CUnitPrototypeSource(const CUnitsDatabase& database) : database_(database) {}

    const UnitPrototypeFields* FindPrototype(const std::string& name) override;
    const UnitStatsFields* GetStatsRecord(int index) override;
    bool HasHeroPreset(const std::string& name) override;
    const CUnitsDatabase& GetDatabase() const { return database_; }

    // Forgets the copies; call after the database is reloaded.
    void Forget() {
        prototypes_.clear();
        stats_.clear();
    }

private:
    const CUnitsDatabase& database_;
    std::map<std::string, UnitPrototypeFields> prototypes_;
    std::map<int, UnitStatsFields> stats_;
};
