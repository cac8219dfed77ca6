// The client half's handlers of world, camera, item, weather and party
// variable records. Each reads its whole payload and checks the stream
// before it changes anything, so a cut or bad record changes nothing and
// ends in the parse error that closes the link.
#include <cmath>
#include <utility>

#include "foundation/byte_stream.h"
#include "foundation/named_variables.h"
#include "players/player_client.h"

namespace {

constexpr int kMaxVariableName = 255;
// The one zone seen from a fixed camera.
constexpr const char* kFixedCameraZone = "gz20g";
constexpr float kFixedCameraDistance = 23.0f;
constexpr float kFixedCameraPitchDegrees = 30.0f;
constexpr float kPi = 3.14159265358979323846f;
constexpr int kShortcutTopView = 6;
constexpr int kShortcutBattleView = 7;
constexpr std::int32_t kTopViewMode = 3;
// Modes 0 to 2 pass the check in OnWeather; 3 and above fail the record.
constexpr int kLastWeatherMode = 2;
constexpr float kTicksPerHourUnit = 15.0f;

bool IsFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The length test leaves out a bare "q." with nothing after the prefix, so "q.a" counts as a quest
// variable and "q." does not.
bool IsQuestVariable(const std::string& name) {
    return name.size() > 2 && name.compare(0, 2, "q.") == 0;
}

// Cuts at the last dot: "q.village.gate" gives "gate". A name without a dot comes back whole, and
// one that ends in a dot gives an empty string.
std::string ObjectNameOf(const std::string& variable) {
    const std::size_t dot = variable.rfind('.');
    return dot == std::string::npos ? variable : variable.substr(dot + 1);
}

} // namespace

// The ids are the first byte of each record and must match what the server half writes, for
// example 0x14 from AddActiveItem and 0x16 from SendWeaponBroken. Each lambda holds this object's
// pointer, so the table must not be used after the object is gone.
void CPlayerClient::RegisterRecordHandlers() {
    handlers_.Register(0x03, [this] { return OnWorldObjects(); });
    handlers_.Register(0x04, [this] { return OnCamera(); });
    handlers_.Register(0x05, [this] { return OnObjectRecords(); });
    handlers_.Register(0x06, [this] { return OnObjectsGiven(); });
    handlers_.Register(0x0c, [this] { return OnItemValues(); });
    handlers_.Register(0x0f, [this] { return OnCameraPlacement(); });
    handlers_.Register(0x14, [this] { return OnActiveItem(); });
    handlers_.Register(0x16, [this] { return OnWeaponRemoved(); });
    handlers_.Register(0x70, [this] { return OnWeather(); });
    handlers_.Register(0x71, [this] { return OnTimeOfDay(); });
    handlers_.Register(0x72, [this] { return OnWind(); });
    handlers_.Register(0x73, [this] { return OnWaterLevels(); });
    handlers_.Register(0x81, [this] { return OnPartyVariable(); });
    handlers_.Register(0x82, [this] { return OnPartyVariableRemoved(); });
}

bool CPlayerClient::OnWorldObjects() {
    CMemoryStream data;
    if (!ReadEmbeddedStream(incoming_, data) || !world_)
        return false;
    return world_->ReadWorldObjects(data);
}

bool CPlayerClient::OnObjectRecords() {
    CMemoryStream data;
    if (!ReadEmbeddedStream(incoming_, data) || !world_)
        return false;
    return world_->ReadObjectRecords(data);
}

// The mode counts only outside the fixed-camera zone: 3 recalls shortcut 6 and every other value
// recalls shortcut 7, so an unknown mode is not an error. The yaw is set after the view is chosen,
// so the record's own yaw is the last one applied.
bool CPlayerClient::OnCamera() {
    const Vector3 position = ReadVector(incoming_);
    const float yaw = incoming_.ReadFloat();
    const std::int32_t mode = incoming_.ReadInt32();
    if (!incoming_.IsGood() || !world_ || !IsFinite(position) || !std::isfinite(yaw))
        return false;
    world_->SetCameraFocus(position.x, position.y);
    if (world_->GetZoneName() == kFixedCameraZone) {
        // The pitch is passed in radians: 30 degrees times pi / 180 is about 0.524.
        world_->SetCameraFixedView(kFixedCameraDistance, Quaternion{},
                                   kPi / 180.0f * kFixedCameraPitchDegrees);
    } else {
        world_->RecallCameraShortcut(mode == kTopViewMode ? kShortcutTopView : kShortcutBattleView);
    }
    world_->SetCameraYaw(yaw);
    return true;
}

bool CPlayerClient::OnCameraPlacement() {
    const Vector3 position = ReadVector(incoming_);
    const Vector3 target = ReadVector(incoming_);
    const std::uint8_t fixed = incoming_.ReadUInt8();
    if (!incoming_.IsGood() || !world_ || !IsFinite(position) || !IsFinite(target))
        return false;
    world_->PlaceCamera(position, target, fixed != 0);
    return true;
}

bool CPlayerClient::OnObjectsGiven() {
    const std::int32_t money = incoming_.ReadInt32();
    const std::uint8_t flag = incoming_.ReadUInt8();
    // The list ends with -1; the bytes left bound it.
    std::vector<std::int32_t> keys;
    // A failed read must be tested before the key is used. It is also what stops the loop when the
    // -1 is missing, since each pass takes four more bytes and the stream goes bad at its end.
    for (;;) {
        const std::int32_t key = incoming_.ReadInt32();
        if (!incoming_.IsGood())
            return false;
        if (key == -1)
            break;
        keys.push_back(key);
    }
    CPlayer* player = GetPlayer();
    if (!player || !world_)
        return false;
    CParty& party = player->GetParty();
    // The old amount has to be taken before SetMoney overwrites it, because the change reported to
    // the world is worked out from it.
    const std::int32_t previous = party.GetMoney();
    party.SetMoney(money);
    std::vector<CBaseObject*> objects;
    // Keys that name no item in this world are skipped without failing the record, so the list
    // handed on can be shorter than the one received. A key sent twice is looked up and added
    // twice.
    for (std::int32_t key : keys)
        if (CBaseObject* item = world_->FindItem(key))
            objects.push_back(item);
    player->AddObjects(objects, flag);
    // Wrapping arithmetic: both values come from the peer.
    const std::int32_t change =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(money) - static_cast<std::uint32_t>(previous));
    // The change is signed: going from 100 to 70 wraps to 0xFFFFFFE2 as unsigned, which is -30
    // after the cast.
    world_->OnObjectsReceived(objects, change, flag);
    return true;
}

bool CPlayerClient::OnItemValues() {
    if (!world_)
        return false;
    // Only a key that names an item carries a value, so the lookups decide
    // how the record is read; nothing is set before its end is found.
    std::vector<std::pair<CBaseObject*, float>> values;
    for (;;) {
        const std::int32_t key = incoming_.ReadInt32();
        if (!incoming_.IsGood())
            return false;
        if (key == -1)
            break;
        CBaseObject* item = world_->FindItem(key);
        // An unknown key has no float after it, so the next four bytes are read as the next key.
        // With item 5 known and 9 unknown, the record 5, 1.5, 9, -1 sets one value and ends
        // properly. Both sides must therefore agree on which keys name items, or the rest of the
        // list is read out of step.
        if (!item)
            continue;
        const float value = incoming_.ReadFloat();
        if (!incoming_.IsGood())
            return false;
        values.emplace_back(item, value);
    }
    for (const auto& [item, value] : values)
        world_->SetItemValue(*item, value);
    return true;
}

bool CPlayerClient::OnActiveItem() {
    const std::int32_t key = incoming_.ReadInt32();
    const float value = incoming_.ReadFloat();
    CPlayer* player = GetPlayer();
    if (!incoming_.IsGood() || !player || !world_)
        return false;
    CBaseManager* items = player->GetParty().GetItemManager();
    CBaseObject* item = items ? items->FindInstant(key) : nullptr;
    // A complete record for an item this party does not have is ignored rather than treated as an
    // error, so the link stays open.
    if (!item)
        return true;
    world_->SetItemValue(*item, value);
    player->AddActiveItem(item);
    return true;
}

// An unknown hero or an index outside the weapon list removes nothing, yet the record still
// succeeds and the unit's selected weapon is cleared in each of these cases.
bool CPlayerClient::OnWeaponRemoved() {
    const std::int32_t unitId = incoming_.ReadInt32();
    const std::int32_t index = incoming_.ReadInt32();
    CPlayer* player = GetPlayer();
    if (!incoming_.IsGood() || !player || !world_)
        return false;
    if (CHeroRecord* hero = player->GetParty().FindHero(unitId))
        if (index >= 0 && static_cast<std::size_t>(index) < hero->weapons.size())
            hero->RemoveWeapon(hero->weapons[static_cast<std::size_t>(index)]);
    world_->ClearSelectedWeapon(unitId);
    return true;
}

bool CPlayerClient::OnWeather() {
    const std::uint8_t mode = incoming_.ReadUInt8();
    const std::uint16_t ticks = incoming_.ReadUInt16();
    if (!incoming_.IsGood() || !world_ || mode > kLastWeatherMode)
        return false;
    world_->StartWeather(mode, ticks);
    return true;
}

// Turns the length of an hour into a clock rate, 1 / length / 15: a length of 60 gives 1/900,
// about 0.0011. Zero stops the clock, and a negative length asks for the world's default hour
// length, which also stops the clock if it is not positive. A NaN length fails both comparisons
// and leaves the rate at 0.
bool CPlayerClient::OnTimeOfDay() {
    const float hour = incoming_.ReadFloat();
    const float length = incoming_.ReadFloat();
    // An endless hour is a stopped clock (rate 0); the hour itself must be a time.
    if (!incoming_.IsGood() || !world_ || !std::isfinite(hour))
        return false;
    float rate = 0.0f;
    if (length > 0.0f) {
        rate = 1.0f / length;
    } else if (length < 0.0f) {
        const float standard = world_->GetDefaultHourLength();
        rate = standard > 0.0f ? 1.0f / standard : 0.0f;
    }
    rate *= 1.0f / kTicksPerHourUnit;
    // Catches a positive length so small that its reciprocal overflows to infinity.
    if (!std::isfinite(rate))
        return false;
    world_->SetTimeOfDay(hour, rate);
    return true;
}

bool CPlayerClient::OnWind() {
    const Vector3 direction = ReadVector(incoming_);
    const float strength = incoming_.ReadFloat();
    if (!incoming_.IsGood() || !world_ || !IsFinite(direction) || !std::isfinite(strength))
        return false;
    world_->SetWind(direction, strength);
    return true;
}

// Checks the claimed count against the bytes that are really there before any ramp is loaded. The
// ramps are then parsed from a view straight into the incoming buffer, without a copy.
bool CPlayerClient::OnWaterLevels() {
    // The position is taken before the count is read because the view given to Load starts at the
    // count, not at the first ramp.
    const int start = incoming_.GetPosition();
    const std::uint32_t count = incoming_.ReadUInt32();
    if (!incoming_.IsGood() || !world_)
        return false;
    const std::int64_t length =
        4 + static_cast<std::int64_t>(count) * static_cast<std::int64_t>(kWaterRampSize);
    // The four count bytes are already consumed, so only the ramps are compared with what remains.
    // The product is 64 bits wide, so a huge count cannot wrap to a small length and pass.
    if (length - 4 > incoming_.GetRemaining()) {
        incoming_.SetGood(false);
        return false;
    }
    CByteView view(incoming_.GetBuffer() + start, length);
    CWaterRamps ramps;
    if (!ramps.Load(view))
        return false;
    // Loading from the view does not move the stream, so it is set past the ramps by hand;
    // otherwise the next record would be read from the middle of this one. The cast to int is
    // sound because the length was checked against the remaining bytes.
    incoming_.Seek(start + static_cast<int>(length));
    world_->ApplyWaterLevels(ramps);
    return true;
}

// Every variable is stored in the party, but only quest variables go on to the world.
// "q.village.gate" reaches the script under its full name and the objects as "gate".
bool CPlayerClient::OnPartyVariable() {
    std::string name;
    if (!ReadMessageText(incoming_, name, kMaxVariableName))
        return false;
    const float value = incoming_.ReadFloat();
    CPlayer* player = GetPlayer();
    if (!incoming_.IsGood() || !player || !world_)
        return false;
    player->GetParty().GetVariables().Set(name, value);
    if (IsQuestVariable(name)) {
        world_->OnScriptVariable(name, value);
        world_->ApplyVariableToObjects(ObjectNameOf(name), value);
    }
    return true;
}

// Scripts and objects have no notion of a missing variable here: they are told that a removed
// quest variable is now 0.
bool CPlayerClient::OnPartyVariableRemoved() {
    std::string name;
    CPlayer* player = GetPlayer();
    if (!ReadMessageText(incoming_, name, kMaxVariableName) || !player || !world_)
        return false;
    player->GetParty().GetVariables().Remove(name);
    if (IsQuestVariable(name)) {
        world_->OnScriptVariable(name, 0.0f);
        world_->ApplyVariableToObjects(ObjectNameOf(name), 0.0f);
    }
    return true;
}
