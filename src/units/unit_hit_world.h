// What a unit's hits, death and skills reach in the server world beyond its
// own half: activation, the side relations, experience, sight and traces,
// bodies and their loot. The server world implements it; tests use a
// recording fake.
#pragma once

#include <cstdint>

class CUnit;
class IUnitPlayer;

class IUnitHitWorld {
public:
    virtual ~IUnitHitWorld() = default;
    // The unit joins the world's active set.
    virtual void ActivateObject(CUnit& /*unit*/) {}
    // The side relations record an attack: unless the victim's side counts
    // the attacker's side as a friend, it becomes an enemy of the victim.
    virtual void OnAttack(CUnit& /*attacker*/, CUnit& /*victim*/) {}
    // The sides that `side` counts as friends, as a mask.
    virtual std::uint32_t GetFriendMask(int side) {
        return side >= 0 && side < 32 ? (1u << side) : 0u;
    }
    virtual bool IsNetworkGame() { return false; }
    // Shares experience among the heroes of `player`, or of every player
    // when it is none.
    virtual void GiveExperience(IUnitPlayer* /*player*/, float /*amount*/) {}
    // The unit's sight is brought up to date at once.
    virtual void RefreshSight(CUnit& /*unit*/) {}
    // The stimulus map forgets every trace the unit left.
    virtual void ForgetTraces(CUnit& /*unit*/) {}
    // The looter's player takes the body's stored belongings; false when
    // there are none.
    virtual bool TakeBodyLoot(CUnit& /*body*/, IUnitPlayer& /*looter*/) { return false; }
    // The unit leaves the world.
    virtual void RemoveObject(CUnit& /*unit*/) {}
};
