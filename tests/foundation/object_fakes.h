// Managed objects without a manager, and a recording resolver of saved ids,
// for the object sets and the script values built on them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/object_ref.h"
#include "foundation/object_set.h"

class FakeObject : public CBaseObject {
public:
    explicit FakeObject(std::int32_t key) { key_ = key; }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "FakeObject"; }
    int GetClassCode() const override { return 80; }
    void MarkRemoved() { flags_ |= CObjectRef::kRemovedFlag; }
};

// Objects by key; records every id asked for.
class FakeResolver : public IObjectResolver {
public:
    FakeObject* Add(std::int32_t key) {
        auto& slot = objects_[key];
        slot = std::make_unique<FakeObject>(key);
        return slot.get();
    }
    CBaseObject* GetObjectById(std::int32_t id) override {
        asked.push_back(id);
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : it->second.get();
    }
    FakeObject* Get(std::int32_t key) { return objects_.at(key).get(); }

    std::vector<std::int32_t> asked;

private:
    std::map<std::int32_t, std::unique_ptr<FakeObject>> objects_;
};
