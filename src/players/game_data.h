// The campaign state that belongs to no zone: party presets that scripts make
// and switch between, the traders of the camp, and the parties players
// uploaded, by number. Saved as the first block of "scenario.sav".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ref_object.h"
#include "gamedata/instruction_set.h"
#include "gamedata/item_manager.h"
#include "gamedata/spell_manager.h"
#include "players/party.h"

class CStream;
class CTaggedArchive;

// A party that holds a trader's goods, and the owner its instruction set
// serves: the party's managers and an item constructor of its own.
class CAssortment : public ISpellOwner {
public:
    CAssortment();
    ~CAssortment() override;
    CAssortment(const CAssortment&) = delete;
    CAssortment& operator=(const CAssortment&) = delete;

    CSpellConstructor* GetSpellConstructor() override { return party.GetSpellConstructor(); }
    CSpellManager* GetSpellManager() override { return party.GetSpellManager(); }
    CItemConstructor* GetItemConstructor() override { return &constructor; }
    // None while no item family is installed for parties.
    CItemManager* GetItemManager() override;

    CParty party;
    CItemConstructor constructor;
};

class CTrader : public CRefObject {
public:
    static constexpr int kArchiveClass = 1;
    static constexpr int kPriceFactors = 10;

    void Serialize(CTaggedArchive& archive) override;

    // The records whose trader mask has the trader's bit go into its sets.
    void FillInstructions();
    // New goods from the sets; nothing without item (spell) trade.
    void RestockItems();
    void RestockSpells();

    // False when the last read of the trader's stored form failed.
    bool IsWhole() const { return whole_; }

    std::int32_t number = -1;
    std::uint8_t itemTrade = 0;
    std::uint8_t spellTrade = 0;
    std::array<float, kPriceFactors> priceFactors{};
    std::uint8_t restockPending = 1;
    CAssortment items;
    CAssortment spells;
    CInstructionSet itemSet{&items};
    CInstructionSet spellSet{&spells};

private:
    bool whole_ = true;
};

class CPartyPreset : public CRefObject {
public:
    static constexpr int kArchiveClass = 2;

    CPartyPreset();
    void Serialize(CTaggedArchive& archive) override;
    bool IsWhole() const { return whole_; }

    CParty party;
    std::string name;

private:
    bool whole_ = true;
};

// The archive's makers of traders (class 1) and presets (class 2).
CRefObject* NewGameDataRecord();
CRefObject* NewPartyRecord();
// Registers both with the archive's class registry.
void RegisterGameDataArchiveClasses();

class CGameData {
public:
    // An entry of a list the game data keeps for its save only.
    struct KeptRecord {
        std::string first, second;
        std::vector<std::int32_t> numbers;
        bool operator==(const KeptRecord&) const = default;
    };

    CGameData();
    ~CGameData();
    CGameData(const CGameData&) = delete;
    CGameData& operator=(const CGameData&) = delete;

    // Parties by number (multiplayer).
    std::int32_t NewPartyNumber();
    // Number 0 clears the party; a stored number copies the stored party.
    bool GetPartyByNumber(std::int32_t number, CParty& party) const;
    bool StorePartyByNumber(std::int32_t number, const CParty& party);

    void ResetPresets();
    void AddPreset(const std::string& name);
    // Removes every preset of the name.
    void RemovePreset(const std::string& name);
    void SetNextPreset(const std::string& name) { nextPreset_ = name; }
    CParty* FindPreset(const std::string& name);
    void StorePartyPreset(const CParty& party);
    void LoadPartyPreset(CParty& party);

    CTrader* FindTrader(std::int32_t number) const;
    void SetTradersRestock();
    void CreateDefaultTraders(bool multiplayer);

    void ResetForSinglePlayer();
    void ResetForMultiplayer();
    // Empties everything, as at program start (tests).
    void Reset();

    // The block of the scenario save: one archive in a length-prefixed block.
    void Save(CStream& chunk, std::int32_t version);
    // False, the game data unchanged, when the block is cut short, a party
    // cannot be read, a reference is missing or of the wrong class, or the
    // numbers and parties of the stored table do not pair up.
    bool Load(CStream& chunk, std::int32_t version);

    const std::vector<CPartyPreset*>& Presets() const { return presets_; }
    const std::vector<CTrader*>& Traders() const { return traders_; }
    const std::string& GetNextPreset() const { return nextPreset_; }
    const std::string& GetCurrentPreset() const { return currentPreset_; }
    std::size_t GetStoredPartyCount() const { return parties_.size(); }

private:
    CPartyPreset* ChoosePreset(const std::string& name) const;
    bool SerializeRoot(CTaggedArchive& archive);
    void ReleaseAll();
    void Swap(CGameData& other);

    // Ordered by number, so a save lists them the same way every time.
    std::map<std::int32_t, std::unique_ptr<CParty>> parties_;
    std::vector<KeptRecord> kept_;
    std::int32_t keptWord_ = 0;
    // Each holds one reference.
    std::vector<CPartyPreset*> presets_;
    std::string nextPreset_;
    std::string currentPreset_;
    std::vector<CTrader*> traders_;
    std::int32_t nextPartyNumber_ = 1;
};

// The process-wide game data.
CGameData& GetGameData();
