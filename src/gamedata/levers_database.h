// The levers database ("Levers.ldb"): per lever model, where a unit stands
// to work it, how long a switch takes and the sound it makes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/database_file.h"

struct LeverRecord {
    static constexpr std::uint32_t kMaxApproaches = 2;

    std::string name; // 0: model name
    // Two (x, y) directions in the lever's own axes.
    std::array<float, 4> approachOffsets{}; // 1
    std::uint32_t approachCount = 0;        // 2: at most kMaxApproaches once loaded
    float approachScale = 0.0f;             // 3
    std::uint32_t switchTime = 0;           // 4: ticks
    std::string text5;
    std::string switchSound; // 6
    std::string text7;
};

class LeversDatabase {
public:
    const LeverRecord* FindLever(const std::string& modelName) const;
    const LeverRecord* GetLever(int index) const;
    int GetLeverCount() const { return int(levers_.size()); }

    // Replaces the table by that of a "Levers.ldb" image. False, with the table
    // as it was, when refused.
    bool ReadImage(const std::uint8_t* data, std::size_t size);
    void Clear();

private:
    std::vector<LeverRecord> levers_;
    CNameIndex index_{64};
};

LeversDatabase& GetLeversDatabase();

// Reads "Levers.ldb" of "database.res" under the resource path; returns 1.
int LoadLeversDatabase(LeversDatabase& database, const std::string& resourcePath);
