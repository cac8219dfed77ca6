// The program's tick: threads, running script instances and their sections,
// argument evaluation and the statement runner's loop. The commands
// themselves are in script_commands.cpp, the functions in
// script_functions.cpp.
#include <algorithm>
#include <cmath>
#include <limits>

#include "script/keyword_table.h"
#include "script/script.h"
#include "script/script_world.h"
#include "services/log_channels.h"

// Casting a float outside the int range is undefined in C++, so NaN becomes 0 and large values
// stop at the limits.
std::int32_t ScriptTrunc(float value) {
    if (std::isnan(value))
        return 0;
    // The literal rounds to 2147483648 as a float, the first value that no longer fits, so
    // equality belongs on this side.
    if (value >= 2147483647.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t ScriptRound(float value) {
    if (std::isnan(value))
        return 0;
    // Ties to even without a library call: adding and taking away 2^23 leaves
    // no fraction bits, so the sum rounds the way nearbyint does. Floats of
    // that size or more are whole already.
    if (std::fabs(value) < 8388608.0f) {
        // The shift takes the sign of the value, so negatives round the same way: 2.5 gives 2, 3.5
        // gives 4 and -2.5 gives -2. Build options that let the compiler reorder float arithmetic
        // could cancel the pair and lose the rounding.
        const float shift = std::copysign(8388608.0f, value);
        value = (value + shift) - shift;
    }
    return ScriptTrunc(value);
}

// ---- argument evaluation ----

namespace {

// Floats and strings are copied into the node, while objects and groups are bound by address into
// the set. The set's vectors must therefore not be resized while the node is in use.
void Bind(SSCCmd& node, const std::vector<SSCBinding>& bindings, CScriptVarSet* set) {
    for (const SSCBinding& b : bindings) {
        const auto slot = static_cast<std::size_t>(b.slot);
        const auto index = static_cast<std::size_t>(b.index);
        if (b.slot < 0 || b.index < 0 || !set)
            continue;
        // A saved program may name variables its sets do not hold: such a
        // slot keeps its neutral value.
        switch (b.type) {
        case kTypeFloat:
            if (slot < node.floats.size() && index < set->floats.size())
                node.floats[slot] = set->floats[index];
            break;
        case kTypeString:
            if (slot < node.strings.size() && index < set->strings.size())
                node.strings[slot] = set->strings[index];
            break;
        case kTypeObject:
            if (slot < node.objectVars.size() && index < set->objects.size()) {
                // Keeps the variable itself beside its current object, so a command can write back
                // through the slot.
                node.objectVars[slot] = &set->objects[index];
                node.objects[slot] = set->objects[index].Get();
            }
            break;
        case kTypeGroup:
            if (slot < node.groups.size() && index < set->groups.size())
                node.groups[slot] = &set->groups[index];
            break;
        default:
            ConsoleLog << "SSCCmd::SetParameters, unknown parameter type" << std::endl;
            break;
        }
    }
}

} // namespace

bool CScript::OverBudget() {
    // Work equal to the budget is still allowed. The message appears once per tick, as Segment
    // clears the flag along with the counter.
    if (work_ <= kWorkBudget)
        return false;
    if (!overBudgetLogged_) {
        overBudgetLogged_ = true;
        ConsoleLog << "Script work limit of " << kWorkBudget << " evaluations reached this tick" << std::endl;
    }
    return true;
}

// Fills the argument slots before a node runs: parameters, then globals, then nested calls, so a
// later source wins if two name the same slot. Float and string slots are not cleared, and those
// without a source keep the value already in the node.
void CScript::PrepareNode(SSCCmd& node, CScriptVarSet* locals) {
    ++work_;
    // Slots from an earlier evaluation may point at freed temporaries.
    if (!node.objects.empty()) {
        std::fill(node.objects.begin(), node.objects.end(), nullptr);
        node.objectVars.resize(node.objects.size());
        std::fill(node.objectVars.begin(), node.objectVars.end(), nullptr);
    }
    if (!node.groups.empty())
        std::fill(node.groups.begin(), node.groups.end(), nullptr);
    if (!node.paramBindings.empty())
        Bind(node, node.paramBindings, locals);
    if (!node.globalBindings.empty())
        Bind(node, node.globalBindings, &globals_);
    for (SSCCall& call : node.nestedCalls) {
        if (!call.node || call.slot < 0)
            continue;
        const auto slot = static_cast<std::size_t>(call.slot);
        switch (call.type) {
        case kTypeFloat: {
            const float value = CalcFunction(*call.node, locals);
            if (slot < node.floats.size())
                node.floats[slot] = value;
            break;
        }
        case kTypeObject: {
            CObjectRef* ref = CalcObjectFunction(*call.node, locals);
            // The function is evaluated even if its slot is out of range; only the result is then
            // dropped.
            if (slot < node.objects.size()) {
                node.objectVars[slot] = ref;
                node.objects[slot] = ref ? ref->Get() : nullptr;
            }
            break;
        }
        case kTypeGroup: {
            CScriptGroup* group = CalcGroupFunction(*call.node, locals);
            if (slot < node.groups.size())
                node.groups[slot] = group;
            break;
        }
        case kTypeString:
            ConsoleLog << "Function does not return string at SSCCmd::CalcFunction" << std::endl;
            break;
        default:
            ConsoleLog << "SSCCmd::CalcParameters, unknown function parameter type" << std::endl;
            break;
        }
    }
}

// ---- threads, instances, sections ----

bool CScript::RunThread(CScriptThread& thread) {
    ++thread.ticks;
    // False tells Segment to erase the thread. One that reaches its end in the loop below still
    // returns true, and is erased when the next pass finds pc past the last command.
    if (!thread.block || thread.pc < 0 || static_cast<std::size_t>(thread.pc) >= thread.block->commands.size())
        return false;
    thread.locals.PurgeRemoved();
    while (static_cast<std::size_t>(thread.pc) < thread.block->commands.size()) {
        // Stopping here leaves pc on a command not yet prepared, so the next tick resumes with it.
        if (OverBudget())
            break;
        SSCCmd& node = thread.block->commands[static_cast<std::size_t>(thread.pc)];
        PrepareNode(node, &thread.locals);
        // On a wait pc is not advanced here, and the arguments are worked out afresh when the
        // thread runs again.
        const bool wait = Execute(thread, node);
        FreeTemporaries();
        if (wait)
            break;
        ++thread.pc;
    }
    return true;
}

void CScript::RunThenBlock(CScriptBlock* block, SSCScript& instance) {
    if (!block)
        return;
    if (threads_.size() >= kMaxThreads) {
        ConsoleLog << "Script thread limit of " << kMaxThreads << " reached: section of " << instance.name
                   << " not started" << std::endl;
        return;
    }
    CScriptThread thread;
    thread.block = block;
    // The thread works on its own copy of the parameters, so it can go on after the instance is
    // erased.
    thread.locals = instance.parameters;
    thread.killTarget = &instance.finished;
    // The first run happens at once, and only a thread with commands left is stored. A block that
    // finishes here never enters the list.
    RunThread(thread);
    // The pointer leads into the instance, which may be gone before the thread's next run, so it
    // is valid for this first run only.
    thread.killTarget = nullptr;
    if (static_cast<std::size_t>(thread.pc) < block->commands.size())
        threads_.push_front(std::move(thread));
}

void CScript::EvaluateSection(const SSCSection& section, SSCScript& instance) {
    if (OverBudget())
        return;
    if (section.conditionBlock) {
        // All conditions must be non-zero, and the first zero ends the evaluation. A missing or
        // empty condition block counts as met, as in "if()then(...)".
        for (SSCCmd& condition : section.conditionBlock->commands) {
            const float value = CalcFunction(condition, &instance.parameters);
            FreeTemporaries();
            // The budget is checked again so that a condition that used it up does not start the
            // statements; the section is tried anew next tick.
            if (value == 0.0f || OverBudget())
                return;
        }
    }
    RunThenBlock(section.statementBlock, instance);
}

SSCScript* CScript::AddInstance(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= scripts_.size())
        return nullptr;
    if (instances_.size() >= kMaxInstances) {
        ConsoleLog << "Script instance limit of " << kMaxInstances << " reached: "
                   << scripts_[static_cast<std::size_t>(index)].name << " not started" << std::endl;
        return nullptr;
    }
    // The instance is a copy of the declared script with its own parameters. It goes to the head,
    // behind the walk in Segment, so one added during that walk is first evaluated on the next
    // tick.
    instances_.push_front(scripts_[static_cast<std::size_t>(index)]);
    instances_.front().finished = 0;
    return &instances_.front();
}

void CScript::Segment() {
    if (!ready_)
        return;
    work_ = 0;
    overBudgetLogged_ = false;
    // Threads started during this pass go to the head and wait for the next.
    for (auto it = threads_.begin(); it != threads_.end();) {
        if (!RunThread(*it))
            it = threads_.erase(it);
        else
            ++it;
    }
    for (auto it = instances_.begin(); it != instances_.end();) {
        SSCScript& instance = *it;
        instance.parameters.PurgeRemoved();
        bool finished = false;
        for (std::size_t s = 0; s < instance.sections.size(); ++s) {
            EvaluateSection(instance.sections[s], instance);
            // The statements just run can set this flag through killTarget. The remaining sections
            // are then skipped and the instance is erased, while threads it started carry on.
            if (instance.finished) {
                finished = true;
                break;
            }
        }
        if (finished)
            it = instances_.erase(it);
        else
            ++it;
    }
    globals_.PurgeRemoved();
    StepSources();
    FreeTemporaries();
}

void CScript::FreeTemporaries() {
    // Inside a loop nothing is freed, because slots of the enclosing command may still point at
    // temporaries.
    if (loopDepth_ != 0)
        return;
    if (!tempObjects_.empty())
        tempObjects_.clear();
    if (!tempGroups_.empty())
        tempGroups_.clear();
}

void CScript::PurgeRemoved() {
    for (CScriptThread& thread : threads_)
        thread.locals.PurgeRemoved();
    for (SSCScript& instance : instances_)
        instance.parameters.PurgeRemoved();
    globals_.PurgeRemoved();
}

void CScript::StopAll() {
    instances_.clear();
    threads_.clear();
}

void CScript::Restart() {
    StopAll();
    // Must come before FreeTemporaries, which does nothing while the depth is not zero.
    loopDepth_ = 0;
    FreeTemporaries();
    RemoveSources();
    // Only values are reset; the variables stay, so the global bindings of the world blocks
    // restarted below still match.
    globals_.ResetValues();
    for (const auto& block : worldBlocks_)
        StartThread(block.get());
}

// Finds the area or makes an empty one with that number. The result is null once kMaxAreas is
// reached, so callers have to check it.
CScriptArea* CScript::GetArea(std::int32_t number) {
    for (CScriptArea& area : areas_)
        if (area.number == number)
            return &area;
    if (areas_.size() >= kMaxAreas) {
        ConsoleLog << "Script area limit of " << kMaxAreas << " reached: area " << number << " not made" << std::endl;
        return nullptr;
    }
    areas_.emplace_back();
    areas_.back().number = number;
    return &areas_.back();
}

void CScript::DeleteArea(std::int32_t number) {
    // An unknown number removes nothing. A pointer GetArea returned for this number is dead
    // afterwards.
    std::erase_if(areas_, [number](const CScriptArea& area) { return area.number == number; });
}
