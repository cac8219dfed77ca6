/*
 * Checks how descriptor texts such as "fa{ra;dd}" become spells. The manager splits the text,
 * looks up the prototype and runes in the process-wide tables, and composes the spell in a
 * container through a constructor of its own. A caller can also drive a CSpellConstructor by hand:
 * set the manager, begin with a prototype, add runes, finish. Both ways share one manager, so the
 * tests count references and live containers to show that neither disturbs the other or leaves
 * anything behind.
 */
#include "gamedata/spell_manager.h"

#include <gtest/gtest.h>

#include "gamedata/spell_fixtures.h"

namespace {

class FakeOwner : public ISpellOwner {
public:
    CSpellConstructor* GetSpellConstructor() override {
        ++constructorAsks;
        return &constructor;
    }
    CSpellManager* GetSpellManager() override { return manager; }
    // The spell tests make no items.
    CItemConstructor* GetItemConstructor() override { return nullptr; }
    // Null is enough here because these tests work with spells alone.
    CItemManager* GetItemManager() override { return nullptr; }
    CSpellConstructor constructor;
    CSpellManager* manager = nullptr;
    int constructorAsks = 0;
};

class SpellManagerTest : public gamedatatest::SpellTest {
protected:
    void SetUp() override {
        gamedatatest::SpellTest::SetUp();
        manager.Init();
        owner.manager = &manager;
        manager.SetSpellOwner(&owner);
    }
    // The order matters. The owner's constructor may still hold a reference to the manager and an
    // open container, so it lets go before the manager shuts down, and the spell tables are
    // emptied last.
    void TearDown() override {
        owner.constructor.SetManager(nullptr);
        manager.Done();
        gamedatatest::SpellTest::TearDown();
    }
    // Walks the objects of the manager and counts the containers. The cast is needed because the
    // iterator takes a non-const manager; nothing is changed.
    int LiveContainers() const {
        int n = 0;
        CInstantIterator it;
        for (CBaseObject* o = it.First(const_cast<CSpellManager*>(&manager)); o; o = it.Next())
            n += o->GetType() == kSpellContainerKindCode ? 1 : 0;
        return n;
    }
    CSpellManager manager;
    FakeOwner owner;
};

TEST_F(SpellManagerTest, CreatesTheTwoSpellKinds) {
    CBaseObject* spell = manager.CreateInstant(kSpellKindCode);
    CBaseObject* container = manager.CreateInstant(kSpellContainerKindCode);
    EXPECT_NE(dynamic_cast<CSpell*>(spell), nullptr);
    EXPECT_NE(dynamic_cast<CSpellContainer*>(container), nullptr);
    // A type code that is neither of the two spell kinds gives null and no fatal error.
    EXPECT_EQ(manager.CreateInstant(0x3004), nullptr);
    // Objects straight from CreateInstant have not been handed to the manager, so the test deletes
    // them itself. The blank spell below has the manager as its owner and is left to it.
    delete spell;
    delete container;
    CSpell* blank = manager.CreateBlankSpell();
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->requiredSkillLevel, 1);
    EXPECT_EQ(blank->GetOwner(), &manager);
    EXPECT_STREQ(manager.GetResourceName(), "spells");
    EXPECT_EQ(manager.GetClassCode(), 51);
}

TEST_F(SpellManagerTest, DescriptorsTable) {
    struct Case {
        const char* descriptor;
        int prototypeIndex;
        // Eight slots, each holding a rune index plus one, with zero for an empty slot. The filled
        // slots come first in rising order, whatever the order in the text: "ic ; ra ; ad" is
        // stored as 1, 2, 8.
        std::array<std::uint8_t, 8> runes;
        float range;
    };
    // Blanks, empty entries, unknown runes and extra closing braces do no harm. Rune codes are
    // matched by exact case, so "RA" is dropped while "ra" counts. The same rune may be used
    // twice: "ci{ra;ra}" has the range 20 + 10 + 10 = 40.
    const Case cases[] = {
        {"fa", 0, {}, 20},
        {"  fa  ", 0, {}, 20},
        {"fa{}", 0, {}, 20},
        {"fa { }", 0, {}, 20},
        {"fa{ ra ; ; xx }", 0, {1}, 30},
        {"ci{ra;ra}}} ", 1, {1, 1}, 40},
        {"fa{xx;ra}", 0, {1}, 30},
        {"fa{RA;ra}", 0, {1}, 30},
        {"nr{ra;ad}", 2, {2}, 20},
        {"fa{ ic ; ra ; ad }", 0, {1, 2, 8}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        CSpell* spell = manager.CreateSpell(c.descriptor);
        ASSERT_NE(spell, nullptr);
        EXPECT_EQ(spell->GetPrototypeIndex(), c.prototypeIndex);
        EXPECT_EQ(spell->runes, c.runes);
        EXPECT_FLOAT_EQ(spell->range, c.range);
        EXPECT_EQ(spell->GetOwner(), &manager);
        EXPECT_EQ(spell->GetType(), kSpellKindCode);
    }
    EXPECT_EQ(LiveContainers(), 0) << "each construction's container is dropped";
    EXPECT_EQ(manager.GetRefCount(), 0) << "the manager's own constructor let go of it";
    EXPECT_EQ(owner.constructorAsks, 0) << "descriptors never borrow the owner's constructor";
    EXPECT_TRUE(ConsoleLines().empty());
}

TEST_F(SpellManagerTest, AnUnknownPrototypeGivesNoneAndTheProgramGoesOn) {
    // Four ways to miss: an unknown name, the wrong case, an empty text, and runes with no
    // prototype before them.
    for (const char* descriptor : {"zz{ra}", "FA", "", "{ra}"}) {
        SCOPED_TRACE(descriptor);
        ClearConsole();
        EXPECT_EQ(manager.CreateSpell(descriptor), nullptr);
        std::string prototype;
        std::vector<std::string> runes;
        // The message quotes just the prototype part, so the test splits the text in the same way.
        // For "zz{ra}" the console must say "zz".
        SplitSpellDescriptor(descriptor, prototype, runes);
        ASSERT_EQ(ConsoleLines().size(), 1u);
        EXPECT_EQ(ConsoleLines()[0], "Can't begin spell construction with prototype \"" + prototype + "\"");
    }
    // A good descriptor still works after the failures, and none of them left a container behind.
    EXPECT_NE(manager.CreateSpell("fa"), nullptr);
    EXPECT_EQ(LiveContainers(), 0);
}

TEST_F(SpellManagerTest, SplittingDescriptors) {
    struct Case {
        const char* text;
        const char* prototype;
        std::vector<std::string> runes;
    };
    // The text is cut at the first opening brace and a later one stays inside the rune, as in
    // "ra{et". Blank entries are kept as empty strings, so "fa{}" gives one empty rune and "fa"
    // gives none. Dropping blanks and unknown codes is left to the construction.
    const Case cases[] = {
        {"fa", "fa", {}},
        {" fa{ ra ; ; xx }", "fa", {"ra", "", "xx"}},
        {"fa{}", "fa", {""}},
        {"fa { ra }}}  ", "fa", {"ra"}},
        {"fa{ra{et}", "fa", {"ra{et"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string prototype;
        // The list starts with old content to show that the splitter replaces it and does not
        // append.
        std::vector<std::string> runes = {"stale"};
        SplitSpellDescriptor(c.text, prototype, runes);
        EXPECT_EQ(prototype, c.prototype);
        EXPECT_EQ(runes, c.runes);
    }
}

TEST_F(SpellManagerTest, AConstructionLeftOpenSurvivesCreateSpell) {
    CSpellConstructor& camp = owner.constructor;
    camp.SetManager(&manager);
    // This construction is begun and deliberately not finished, so that a spell made from text has
    // something it could disturb.
    ASSERT_EQ(camp.BeginConstructSpell(Proto("ci")), 1);
    ASSERT_EQ(camp.AddRune(Rune("ra")), 1);
    CSpellContainer* open = camp.GetContainer();
    ASSERT_NE(open, nullptr);

    CSpell* made = manager.CreateSpell("fa{dd}");
    ASSERT_NE(made, nullptr);
    // The base duration is 50 and "dd" has the factor 0.5, so 50 + 25 = 75.
    EXPECT_EQ(made->effect.duration, 75);

    EXPECT_EQ(camp.GetContainer(), open);
    EXPECT_EQ(camp.GetManager(), &manager);
    EXPECT_EQ(open->GetRunes().size(), 1u);
    EXPECT_EQ(camp.FinishSpell(), 1);
    // The open construction still composes "ci" with its own rune: 20 + 10 = 30. The "dd" from the
    // other spell has not reached it.
    EXPECT_FLOAT_EQ(open->GetSpell().range, 30);
    EXPECT_EQ(open->GetSpell().GetPrototypeIndex(), 1);
    // The container left is the one of this constructor, which keeps it after finishing so that
    // the caller can read the spell.
    EXPECT_EQ(LiveContainers(), 1);
}

TEST_F(SpellManagerTest, ConstructorLifeCycle) {
    CSpellConstructor c;
    // Adding a rune too early is refused with 0, while beginning or finishing without a manager is
    // a fatal error.
    EXPECT_EQ(c.AddRune(Rune("ra")), 0) << "before a construction begins";
    EXPECT_EQ(FatalText([&] { c.BeginConstructSpell(Proto("fa")); }),
              "CSpellConstructor::BeginConstructSpell.\n There is no valid spell manager.\n");
    EXPECT_EQ(FatalText([&] { c.FinishSpell(); }), "No valid spell manager or spell container.\n");

    EXPECT_EQ(c.SetManager(&manager), &manager);
    // A constructor holds a counted reference to its manager for as long as it is set.
    EXPECT_EQ(manager.GetRefCount(), 1);
    EXPECT_EQ(FatalText([&] { c.BeginConstructSpell(nullptr); }), "No valid spell prototype\n");
    // A manager is now set, but the failed begin left no container, and finishing needs both.
    EXPECT_EQ(FatalText([&] { c.FinishSpell(); }), "No valid spell manager or spell container.\n");

    ASSERT_EQ(c.BeginConstructSpell(Proto("fa")), 1);
    CSpellContainer* first = c.GetContainer();
    // Beginning again gives up the unfinished spell. A pointer to the earlier container must not
    // be used after this.
    ASSERT_EQ(c.BeginConstructSpell(Proto("nr")), 1);
    EXPECT_NE(c.GetContainer(), first);
    EXPECT_EQ(LiveContainers(), 1) << "the first container went back to the pool";
    EXPECT_EQ(manager.GetPooledCount(kSpellContainerKindCode), 1);

    EXPECT_EQ(c.AddRune(Rune("ra")), 0) << "r runes are forbidden here";
    EXPECT_EQ(c.AddRune(nullptr), 0);
    EXPECT_EQ(c.AddRune(Rune("tt")), 1);
    // "tt" has the factor -3 and the base count is 1, so 1 - 3 = -2. The value is there before
    // FinishSpell, because the spell is composed anew when a rune is added, and the result is not
    // held at zero.
    EXPECT_EQ(c.GetContainer()->GetSpell().targetCount, -2) << "composed after the rune";
    EXPECT_EQ(c.FinishSpell(), 1);

    CSpell* copy = c.GetContainer()->GetSpell().Clone(manager);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->targetCount, -2);
    // The prototype index sits above the low 16 bits: "nr" has index 2, which gives 131072.
    EXPECT_EQ(copy->GetIdentifier(), 2 << 16);

    // Taking the manager away also drops the container and the counted reference. TearDown relies
    // on this.
    c.SetManager(nullptr);
    EXPECT_EQ(c.GetContainer(), nullptr);
    EXPECT_EQ(manager.GetRefCount(), 0);
    EXPECT_EQ(LiveContainers(), 0);

    c.SetManager(&manager);
    // Done has the same effect as setting no manager, so either call may end the use of a
    // constructor.
    c.Done();
    EXPECT_EQ(manager.GetRefCount(), 0);
    EXPECT_EQ(c.GetManager(), nullptr);
}

TEST_F(SpellManagerTest, NameListsAndLookupsComeFromTheSpellsDatabase) {
    std::vector<std::string> names;
    CSpellManager::GetSpellPrototypeNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Fire Arrow", "Circle", "No Range"}));
    // The same list is passed again while it still holds three names. A size of 14 and not 17
    // shows that it is emptied first.
    CSpellManager::GetRuneNames(names);
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(names[4], "Costly");
    // Display names are matched without regard to case, unlike identifiers and rune codes in a
    // descriptor. The whole name is needed: "Target" alone is the start of two runes and finds
    // neither.
    EXPECT_STREQ(CSpellManager::FindPrototypeIdentifier("no range"), "nr");
    EXPECT_STREQ(CSpellManager::FindRuneCode("TARGET c"), "ic");
    EXPECT_EQ(CSpellManager::FindRuneCode("Target"), nullptr);
}

TEST_F(SpellManagerTest, TheOwnerHandsOutItsConstructor) {
    // The manager passes on the very objects of the owner, which is why the checks compare
    // addresses.
    EXPECT_EQ(manager.GetSpellOwner(), &owner);
    EXPECT_EQ(manager.GetSpellOwner()->GetSpellConstructor(), &owner.constructor);
    EXPECT_EQ(manager.GetSpellOwner()->GetSpellManager(), &manager);
}

} // namespace
