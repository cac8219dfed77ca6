// What a player needs of the rest of the game without depending on it: the
// protocol half that turns the player's changes into game messages, and the
// units the player owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_object.h"

class CPlayer;

// A unit as its owning player sees it. The unit keeps its player in step:
// SetPlayer moves the unit out of its old player (RemoveUnit) and into the new
// one (AddUnit).
class IPlayerUnit {
public:
    virtual ~IPlayerUnit() = default;
    virtual std::int32_t GetUnitKey() const = 0;
    virtual void AddUnitRef() = 0;
    virtual void ReleaseUnitRef() = 0;
    virtual void SetPlayer(CPlayer* player) = 0;
    // Non-zero for a unit that was tamed.
    virtual int GetTamingLevel() const = 0;
    // An item of that quest number among the unit's carried items.
    virtual bool CarriesQuestItem(std::int32_t questNumber) const = 0;
};

// One player's end of the game protocol: the server half on the server
// world, the client half on the client world. Both are objects of the
// world's specific-half manager (kind kHalfKind).
class CPlayerProtocol : public CBaseObject {
public:
    static constexpr int kHalfKind = 73;

    CPlayer* GetPlayer() const { return player_; }
    void SetPlayer(CPlayer* player) { player_ = player; }

    // Ends the protocol with the other side (the server half takes the
    // player's objects out of the world and says goodbye).
    virtual void Close() = 0;
    // Back to a fresh protocol state: streams and squeeze states.
    virtual void ClearProtocol() = 0;
    // Forget every object, effect and notice already sent.
    virtual void ForgetSent() = 0;
    virtual void OnUnitOwnerChanged(IPlayerUnit* unit) = 0;
    virtual void AddObjects(const std::vector<CBaseObject*>& objects, int flag) = 0;
    virtual void ClearObjects() = 0;
    virtual void RemoveObject(std::int32_t key) = 0;
    virtual int AddActiveItem(CBaseObject* item) = 0;
    virtual int ForgetRevealedObjects() = 0;
    virtual void SendEvent(std::int32_t event, std::int32_t value) = 0;
    virtual void SendStringEvent(std::int32_t event, const std::string& text) = 0;
    // Queues the player's whole party to the other side.
    virtual void SendParty() = 0;
    // Sends the party again.
    virtual void ResendParty() = 0;
    // Sets the variable in the player's party and sends it.
    virtual void SendPartyVariable(const std::string& name, float value) = 0;
    // A weapon of one of the player's units broke.
    virtual void SendWeaponBroken(std::int32_t unitId, std::int32_t slot) = 0;
    // A unit event of one of the player's units (what it answers, what hit
    // it); only the server's half sends it on.
    virtual void SendUnitEvent(std::int32_t /*unitKey*/, std::int32_t /*code*/) {}
    // The party's leader is gone: the server half ends the game, or in a
    // network game sends the hero back; a client half does nothing.
    virtual void OnPartyDefeated() {}

private:
    CPlayer* player_ = nullptr;
};

// A peer's malformed game message. Writes the formatted text (a format with
// two %x places, given the low bytes of the previous and current message ids)
// to the network log and returns 0; the caller then drops the peer. Nothing
// a peer sends may end the program.
int ReportProtocolError(const char* format, std::int32_t previousId, std::int32_t currentId);
