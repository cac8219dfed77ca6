/*
 * Turns a compiled script program into stream records and reads it back. The Save methods put a
 * count ahead of each list and replace pointers with block numbers or object keys, and
 * SSCRecordReader reads the same fields in the same order, so a change on one side needs its twin
 * on the other. Nodes recurse through their nested calls on both sides. Block pointers cannot be
 * restored while reading: the reader gathers body and section numbers, and the caller links them
 * after all blocks are read. Variable sets keep values and names in parallel vectors, and bindings
 * refer to variables by index, so positions must stay stable.
 */
#include "script/script_records.h"

#include <algorithm>

#include "foundation/base_object.h"
#include "foundation/stream.h"
#include "script/keyword_table.h"
#include "script/script_lexer.h"

namespace {

// Slots without contents in the stream (object and group slots) cost no
// bytes, so their counts get a fixed bound instead of the bytes left.
constexpr std::int32_t kMaxEmptySlots = 4096;

// The extra byte is the closing zero, the only end mark ReadText has. A text must not hold a zero
// of its own, or the reader would stop there and take the rest for the next field.
void WriteText(CStream& stream, const std::string& text) {
    stream.Write(text.c_str(), static_cast<int>(text.size()) + 1);
}

// Lives at namespace scope because NameAt hands out a reference to it.
const std::string kNoName;

// A name list may be shorter than its value list; the missing name is saved as an empty text, so
// each value still has its name field in the record.
const std::string& NameAt(const std::vector<std::string>& names, std::size_t i) {
    return i < names.size() ? names[i] : kNoName;
}

} // namespace

// Copies the whole call tree: the node is owned, so copying it copies its own nested calls in
// turn. Loop bodies inside stay shared, since SSCCmd holds them by plain pointer.
SSCCall::SSCCall(const SSCCall& other)
    : type(other.type), slot(other.slot), node(other.node ? std::make_unique<SSCCmd>(*other.node) : nullptr) {
}

SSCCall& SSCCall::operator=(const SSCCall& other) {
    if (this != &other) {
        type = other.type;
        slot = other.slot;
        node = other.node ? std::make_unique<SSCCmd>(*other.node) : nullptr;
    }
    return *this;
}

// Defined here because the header declares SSCCall while SSCCmd is still incomplete, and
// unique_ptr needs the full type to delete the node.
SSCCall::~SSCCall() = default;

void SSCCmd::Reset() {
    id = 0;
    floats.clear();
    strings.clear();
    objects.clear();
    groups.clear();
    objectVars.clear();
    paramBindings.clear();
    globalBindings.clear();
    nestedCalls.clear();
    // Only the link is dropped; the body block belongs to someone else.
    body = nullptr;
}

void SSCCmd::Save(CStream& stream) const {
    stream.WriteInt32(id);
    stream.WriteInt32(static_cast<std::int32_t>(floats.size()));
    for (float f : floats)
        stream.WriteFloat(f);
    stream.WriteInt32(static_cast<std::int32_t>(strings.size()));
    for (const std::string& s : strings)
        WriteText(stream, s);
    // For objects and groups only the number of slots is saved. Their pointers are filled on each
    // evaluation, so the loader recreates the slots as nulls.
    stream.WriteInt32(static_cast<std::int32_t>(objects.size()));
    stream.WriteInt32(static_cast<std::int32_t>(groups.size()));
    // Parameters first, globals second: both lists have the same layout, so only this order tells
    // them apart when ReadNode reads them.
    for (const auto* list : {&paramBindings, &globalBindings}) {
        stream.WriteInt32(static_cast<std::int32_t>(list->size()));
        for (const SSCBinding& b : *list) {
            stream.WriteInt32(b.type);
            stream.WriteInt32(b.slot);
            stream.WriteInt32(b.index);
        }
    }
    stream.WriteInt32(static_cast<std::int32_t>(nestedCalls.size()));
    for (const SSCCall& call : nestedCalls) {
        stream.WriteInt32(call.type);
        stream.WriteInt32(call.slot);
        // Each nested call must own a node by now; the format has no mark for a missing one.
        call.node->Save(stream);
    }
    // Block numbers stand in for the pointer, with -1 for a node without a body.
    stream.WriteInt32(body ? body->number : -1);
}

void CScriptBlock::Save(CStream& stream) const {
    stream.WriteInt32(number);
    stream.WriteInt32(static_cast<std::int32_t>(commands.size()));
    for (const SSCCmd& node : commands)
        node.Save(stream);
}

// ---- variable sets ----

bool CScriptVarSet::Declare(const std::string& name, int kind, std::string* signature) {
    static constexpr char kLetters[] = {0, 'f', 's', 'o', 'g'};
    // A name is refused only if the same kind already has it. The same name may exist under two
    // kinds, and Find then returns the one of the lower kind.
    if (kind < 1 || kind > 4 || IndexOf(kind, name) >= 0)
        return false;
    switch (kind) {
    case kTypeFloat:
        floats.push_back(0.0f);
        floatNames.push_back(name);
        break;
    case kTypeString:
        strings.emplace_back();
        stringNames.push_back(name);
        break;
    case kTypeObject:
        objects.emplace_back();
        objectNames.push_back(name);
        break;
    default:
        groups.emplace_back();
        groupNames.push_back(name);
        break;
    }
    // The signature grows only on success and keeps the order of declaration across kinds, while
    // indexes count within one kind. Declaring an object, a float and an object gives "ofo", with
    // object indexes 0 and 1 and float index 0.
    if (signature)
        signature->push_back(kLetters[kind]);
    return true;
}

int CScriptVarSet::IndexOf(int kind, std::string_view name) const {
    const std::vector<std::string>* names = kind == kTypeFloat    ? &floatNames
                                            : kind == kTypeString ? &stringNames
                                            : kind == kTypeObject ? &objectNames
                                            : kind == kTypeGroup  ? &groupNames
                                                                  : nullptr;
    // A kind outside 1..4 has no name list and reports the name as not found.
    if (!names)
        return -1;
    auto it = std::find(names->begin(), names->end(), name);
    return it == names->end() ? -1 : static_cast<int>(it - names->begin());
}

bool CScriptVarSet::Contains(std::string_view name) const {
    int index = 0, kind = 0;
    return Find(name, index, kind);
}

bool CScriptVarSet::Find(std::string_view name, int& index, int& kind) const {
    // Relies on the four kind constants being consecutive from float to group.
    for (int k = kTypeFloat; k <= kTypeGroup; ++k) {
        int i = IndexOf(k, name);
        if (i >= 0) {
            index = i;
            kind = k;
            return true;
        }
    }
    index = -1;
    kind = 0;
    return false;
}

std::size_t CScriptVarSet::Count(int kind) const {
    switch (kind) {
    case kTypeFloat:
        return floats.size();
    case kTypeString:
        return strings.size();
    case kTypeObject:
        return objects.size();
    case kTypeGroup:
        return groups.size();
    default:
        return 0;
    }
}

// Names and counts stay, so indexes held by bindings still point at the same variables afterwards.
void CScriptVarSet::ResetValues() {
    std::fill(floats.begin(), floats.end(), 0.0f);
    for (std::string& s : strings)
        s.clear();
    for (CObjectRef& o : objects)
        o.Reset();
    for (CScriptGroup& g : groups)
        g.Clear();
}

void CScriptVarSet::Append(const CScriptVarSet& other) {
    // Inserting a vector's own range into itself is undefined, as growth invalidates the source
    // iterators, so a self-append goes through a copy.
    if (&other == this) {
        CScriptVarSet copy = other;
        Append(copy);
        return;
    }
    // Appended variables follow the existing ones: with 2 floats present, the other set's float 0
    // becomes index 2. Names are not checked for duplicates, and a lookup finds the earlier one.
    // Truncate with the counts taken before the call undoes the append.
    floats.insert(floats.end(), other.floats.begin(), other.floats.end());
    floatNames.insert(floatNames.end(), other.floatNames.begin(), other.floatNames.end());
    strings.insert(strings.end(), other.strings.begin(), other.strings.end());
    stringNames.insert(stringNames.end(), other.stringNames.begin(), other.stringNames.end());
    objects.insert(objects.end(), other.objects.begin(), other.objects.end());
    objectNames.insert(objectNames.end(), other.objectNames.begin(), other.objectNames.end());
    groups.insert(groups.end(), other.groups.begin(), other.groups.end());
    groupNames.insert(groupNames.end(), other.groupNames.begin(), other.groupNames.end());
}

// Object slots are emptied in place rather than erased, which keeps the indexes of later objects
// unchanged.
void CScriptVarSet::PurgeRemoved() {
    for (CObjectRef& o : objects)
        o.DropIfRemoved();
    for (CScriptGroup& g : groups)
        g.PurgeRemoved();
}

void CScriptVarSet::Truncate(std::size_t nFloats, std::size_t nStrings, std::size_t nObjects,
                             std::size_t nGroups) {
    // Values and names are cut separately because their lengths may differ. A count above the
    // current size changes nothing, so this never adds variables.
    auto cut = [](auto& values, auto& names, std::size_t n) {
        if (values.size() > n)
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(n), values.end());
        if (names.size() > n)
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(n), names.end());
    };
    cut(floats, floatNames, nFloats);
    cut(strings, stringNames, nStrings);
    cut(objects, objectNames, nObjects);
    cut(groups, groupNames, nGroups);
}

void CScriptVarSet::Save(CStream& stream) const {
    stream.WriteInt32(static_cast<std::int32_t>(floats.size()));
    for (std::size_t i = 0; i < floats.size(); ++i) {
        stream.WriteFloat(floats[i]);
        WriteText(stream, NameAt(floatNames, i));
    }
    stream.WriteInt32(static_cast<std::int32_t>(strings.size()));
    for (std::size_t i = 0; i < strings.size(); ++i) {
        WriteText(stream, strings[i]);
        WriteText(stream, NameAt(stringNames, i));
    }
    stream.WriteInt32(static_cast<std::int32_t>(objects.size()));
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // An empty reference is written as -1, which the reader leaves empty without asking the
        // resolver.
        stream.WriteInt32(objects[i] ? objects[i]->GetKey() : -1);
        WriteText(stream, NameAt(objectNames, i));
    }
    stream.WriteInt32(static_cast<std::int32_t>(groups.size()));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const CScriptGroup& g = groups[i];
        // The size counts null members too, and each is written as -1, so the number of keys
        // matches the count. The reader then skips them, and a group can come back smaller than it
        // was saved.
        stream.WriteInt32(g.GetSize());
        for (int k = 0; k < g.GetSize(); ++k)
            stream.WriteInt32(g.GetAt(k) ? g.GetAt(k)->GetKey() : -1);
        WriteText(stream, NameAt(groupNames, i));
    }
}

// ---- scripts ----

void SSCScript::Reset() {
    finished = 0;
    name.clear();
    signature.clear();
    sections.clear();
    parameters.Clear();
}

void SSCScript::Save(CStream& stream) const {
    stream.WriteInt32(finished);
    WriteText(stream, name);
    WriteText(stream, signature);
    stream.WriteInt32(static_cast<std::int32_t>(sections.size()));
    for (const SSCSection& s : sections) {
        // Each section becomes two block numbers, -1 meaning no block on that side.
        stream.WriteInt32(s.conditionBlock ? s.conditionBlock->number : -1);
        stream.WriteInt32(s.statementBlock ? s.statementBlock->number : -1);
    }
    parameters.Save(stream);
}

// ---- checks shared by the loader ----

bool NodeSlotsFit(const SSCCmd& node) {
    // Indexed by kind, 1 to 4; element 0 is unused.
    std::size_t need[5] = {0, 0, 0, 0, 0};
    if (node.id == kNodeScriptCall) {
        need[kTypeFloat] = need[kTypeString] = 1;
    } else if (node.id == kNodeAssign) {
        // [0] global index, [1] value type 0..3, then the value in its slot.
        if (node.floats.size() < 2)
            return false;
        // Exact comparison also turns away NaN and fractions before the cast, which keeps
        // valueType within 1..4 and the index into need in range.
        const float type = node.floats[1];
        if (!(type == 0.0f || type == 1.0f || type == 2.0f || type == 3.0f))
            return false;
        // The stored type counts from 0 and the kinds from 1. Type 1 becomes kind 2, so the node
        // needs two floats and one string; type 0 is itself a float, so it needs three floats.
        const int valueType = static_cast<int>(type) + 1;
        need[kTypeFloat] = 2;
        need[valueType] += 1;
    } else {
        // The id is looked up as a command first, then as a function of each result type in turn;
        // the first parameter list found sets the need. An id known as neither fails.
        const char* letters = FindCommandParameters(node.id);
        if (!letters) {
            for (int t = kTypeFloat; t <= kTypeGroup && !letters; ++t)
                letters = FindFunctionSignature(node.id, t);
        }
        if (!letters)
            return false;
        // Letters other than f, s and g count as objects, so "ofo" needs one float and two
        // objects.
        for (const char* p = letters; *p; ++p)
            ++need[*p == 'f' ? kTypeFloat : *p == 's' ? kTypeString : *p == 'g' ? kTypeGroup : kTypeObject];
    }
    // Spare slots are accepted; only missing ones fail the check.
    return node.floats.size() >= need[kTypeFloat] && node.strings.size() >= need[kTypeString] &&
           node.objects.size() >= need[kTypeObject] && node.groups.size() >= need[kTypeGroup];
}

// ---- loading ----

bool SSCRecordReader::ReadInt(std::int32_t& value) {
    // The size is tested before reading, so a short stream fails without touching value. Once ok_
    // is false, later calls fail here as well.
    if (!ok_ || stream_.GetRemaining() < 4)
        return Fail();
    value = stream_.ReadInt32();
    return ok_ = stream_.IsGood();
}

bool SSCRecordReader::ReadFloat(float& value) {
    if (!ok_ || stream_.GetRemaining() < 4)
        return Fail();
    value = stream_.ReadFloat();
    return ok_ = stream_.IsGood();
}

// Texts carry no length, so reading runs until a zero byte. Running out of stream first is a
// failure, which also bounds the loop by the bytes present; text then holds whatever was read so
// far.
bool SSCRecordReader::ReadText(std::string& text) {
    text.clear();
    if (!ok_)
        return false;
    char c = 0;
    for (;;) {
        if (stream_.Read(&c, 1) != 1)
            return Fail();
        if (c == 0)
            return true;
        text.push_back(c);
    }
}

bool SSCRecordReader::ReadCount(std::int32_t& count, std::int64_t minBytes) {
    if (!ReadInt(count))
        return false;
    // Callers resize vectors by this count, so it is held against the bytes left before anything
    // is allocated. The product is taken in 64 bits: 2000000000 items of 12 bytes would overflow
    // 32.
    if (count < 0 || static_cast<std::int64_t>(count) * minBytes > stream_.GetRemaining())
        return Fail();
    return true;
}

bool SSCRecordReader::ReadBindings(std::vector<SSCBinding>& bindings, const SSCCmd& node) {
    std::int32_t n = 0;
    // A binding takes 12 bytes: three 4-byte integers.
    if (!ReadCount(n, 12))
        return false;
    bindings.resize(static_cast<std::size_t>(n));
    for (SSCBinding& b : bindings) {
        if (!ReadInt(b.type) || !ReadInt(b.slot) || !ReadInt(b.index))
            return false;
        // The slot must lie in the node; the index is checked where the
        // run-time reads the variable set.
        std::size_t slots = b.type == kTypeFloat    ? node.floats.size()
                            : b.type == kTypeString ? node.strings.size()
                            : b.type == kTypeObject ? node.objects.size()
                            : b.type == kTypeGroup  ? node.groups.size()
                                                    : 0;
        // An unknown type has zero slots, so any slot number fails for it.
        if (b.slot < 0 || static_cast<std::size_t>(b.slot) >= slots || b.index < 0)
            return Fail();
    }
    return true;
}

bool SSCRecordReader::ReadNode(SSCCmd& node, int depth) {
    node.Reset();
    // Nested calls recurse through this method, so the depth limit keeps a crafted or damaged
    // record from exhausting the stack.
    if (depth > kMaxNesting)
        return Fail();
    std::int32_t n = 0;
    if (!ReadInt(node.id) || !IsNodeId(node.id))
        return Fail();
    if (!ReadCount(n, 4))
        return false;
    node.floats.resize(static_cast<std::size_t>(n));
    for (float& f : node.floats)
        if (!ReadFloat(f))
            return false;
    if (!ReadCount(n, 1))
        return false;
    node.strings.resize(static_cast<std::size_t>(n));
    for (std::string& s : node.strings)
        if (!ReadText(s))
            return false;
    std::int32_t objectSlots = 0, groupSlots = 0;
    if (!ReadInt(objectSlots) || !ReadInt(groupSlots))
        return false;
    if (objectSlots < 0 || groupSlots < 0 || objectSlots > kMaxEmptySlots || groupSlots > kMaxEmptySlots)
        return Fail();
    node.objects.assign(static_cast<std::size_t>(objectSlots), nullptr);
    node.groups.assign(static_cast<std::size_t>(groupSlots), nullptr);
    // The slot vectors above must have their final sizes first, because ReadBindings checks each
    // slot against them.
    if (!ReadBindings(node.paramBindings, node) || !ReadBindings(node.globalBindings, node))
        return false;
    // Eight bytes for the call's type and slot, then 36 for the smallest node: nine 4-byte
    // integers, namely id, the counts of floats, strings, objects, groups, two binding lists and
    // nested calls, and the body number.
    if (!ReadCount(n, 8 + 36))
        return false;
    node.nestedCalls.resize(static_cast<std::size_t>(n));
    for (SSCCall& call : node.nestedCalls) {
        if (!ReadInt(call.type) || !ReadInt(call.slot))
            return false;
        if (call.type < kTypeFloat || call.type > kTypeGroup)
            return Fail();
        std::size_t slots = call.type == kTypeFloat    ? node.floats.size()
                            : call.type == kTypeString ? node.strings.size()
                            : call.type == kTypeObject ? node.objects.size()
                                                       : node.groups.size();
        if (call.slot < 0 || static_cast<std::size_t>(call.slot) >= slots)
            return Fail();
        call.node = std::make_unique<SSCCmd>();
        if (!ReadNode(*call.node, depth + 1))
            return false;
        // A nested call is evaluated as a function of the slot's type.
        if (!FindFunctionSignature(call.node->id, call.type))
            return Fail();
    }
    std::int32_t bodyNumber = -1;
    if (!ReadInt(bodyNumber))
        return false;
    // Runs after the whole node is read, as the need depends on the id and, for an assignment, on
    // the value in floats[1].
    if (!NodeSlotsFit(node))
        return Fail();
    // Stores the node's address, so the node must stay where it is until the caller has resolved
    // the number. Nested nodes are recorded before the node that holds them.
    if (bodyNumber != -1)
        bodies_.push_back({&node, bodyNumber});
    return true;
}

bool SSCRecordReader::ReadBlock(CScriptBlock& block) {
    std::int32_t n = 0;
    // On failure the block may be half filled and Bodies() may already point into it, so neither
    // may be used after a false result.
    if (!ReadInt(block.number) || !ReadCount(n, 36))
        return false;
    // Sized first: nodes are read in place so body fixups can point at them.
    block.commands.clear();
    block.commands.resize(static_cast<std::size_t>(n));
    for (SSCCmd& node : block.commands)
        if (!ReadNode(node))
            return false;
    return true;
}

bool SSCRecordReader::ReadVarSet(CScriptVarSet& set) {
    set.Clear();
    std::int32_t n = 0;
    // Five bytes is the least a float variable takes: the value and the closing zero of an empty
    // name. Strings need two, one zero for each text; objects and groups need five, a key or
    // member count plus the name's zero.
    if (!ReadCount(n, 5))
        return false;
    set.floats.resize(static_cast<std::size_t>(n));
    set.floatNames.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        if (!ReadFloat(set.floats[static_cast<std::size_t>(i)]) ||
            !ReadText(set.floatNames[static_cast<std::size_t>(i)]))
            return false;
    if (!ReadCount(n, 2))
        return false;
    set.strings.resize(static_cast<std::size_t>(n));
    set.stringNames.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        if (!ReadText(set.strings[static_cast<std::size_t>(i)]) ||
            !ReadText(set.stringNames[static_cast<std::size_t>(i)]))
            return false;
    if (!ReadCount(n, 5))
        return false;
    set.objects.resize(static_cast<std::size_t>(n));
    set.objectNames.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t id = -1;
        if (!ReadInt(id) || !ReadText(set.objectNames[static_cast<std::size_t>(i)]))
            return false;
        // Keys are looked up at once, so the objects must be reachable through the resolver before
        // a variable set is read.
        if (id != -1)
            set.objects[static_cast<std::size_t>(i)].Attach(resolver_.GetObjectById(id));
    }
    if (!ReadCount(n, 5))
        return false;
    set.groups.resize(static_cast<std::size_t>(n));
    set.groupNames.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t members = 0;
        if (!ReadCount(members, 4))
            return false;
        CScriptGroup& group = set.groups[static_cast<std::size_t>(i)];
        for (std::int32_t k = 0; k < members; ++k) {
            std::int32_t id = -1;
            if (!ReadInt(id))
                return false;
            // Members that name nothing any more are dropped: a group holds
            // only live objects, ordered by key.
            if (id != -1)
                group.Insert(resolver_.GetObjectById(id));
        }
        // The group's name follows its members, as in Save.
        if (!ReadText(set.groupNames[static_cast<std::size_t>(i)]))
            return false;
    }
    return true;
}

bool SSCRecordReader::ReadScript(SSCScript& script) {
    script.Reset();
    std::int32_t n = 0;
    if (!ReadInt(script.finished) || !ReadText(script.name) || !ReadText(script.signature))
        return false;
    // Accepts just the four letters Declare can append; an empty signature passes for a script
    // without parameters.
    for (char c : script.signature)
        if (c != 'f' && c != 's' && c != 'o' && c != 'g')
            return Fail();
    if (!ReadCount(n, 8))
        return false;
    script.sections.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t condition = 0, statements = 0;
        if (!ReadInt(condition) || !ReadInt(statements))
            return false;
        // Numbers of all scripts go into one list in reading order. If the first script has 2
        // sections and the second 1, the second script's section is entry 2, so the caller must
        // walk scripts and sections in that same order.
        sections_.emplace_back(condition, statements);
    }
    return ReadVarSet(script.parameters);
}
