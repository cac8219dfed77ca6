// Script commands: flow, variables, units and their brains, levers, sides,
// areas and quests. A command either lets its thread go on or makes it wait;
// missing objects, players and unknown names are ignored, and a script never
// ends the program.
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/stream.h"
#include "script/keyword_table.h"
#include "script/script_args.h"
#include "script/script.h"
#include "script/script_world.h"
#include "services/log_channels.h"

using namespace scriptargs;

namespace {

CBaseObject* Unit(CBaseObject* object) {
    return object && object->GetClassCode() == kClassUnit ? object : nullptr;
}

void SetFlag(CBaseObject* object, std::int32_t bit, bool on) {
    object->SetFlags(on ? (object->GetFlags() | bit) : (object->GetFlags() & ~bit));
}

bool ValidSide(std::int32_t side) {
    return side >= 0 && side <= 31;
}

// The widest float has 39 digits before the point; with sign, point and six decimals that is 47
// characters, so the buffer is large enough and the error code needs no check. 0.5 gives 0.500000.
std::string FloatText(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

// Reads the node's slots as they stand, so PrepareNode has to have filled them first. True leaves
// the thread waiting on this statement; false lets it go on, which is also the answer for bad
// arguments and a missing world. A non-null brain implies a non-null world, which is why the cases
// testing brain use w directly.
bool CScript::Execute(CScriptThread& thread, SSCCmd& node) {
    IScriptWorld* w = world_;
    CBaseObject* o1 = O(node, 0);
    CBaseObject* o2 = O(node, 1);
    const float f1 = F(node, 0);
    const float f2 = F(node, 1);
    const float f3 = F(node, 2);
    CBaseObject* unit = Unit(o1);
    // The unit's brain, for the orders that need one.
    CBaseObject* brain = unit && w && w->HasBrain(unit) ? unit : nullptr;

    switch (node.id) {
    // ---- flow ----
    case 7: {
        // A negative sleepStart means the sleep has not begun; the first visit notes the tick and
        // later visits measure from it. With f1 at 2.5 the ties-to-even rounding gives 2, so a
        // sleep begun at tick 10 ends at tick 12. The mark goes back to -1 at the end, or the next
        // sleep would count from this one's start.
        if (thread.sleepStart < 0)
            thread.sleepStart = thread.ticks;
        const std::int64_t slept = static_cast<std::int64_t>(thread.ticks) - thread.sleepStart;
        if (slept >= ScriptRound(f1)) {
            thread.sleepStart = -1;
            return false;
        }
        return true;
    }
    case 9:
        // Measured against the thread's own tick count rather than from a mark, so it does not
        // wait at all when that count has already been reached.
        return thread.ticks < ScriptRound(f1);
    case 222:
        return f1 == 0.0f;
    case 185:
        return brain && w->GetActionState(brain) != 0;
    case kCommandFor:
    case kCommandForIf: {
        CObjectSet* group = G(node, 0);
        if (!group)
            return false;
        CObjectRef* variable = node.objectVars.empty() ? nullptr : node.objectVars[0];
        SSCCall* condition = nullptr;
        if (node.id == kCommandForIf)
            for (SSCCall& call : node.nestedCalls)
                if (call.type == kTypeFloat && call.node) {
                    condition = &call;
                    break;
                }
        const std::uint32_t epoch = globalsEpoch_;
        ++loopDepth_;
        // Walks from the last index down, so removing the current element does not make the loop
        // skip those still to come. If the body cuts five elements to two during the pass for
        // index 4, the next index 3 is clamped to 1. The budget is tested before each pass and
        // ends the loop early.
        for (int i = group->GetSize() - 1; i >= 0 && !OverBudget(); --i) {
            // The body may have shrunk the group.
            if (i >= group->GetSize())
                i = group->GetSize() - 1;
            if (i < 0)
                break;
            CBaseObject* element = group->GetAt(i);
            if (variable)
                variable->Attach(element);
            if (node.id == kCommandForIf) {
                // Evaluated anew for each element, after the loop variable was attached, since the
                // condition may read it. Without a nested call the value f1 read before the loop
                // decides for all elements alike.
                const float value = condition ? CalcFunction(*condition->node, &thread.locals) : f1;
                if (value == 0.0f)
                    continue;
            }
            // The body borrows this thread: block, position and clocks are swapped out, while
            // locals and killTarget stay shared. RunThread's result is not used and the saved
            // position is put back, so a body that waits gives up the rest of that pass and is not
            // resumed.
            CScriptBlock* const block = thread.block;
            const std::int32_t pc = thread.pc, ticks = thread.ticks, sleepStart = thread.sleepStart;
            thread.block = node.body;
            thread.pc = 0;
            thread.ticks = 0;
            thread.sleepStart = -1;
            RunThread(thread);
            thread.block = block;
            thread.pc = pc;
            thread.ticks = ticks;
            thread.sleepStart = sleepStart;
            // A body that compiled a text may have moved the globals this
            // loop's slots point into.
            if (epoch != globalsEpoch_)
                break;
        }
        --loopDepth_;
        return false;
    }
    // Sets the flag and nothing more: this thread goes on with its next statement.
    case kCommandKillScript:
        if (!thread.killTarget) {
            ConsoleLog << "KillScript command not allowed here" << std::endl;
            return false;
        }
        *thread.killTarget = 1;
        return false;
    case kNodeScriptCall: {
        const std::int32_t index = ScriptTrunc(f1);
        if (index < 0 || static_cast<std::size_t>(index) >= scripts_.size())
            return false;
        const SSCScript& script = scripts_[static_cast<std::size_t>(index)];
        const CScriptVarSet& p = script.parameters;
        // Float and string slot 0 do not belong to the parameters (float 0 is the script index),
        // so those lists must be one longer; two float parameters need three floats. Object and
        // group slots match one to one. The check keeps the direct indexing below within the
        // node's lists.
        const char* wrong = node.floats.size() != p.floats.size() + 1     ? "float"
                            : node.strings.size() != p.strings.size() + 1 ? "string"
                            : node.objects.size() != p.objects.size()     ? "object"
                            : node.groups.size() != p.groups.size()       ? "group"
                                                                          : nullptr;
        if (wrong) {
            ConsoleLog << "Wrong number of script " << script.name << " " << wrong << " parameters" << std::endl;
            return false;
        }
        SSCScript* instance = AddInstance(index);
        if (!instance)
            return false;
        CScriptVarSet& params = instance->parameters;
        for (std::size_t i = 0; i < params.floats.size(); ++i)
            params.floats[i] = node.floats[i + 1];
        for (std::size_t i = 0; i < params.strings.size(); ++i)
            params.strings[i] = node.strings[i + 1];
        for (std::size_t i = 0; i < params.objects.size(); ++i)
            params.objects[i].Attach(O(node, i));
        for (std::size_t i = 0; i < params.groups.size(); ++i) {
            if (G(node, i))
                params.groups[i].Assign(*G(node, i));
            else
                params.groups[i].Clear();
        }
        return false;
    }
    case 10:
        return false;

    // ---- variables and groups ----
    case kNodeAssign: {
        // Slot 0 is the index within one list of globals and slot 1 picks the list: 0 float, 1
        // string, 2 object, 3 group. Values 4, 0, 2.5 put 2.5 into float global 4. An index past
        // the list is ignored, and the negative test must come before the unsigned cast.
        const std::int32_t index = ScriptTrunc(f1);
        if (index < 0)
            return false;
        const auto i = static_cast<std::size_t>(index);
        switch (ScriptTrunc(f2)) {
        case 0:
            if (i < globals_.floats.size())
                globals_.floats[i] = f3;
            break;
        case 1:
            if (i < globals_.strings.size())
                globals_.strings[i] = S(node, 0);
            break;
        case 2:
            if (i < globals_.objects.size())
                globals_.objects[i].Attach(o1);
            break;
        case 3:
            if (i < globals_.groups.size()) {
                if (G(node, 0))
                    globals_.groups[i].Assign(*G(node, 0));
                else
                    globals_.groups[i].Clear();
            }
            break;
        default:
            break;
        }
        return false;
    }
    case 34:
        if (G(node, 0))
            G(node, 0)->Insert(o1);
        return false;
    case 35:
        if (G(node, 0) && o1)
            G(node, 0)->Remove(o1);
        return false;
    case 125:
        ConsoleLog << FloatText(f1) << std::endl;
        return false;
    case 126:
        ConsoleLog << S(node, 0) << std::endl;
        return false;
    case 127:
    case 152: {
        if (!w)
            return false;
        float value = F(node, 1);
        const std::string& name = S(node, 0);
        const std::int32_t player = ScriptTrunc(f1);
        const bool session = w->IsNetworkHost();
        if (!session && !w->HasPlayer(player))
            return false;
        if (node.id == 152) {
            // Keeps the larger value: with 5 stored, 8 is written, while 3 or 5 ends here and
            // nothing is sent.
            const float stored = session ? w->GetSessionVariable(name) : w->GetPartyVariable(player, name);
            value = std::max(stored, value);
            if (value == stored)
                return false;
        }
        if (session)
            w->SetSessionVariable(name, value);
        else
            w->SendPartyVariable(player, name, value);
        return false;
    }
    case 130:
        if (!w)
            return false;
        if (w->IsNetworkHost())
            w->DeleteSessionVariable(S(node, 0));
        else if (w->HasPlayer(ScriptTrunc(f1)))
            w->DeletePartyVariable(ScriptTrunc(f1), S(node, 0));
        return false;

    // ---- unit movement, stance and orders ----
    case 2:
        if (brain)
            w->MoveTo(brain, f1, f2);
        return false;
    case 4: {
        float x = 0, y = 0, z = 0;
        if (brain && o2 && w->GetPosition(o2, x, y, z))
            w->MoveTo(brain, x, y);
        return false;
    }
    case 3: {
        float x = 0, y = 0, z = 0;
        // RotateTo gets a direction, not a point: the offset from the unit to the target at height
        // 0. From (10, 10, 2) toward (13, 14) that is (3, 4, -2).
        if (brain && w->GetPosition(brain, x, y, z))
            w->RotateTo(brain, f1 - x, f2 - y, -z);
        return false;
    }
    case 59:
        if (brain)
            w->ApproachObject(brain, o2);
        return false;
    case 60:
        if (brain && o2)
            w->AttackTarget(brain, o2);
        return false;
    case 61:
        if (brain)
            w->UseAtPoint(brain, f1, f2, w->GroundHeight(f1, f2));
        return false;
    case 51:
        if (brain)
            w->SetGuardBehaviour(brain, f1, f2, f3);
        return false;
    case 148:
        if (brain)
            w->SetSentryBehaviour(brain, f1, f2);
        return false;
    case 52:
        if (brain) {
            w->ResetBrain(brain);
            w->StopAction(brain);
        }
        return false;
    case 232:
        if (brain)
            w->RebuildMotivations(brain);
        return false;
    case 27:
        if (unit && w)
            w->PlayAnimation(unit, S(node, 0));
        return false;
    case 62:
    case 63:
    case 64:
    case 65:
    case 201: {
        // Ids 62 to 65 index this table, giving 1, 2, 2 and 3. 201 is tested first, since 201 - 62
        // would be far outside it.
        static constexpr std::int32_t postures[] = {1, 2, 2, 3};
        if (unit && w)
            w->SetPosture(unit, node.id == 201 ? 0 : postures[node.id - 62]);
        return false;
    }
    case 176:
        if (unit && w)
            w->Rest(unit);
        return false;

    // ---- motivations ----
    case 36:
        if (brain)
            w->ResetBrain(brain);
        return false;
    case 37:
    case 38:
    case 39:
    case 40:
    case 45:
    case 46:
    case 47:
    case 48:
    case 199:
    case 202: {
        if (!brain)
            return false;
        SScriptMotivation m;
        m.x = f1;
        m.y = f2;
        switch (node.id) {
        case 37:
            m.kind = SScriptMotivation::Sentry;
            break;
        case 38:
        case 39:
            m.kind = SScriptMotivation::Guard;
            m.radius = f3;
            // Only 39 brings a fourth float; 38 passes -1 in its place.
            m.stay = node.id == 39 ? F(node, 3) : -1.0f;
            break;
        case 40:
            m.kind = SScriptMotivation::Patrol;
            break;
        case 45:
        case 46:
            m.kind = SScriptMotivation::Aggression;
            m.mode = node.id == 46 ? 1 : 0;
            break;
        case 47:
            m.kind = SScriptMotivation::Suspection;
            break;
        case 48:
            m.kind = SScriptMotivation::CorpseWatcher;
            break;
        case 199:
            m.kind = SScriptMotivation::Fear;
            m.mode = f1 != 0.0f ? 1 : 0;
            break;
        default:
            if (!o2)
                return false;
            m.kind = SScriptMotivation::Follow;
            m.target = o2;
            break;
        }
        // Only 37, 38 and 39 carry a point in their first two floats. The others get zeros, so
        // that 199's mode in f1, for one, is not passed on as a coordinate.
        if (node.id != 37 && node.id != 38 && node.id != 39)
            m.x = m.y = 0.0f;
        w->AddMotivation(brain, m);
        return false;
    }
    case 41:
        if (brain)
            w->ClearPatrol(brain);
        return false;
    case 42:
        // Moves each coordinate to a quarter or three quarters of a whole unit: 3.2 doubles to
        // 6.4, rounds to 6 and gives 3.25, while 3.3 becomes 3.75.
        if (brain)
            w->AddPatrolPoint(brain, (std::nearbyint(2.0f * f1) + 0.5f) / 2.0f, (std::nearbyint(2.0f * f2) + 0.5f) / 2.0f);
        return false;
    case 43:
        if (brain) {
            std::uint32_t bits = 0;
            // The third float travels as its raw bit pattern, not as a converted number: 1.0
            // arrives as 0x3F800000.
            std::memcpy(&bits, &f3, sizeof bits);
            w->AddPatrolLook(brain, f1, f2, bits);
        }
        return false;
    case 44:
    case 200:
    case 49: {
        if (!brain)
            return false;
        auto add = [&](SScriptMotivation::Kind kind, std::int32_t mode) {
            SScriptMotivation m;
            m.kind = kind;
            m.mode = mode;
            w->AddMotivation(brain, m);
        };
        if (node.id == 49) {
            w->ResetBrain(brain);
            add(SScriptMotivation::Player, 0);
            w->StopAction(brain);
            return false;
        }
        if (node.id == 44) {
            add(SScriptMotivation::Aggression, 0);
            add(SScriptMotivation::Suspection, 0);
            add(SScriptMotivation::CorpseWatcher, 0);
            return false;
        }
        // Runs before the level is checked, so a level outside 0 to 3 removes these kinds and adds
        // nothing.
        for (std::int32_t kind : {3, 4, 5, 7})
            w->RemoveMotivationsOfKind(brain, kind);
        const std::int32_t level = ScriptRound(f1);
        if (level < 0 || level > 3)
            return false;
        // Levels 0 and 1 add no aggression, 2 adds it with mode 1 and 3 with mode 0. Fear gets
        // mode 1 at level 0 only; Suspection and CorpseWatcher are added at all four levels.
        if (level >= 2)
            add(SScriptMotivation::Aggression, level == 2 ? 1 : 0);
        add(SScriptMotivation::Fear, level == 0 ? 1 : 0);
        add(SScriptMotivation::Suspection, 0);
        add(SScriptMotivation::CorpseWatcher, 0);
        return false;
    }

    // ---- sides and control ----
    case 54: {
        const std::int32_t side = ScriptTrunc(f1);
        if (unit && w && ValidSide(side)) {
            w->SetEnemySides(unit, w->GetHostileMask(side));
            w->SetSide(unit, side);
        }
        return false;
    }
    case 56:
        // Adds one side to the mask and keeps the rest. The & 31 holds the shift below 32, where
        // it would be undefined: 33 sets bit 1.
        if (unit && w)
            w->SetEnemySides(unit, w->GetEnemyMask(unit) | (1u << (static_cast<std::uint32_t>(ScriptTrunc(f1)) & 31u)));
        return false;
    case 55: {
        const std::int32_t a = ScriptTrunc(f1), b = ScriptTrunc(f2);
        // Only the sign of f3 counts: positive gives 0, negative 2, and zero 1.
        if (w && ValidSide(a) && ValidSide(b))
            w->SetRelation(a, b, f3 > 0.0f ? 0 : f3 < 0.0f ? 2 : 1);
        return false;
    }
    case 131:
        if (w && unit && w->HasPlayer(ScriptTrunc(f1)))
            w->SetController(unit, ScriptTrunc(f1));
        return false;
    case 132:
        if (w && unit)
            w->SetController(unit, -1);
        return false;

    // ---- damage, flags and position ----
    case 53:
        // Takes any object, not just units. Every factor is 1 and the damage about a hundredth of
        // the largest float, so a multiplication by these factors stays finite.
        if (w && o1) {
            SScriptHit hit;
            std::fill(std::begin(hit.factors), std::end(hit.factors), 1.0f);
            hit.attackSkill = hit.damage = 3.4028236e36f;
            hit.location = 6;
            w->Hit(o1, hit);
        }
        return false;
    case 68:
        if (w && unit) {
            SScriptHit hit;
            hit.factors[5] = 1.0f;
            hit.attackSkill = 100.0f;
            hit.damage = f1;
            hit.location = 1;
            w->Attacked(unit, hit);
        }
        return false;
    case 50:
        if (unit)
            SetFlag(unit, 0x800000, f1 != 0.0f);
        return false;
    case 149:
        // Case 204 below writes the same bit with the opposite sense: here a non-zero value sets
        // it, there zero does.
        if (o1)
            SetFlag(o1, 0x80000, f1 != 0.0f);
        return false;
    case 194:
        if (o1)
            SetFlag(o1, 0x10000, f1 != 0.0f);
        return false;
    case 142:
    case 173:
        if (w && o1)
            w->MoveObject(o1, f1, f2, f3, node.id == 173);
        return false;
    case 67: {
        const std::int32_t level = ScriptTrunc(f1);
        if (w && level >= 0 && level <= 4)
            w->InvokeAlarm(level, f2, f3);
        return false;
    }

    // ---- levers ----
    case 145:
    case 158:
    case 204:
    case 172: {
        if (!w || !o1 || o1->GetClassCode() != kClassLever)
            return false;
        if (node.id == 145 || node.id == 158) {
            w->SwitchLever(o1, ScriptTrunc(f1), node.id == 145 ? -10.0f : f2);
        } else if (node.id == 204) {
            SetFlag(o1, 0x80000, f1 == 0.0f);
            w->MarkChanged(o1, 5);
        } else {
            std::uint32_t flags = 0;
            // Floats 2 to 5 become bits 0 to 3: 1, 0, 1, 0 gives 5.
            for (std::size_t i = 0; i < 4; ++i)
                if (F(node, 2 + i) != 0.0f)
                    flags |= 1u << i;
            w->SetScience(o1, ScriptTrunc(f1), ScriptTrunc(f2), flags);
            w->MarkChanged(o1, 5);
        }
        return false;
    }

    // ---- skills, items and spells of units ----
    case 205: {
        if (!unit || !w)
            return false;
        // The position in this table is the skill number handed to RaiseSkill, so reordering it
        // would raise other skills. "science" is not in it and goes as -1, and an unknown name
        // does nothing.
        static constexpr const char* names[] = {"melee",   "archery", "backstab", "elemental",
                                                "sense",   "astral",  "stealth",  "awareness"};
        std::string name = S(node, 0);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        // Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
        const auto points = static_cast<std::uint8_t>(static_cast<std::uint32_t>(ScriptTrunc(f1)) & 0xFFu);
        if (name == "science") {
            w->RaiseSkill(unit, -1, points);
            return false;
        }
        for (std::int32_t i = 0; i < 8; ++i)
            if (name == names[i])
                w->RaiseSkill(unit, i, points);
        return false;
    }
    case 206:
    case 207:
    case 208:
        if (unit && w)
            w->RaiseAttribute(unit, node.id - 206, ScriptTrunc(f1));
        return false;
    case 175:
        if (unit && w)
            w->GiveUnitQuestItem(unit, S(node, 0));
        return false;
    case 174:
        if (unit && w)
            w->RemoveQuestItem(unit, ScriptTrunc(f1));
        return false;
    case 179:
        if (unit && w)
            w->GiveUnitSpell(unit, S(node, 0));
        return false;
    case 168:
        if (w)
            w->CastSpell(S(node, 0), f1, f2, f3, F(node, 3), nullptr);
        return false;
    case 169: {
        float x = 0, y = 0, z = 0;
        // The object's x and y take the place of the third and fourth floats of 168, and the
        // object itself goes along; without a position nothing is cast.
        if (w && o1 && w->GetPosition(o1, x, y, z))
            w->CastSpell(S(node, 0), f1, f2, x, y, o1);
        return false;
    }
    case 66:
        return false;

    // ---- areas ----
    case 195:
    case 196: {
        CScriptArea* area = GetArea(ScriptRound(f1));
        if (!area)
            return false;
        if (area->shapes.size() >= kMaxAreaShapes) {
            ConsoleLog << "Script area " << area->number << " holds " << kMaxAreaShapes
                       << " shapes: shape not added" << std::endl;
            return false;
        }
        CScriptArea::Shape shape;
        if (node.id == 195) {
            shape.kind = 1;
            shape.values[0] = f2;
            shape.values[1] = f3;
            shape.values[2] = F(node, 3);
            shape.values[3] = F(node, 4);
        } else {
            shape.kind = 0;
            shape.values[0] = f2;
            shape.values[1] = f3;
            // The radius is stored squared, as CScriptArea wants it: 3 becomes 9, and a negative
            // radius counts as its positive. The fourth value stays 0.
            shape.values[2] = F(node, 3) * F(node, 3);
        }
        area->shapes.push_back(shape);
        return false;
    }
    case 198:
        DeleteArea(ScriptRound(f1));
        return false;

    // ---- quests ----
    case 213: {
        // The quest is shared by all programs, so this discards objectives another program may
        // have been collecting.
        SScriptQuest& quest = ScriptQuest();
        quest.objectives.clear();
        quest.name = S(node, 0);
        return false;
    }
    case 215:
    case 221:
        ScriptQuest().objectives.push_back({node.id, std::string(), f1});
        return false;
    case 216:
    case 217:
    case 218:
    case 219:
    case 220: {
        const std::string& text = S(node, 0);
        // The text later becomes part of generated source, so it must be exactly one expression: a
        // group for 219, an object for the other four. A refused one is logged and the quest keeps
        // its earlier objectives.
        if (!CheckExpression(text, node.id == 219 ? kTypeGroup : kTypeObject)) {
            ConsoleLog << "Quest objective refused: \"" << text << "\" is not one "
                       << (node.id == 219 ? "group" : "object") << " expression" << std::endl;
            return false;
        }
        ScriptQuest().objectives.push_back({node.id, text, node.id == 220 ? f1 : 0.0f});
        return false;
    }
    case 214:
        // Compiles into the running program, which may add globals; a loop around this command
        // sees that by the epoch and stops. A failed compile does not hold up the thread.
        CompileQuest();
        return false;
    case 159:
        if (w)
            w->QuestComplete(ScriptTrunc(f1), S(node, 0));
        return false;

    default:
        // Each executor answers false for ids it does not know, so they are tried in turn. The
        // last answer is dropped: an id that neither knows has no effect.
        if (!ExecuteSourceCommand(node))
            ExecutePlayerCommand(node);
        return false;
    }
}
