// The script language's group value: an object set of its own kind.
#pragma once

#include "foundation/object_set.h"

class CScriptGroup : public CObjectSet {
public:
    using CObjectSet::CObjectSet;
    ~CScriptGroup() override = default;
};
