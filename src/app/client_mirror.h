// Until the client world exists, CClientMirror stands in for it behind the
// protocol's interfaces: it keeps the world data, the party and one plain
// copy per object (of the object's own class, which reads its state) and
// per effect key, and answers that the map is loaded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/message_link.h"
#include "players/object_records.h"
#include "players/player.h"
#include "players/player_client.h"

class CMapObjectManager;
class CMirrorHalf;

class CClientMirror : public IPlayerClientWorld, public IClientObjectWorld {
public:
    CClientMirror();
    ~CClientMirror() override;

    void SetHalf(CPlayerClient* half) { half_ = half; }
    // Empties the copies, as for a new connection.
    void Clear();

    const std::string& GetMapName() const { return mapName_; }
    int GetWorldDataCount() const { return worldDataCount_; }
    bool HasParty() const { return partyReceived_; }
    std::size_t GetObjectCount() const { return objects_.size(); }
    bool HasObject(std::int32_t key) const { return objects_.count(key) != 0; }
    std::size_t GetEffectCount() const { return effects_.size(); }
    std::int32_t GetScreen() const { return screen_; }
    // Lines the protocol logged, in order (they also go to the network log).
    const std::vector<std::string>& GetLog() const { return log_; }

    // IPlayerClientWorld
    bool SetPlayerKey(CPlayer& player, std::int32_t key) override;
    bool ReadWorldData(CMemoryStream& data) override;
    void GetViewFocus(float& x, float& y) override;
    void SwitchScreen(std::int32_t screen, std::int32_t serverTick) override;
    void RequestZoneChange(const std::string& zone, std::int32_t entry) override;
    void OnEndOfGame() override;
    void PlayTrack(const std::string&) override {}
    void SetScriptEventValue(std::int32_t) override {}
    void OnServerText(const std::string& text) override;
    void OnPartyReceived(CPlayer&) override { partyReceived_ = true; }
    void LogLine(const std::string& line) override;
    bool ReadWorldObjects(CMemoryStream&) override { return true; }
    bool ReadObjectRecords(CMemoryStream&) override { return true; }
    CBaseObject* FindItem(std::int32_t) override { return nullptr; }
    void SetItemValue(CBaseObject&, float) override {}
    float GetItemValue(const CBaseObject&) override { return 0.0f; }
    float GetItemLimit(const CBaseObject&) override { return 0.0f; }
    void OnObjectsReceived(const std::vector<CBaseObject*>&, std::int32_t, int) override {}
    const std::string& GetZoneName() override { return mapName_; }
    void SetCameraFocus(float x, float y) override;
    void SetCameraFixedView(float, const Quaternion&, float) override {}
    void RecallCameraShortcut(int) override {}
    void SetCameraYaw(float) override {}
    void PlaceCamera(const Vector3& position, const Vector3&, bool) override;
    void ClearSelectedWeapon(std::int32_t) override {}
    void StartWeather(int, int) override {}
    float GetDefaultHourLength() override { return 1.0f; }
    void SetTimeOfDay(float, float) override {}
    void SetWind(const Vector3&, float) override {}
    void ApplyWaterLevels(const CWaterRamps&) override {}
    bool IsNetworkGame() override { return networkGame_; }
    void ApplyPartyVariables(const CNamedVariables&) override {}
    void OnScriptVariable(const std::string&, float) override {}
    void ApplyVariableToObjects(const std::string&, float) override {}

    // IClientObjectWorld
    CBaseObject* CreateObject(const ClientObjectCreate& record, CMemoryStream& state) override;
    void AddObject(CBaseObject& object) override;
    bool UpdateObject(CBaseObject& object, CMemoryStream& state) override;
    void RemoveObject(CBaseObject& object) override;
    void OnUnitNotice(std::int32_t) override {}
    CBaseObject* CreateEffect(std::int32_t classCode, std::int32_t key, CMemoryStream& state) override;
    bool UpdateEffect(CBaseObject&, CMemoryStream&) override { return true; }
    void RemoveEffect(CBaseObject& effect) override;
    bool GetObjectFlags(std::int32_t key, std::int32_t& flags) override;
    void SetObjectFlags(std::int32_t key, std::int32_t flags) override;
    void SetPaused(bool) override {}
    void SetAlarmLevel(std::int32_t) override {}
    void OnCombatMessage(std::int32_t, std::int32_t) override {}
    bool OnUnitEffectEvent(const UnitEffectEvent&, CMemoryStream*) override { return true; }
    bool GetUnitLevel(std::int32_t, int& level) override {
        level = 1;
        return false;
    }
    void ShowNumber(std::int32_t, std::int32_t, int) override {}
    void SelectObject(std::int32_t) override {}
    void SetHighlight(std::int32_t, bool) override {}
    void DeselectAll() override {}

    void SetNetworkGame(bool network) { networkGame_ = network; }

private:
    // Copies and effects nobody holds any more are deleted.
    void DropUnheld();

    CPlayerClient* half_ = nullptr;
    std::string mapName_;
    int worldDataCount_ = 0;
    bool partyReceived_ = false;
    bool networkGame_ = false;
    std::int32_t screen_ = 0;
    float focusX_ = 0.0f, focusY_ = 0.0f;
    // One reference each.
    std::map<std::int32_t, CBaseObject*> objects_;
    std::map<std::int32_t, CBaseObject*> effects_;
    std::vector<std::string> log_;
    // The copies' halves outlive the copies.
    std::vector<std::unique_ptr<CMirrorHalf>> halves_;
    // Keeps the copies by key, each of the server object's own class.
    std::unique_ptr<CMapObjectManager> kinds_;
    std::vector<std::unique_ptr<CBaseObject>> effectCopies_;
};
