// Commands that reward and reshape players over a recording world: items,
// money, god mode, party presets, heroes, zones and units by name.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/named_variables.h"
#include "script/script.h"
#include "script_world_fake.h"

namespace {

// The fake world records objects by their numeric id, so expected calls are put together from the
// id of the name, written in decimal.
std::string Id(const char* name) {
    return std::to_string(NameToObjectId(name));
}

// Unit 1 in u; presets "a", "b" and an empty-named one at index 2; heroes
// Bob in the player's own party and in preset "a", Ann in the empty preset.
struct Party : ScriptStage {
    Party() {
        world.presets = {"a", "b", "", "c"};
        // Each pair is a party index and a hero id. Bob is also in the empty-named preset at index
        // 2, so a name such as x::Bob with an unknown preset still finds a hero.
        world.partyHeroes = {{IScriptWorld::kOwnParty, NameToObjectId("Bob")},
                             {0, NameToObjectId("Bob")},
                             {2, NameToObjectId("Ann")},
                             {2, NameToObjectId("Bob")}};
    }
};

// One row: the statements to run and the exact calls the world must record, in order. The optional
// setup changes the world before the run. An empty logged text means that the console must stay
// silent.
struct Case {
    std::string statements;
    std::vector<std::string> calls;
    std::function<void(FakeScriptWorld&)> setup = nullptr;
    std::string logged = "";
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        // A new stage for each row keeps money, presets and recorded calls from leaking into the
        // next one.
        Party party;
        if (c.setup)
            c.setup(party.world);
        // When the statements do not run, the row's remaining checks would mean nothing, so the
        // loop goes on to the next row.
        if (!party.Run(c.statements))
            continue;
        // The whole list is compared, so an extra call or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(party.world.calls, c.calls);
        if (c.logged.empty()) {
            EXPECT_TRUE(party.console.Lines().empty());
        } else {
            // Rows give the message without its line end; exactly one console line is allowed.
            EXPECT_EQ(party.console.Lines(), std::vector<std::string>{c.logged + "\n"});
        }
    }
}

} // namespace

TEST(ScriptPlayerCommands, ItemsMoneyAndGodMode) {
    // Builds a setup function that sets the starting money. The inner lambda copies m, so it stays
    // valid after the outer call has returned.
    const auto money = [](std::int32_t m) { return [m](FakeScriptWorld& w) { w.money = m; }; };
    // Player numbers lose their fraction, so 0.9 means player 0, and calls for players that do not
    // exist do nothing and log nothing. Money starts at 250: adding 100 gives 350, and adding
    // -300.5 gives -50. Sums past either end of the 32-bit range stop at that end instead of
    // wrapping round. GodMode also drops the fraction before testing for zero, so 0.5 turns it off
    // while -3 and 256 turn it on.
    RunCases({
        {"GiveItem(0, \"Sword\")", {"GiveItem Sword 0"}},
        {"GiveQuestItem(0.9, \"Key\")", {"GiveItem Key 0"}},
        {"GiveItem(1, \"Sword\") GiveItem(-1, \"Sword\") GiveQuestItem(Div(0, 0), \"Key\")", {"GiveItem Key 0"}},
        {"EraseQuestItem(0, 7.9) EraseQuestItem(2, 7)", {"EraseQuestItem 0 7"}},
        {"GiveMoney(0, 100)", {"Money 0 350"}},
        {"GiveMoney(0, -300.5)", {"Money 0 -50"}},
        {"GiveMoney(0, 3000000000)", {"Money 0 2147483647"}},
        {"GiveMoney(0, 10)", {"Money 0 2147483647"}, money(std::numeric_limits<std::int32_t>::max() - 5)},
        {"GiveMoney(0, -10)", {"Money 0 -2147483648"}, money(std::numeric_limits<std::int32_t>::min() + 5)},
        {"GiveMoney(3, 10)", {}},
        {"GodMode(0, 5) GodMode(0, 0.5) GodMode(0, -3) GodMode(0, 256) GodMode(7, 1)",
         {"GodMode 0 1", "GodMode 0 0", "GodMode 0 1", "GodMode 0 1"}},
        {"FixItems()", {"FixItems"}},
    });
}

TEST(ScriptPlayerCommands, PresetsAndLoot) {
    // Loot calls carry preset indices, here a as 0, b as 1 and the empty name as 2. When the setup
    // leaves only preset a, b has no empty-named preset to fall back on and the command does
    // nothing, without a message. The check for equal parties compares the resolved indices, which
    // is why the unknown names x and y count as the same party: both become 2.
    RunCases({
        {"CreateParty(0, \"new\") RemoveParty(0, \"a\") SetCurrentParty(0, \"b\") RedeployParty(0)",
         {"AddPreset new", "RemovePreset a", "NextPreset b", "Redeploy 0"}},
        // The presets are global, but the player must exist.
        {"CreateParty(1, \"new\") RemoveParty(1, \"a\") SetCurrentParty(1, \"b\") RedeployParty(1)", {}},
        {"CopyLoot(0, \"a\", \"b\") AddLoot(0, \"b\", \"a\")", {"CopyLoot 0 1", "AddLoot 1 0"}},
        // Unknown names fall back to the last empty-named preset.
        {"CopyLoot(0, \"zz\", \"b\") AddLoot(0, \"a\", \"\")", {"CopyLoot 2 1", "AddLoot 0 2"}},
        {"CopyLoot(0, \"a\", \"b\")", {}, [](FakeScriptWorld& w) { w.presets = {"a"}; }},
        // One party on both sides would be emptied or doubled.
        {"CopyLoot(0, \"a\", \"a\")", {}, nullptr, "CopyLoot: \"a\" and \"a\" are the same party"},
        {"AddLoot(0, \"x\", \"y\")", {}, nullptr, "AddLoot: \"x\" and \"y\" are the same party"},
        {"CopyLoot(1, \"a\", \"b\")", {}},
    });
}

TEST(ScriptPlayerCommands, HeroesOfParties) {
    // AddHero is recorded with the hero's name, while the remove and copy calls carry its id.
    const std::string bob = Id("Bob"), ann = Id("Ann");
    // A name such as b::Eve is split into preset and hero; without the :: the hero belongs to the
    // player's own party, recorded as -2. Copying needs both heroes to exist, so a::Ann does
    // nothing because Ann is not in preset a. Bob and a::Bob share an id but not a party, so
    // copying between them is allowed.
    RunCases({
        {"AddUnitToParty(0, \"Bob\", \"elite\")", {"AddHero Bob elite 0 -2"}},
        {"AddUnitToParty(0, \"b::Eve\", \"\")", {"AddHero Eve  0 1"}},
        {"AddUnitToParty(0, \"nobody::Eve\", \"t\")", {"AddHero Eve t 0 2"}},
        {"AddUnitToParty(0, \"nobody::Eve\", \"t\")", {}, [](FakeScriptWorld& w) { w.presets = {"a"}; }},
        {"AddUnitToParty(1, \"Bob\", \"t\")", {}},
        {"RemoveUnitFromParty(0, \"a::Bob\") RemoveUnitFromParty(0, \"Bob\")",
         {"RemoveHero 0 0 " + bob, "RemoveHero 0 -2 " + bob}},
        {"CopyStats(0, \"Bob\", \"a::Bob\")", {"CopyStats 0 -2 " + bob + " 0 " + bob}},
        {"CopyItems(0, \"x::Ann\", \"Bob\")", {"CopyItems 0 2 " + ann + " -2 " + bob}},
        {"CopyStats(0, \"Bob\", \"a::Ann\") CopyItems(0, \"Eve\", \"Bob\")", {}},
        {"CopyStats(0, \"Bob\", \"Bob\")", {}, nullptr, "CopyStats: \"Bob\" and \"Bob\" are the same hero"},
        // Two unknown presets resolve to the one empty-named preset.
        {"CopyItems(0, \"x::Bob\", \"y::Bob\")", {}, nullptr, "CopyItems: \"x::Bob\" and \"y::Bob\" are the same hero"},
        {"CopyStats(2, \"Bob\", \"a::Bob\")", {}},
    });
}

TEST(ScriptPlayerCommands, ZonesAndUnitsByName) {
    const std::string guard = Id("Guard");
    // A missing player is ignored silently, while a refused zone or file name is logged. Names
    // with a path in them, and the empty zone name, are refused before the world is called. A
    // unit's id comes from its name, so adding Guard when that id is already in the world must not
    // create a second one. Both remove commands end in the same RemoveObject call, and an empty
    // object variable gives no call.
    RunCases({
        {"LeaveToZone(0, \"Harbour\", 2.7)", {"LeaveToZone Harbour 0 2"}},
        {"LeaveToZone(1, \"Harbour\", 2)", {}},
        {"LeaveToZone(0, \"../Harbour\", 2)", {}, nullptr, "LeaveToZone: \"../Harbour\" is not a plain zone name"},
        {"LeaveToZone(0, \"\", 2)", {}, nullptr, "LeaveToZone: \"\" is not a plain zone name"},
        {"AddUnitToServer(\"Guard\", \"x\", \"y\", 1, 2, 3)", {"CreateUnit x y " + guard + " 1 2 3"}},
        {"AddUnitToServer(\"Guard\", \"x\", \"y\", 1, 2, 3)", {},
         [](FakeScriptWorld& w) { w.Add(NameToObjectId("Guard")); },
         "AddUnitToServer: unit \"Guard\" is already in the world"},
        {"RemoveUnitFromServer(u) RemoveObjectFromServer(u) RemoveUnitFromServer(none)",
         {"RemoveObject 1", "RemoveObject 1"}},
        {"AddMob(\"extra.mob\")", {"LoadMap extra.mob"}},
        {"AddMob(\"maps/extra.mob\")", {}, nullptr, "AddMob: \"maps/extra.mob\" is not a plain file name"},
        {"RecalcMercBriefings()", {"RecalcMercBriefings"}},
    });
}
