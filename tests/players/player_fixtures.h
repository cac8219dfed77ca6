// A recording protocol half, the half manager that makes it, and units that
// do or do not call back their player, for player tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_manager.h"
#include "players/player.h"

namespace playertest {

// Stands in for the parts a player works with, so a test can see what the player asked of them.
// The half manager hands out a half that turns most notifications into a line of text in one
// shared list, so both the calls and their order can be compared. The unit counts references and
// player changes instead, and can either take part in the add and remove exchange with its players
// or stay passive.
class RecordingHalf : public CPlayerProtocol {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "RecordingHalf"; }
    int GetClassCode() const override { return 0; }

    void Close() override { calls.push_back("close"); }
    void ClearProtocol() override { calls.push_back("clear"); }
    void ForgetSent() override { calls.push_back("forget"); }
    void OnUnitOwnerChanged(IPlayerUnit* unit) override {
        calls.push_back("owner " + std::to_string(unit->GetUnitKey()));
    }
    void AddObjects(const std::vector<CBaseObject*>& objects, int flag) override {
        calls.push_back("objects " + std::to_string(objects.size()) + " " + std::to_string(flag));
    }
    void ClearObjects() override { calls.push_back("clear objects"); }
    void RemoveObject(std::int32_t key) override { calls.push_back("remove " + std::to_string(key)); }
    int AddActiveItem(CBaseObject* item) override {
        calls.push_back("active " + std::to_string(item->GetKey()));
        // A fixed result, different from the 5 of ForgetRevealedObjects, so a test can tell which
        // call a returned number came from.
        return 7;
    }
    int ForgetRevealedObjects() override {
        calls.push_back("forget revealed");
        return 5;
    }
    void SendEvent(std::int32_t event, std::int32_t value) override {
        calls.push_back("event " + std::to_string(event) + " " + std::to_string(value));
    }
    void SendStringEvent(std::int32_t event, const std::string& text) override {
        calls.push_back("string event " + std::to_string(event) + " " + text);
    }

    void SendParty() override { calls.push_back("party"); }
    void ResendParty() override { calls.push_back("resend party"); }
    void SendPartyVariable(const std::string& name, float value) override {
        // std::to_string prints a float with six decimals, so name "gold" and value 1.5 are
        // recorded as "variable gold 1.500000".
        calls.push_back("variable " + name + " " + std::to_string(value));
        if (GetPlayer())
            GetPlayer()->GetParty().GetVariables().Set(name, value);
    }
    void SendWeaponBroken(std::int32_t unitId, std::int32_t slot) override {
        calls.push_back("weapon broken " + std::to_string(unitId) + " " + std::to_string(slot));
    }

    std::vector<std::string> calls;
};

class HalfManager : public CBaseManager {
public:
    const char* GetClassName() const override { return "HalfManager"; }
    int GetClassCode() const override { return 0; }
    // Any kind other than the player half gives null. Each match is a fresh half with an empty
    // call list.
    CBaseObject* CreateInstant(int type) override {
        return type == CPlayerProtocol::kHalfKind ? new RecordingHalf : nullptr;
    }
};

class FakeUnit : public IPlayerUnit {
public:
    explicit FakeUnit(std::int32_t key, bool callsBack = true, int taming = 0)
        : key_(key), callsBack_(callsBack), taming_(taming) {}

    std::int32_t GetUnitKey() const override { return key_; }
    void AddUnitRef() override { ++refs; }
    void ReleaseUnitRef() override { --refs; }
    // The old player is told before the new one, and the field changes last, so during both
    // callbacks it still names the old player. With callsBack false only the counter and the field
    // change.
    void SetPlayer(CPlayer* next) override {
        ++setPlayerCalls;
        if (callsBack_) {
            if (player)
                player->RemoveUnit(this);
            if (next)
                next->AddUnit(this);
        }
        player = next;
    }
    int GetTamingLevel() const override { return taming_; }
    bool CarriesQuestItem(std::int32_t quest) const override { return quest == carriedQuest; }

    int refs = 0;
    int setPlayerCalls = 0;
    CPlayer* player = nullptr;
    // With the default, only a query for quest -1 is answered with true.
    std::int32_t carriedQuest = -1;

private:
    std::int32_t key_;
    bool callsBack_;
    int taming_;
};

} // namespace playertest
