// Script functions: float, object and group results of a node whose
// arguments PrepareNode has made ready. Missing objects, players and areas
// give neutral results.
#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>

#include "foundation/error_report.h"
#include "foundation/named_variables.h"
#include "foundation/random.h"
#include "script/keyword_table.h"
#include "script/script_args.h"
#include "script/script.h"
#include "script/script_world.h"
#include "services/log_channels.h"

using namespace scriptargs;

namespace {

// Distance given by ids 83 and 84 when a position cannot be read, so a script that tests for
// nearness finds a missing object far off, not at distance 0.
constexpr float kFarAway = 1.0e30f;

bool IsUnit(const CBaseObject* object) {
    return object && object->GetClassCode() == kClassUnit;
}

// Conditions are floats in the script language: a test yields exactly 1 or 0, and readers of a
// condition take any nonzero value as true.
float Bool(bool value) {
    return value ? 1.0f : 0.0f;
}

// Every, Any and Sum: the first float call is the condition, run once per
// element with the loop variable set to it.
float Quantify(CScript& program, SSCCmd& node, CScriptVarSet* locals) {
    SSCCall* condition = nullptr;
    for (SSCCall& call : node.nestedCalls)
        if (call.type == kTypeFloat && call.node) {
            condition = &call;
            break;
        }
    CObjectSet* group = G(node, 0);
    const int count = group ? group->GetSize() : 0;
    // Without a condition call the float argument is a constant and no loop is needed. With a
    // group of 3 and the constant 2, id 104 gives 2, 105 gives 1 and 106 gives 3 * 2 = 6.
    if (!condition) {
        const float f = F(node, 0);
        if (node.id == 104)
            return f;
        if (node.id == 105)
            return Bool(f != 0.0f);
        return static_cast<float>(count) * f;
    }
    CObjectRef* variable = node.objectVars.empty() ? nullptr : node.objectVars[0];
    // This start value is also the answer for an empty or missing group: 1 for id 104, 0 for 105
    // and 106.
    float result = node.id == 104 ? 1.0f : 0.0f;
    // The size is read again on each turn, so the index is checked against the group as it is
    // after the condition has run. When the budget runs out, the loop ends and the result reached
    // so far is returned.
    for (int i = 0; group && i < group->GetSize() && !program.OverBudget(); ++i) {
        // Nothing puts the old value back: after the loop the variable still refers to the element
        // visited last. Without a variable the condition still runs once per element.
        if (variable)
            variable->Attach(group->GetAt(i));
        const float value = program.CalcFunction(*condition->node, locals);
        if (node.id == 104) {
            // The first zero settles id 104, and the first nonzero value settles 105. The
            // condition is then not run for the remaining elements, so any effects it has stop
            // there too.
            if (value == 0.0f)
                return 0.0f;
        } else if (node.id == 105) {
            if (value != 0.0f)
                return 1.0f;
        } else {
            result += value;
        }
    }
    return result;
}

// Whole text as a decimal int32; anything else names no object.
bool ParseObjectId(const std::string& text, std::int32_t& id) {
    // from_chars skips no blanks and takes no plus sign, and it reports overflow as an error. "-5"
    // passes; "+5", " 5", "5x" and "2147483648" fail.
    const char* first = text.data();
    const char* last = first + text.size();
    auto result = std::from_chars(first, last, id, 10);
    return result.ec == std::errc() && result.ptr == last && !text.empty();
}

} // namespace

// The argument readers work on what PrepareNode has set up, so it must run first. Quantify comes
// back into this method with the condition's node, which is then prepared anew for each element.
// The first object and the first two floats are read for every id, whether its case uses them or
// not.
float CScript::CalcFunction(SSCCmd& node, CScriptVarSet* locals) {
    PrepareNode(node, locals);
    IScriptWorld* w = world_;
    CBaseObject* o1 = O(node, 0);
    const float f1 = F(node, 0);
    const float f2 = F(node, 1);
    float x = 0, y = 0;
    // Fails for a null object, an absent world or a refused lookup; px and py may be used only
    // after a true result. The height is dropped.
    auto position = [&](CBaseObject* object, float& px, float& py) {
        float pz = 0;
        return object && w && w->GetPosition(object, px, py, pz);
    };
    // Reads one of four values by index; a missing object or a failed lookup gives 0, which a
    // script cannot tell from a real 0.
    auto stat = [&](int which) {
        float v[4] = {0, 0, 0, 0};
        bool dead = false;
        if (!o1 || !w || !w->GetHalfStats(o1, v[0], v[1], v[2], v[3], dead))
            return 0.0f;
        return v[which];
    };
    // Only levels 0 to 4 reach the world. The alarm is filled in only on success, so callers test
    // the result before they read its fields.
    auto alarm = [&](SScriptAlarm& a) {
        const std::int32_t level = ScriptRound(f1);
        return level >= 0 && level <= 4 && w && w->GetAlarm(level, a);
    };
    switch (node.id) {
    case 69:
        // For ordinary numbers this is equality, but a NaN on either side makes both comparisons
        // false and the result 1. Writing it as f1 == f2 would turn that into 0.
        return Bool(!(f1 < f2 || f1 > f2));
    case 70:
        // Less-than in negated form, so a NaN operand gives 1; id 71 gives 0 for the same
        // operands.
        return Bool(!(f1 >= f2));
    case 71:
        return Bool(f1 > f2);
    case 72:
        return Bool(S(node, 0) == S(node, 1));
    case 73:
        return f1 + f2;
    case 74:
        return f1 - f2;
    case 75:
        return f1 * f2;
    case 76:
        return f1 / f2;
    case 77:
        return Bool(!(f1 < 0.0f || f1 > 0.0f));
    case 79:
    case 80:
    case 81:
    case 82:
        // The ids are consecutive and select the index: 79 reads v[0], 81 reads v[2].
        return stat(node.id - 79);
    case 83: {
        float x2 = 0, y2 = 0;
        if (!position(o1, x, y) || !position(O(node, 1), x2, y2))
            return kFarAway;
        // Distance in the plane, without height: from (0, 0) to (3, 4) it is 5.
        return std::sqrt((x - x2) * (x - x2) + (y - y2) * (y - y2));
    }
    case 84:
        if (!position(o1, x, y))
            return kFarAway;
        return std::sqrt((x - f1) * (x - f1) + (y - f2) * (y - f2));
    case 85:
        return position(o1, x, y) ? x : 0.0f;
    case 86:
        return position(o1, x, y) ? y : 0.0f;
    case 87:
        return o1 && w ? w->GetObjectZ(o1) : 0.0f;
    case 88:
        return G(node, 0) ? static_cast<float>(G(node, 0)->GetSize()) : 0.0f;
    case 92:
        return Bool(G(node, 0) && o1 && G(node, 0)->Contains(o1));
    case 95:
        // Scales a 32-bit draw to the range from 0 to f1. As a float the divisor becomes
        // 4294967296 and the largest draws round to the same value, so f1 itself can come out.
        return static_cast<float>(IsaacNextRandom()) * f1 / 4294967295.0f;
    case 96: {
        const std::int32_t a = ScriptTrunc(f1), b = ScriptTrunc(f2);
        if (a < 0 || a > 31 || b < 0 || b > 31 || !w)
            return 0.0f;
        const std::int32_t relation = w->GetRelation(a, b);
        // Relation 2 maps to -1 and 0 maps to 1. Any other relation gives 0, as do side numbers
        // outside 0 to 31.
        return relation == 2 ? -1.0f : relation == 0 ? 1.0f : 0.0f;
    }
    case 97: {
        if (!IsUnit(o1) || !w)
            return 0.0f;
        // Masking keeps the shift count within 0 to 31, since a shift by 32 or more is undefined.
        // 33 selects bit 1 and -1 selects bit 31. The result is 1 only if the bit is set in both
        // masks.
        const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(ScriptTrunc(f1)) & 31u);
        return Bool((w->GetEnemyMask(o1) & bit) && (w->GetTargetMask(o1) & bit));
    }
    case 99:
    case 100: {
        float v[4];
        bool dead = false;
        // A failed lookup gives 0 for both ids, so 100 is not simply the opposite of 99: an object
        // without these values counts as neither.
        if (!o1 || !w || !w->GetHalfStats(o1, v[0], v[1], v[2], v[3], dead))
            return 0.0f;
        return Bool(node.id == 99 ? !dead : dead);
    }
    case 101:
        return IsUnit(o1) && w ? static_cast<float>(w->GetSide(o1)) : 0.0f;
    case 102:
        return o1 ? static_cast<float>(o1->GetKey()) : 0.0f;
    case 103: {
        SScriptAlarm a;
        return Bool(alarm(a) && a.set);
    }
    case 139: {
        SScriptAlarm a;
        return alarm(a) ? static_cast<float>(a.tick) : 0.0f;
    }
    case 140: {
        SScriptAlarm a;
        return alarm(a) ? a.x : 0.0f;
    }
    case 141: {
        SScriptAlarm a;
        return alarm(a) ? a.y : 0.0f;
    }
    case 104:
    case 105:
    case 106:
        return Quantify(*this, node, locals);
    case 124:
        return Bool(w && w->HaveQuestItem(ScriptTrunc(f1), ScriptTrunc(f2)));
    case 128:
        if (!w)
            return 0.0f;
        // On the host the name alone selects the variable and f1 is ignored. Elsewhere f1 is the
        // player whose party variable is read, and that player must exist.
        if (w->IsNetworkHost())
            return w->GetSessionVariable(S(node, 0));
        return w->HasPlayer(ScriptTrunc(f1)) ? w->GetPartyVariable(ScriptTrunc(f1), S(node, 0)) : 0.0f;
    case 143:
        return IsUnit(o1) && w ? static_cast<float>(w->GetAIClass(o1)) : -1.0f;
    case 144:
        return o1 && o1->GetClassCode() == kClassLever && w ? static_cast<float>(w->GetLeverState(o1)) : 0.0f;
    case 153:
        // position succeeds only when w is set, so w needs no test of its own here.
        return Bool(position(o1, x, y) && w->IsWater(x, y));
    case 162:
        return Bool(w && w->IsCameraPlaying());
    case 170:
        return w ? w->GetNightLevel() : 0.0f;
    case 177:
        // Ids 177 and 178 test for states 2 and 0. They are not opposites: with any other state,
        // or without a world, both give 0.
        return Bool(w && w->GetDangerState(ScriptTrunc(f1)) == 2);
    case 178:
        return Bool(w && w->GetDangerState(ScriptTrunc(f1)) == 0);
    case 181:
        return w ? w->GetWorldTime() : 0.0f;
    case 187:
        // Arguments 0 and 1 are the point, 2 and 3 the low corner, 4 and 5 the high corner, edges
        // included. Id 188 takes the point from an object, so its corners start at argument 0.
        return Bool(F(node, 2) <= f1 && f1 <= F(node, 4) && F(node, 3) <= f2 && f2 <= F(node, 5));
    case 188:
        return Bool(position(o1, x, y) && f1 <= x && x <= F(node, 2) && f2 <= y && y <= F(node, 3));
    case 189:
        return w ? w->GroundHeight(f1, f2) : 0.0f;
    case 190:
        return w ? w->SurfaceHeight(f1, f2) : 0.0f;
    case 191:
    case 192: {
        if (!o1 || !w)
            return 0.0f;
        // The sum is formed in 64 bits and then clamped, because tick and offset together may
        // leave the int32 range: 2147483647 plus 10 stays 2147483647 instead of wrapping.
        const std::int64_t tick = static_cast<std::int64_t>(w->GetTick()) + ScriptRound(f1);
        const auto clamped = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(tick, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
        if (!w->PredictPosition(o1, clamped, x, y))
            return 0.0f;
        return node.id == 191 ? x : y;
    }
    case 197: {
        const CScriptArea* area = GetArea(ScriptRound(f1));
        if (!area)
            return 0.0f;
        const float px = f2, py = F(node, 2);
        for (const CScriptArea::Shape& s : area->shapes) {
            // Kind 0 is a circle whose third value is the squared radius, edge excluded. With
            // centre (0, 0) and value 25, point (3, 3) gives 18 and is inside, while (3, 4) gives
            // 25 and is outside. Other kinds are rectangles, low corner then high corner, edges
            // included.
            if (s.kind == 0) {
                const float dx = px - s.values[0], dy = py - s.values[1];
                if (dx * dx + dy * dy < s.values[2])
                    return 1.0f;
            } else if (s.values[0] <= px && px <= s.values[2] && s.values[1] <= py && py <= s.values[3]) {
                return 1.0f;
            }
        }
        return 0.0f;
    }
    case 209:
        // One less than the living heroes: three give 2. An absent player gives 0, the same as a
        // single living hero.
        return w && w->HasPlayer(ScriptTrunc(f1)) ? static_cast<float>(w->GetLivingHeroCount(ScriptTrunc(f1)) - 1)
                                                  : 0.0f;
    case 225:
        return w && w->HasPlayer(ScriptTrunc(f1)) ? static_cast<float>(w->GetLootCount(ScriptTrunc(f1))) : 0.0f;
    case 226:
        return w && w->HasPlayer(ScriptTrunc(f1)) ? static_cast<float>(w->GetMoney(ScriptTrunc(f1))) : 0.0f;
    case 227:
        // A missing object counts as having this flag, whereas id 230 gives 0 for one.
        return o1 ? Bool(o1->GetFlags() & 0x100000) : 1.0f;
    case 229:
        return Bool(o1 && w && w->IsVisibleToFirstPlayer(o1));
    case 230:
        return Bool(o1 && (o1->GetFlags() & 0x800000));
    default:
        ConsoleLog << "Function does not return float at SSCCmd::CalcFunction" << std::endl;
        return 0.0f;
    }
}

// The result lives in a tempObjects_ slot and the pointer returned is never null. When nothing is
// found, the reference is attached to null, so callers must test the reference, not the pointer.
CObjectRef* CScript::CalcObjectFunction(SSCCmd& node, CScriptVarSet* locals) {
    PrepareNode(node, locals);
    // The slot is added after PrepareNode, so any slots that preparing the arguments adds come
    // before it and back() is this call's own.
    tempObjects_.emplace_back();
    CObjectRef& out = tempObjects_.back();
    IScriptWorld* w = world_;
    const float f1 = F(node, 0);
    CBaseObject* found = nullptr;
    switch (node.id) {
    case 78: {
        const std::int32_t id = ScriptTrunc(f1);
        found = w ? w->FindObject(id) : nullptr;
        if (!found)
            DebugTrace("Object with ID %d not found in function \"%s\".\n", id, GetKeywordName(node.id));
        break;
    }
    case 133:
        found = w ? w->FindObject(NameToObjectId(S(node, 0))) : nullptr;
        if (!found)
            DebugTrace("Object with name %s not found in function \"%s\".\n", S(node, 0).c_str(),
                       GetKeywordName(node.id));
        break;
    case 171: {
        std::int32_t id = 0;
        // Text that is not a whole number and a number without an object both end as null, with
        // the same trace.
        found = w && ParseObjectId(S(node, 0), id) ? w->FindObject(id) : nullptr;
        if (!found)
            DebugTrace("Object with ID %s not found in function \"%s\".\n", S(node, 0).c_str(),
                       GetKeywordName(node.id));
        break;
    }
    case 180: {
        const std::int32_t index = ScriptRound(F(node, 1));
        if (w && w->HasPlayer(ScriptTrunc(f1)) && index >= 0)
            found = w->GetHeroUnit(ScriptTrunc(f1), index);
        break;
    }
    case 228:
        if (w) {
            found = w->GetLeader();
            if (!found)
                found = w->FindObject(NameToObjectId("Hero"));
        }
        break;
    default:
        ConsoleLog << "Function does not return object at SSCCmd::CalcFunction" << std::endl;
        break;
    }
    out.Attach(found);
    return &out;
}

CScriptGroup* CScript::CalcGroupFunction(SSCCmd& node, CScriptVarSet* locals) {
    PrepareNode(node, locals);
    tempGroups_.emplace_back();
    CScriptGroup& out = tempGroups_.back();
    IScriptWorld* w = world_;
    // Stands in for missing group arguments, so a union with one is just the other group. All
    // calls share it, so it must stay unmodified.
    static const CObjectSet empty;
    const CObjectSet& g1 = G(node, 0) ? *G(node, 0) : empty;
    const CObjectSet& g2 = G(node, 1) ? *G(node, 1) : empty;
    switch (node.id) {
    case 89:
        out.Union(g1, g2);
        break;
    case 90:
        out.Difference(g1, g2);
        break;
    case 91:
        out.Intersection(g1, g2);
        break;
    case 93:
        if (w && IsUnit(O(node, 0)))
            w->GetSeen(O(node, 0), out);
        break;
    case 94:
        if (w) {
            for (int i = 0; i < g1.GetSize(); ++i) {
                CBaseObject* element = g1.GetAt(i);
                if (!IsUnit(element))
                    continue;
                // A fresh set per unit keeps one unit's view apart from the next. The running
                // union uses out as both operand and target, which Union has to allow.
                CScriptGroup seen;
                w->GetSeen(element, seen);
                out.Union(out, seen);
            }
        }
        break;
    case 98:
        if (w)
            w->GetSideUnits(ScriptTrunc(F(node, 0)), out);
        break;
    case 165:
        if (w && w->HasPlayer(ScriptTrunc(F(node, 0))))
            w->GetPlayerView(ScriptTrunc(F(node, 0)), out);
        break;
    default:
        ConsoleLog << "Function does not return group at SSCCmd::CalcFunction" << std::endl;
        break;
    }
    return &out;
}
