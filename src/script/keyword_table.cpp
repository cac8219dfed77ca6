/*
 * Maps script words to ids and ids to parameter letters for the compiler. One static table feeds
 * two lookups that are each built on first use: IdIndex, arrays by id that hold the letters of
 * commands and functions, and KeywordTrie, which finds the longest keyword at the start of a text.
 * Where records share an id or a name, the first in the table wins, matching what a walk from the
 * head would find. A command is known by a non-null parameters field, a function by a non-null
 * signature.
 */
#include "script/keyword_table.h"

#include <array>
#include <cstring>
#include <vector>

// In the parameter letters f is float, s string, o object and g group; a capital O among the
// parameters is a loop counter, which must be a global object. A signature starts with its result
// letter, so "Fof" takes an object and a float and gives a float. Punctuation and block words have
// neither field. The closing null name ends each walk, so a new record goes before it, with an id
// below kIdSlots or the index skips it.
const SSCKeyword ScriptKeywordTable[] = {
    {"(", 109, nullptr, nullptr},
    {")", 110, nullptr, nullptr},
    {",", 113, nullptr, nullptr},
    {":", 115, nullptr, nullptr},
    {"=", 114, nullptr, nullptr},
    {"WorldScript", 116, nullptr, nullptr},
    {"Script", 117, nullptr, nullptr},
    {"DeclareScript", 118, nullptr, nullptr},
    {"GlobalVars", 119, nullptr, nullptr},
    {"if", 111, nullptr, nullptr},
    {"then", 112, nullptr, nullptr},
    {"ActivateTrap", 149, nullptr, "of"},
    {"AddLoot", 224, nullptr, "fss"},
    {"AddRectToArea", 195, nullptr, "fffff"},
    {"AddRoundToArea", 196, nullptr, "ffff"},
    {"AddMob", 160, nullptr, "s"},
    {"AddObject", 34, nullptr, "go"},
    {"AddUnitToParty", 134, nullptr, "fss"},
    {"AddUnitToServer", 136, nullptr, "sssfff"},
    {"AddUnitUnderControl", 131, nullptr, "fo"},
    {"AttachParticleSource", 18, nullptr, "ff"},
    {"AttachParticles", 231, nullptr, "fo"},
    {"Attack", 60, nullptr, "oo"},
    {"BlockUnit", 50, nullptr, "of"},
    {"Cast", 61, nullptr, "off"},
    {"CastSpellPoint", 168, nullptr, "sffff"},
    {"CastSpellUnit", 169, nullptr, "sffo"},
    {"ConsoleFloat", 125, nullptr, "f"},
    {"ConsoleString", 126, nullptr, "s"},
    {"CopyItems", 212, nullptr, "fss"},
    {"CopyLoot", 203, nullptr, "fss"},
    {"CopyStats", 157, nullptr, "fss"},
    {"Crawl", 62, nullptr, "o"},
    {"CreateFX", 23, nullptr, "fffffs"},
    {"CreateFXSource", 22, nullptr, "ffffffs"},
    {"CreateLightning", 15, nullptr, "ffffffff"},
    {"CreateParticleSource", 14, nullptr, "fffffs"},
    {"CreateParty", 154, nullptr, "fs"},
    {"CreatePointLight", 11, nullptr, "ffffffff"},
    {"CreateRandomizedFXSource", 24, nullptr, "fffffffffs"},
    {"DeleteArea", 198, nullptr, "f"},
    {"DeleteFXSource", 25, nullptr, "f"},
    {"DeleteLightning", 26, nullptr, "f"},
    {"DeleteParticleSource", 17, nullptr, "f"},
    {"DeletePointLight", 13, nullptr, "f"},
    {"Follow", 59, nullptr, "oo"},
    {"EnableLever", 204, nullptr, "of"},
    {"EraseQuestItem", 147, nullptr, "ff"},
    {"FixItems", 223, nullptr, ""},
    {"FixWorldTime", 183, nullptr, "f"},
    {"GSSetVar", 127, nullptr, "fsf"},
    {"GSSetVarMax", 152, nullptr, "fsf"},
    {"GSDelVar", 130, nullptr, "fs"},
    {"GiveDexterity", 207, nullptr, "of"},
    {"GiveIntelligence", 208, nullptr, "of"},
    {"GiveItem", 166, nullptr, "fs"},
    {"GiveMoney", 167, nullptr, "ff"},
    {"GiveQuestItem", 146, nullptr, "fs"},
    {"GiveSkill", 205, nullptr, "osf"},
    {"GiveStrength", 206, nullptr, "of"},
    {"GiveUnitQuestItem", 175, nullptr, "os"},
    {"GiveUnitSpell", 179, nullptr, "os"},
    {"GodMode", 151, nullptr, "ff"},
    {"Guard", 51, nullptr, "offf"},
    {"HideObject", 194, nullptr, "of"},
    {"Idle", 52, nullptr, "o"},
    {"InvokeAlarm", 67, nullptr, "fff"},
    {"InflictDamage", 68, nullptr, "of"},
    {"KillScript", 121, nullptr, ""},
    {"KillUnit", 53, nullptr, "o"},
    {"LeaveToZone", 138, nullptr, "fsf"},
    {"Lie", 201, nullptr, "o"},
    {"MoveParticleSource", 16, nullptr, "ffffff"},
    {"MovePointLight", 12, nullptr, "ffffff"},
    {"MoveToPoint", 2, nullptr, "off"},
    {"MoveToObject", 4, nullptr, "oo"},
    {"PlayAnimation", 27, nullptr, "os"},
    {"PlayFX", 28, nullptr, "ffffs"},
    {"PlayCamera", 161, nullptr, "s"},
    {"PlayMovie", 193, nullptr, "s"},
    {"PlayMusic", 29, nullptr, "fs"},
    {"SetPlayerAggression", 164, nullptr, "ff"},
    {"QStart", 213, nullptr, "s"},
    {"QFinish", 214, nullptr, ""},
    {"QObjArea", 215, nullptr, "f"},
    {"QObjSeeObject", 216, nullptr, "s"},
    {"QObjSeeUnit", 217, nullptr, "s"},
    {"QObjKillUnit", 218, nullptr, "s"},
    {"QObjKillGroup", 219, nullptr, "s"},
    {"QObjUse", 220, nullptr, "sf"},
    {"QObjGetItem", 221, nullptr, "f"},
    {"QuestComplete", 159, nullptr, "fs"},
    {"RecalcMercBriefings", 210, nullptr, ""},
    {"RedeployParty", 211, nullptr, "f"},
    {"RemoveParty", 155, nullptr, "fs"},
    {"RemoveObject", 35, nullptr, "go"},
    {"RemoveObjectFromServer", 150, nullptr, "o"},
    {"RemoveQuestItem", 174, nullptr, "of"},
    {"RemoveUnitFromControl", 132, nullptr, "fo"},
    {"RemoveUnitFromParty", 135, nullptr, "fs"},
    {"RemoveUnitFromServer", 137, nullptr, "o"},
    {"ResetTarget", 232, nullptr, "o"},
    {"Rest", 176, nullptr, "o"},
    {"RotateTo", 3, nullptr, "off"},
    {"Run", 65, nullptr, "o"},
    {"RunWorldTime", 182, nullptr, "f"},
    {"SendEvent", 57, nullptr, "ff"},
    {"SendStringEvent", 58, nullptr, "fs"},
    {"Sentry", 148, nullptr, "off"},
    {"SetBackGroundColor", 31, nullptr, "fff"},
    {"SetCameraOrientation", 20, nullptr, "f"},
    {"SetCameraPosition", 19, nullptr, "fff"},
    {"SetCP", 142, nullptr, "offf"},
    {"SetCPFast", 173, nullptr, "offf"},
    {"SetCurrentParty", 156, nullptr, "fs"},
    {"SetDiplomacy", 55, nullptr, "fff"},
    {"SetDirectionToObject", 6, nullptr, "f"},
    {"SetEnemy", 56, nullptr, "of"},
    {"SetParticleSourceSize", 186, nullptr, "ff"},
    {"SetPlayer", 54, nullptr, "of"},
    {"SetScience", 172, nullptr, "offffff"},
    {"SetSpellAggression", 66, nullptr, "of"},
    {"SetSunLight", 1, nullptr, "fffffffff"},
    {"SetWaterLevel", 184, nullptr, "fff"},
    {"SetWind", 30, nullptr, "ffff"},
    {"Sleep", 7, nullptr, "f"},
    {"SleepUntil", 222, nullptr, "f"},
    {"SleepUntilIdle", 185, nullptr, "o"},
    {"Stand", 63, nullptr, "o"},
    {"StartAnimation", 5, nullptr, "os"},
    {"ShowCredits", 163, nullptr, "s"},
    {"ShowBitmap", 33, nullptr, "fs"},
    {"SwitchLeverState", 145, nullptr, "of"},
    {"SwitchLeverStateEx", 158, nullptr, "off"},
    {"UMAg", 200, nullptr, "of"},
    {"UMAggression", 45, nullptr, "o"},
    {"UMClear", 36, nullptr, "o"},
    {"UMCorpseWatcher", 48, nullptr, "o"},
    {"UMFear", 199, nullptr, "of"},
    {"UMFollow", 202, nullptr, "oo"},
    {"UMGuard", 38, nullptr, "offf"},
    {"UMGuardEx", 39, nullptr, "offff"},
    {"UMPatrol", 40, nullptr, "o"},
    {"UMPatrolAddPoint", 42, nullptr, "off"},
    {"UMPatrolAddPointLook", 43, nullptr, "offf"},
    {"UMPatrolClear", 41, nullptr, "o"},
    {"UMPlayer", 49, nullptr, "o"},
    {"UMRevenge", 46, nullptr, "o"},
    {"UMSentry", 37, nullptr, "off"},
    {"UMStandard", 44, nullptr, "o"},
    {"UMSuspection", 47, nullptr, "o"},
    {"WaitEndAnimation", 10, nullptr, ""},
    {"WaitSegment", 9, nullptr, "f"},
    {"Walk", 64, nullptr, "o"},
    {"For", 107, nullptr, "Og"},
    {"ForIf", 108, nullptr, "Ogf"},
    {"Every", 104, "FOgf", nullptr},
    {"Any", 105, "FOgf", nullptr},
    {"Sum", 106, "FOgf", nullptr},
    {"IsEqual", 69, "Fff", nullptr},
    {"IsLess", 70, "Fff", nullptr},
    {"IsGreater", 71, "Fff", nullptr},
    {"IsEqualString", 72, "Fss", nullptr},
    {"Add", 73, "Fff", nullptr},
    {"Sub", 74, "Fff", nullptr},
    {"Mul", 75, "Fff", nullptr},
    {"Div", 76, "Fff", nullptr},
    {"Not", 77, "Ff", nullptr},
    {"HaveItem", 124, "Fff", nullptr},
    {"GetObject", 78, "Of", nullptr},
    {"GetObjectByName", 133, "Os", nullptr},
    {"GetObjectByID", 171, "Os", nullptr},
    {"IsInSquare", 187, "Fffffff", nullptr},
    {"UnitInSquare", 188, "Foffff", nullptr},
    {"GetMercsNumber", 209, "Ff", nullptr},
    {"GetZValue", 189, "Fff", nullptr},
    {"GetBSZValue", 190, "Fff", nullptr},
    {"HP", 79, "Fo", nullptr},
    {"MaxHP", 80, "Fo", nullptr},
    {"Mana", 81, "Fo", nullptr},
    {"MaxMana", 82, "Fo", nullptr},
    {"DistanceUnitUnit", 83, "Foo", nullptr},
    {"DistanceUnitPoint", 84, "Foff", nullptr},
    {"Random", 95, "Ff", nullptr},
    {"GetLeverState", 144, "Fo", nullptr},
    {"GetX", 85, "Fo", nullptr},
    {"GetY", 86, "Fo", nullptr},
    {"GetZ", 87, "Fo", nullptr},
    {"GetFutureX", 191, "Fof", nullptr},
    {"GetFutureY", 192, "Fof", nullptr},
    {"GroupSize", 88, "Fg", nullptr},
    {"GroupAdd", 89, "Ggg", nullptr},
    {"GroupSub", 90, "Ggg", nullptr},
    {"GroupCross", 91, "Ggg", nullptr},
    {"GroupHas", 92, "Fgo", nullptr},
    {"GSGetVar", 128, "Ffs", nullptr},
    {"IsUnitInWater", 153, "Fo", nullptr},
    {"UnitSee", 93, "Go", nullptr},
    {"GroupSee", 94, "Gg", nullptr},
    {"PlayerSee", 165, "Gf", nullptr},
    {"GetDiplomacy", 96, "Fff", nullptr},
    {"IsEnemy", 97, "Fof", nullptr},
    {"IsAlive", 99, "Fo", nullptr},
    {"IsCameraPlaying", 162, "F", nullptr},
    {"IsDead", 100, "Fo", nullptr},
    {"IsPlayerInDanger", 177, "Ff", nullptr},
    {"IsPlayerInSafety", 178, "Ff", nullptr},
    {"GetPlayerUnits", 98, "Gf", nullptr},
    {"GetUnitOfPlayer", 180, "Off", nullptr},
    {"GetPlayer", 101, "Fo", nullptr},
    {"GetObjectID", 102, "Fo", nullptr},
    {"GetAIClass", 143, "Fo", nullptr},
    {"GetLootItemsCount", 225, "Ff", nullptr},
    {"GetMoney", 226, "Ff", nullptr},
    {"IsAlarm", 103, "Ff", nullptr},
    {"AlarmTime", 139, "Ff", nullptr},
    {"AlarmPosX", 140, "Ff", nullptr},
    {"AlarmPosY", 141, "Ff", nullptr},
    {"IsNight", 170, "F", nullptr},
    {"GetWorldTime", 181, "F", nullptr},
    {"IsInArea", 197, "Ffff", nullptr},
    {"WasLooted", 227, "Fo", nullptr},
    {"IsUnitVisible", 229, "Fo", nullptr},
    {"GetLeader", 228, "O", nullptr},
    {"IsUnitBlocked", 230, "Fo", nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// Walks the table to the first match. Ids that exist only in compiled nodes, such as 8 for a
// script call and 120 for an assignment, have no record and give the fallback text.
const char* GetKeywordName(std::int32_t id) {
    for (const SSCKeyword* k = ScriptKeywordTable; k->name; ++k)
        if (k->id == id)
            return k->name;
    return "Unknown command";
}

namespace {

// Every id of the table is below 256: lookups by id go through arrays made
// once, as the compiler asks for each statement and argument.
constexpr std::size_t kIdSlots = 256;

// Both arrays start as null, so an id with no record answers null without a search. The second
// index of functionSignatures is the result's type code, 1 to 4; column 0 stays empty so that
// codes need no shifting.
struct IdIndex {
    const char* commandParameters[kIdSlots] = {};
    const char* functionSignatures[kIdSlots][5] = {};
    IdIndex() {
        // Position is the type code: F is 1, S 2, O 3 and G 4. No record has the result letter S
        // at present, so the string column stays null.
        static constexpr char kResultLetters[] = {0, 'F', 'S', 'O', 'G'};
        for (const SSCKeyword* k = ScriptKeywordTable; k->name; ++k) {
            const auto id = static_cast<std::size_t>(k->id);
            // Guards the arrays: a record with an id of 256 or more is left out instead of written
            // past the end. A negative id turns into a huge std::size_t and is left out too.
            if (id >= kIdSlots)
                continue;
            // An empty string is stored as it is: KillScript has "" and stays a command with no
            // parameters, distinct from null.
            if (k->parameters && !commandParameters[id])
                commandParameters[id] = k->parameters;
            if (k->signature)
                for (int t = 1; t <= 4; ++t)
                    if (k->signature[0] == kResultLetters[t] && !functionSignatures[id][t])
                        functionSignatures[id][t] = k->signature + 1;
        }
    }
};

const IdIndex& Index() {
    static const IdIndex index;
    return index;
}

bool InIndex(std::int32_t id) {
    return id >= 0 && static_cast<std::size_t>(id) < kIdSlots;
}

} // namespace

// The range check on the type code comes first, as the code is used directly as an array column. A
// function whose result has another type gives null, which is how the compiler finds a type
// mismatch.
const char* FindFunctionSignature(std::int32_t id, int typeCode) {
    if (typeCode < 1 || typeCode > 4 || !InIndex(id))
        return nullptr;
    return Index().functionSignatures[id][typeCode];
}

const char* FindCommandParameters(std::int32_t id) {
    return InIndex(id) ? Index().commandParameters[id] : nullptr;
}

// Script calls and assignments are tested by hand because the table has no record for them.
// Punctuation and the words if and then fail each test, having neither parameters nor a signature.
bool IsNodeId(std::int32_t id) {
    if (id == kNodeScriptCall || id == kNodeAssign)
        return true;
    if (FindCommandParameters(id))
        return true;
    for (int t = 1; t <= 4; ++t)
        if (FindFunctionSignature(id, t))
            return true;
    return false;
}

namespace {

unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// A trie over the folded names, built once: each token is classified several
// times, so a walk of all 225 names per character run would dominate compiling.
class KeywordTrie {
public:
    // Works in two passes because the row width must be final before the first node exists. The
    // first pass gives each distinct folded character a class number, so 'S' and 's' share one
    // column; the second adds a path of nodes for each name and puts the keyword id on its last
    // node.
    KeywordTrie() {
        classOf_.fill(-1);
        int classes = 0;
        for (const SSCKeyword* k = ScriptKeywordTable; k->name; ++k)
            for (const char* p = k->name; *p; ++p) {
                unsigned char c = FoldAscii(static_cast<unsigned char>(*p));
                if (classOf_[c] < 0)
                    classOf_[c] = static_cast<std::int16_t>(classes++);
            }
        width_ = classes;
        // Makes the root, node 0. No path leads back to the root, which lets 0 in children_ mean
        // that there is no child.
        AddNode();
        for (const SSCKeyword* k = ScriptKeywordTable; k->name; ++k) {
            std::int32_t node = 0;
            for (const char* p = k->name; *p; ++p) {
                int c = classOf_[FoldAscii(static_cast<unsigned char>(*p))];
                std::int32_t next = children_[static_cast<std::size_t>(node) * width_ + c];
                if (next == 0) {
                    // AddNode resizes children_, so the cell is indexed again afterwards; a
                    // reference taken before the call could dangle.
                    next = AddNode();
                    children_[static_cast<std::size_t>(node) * width_ + c] = next;
                }
                node = next;
            }
            // The first record of a name wins, as in a walk from the head.
            if (ids_[node] < 0)
                ids_[node] = k->id;
        }
    }

    // Follows one child per character and remembers the last node that carried an id, which makes
    // the longest keyword win. For "GetObjectByte" it notes GetObject, id 78 and length 9, goes on
    // through "By", finds no child for 't' and returns the 78. A keyword may end in the middle of
    // a longer word; Match does not look at what follows.
    KeywordMatch Match(std::string_view text) const {
        KeywordMatch best;
        std::int32_t node = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            int c = classOf_[FoldAscii(static_cast<unsigned char>(text[i]))];
            if (c < 0)
                break;
            node = children_[static_cast<std::size_t>(node) * width_ + c];
            if (node == 0)
                break;
            if (ids_[node] >= 0) {
                best.id = ids_[node];
                best.length = i + 1;
            }
        }
        return best;
    }

private:
    // Appends one row of width_ empty cells and the matching id together, so children_ and ids_
    // stay in step and the new node's number is its place in ids_.
    std::int32_t AddNode() {
        children_.resize(children_.size() + width_, 0);
        ids_.push_back(-1);
        return static_cast<std::int32_t>(ids_.size() - 1);
    }

    // Column for each folded byte, or -1 for a byte that no keyword uses. It is indexed by an
    // unsigned char, which is why callers cast before folding.
    std::array<std::int16_t, 256> classOf_{};
    int width_ = 0;
    // One flat matrix: the child of a node for a class sits at node * width_ + class.
    std::vector<std::int32_t> children_;
    std::vector<std::int32_t> ids_;
};

} // namespace

KeywordMatch MatchKeywordPrefix(std::string_view text) {
    static const KeywordTrie trie;
    return trie.Match(text);
}

// A shorter or equal length never replaces the best one, so among names of the same length the
// first in the table stays, as in the trie. The length test against text.size() also keeps the
// comparison inside the text.
KeywordMatch MatchKeywordPrefixByWalk(std::string_view text) {
    KeywordMatch best;
    for (const SSCKeyword* k = ScriptKeywordTable; k->name; ++k) {
        std::size_t n = std::strlen(k->name);
        if (n > text.size() || n <= best.length)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i)
            same = FoldAscii(static_cast<unsigned char>(text[i])) ==
                   FoldAscii(static_cast<unsigned char>(k->name[i]));
        if (same) {
            best.id = k->id;
            best.length = n;
        }
    }
    return best;
}
