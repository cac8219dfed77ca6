// Shows the players who see it what a unit's eyes cover: the server works
// the area out from two units every tick and sends it whole when it
// changes; the client hands it to a fog-of-war area of its own.
#pragma once

#include <vector>

#include "effects/objects/effect.h"

class CEffectShowVisibility : public CEffect {
public:
    CEffectShowVisibility() { area = EmptyArea(); }
    ~CEffectShowVisibility() override { Reset(); }
    const char* GetClassName() const override { return "CEffectShowVisibility"; }
    int GetClassCode() const override { return effectclass::kShowVisibility; }
    int Segment() override;
    void Reset() override;
    int ReadState(int mode) override;
    void WriteState() override;
    void Start(int mode) override;
    void Save(CStream& out) override;
    // A record cut short leaves the stream failed, so no reader goes on past it.
    void Load(CStream& in) override {
        if (!LoadRecord(in))
            in.SetGood(false);
    }
    bool LoadRecord(CStream& in);

    // Stores both ids; not a change that travels.
    void SetUnits(std::int32_t other, std::int32_t viewer) {
        otherUnitId = other;
        viewerId = viewer;
    }
    // Origin (2147483647, 2147483647) and one cell of value 0.
    static std::vector<std::uint8_t> EmptyArea();
    // Whether the bytes are a whole area: a width and height of at least 1,
    // exactly their cells after the 16-byte head, and no more cells than
    // `cellLimit` (when it is above 0).
    static bool IsValidArea(const std::vector<std::uint8_t>& bytes, std::int64_t cellLimit);

    std::int32_t otherUnitId = -1;
    std::int32_t viewerId = -1;
    std::int32_t fogArea = -1;
    // The area serialized: origin x, origin y, width, height (int32 each),
    // then the cells row by row.
    std::vector<std::uint8_t> area;
};
