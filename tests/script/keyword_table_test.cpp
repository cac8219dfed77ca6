#include "script/keyword_table.h"

#include <cstring>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

TEST(KeywordTable, HoldsEveryRecordOnceAndClosesWithZeros) {
    std::set<std::int32_t> ids;
    std::size_t commands = 0, functions = 0, count = 0;
    for (const SSCKeyword* k = ScriptKeywordTable; k->name; ++k, ++count) {
        EXPECT_TRUE(ids.insert(k->id).second) << k->name;
        EXPECT_FALSE(k->signature && k->parameters) << k->name;
        commands += k->parameters != nullptr;
        functions += k->signature != nullptr;
    }
    EXPECT_EQ(count, kScriptKeywordCount);
    EXPECT_EQ(commands, 145u);
    EXPECT_EQ(functions, 69u);
    const SSCKeyword& end = ScriptKeywordTable[kScriptKeywordCount];
    EXPECT_EQ(end.name, nullptr);
    EXPECT_EQ(end.id, 0);
    // Ids the table leaves to tokens and nodes, and the unused ones.
    for (std::int32_t id : {0, 8, 120, 122, 123, 21, 32, 129})
        EXPECT_EQ(ids.count(id), 0u) << id;
}

TEST(KeywordTable, LettersAreTheLanguagesOwn) {
    for (const SSCKeyword* k = ScriptKeywordTable; k->name; ++k) {
        if (k->parameters) {
            EXPECT_EQ(std::strspn(k->parameters, "fsogO"), std::strlen(k->parameters)) << k->name;
        }
        if (k->signature) {
            EXPECT_NE(std::strchr("FOGS", k->signature[0]), nullptr) << k->name;
            EXPECT_EQ(std::strspn(k->signature + 1, "fsogO"), std::strlen(k->signature + 1)) << k->name;
        }
    }
}

TEST(KeywordTable, NamesAndSignatures) {
    EXPECT_STREQ(GetKeywordName(109), "(");
    EXPECT_STREQ(GetKeywordName(7), "Sleep");
    EXPECT_STREQ(GetKeywordName(228), "GetLeader");
    EXPECT_STREQ(GetKeywordName(8), "Unknown command");
    EXPECT_STREQ(FindFunctionSignature(93, kTypeGroup), "o");
    EXPECT_EQ(FindFunctionSignature(93, kTypeFloat), nullptr);
    EXPECT_EQ(FindFunctionSignature(7, kTypeFloat), nullptr);
    EXPECT_STREQ(FindFunctionSignature(104, kTypeFloat), "Ogf");
    EXPECT_STREQ(FindFunctionSignature(162, kTypeFloat), "");
    EXPECT_EQ(FindFunctionSignature(95, 0), nullptr);
    EXPECT_EQ(FindFunctionSignature(95, 5), nullptr);
    EXPECT_STREQ(FindCommandParameters(107), "Og");
    EXPECT_STREQ(FindCommandParameters(108), "Ogf");
    EXPECT_EQ(FindCommandParameters(95), nullptr);
    EXPECT_EQ(FindCommandParameters(109), nullptr);
    for (const char* name : {"KillScript", "FixItems", "QFinish", "RecalcMercBriefings", "WaitEndAnimation"})
        EXPECT_STREQ(FindCommandParameters(MatchKeywordPrefix(name).id), "") << name;
    EXPECT_TRUE(IsNodeId(8));
    EXPECT_TRUE(IsNodeId(120));
    EXPECT_TRUE(IsNodeId(7));
    EXPECT_TRUE(IsNodeId(95));
    EXPECT_FALSE(IsNodeId(109));
    EXPECT_FALSE(IsNodeId(0));
    EXPECT_FALSE(IsNodeId(21));
}

TEST(KeywordTable, PrefixLookupMatchesTheWalk) {
    auto same = [](const std::string& text) {
        KeywordMatch fast = MatchKeywordPrefix(text);
        KeywordMatch walk = MatchKeywordPrefixByWalk(text);
        EXPECT_EQ(fast.id, walk.id) << text;
        EXPECT_EQ(fast.length, walk.length) << text;
    };
    for (const SSCKeyword* k = ScriptKeywordTable; k->name; ++k) {
        std::string name = k->name;
        for (std::size_t n = 0; n <= name.size(); ++n)
            same(name.substr(0, n));
        same(name + "x1");
        std::string upper = name;
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        same(upper);
        same(upper + "(");
    }
    std::mt19937 random(20);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzSGIMNORTUW(),:=\"-.0123456789\xc3\xa9";
    for (int i = 0; i < 20000; ++i) {
        std::string word;
        int length = static_cast<int>(random() % 12);
        for (int c = 0; c < length; ++c)
            word.push_back(alphabet[random() % alphabet.size()]);
        same(word);
    }
}

TEST(KeywordTable, LongestPrefixWithoutRegardToAsciiCase) {
    struct Case {
        const char* text;
        std::int32_t id;
        std::size_t length;
    } cases[] = {
        {"sLeEp", 7, 5},
        {"SleepUntilIdle(u)", 185, 14},
        {"SleepUntil", 222, 10},
        {"Nothing", 77, 3},
        {"Add1", 73, 3},
        {"iffy", 111, 2},
        {"ForIf(", 108, 5},
        {"For(", 107, 3},
        {"GetObjectByID", 171, 13},
        {"Wait", -1, 0},
        {"", -1, 0},
        {"\xd3leep", -1, 0},
        {"SLEEP\xc3", 7, 5},
        {"UMAggression", 45, 12},
        {"UMAg", 200, 4},
    };
    for (const Case& c : cases) {
        KeywordMatch m = MatchKeywordPrefix(c.text);
        EXPECT_EQ(m.id, c.id) << c.text;
        EXPECT_EQ(m.length, c.length) << c.text;
    }
}

TEST(KeywordTable, LookupsByIdMatchAWalkOfTheTable) {
    static constexpr char kResult[] = {0, 'F', 'S', 'O', 'G'};
    for (std::int32_t id = -2; id < 300; ++id) {
        const char* command = nullptr;
        bool function = false;
        for (const SSCKeyword* k = ScriptKeywordTable; k->name; ++k)
            if (k->id == id && k->parameters && !command)
                command = k->parameters;
        EXPECT_EQ(FindCommandParameters(id), command) << id;
        for (int type = 1; type <= 4; ++type) {
            const char* signature = nullptr;
            for (const SSCKeyword* k = ScriptKeywordTable; k->name; ++k)
                if (k->id == id && k->signature && k->signature[0] == kResult[type] && !signature)
                    signature = k->signature + 1;
            EXPECT_EQ(FindFunctionSignature(id, type), signature) << id << " " << type;
            function = function || signature;
        }
        EXPECT_EQ(IsNodeId(id), command || function || id == 8 || id == 120) << id;
    }
}
