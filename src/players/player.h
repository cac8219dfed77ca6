// A player is one participant as a world sees it: its message link, its
// protocol half, its party, and its tables of units and objects. The player
// itself sends nothing; every change the other side must learn of goes to the
// half. Players are objects of each world's player manager, keyed by player id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base_manager.h"
#include "foundation/ref_object.h"
#include "net/message_link.h"
#include "players/party.h"
#include "players/player_protocol.h"
#include "units/unit_links.h"

class CPlayer : public CBaseObject, public IUnitPlayer {
public:
    static constexpr int kTypeCode = 0x300A;
    static constexpr int kClassCode = 15;
    // Bits of the pending notices the server half still has to send.
    static constexpr std::uint32_t kNoticeWorldData = 1u << 0;
    static constexpr std::uint32_t kNoticeWeather = 1u << 1;
    static constexpr std::uint32_t kNoticeTimeOfDay = 1u << 2;
    static constexpr std::uint32_t kNoticeWind = 1u << 3;
    static constexpr std::uint32_t kNoticeScreen = 1u << 4;
    static constexpr std::uint32_t kNoticeWaterLevels = 1u << 5;
    static constexpr std::uint32_t kAllNotices = 0xFFFFFFFFu;

    CPlayer();
    ~CPlayer() override;

    // Both reset the player.
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CPlayer"; }
    int GetClassCode() const override { return kClassCode; }

    void SetHalf(CPlayerProtocol* half);
    CPlayerProtocol* GetHalf() const { return half_; }
    void SetLink(CMessageLink* link);
    void CloseLink();
    CMessageLink* GetLink() const { return link_.Get(); }

    void SetNumber(std::int32_t number) { number_ = number; }

    // What the units see of their player: the game's units enter and leave
    // the unit table through these.
    std::int32_t GetNumber() const override { return number_; }
    std::int32_t GetId() const override { return GetKey(); }
    void AddUnit(CUnit& unit) override;
    void GetUnits(std::vector<CUnit*>& out) override;
    void RemoveUnit(CUnit& unit) override;
    void AddObjects(const std::vector<IUnitItem*>& items) override;
    void SendWeaponBroken(std::int32_t unitId, std::int32_t slot) override;
    // The unit's event goes to the player's client through its half.
    void OnUnitEvent(CUnit& unit, int code) override;
    // From the party's hero record of the unit (what a client shows).
    IUnitItem* GetHeroItem(std::int32_t unitId, HeroItemList list, int index) override;
    bool IsOwnHero(const CUnit& unit) const override;
    void OnOwnHeroFallen(CUnit& unit) override;
    // The player's step in the world tick: a hero fallen since the last one
    // goes to the half's party-defeated slot. True when one did.
    bool HandleFallenHero();

    void AddUnit(IPlayerUnit* unit);
    // The unit, when the player held it; none otherwise.
    IPlayerUnit* RemoveUnit(IPlayerUnit* unit);
    IPlayerUnit* FindUnit(std::int32_t key) const;
    const std::map<std::int32_t, IPlayerUnit*>& GetUnits() const { return units_; }
    std::int32_t GetHighestUnitKey() const { return highestUnitKey_; }

    void AddObjects(const std::vector<CBaseObject*>& objects, int flag);
    void ClearObjects();
    int RemoveObject(std::int32_t key);
    const std::vector<CBaseObject*>& GetObjects() const { return objects_; }
    int HasQuestItem(std::int32_t questNumber) const;
    int RemoveQuestItem(std::int32_t questNumber);
    bool IsFirstHeroUnit(const IPlayerUnit* unit) const;

    int AddActiveItem(CBaseObject* item);
    int UpdateActiveItems();
    const std::vector<std::int32_t>& GetActiveItems() const { return activeItems_; }

    void ReleaseTamedUnits();
    void SetParty(const CParty& party);
    void ResendAll();
    void ClearTables();

    CParty& GetParty() { return party_; }
    const CParty& GetParty() const { return party_; }

    // The copies the client holds, by key, each entry with a reference.
    std::map<std::int32_t, CBaseObject*>& GetObjectTable() { return objectTable_; }
    std::map<std::int32_t, CBaseObject*>& GetEffectTable() { return effectTable_; }

    std::int32_t partyId = 0;
    std::int32_t screen = 0;
    std::int32_t previousScreen = 0;
    std::uint8_t godMode = 0;
    std::int32_t traceSizes = 0;
    std::int32_t lastGameTimeTick = -1;
    std::uint32_t pendingNotices = 0;

private:
    void Reset();
    void DropLink(bool resetHalf, CMessageLink* next);
    void ReleaseObjects();

    TRefHandle<CMessageLink> link_;
    CPlayerProtocol* half_ = nullptr;
    std::int32_t number_ = -1;
    bool heroFallen_ = false;
    std::map<std::int32_t, CBaseObject*> objectTable_;
    std::map<std::int32_t, IPlayerUnit*> units_;
    std::int32_t highestUnitKey_ = 0;
    std::map<std::int32_t, CBaseObject*> effectTable_;
    CParty party_;
    std::vector<CBaseObject*> objects_;
    std::vector<std::int32_t> activeItems_;
    // The game's units in the unit table, each behind an entry of its own.
    std::map<std::int32_t, std::unique_ptr<IPlayerUnit>> gameUnits_;
    // Entries of units that left while the unit table was being walked: the
    // walk still holds them, so they go when it ends.
    std::vector<std::unique_ptr<IPlayerUnit>> leftUnits_;
    int unitWalks_ = 0;
};

class CPlayerManager : public CBaseManager {
public:
    const char* GetClassName() const override { return "CPlayerManager"; }
    int GetClassCode() const override { return 0; }
    CBaseObject* CreateInstant(int type) override;

    // The world's manager of specific halves, where each new player's
    // protocol half is registered.
    void SetHalfManager(CBaseManager* halves) { halves_ = halves; }

    // A new player with its half, number 0 and one reference for the caller;
    // none when no player can be registered.
    CPlayer* CreatePlayer();
    // Moves the player to the key the server gave it. A negative key or one
    // another player holds is refused (false): the login reply that carried
    // it counts as malformed.
    bool SetPlayerKey(CPlayer* player, std::int32_t key);
    void SendEventToAll(std::int32_t event, std::int32_t value);
    void SendStringEventToAll(std::int32_t event, const std::string& text);
    // The player whose number it is, or none.
    CPlayer* FindPlayerByNumber(std::int32_t number);

private:
    CBaseManager* halves_ = nullptr;
};

void ReleasePlayer(CPlayer* player);
// Empties a key table, releasing the reference each entry holds.
void ReleaseObjectMap(std::map<std::int32_t, CBaseObject*>& table);
