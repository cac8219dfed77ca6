// Items and hero outfitting for party tests: a small item family of two kinds
// whose saved state is its count, weight, text and quest number, behind the
// party's item interface, with a record of what the party asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base_manager.h"
#include "foundation/stream.h"
#include "players/party.h"
#include "players/party_items.h"

namespace partytest {

constexpr int kPlainKind = 0x3004;
constexpr int kQuestKind = 0x3009;

// One class serves both kinds; the type an item was registered with tells a quest item from a
// plain one, and with it the class code.
class TestItem : public CBaseObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "TestItem"; }
    int GetClassCode() const override { return GetType() == kQuestKind ? CParty::kQuestItemClassCode : 16; }
    // Load reads the fields in this same order, so a new field has to be added there, in its size
    // check and in DuplicateItem as well.
    void Save(CStream& s) override {
        s.WriteInt32(count);
        s.WriteFloat(weight);
        s.WriteCString(text.c_str());
        s.WriteInt32(quest);
    }
    void Load(CStream& s) override {
        // Thirteen bytes is the smallest state: count 4, weight 4, the terminator of an empty text
        // 1, quest 4. With less the stream is failed and the fields stay as they were. A state
        // with the text "arrows" takes 19.
        if (s.GetRemaining() < 13) {
            s.SetGood(false);
            return;
        }
        count = s.ReadInt32();
        weight = s.ReadFloat();
        text = s.ReadCString();
        quest = s.ReadInt32();
    }

    std::int32_t count = 1;
    float weight = 1.0f;
    std::string text;
    std::int32_t quest = -1;
};

// One saved item state as TestItem::Save writes it.
inline std::vector<std::uint8_t> ItemState(std::int32_t count, float weight, const std::string& text,
                                           std::int32_t quest = -1) {
    // Going through the real Save keeps hand-built party forms readable by Load.
    CMemoryStream s;
    TestItem item;
    item.count = count;
    item.weight = weight;
    item.text = text;
    item.quest = quest;
    item.Save(s);
    return std::vector<std::uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

class TestItemManager : public CBaseManager {
public:
    const char* GetClassName() const override { return "TestItemManager"; }
    int GetClassCode() const override { return 0; }
    CBaseObject* CreateInstant(int type) override {
        // Null for other kinds lets a test feed a form with an unknown kind, such as 0x1234, and
        // see it refused.
        return type == kPlainKind || type == kQuestKind ? new TestItem : nullptr;
    }
};

inline TestItem& AsItem(CBaseObject* object) {
    // The cast is unchecked, so the object must be a non-null TestItem.
    return *static_cast<TestItem*>(object);
}

class TestItemSupport : public IPartyItemSupport {
public:
    // Registration lasts as long as the object. The destructor clears it without restoring an
    // earlier one, so keep one at a time and let it outlive the parties that use it.
    TestItemSupport() { SetPartyItemSupport(this); }
    ~TestItemSupport() override { SetPartyItemSupport(nullptr); }

    std::unique_ptr<CBaseManager> CreateItemManager(CParty&) override {
        auto manager = std::make_unique<TestItemManager>();
        manager->Init();
        return manager;
    }
    void AttachItemManager(CBaseManager& manager, CParty& party) override {
        attached.push_back({&manager, &party});
    }
    std::int32_t GetItemCount(const CBaseObject& item) const override {
        return static_cast<const TestItem&>(item).count;
    }
    void SetItemCount(CBaseObject& item, std::int32_t count) override {
        static_cast<TestItem&>(item).count = count;
    }
    bool ItemsEqual(const CBaseObject& a, const CBaseObject& b) const override {
        // Count, weight and quest number are left out, so stacks of 5 and 10 "arrows" are equal
        // and can merge.
        return a.GetType() == b.GetType() &&
               static_cast<const TestItem&>(a).text == static_cast<const TestItem&>(b).text;
    }
    float GetItemWeight(const CBaseObject& item) const override {
        return static_cast<const TestItem&>(item).weight;
    }
    CBaseObject* DuplicateItem(const CBaseObject& item, CBaseManager& manager, CSpellManager&) override {
        // The copy is made in the target manager, which then owns it; a kind that manager cannot
        // make yields null.
        CBaseObject* copy = manager.RegisterInstant(item.GetType(), -1);
        if (!copy)
            return nullptr;
        const auto& from = static_cast<const TestItem&>(item);
        auto& to = static_cast<TestItem&>(*copy);
        to.count = from.count;
        to.weight = from.weight;
        to.text = from.text;
        to.quest = from.quest;
        return copy;
    }
    CBaseObject* CreateItem(CBaseManager& manager, const std::string& text) override {
        // Texts are recorded before the refusal below, so the record also holds those that gave no
        // item.
        created.push_back(text);
        if (text.rfind("bad", 0) == 0)
            return nullptr;
        CBaseObject* item = manager.RegisterInstant(kPlainKind, -1);
        AsItem(item).text = text;
        // Fixed weights, 2.5 here and 0.5 for spells, let a test work out a hero's encumbrance:
        // three such items and one spell weigh 8.
        AsItem(item).weight = 2.5f;
        return item;
    }
    CBaseObject* CreateSpellItem(CBaseManager& manager, CSpellManager&,
                                 const std::string& descriptor) override {
        created.push_back("spell:" + descriptor);
        CBaseObject* item = manager.RegisterInstant(kPlainKind, -1);
        AsItem(item).text = "spell:" + descriptor;
        AsItem(item).weight = 0.5f;
        return item;
    }
    std::int32_t GetQuestNumber(const CBaseObject& object) const override {
        // A plain item answers -1 even when its quest field is set.
        return object.GetType() == kQuestKind ? static_cast<const TestItem&>(object).quest : -1;
    }

    std::vector<std::pair<CBaseManager*, CParty*>> attached;
    std::vector<std::string> created;
};

class TestOutfitter : public IHeroOutfitter {
public:
    TestOutfitter() { SetHeroOutfitter(this); }
    ~TestOutfitter() override { SetHeroOutfitter(nullptr); }

    bool FindPrototype(const std::string& unitType, HeroPrototype& out) override {
        asked.push_back(unitType);
        if (unitType != "Human Hero")
            return false;
        out.figureText = "hero_figure";
        out.build[0] = 0.5f;
        out.build[1] = 0.25f;
        out.build[2] = 1.5f;
        return true;
    }
    void CreateHeroStats(const std::string&, CUnitStats& stats) override {
        stats.Reset();
        stats.experience = 1000.0f;
        stats.strength = 30.0f;
    }
    bool GetPrototypeEquipment(const std::string&, HeroEquipment& out) override {
        // Turning equipmentFound off gives a type that has a prototype but no equipment, which is
        // a different case from an unknown type.
        if (!equipmentFound)
            return false;
        out = equipment;
        return true;
    }

    bool equipmentFound = true;
    // The lists are armour, weapons and spells, in that order. "NONE" makes no item, so these five
    // texts give a hero four items.
    HeroEquipment equipment{{"leather coat", "iron helm"}, {"short sword", "NONE"}, {"fa{ra}"}};
    std::vector<std::string> asked;
};

} // namespace partytest
