// The client world as the protocol's client half sees it: the records it
// parses act here on the world's objects, items, clock, weather and party
// variables.
#pragma once

#include "players/object_records.h"
#include "players/player_client.h"

class CWorldClient;

// The halves of world objects the client world's manager gives its copies
// (the 3D half and the map half), until their drawing halves replace them.
void RegisterClientObjectHalves();

class CWorldClientLinks : public IPlayerClientWorld, public IClientObjectWorld {
public:
    explicit CWorldClientLinks(CWorldClient& world) : world_(world) {}

    // IPlayerClientWorld
    bool SetPlayerKey(CPlayer& player, std::int32_t key) override;
    bool ReadWorldData(CMemoryStream& data) override;
    void GetViewFocus(float& x, float& y) override;
    void SwitchScreen(std::int32_t screen, std::int32_t serverTick) override;
    // The server has let the party go to the zone: the game flow follows.
    void RequestZoneChange(const std::string& zone, std::int32_t entry) override;
    void OnEndOfGame() override;
    void PlayTrack(const std::string& track) override;
    void SetScriptEventValue(std::int32_t) override {}
    void OnServerText(const std::string& text) override;
    void OnPartyReceived(CPlayer&) override {}
    void LogLine(const std::string& line) override;
    bool ReadWorldObjects(CMemoryStream& data) override;
    bool ReadObjectRecords(CMemoryStream& data) override;
    CBaseObject* FindItem(std::int32_t key) override;
    void SetItemValue(CBaseObject& item, float value) override;
    float GetItemValue(const CBaseObject& item) override;
    float GetItemLimit(const CBaseObject& item) override;
    void OnObjectsReceived(const std::vector<CBaseObject*>& objects, std::int32_t moneyChange, int flag) override;
    void OnHeroChanged(std::int32_t unitKey, bool added) override;
    const std::string& GetZoneName() override;
    void SetCameraFocus(float x, float y) override;
    void SetCameraFixedView(float distance, const Quaternion& rotation, float pitch) override;
    void RecallCameraShortcut(int shortcut) override;
    void SetCameraYaw(float yaw) override;
    void PlaceCamera(const Vector3& position, const Vector3& target, bool fixed) override;
    void ClearSelectedWeapon(std::int32_t) override {}
    void StartWeather(int mode, int ticks) override;
    float GetDefaultHourLength() override;
    void SetTimeOfDay(float hour, float rate) override;
    void SetWind(const Vector3& direction, float strength) override;
    void ApplyWaterLevels(const CWaterRamps& ramps) override;
    bool IsNetworkGame() override;
    void ApplyPartyVariables(const CNamedVariables&) override;
    void OnScriptVariable(const std::string& name, float value) override;
    void ApplyVariableToObjects(const std::string& objectName, float value) override;

    // IClientObjectWorld
    CBaseObject* CreateObject(const ClientObjectCreate& record, CMemoryStream& state) override;
    void AddObject(CBaseObject& object) override;
    bool UpdateObject(CBaseObject& object, CMemoryStream& state) override;
    void RemoveObject(CBaseObject& object) override;
    void OnUnitNotice(std::int32_t) override {}
    CBaseObject* CreateEffect(std::int32_t classCode, std::int32_t key, CMemoryStream& state) override;
    bool UpdateEffect(CBaseObject& effect, CMemoryStream& state) override;
    void RemoveEffect(CBaseObject& effect) override;
    bool GetObjectFlags(std::int32_t key, std::int32_t& flags) override;
    void SetObjectFlags(std::int32_t key, std::int32_t flags) override;
    void SetPaused(bool paused) override;
    // The status record's alarm level is the combat state the music follows.
    void SetAlarmLevel(std::int32_t level) override;
    // A unit's event goes on to the interface, which says its line.
    void OnCombatMessage(std::int32_t key, std::int32_t code) override;
    // An order's route dots and target ring (nothing for kind 3).
    bool OnUnitEffectEvent(const UnitEffectEvent& feedback, CMemoryStream* plan) override;
    bool GetUnitLevel(std::int32_t key, int& level) override;
    void ShowNumber(std::int32_t key, std::int32_t number, int kind) override;
    void SelectObject(std::int32_t key) override;
    void SetHighlight(std::int32_t key, bool on) override;
    void DeselectAll() override;

    // The weather mode and its ticks the last weather message asked for.
    int GetWeatherMode() const { return weatherMode_; }
    const std::string& GetLastServerText() const { return lastServerText_; }

private:
    CWorldClient& world_;
    std::string zone_;
    int weatherMode_ = 0;
    std::string lastServerText_;
};
