// Argument accessors shared by the command and function executors: the
// node's float, string, object and group slots, with a neutral value for a
// slot a saved program's node does not hold.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/base_object.h"
#include "foundation/object_ref.h"
#include "foundation/object_set.h"
#include "script/script_records.h"

namespace scriptargs {

constexpr int kClassUnit = 80;
constexpr int kClassLever = 93;

inline float F(const SSCCmd& node, std::size_t i) {
    return i < node.floats.size() ? node.floats[i] : 0.0f;
}

inline const std::string& S(const SSCCmd& node, std::size_t i) {
    static const std::string empty;
    return i < node.strings.size() ? node.strings[i] : empty;
}

inline CBaseObject* O(const SSCCmd& node, std::size_t i) {
    if (i < node.objectVars.size() && node.objectVars[i])
        return node.objectVars[i]->Get();
    return i < node.objects.size() ? node.objects[i] : nullptr;
}

inline CObjectSet* G(const SSCCmd& node, std::size_t i) {
    return i < node.groups.size() ? node.groups[i] : nullptr;
}

} // namespace scriptargs
