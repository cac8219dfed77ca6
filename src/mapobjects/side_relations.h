// How each of the 32 sides stands towards each other side: friendly,
// neutral or hostile. One-way: row i is side i's attitude towards side j.
// The server world owns one; zones, scripts, combat and saves set it.
#pragma once

#include <array>
#include <cstdint>

class CBaseManager;
class CStream;
class IMapUnit;

class CSideRelations {
public:
    static constexpr int kSides = 32;
    static constexpr int kSavedSize = 256;
    enum Relation { kFriendly = 0, kNeutral = 1, kHostile = 2 };

    // Each side friendly towards itself only, neutral towards the others.
    CSideRelations();

    // The manager whose units SetRelation brings in line (none: no units).
    void SetUnitSource(CBaseManager* manager) { units_ = manager; }

    // Row side outside 0..31 changes nothing; the other side uses its low 5
    // bits; a relation other than 0, 1, 2 changes neither row. With update
    // units, every unit of side i gets its enemy mask's bit j set for
    // hostile and cleared otherwise.
    void SetRelation(int side, int other, int relation, bool updateUnits);
    // 0, 1 or 2; 1 for a row side outside 0..31.
    int GetRelation(int side, int other) const;
    // Hostile row; all bits for a side outside 0..31.
    std::uint32_t GetHostileMask(int side) const;
    std::uint32_t GetFriendMask(int side) const;
    // Unless the victim's side is friendly towards the attacker's, the
    // attacker's side becomes an enemy of the victim and of every unit of
    // the victim's player. The rows never change.
    void OnAttack(IMapUnit* attacker, IMapUnit* victim);

    // Friend rows, then hostile rows, little-endian.
    void Save(CStream& stream) const;
    // False (nothing changed) when the 256 bytes are not all there.
    bool Load(CStream& stream);

private:
    static bool ValidSide(int side) { return side >= 0 && side < kSides; }

    std::array<std::uint32_t, kSides> friends_{};
    std::array<std::uint32_t, kSides> hostile_{};
    CBaseManager* units_ = nullptr;
};
