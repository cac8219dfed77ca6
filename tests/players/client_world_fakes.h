// The client world's world, camera, item, weather and party-variable
// operations recorded as lines of text, with items the test makes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/named_variables.h"
#include "players/player_client.h"

namespace clientfake {

// Stands in for the client's world by turning each operation it is asked for into one line of
// text, appended in call order, so a test can compare a whole sequence of effects at once. Lookups
// and questions are answered from items and public fields that the test sets before it delivers a
// record. The number and vector helpers fix the text format, so the expected strings in tests
// depend on them.
inline std::string Num(float v) {
    char text[32];
    // Six significant digits with trailing zeros dropped: 2.5 stays 2.5, 1.0 becomes 1, and 1/30
    // becomes 0.0333333. Changing the format would break the tests' expected lines.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

inline std::string Vec(const Vector3& v) {
    return "(" + Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + ")";
}

// An item the world's item manager would hold; the world keeps one reference.
class FakeItem : public CBaseObject {
public:
    explicit FakeItem(std::int32_t key) {
        key_ = key;
        // The count of one stands for the world's map, which owns the object through a unique_ptr.
        // Balanced takes and releases by others therefore never bring it to zero.
        refCount_ = 1;
    }
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "FakeItem"; }
    int GetClassCode() const override { return 0; }
    float value = 0;
    float limit = 0;
};

// Implements the records' part of the client world; the rest is the test's.
class ClientRecordWorld : public IPlayerClientWorld {
public:
    // The reference stays valid while the item is in the map, since moving the pointer does not
    // move the object. Adding the same key again destroys the earlier item and leaves references
    // to it dangling.
    FakeItem& AddItem(std::int32_t key) {
        auto item = std::make_unique<FakeItem>(key);
        FakeItem& ref = *item;
        items_[key] = std::move(item);
        return ref;
    }

    // Notes only the size and does not read the data. The line is added even when the flag makes
    // the read fail.
    bool ReadWorldObjects(CMemoryStream& data) override {
        records.push_back("world objects " + std::to_string(data.GetSize()));
        return worldObjectsGood;
    }
    bool ReadObjectRecords(CMemoryStream& data) override {
        records.push_back("object records " + std::to_string(data.GetSize()));
        return objectRecordsGood;
    }
    // Returns null for a key that was not added, and uses find so that looking up a key does not
    // create an entry.
    CBaseObject* FindItem(std::int32_t key) override {
        auto it = items_.find(key);
        return it == items_.end() ? nullptr : it->second.get();
    }
    // The line is written for any kind of object, but the value is kept only in a fake item. A
    // party's test item therefore still reads back as 0.
    void SetItemValue(CBaseObject& item, float value) override {
        records.push_back("item value " + std::to_string(item.GetKey()) + " " + Num(value));
        if (auto* fake = dynamic_cast<FakeItem*>(&item))
            fake->value = value;
    }
    float GetItemValue(const CBaseObject& item) override {
        auto* fake = dynamic_cast<const FakeItem*>(&item);
        return fake ? fake->value : 0.0f;
    }
    float GetItemLimit(const CBaseObject& item) override {
        auto* fake = dynamic_cast<const FakeItem*>(&item);
        return fake ? fake->limit : 0.0f;
    }
    // Objects are listed by key in the order given, for example "received 5 6 money 60 flag 1".
    // With no objects the line goes straight from "received" to the money. The pointers must not
    // be null.
    void OnObjectsReceived(const std::vector<CBaseObject*>& objects, std::int32_t moneyChange,
                           int flag) override {
        std::string line = "received";
        for (CBaseObject* o : objects)
            line += " " + std::to_string(o->GetKey());
        records.push_back(line + " money " + std::to_string(moneyChange) + " flag " + std::to_string(flag));
    }
    void OnHeroChanged(std::int32_t unitKey, bool added) override {
        records.push_back(std::string(added ? "hero added " : "hero removed ") + std::to_string(unitKey));
    }
    const std::string& GetZoneName() override { return zone; }
    void SetCameraFocus(float x, float y) override { records.push_back("focus " + Num(x) + " " + Num(y)); }
    // The rotation is written with w first, so no rotation reads 1,0,0,0.
    void SetCameraFixedView(float distance, const Quaternion& r, float pitch) override {
        records.push_back("fixed view " + Num(distance) + " " + Num(r.w) + "," + Num(r.x) + "," + Num(r.y) +
                          "," + Num(r.z) + " " + Num(pitch));
    }
    void RecallCameraShortcut(int shortcut) override {
        records.push_back("shortcut " + std::to_string(shortcut));
    }
    void SetCameraYaw(float yaw) override { records.push_back("yaw " + Num(yaw)); }
    void PlaceCamera(const Vector3& position, const Vector3& target, bool fixed) override {
        records.push_back("place " + Vec(position) + " " + Vec(target) + " " + std::to_string(fixed));
    }
    void ClearSelectedWeapon(std::int32_t unitId) override {
        records.push_back("no weapon " + std::to_string(unitId));
    }
    void StartWeather(int mode, int ticks) override {
        records.push_back("weather " + std::to_string(mode) + " " + std::to_string(ticks));
    }
    float GetDefaultHourLength() override { return defaultHourLength; }
    void SetTimeOfDay(float hour, float rate) override {
        records.push_back("time " + Num(hour) + " " + Num(rate));
    }
    void SetWind(const Vector3& direction, float strength) override {
        records.push_back("wind " + Vec(direction) + " " + Num(strength));
    }
    // Only the material and value of each ramp are written, as in "water 1:0.5 4:1". With no ramps
    // the line is just "water", which still shows that the call was made.
    void ApplyWaterLevels(const CWaterRamps& ramps) override {
        std::string line = "water";
        for (const WaterRamp& r : ramps.GetRamps())
            line += " " + std::to_string(r.material) + ":" + Num(r.value);
        records.push_back(line);
    }
    bool IsNetworkGame() override { return networkGame; }
    // Writes the number of variables, not their names or values, so tests check the contents in
    // the party itself.
    void ApplyPartyVariables(const CNamedVariables& variables) override {
        records.push_back("apply variables " + std::to_string(variables.GetCount()));
    }
    void OnScriptVariable(const std::string& name, float value) override {
        records.push_back("script variable " + name + " " + Num(value));
    }
    void ApplyVariableToObjects(const std::string& objectName, float value) override {
        records.push_back("objects " + objectName + " " + Num(value));
    }

    // Grows until the test clears it. The order of lines is the order of calls, so comparing the
    // vector also checks the sequence.
    std::vector<std::string> records;
    std::string zone = "gz01";
    // Used when a time record carries a negative hour length.
    float defaultHourLength = 2.0f;
    bool networkGame = false;
    bool worldObjectsGood = true;
    bool objectRecordsGood = true;

private:
    // Sole owner of the fake items. Pointers handed out by the lookup end with this world.
    std::map<std::int32_t, std::unique_ptr<FakeItem>> items_;
};

} // namespace clientfake
