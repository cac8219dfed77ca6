// The sorted key sets of a player's interest: what was sent to its client,
// what it knows this tick, and the merge that turns two sets into create,
// delete and update lists. Sets are ordered by object key read as an unsigned
// 32-bit number, never by where an object lies in memory.
#pragma once

#include <cstdint>
#include <vector>

class CPlayer;

// True when key a comes before key b in set order.
inline bool KeyBefore(std::int32_t a, std::int32_t b) {
    return static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(b);
}

// Sorts the keys ascending as unsigned numbers (four stable byte passes,
// least significant first) and drops duplicates. Sets of fewer than two
// keys are left as they are.
void SortUniqueKeys(std::vector<std::int32_t>& keys);

// Sorts and de-duplicates `candidates`, then splits `sent` and it into added
// (candidates only), removed (sent only) and kept (both), each in set order.
// `sent` becomes the candidate set; it is left untouched when nothing
// differed. The three outputs are emptied first.
void MergeKeySets(std::vector<std::int32_t>& sent, std::vector<std::int32_t>& candidates,
                  std::vector<std::int32_t>& added, std::vector<std::int32_t>& removed,
                  std::vector<std::int32_t>& kept);

// True when the sorted set holds the key.
bool SetHasKey(const std::vector<std::int32_t>& set, std::int32_t key);
// Removes the key from the sorted set; true when it was there.
bool EraseKey(std::vector<std::int32_t>& set, std::int32_t key);

// What the known set and the status record ask of the server world about
// units and what they perceive. Objects are named by key.
class IPlayerInterestWorld {
public:
    virtual ~IPlayerInterestWorld() = default;
    // Appends the objects the unit's server half lists as seen and as heard.
    virtual void GetPerceived(std::int32_t unitKey, std::vector<std::int32_t>& out) = 0;
    // The unit's five alert values; false when there is no such unit.
    virtual bool GetAlertValues(std::int32_t unitKey, float values[5]) = 0;
    virtual bool IsDead(std::int32_t key) = 0;
    // The object's server half is attacking.
    virtual bool IsAttacking(std::int32_t key) = 0;
    // Appends the creatures listed as aware of the object.
    virtual void GetAwareCreatures(std::int32_t key, std::vector<std::int32_t>& out) = 0;
    // A creature's two side masks and its attack target (-1 for none);
    // false when there is no such creature.
    virtual bool GetCreatureSides(std::int32_t key, std::uint32_t& firstMask, std::uint32_t& secondMask,
                                  std::int32_t& attackTarget) = 0;
    virtual bool IsWorldPaused() = 0;
    virtual bool IsNetworkGame() = 0;
    // Appends the objects the world lists for the player's team.
    virtual void GetTeamObjects(CPlayer& player, std::vector<std::int32_t>& out) = 0;
};
