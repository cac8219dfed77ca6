// Quest news from script variables, as the server may send any name and
// value: the first four bytes are the value, the rest the name. Only names
// of three or four parts beginning with "q." form a line, and the sound
// request stays within 0..3.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/ingame/battle_screen.h"
#include "ui/ingame/battle_world.h"
#include "ui/interface3d.h"

namespace {

// A world without units: every question has its empty answer, and the
// quest's own variable is 1 so that sub-objectives are announced.
class EmptyWorld : public IBattleWorld {
public:
    std::int32_t PickUnit(int, int) override { return -1; }
    Vector3 ScreenToGround(int, int) override { return Vector3{}; }
    bool HasUnit(std::int32_t) override { return false; }
    bool IsDead(std::int32_t) override { return false; }
    Vector3 GetPosition(std::int32_t) override { return Vector3{}; }
    bool IsEnemyOf(std::int32_t, std::int32_t) override { return false; }
    int GetConsiderLevel(std::int32_t) override { return 0; }
    std::string GetObjectName(std::int32_t) override { return {}; }
    std::string GetPrototypeName(std::int32_t) override { return {}; }
    void SelectObject(std::int32_t) override {}
    void DeselectAll() override {}
    std::vector<BattleHeroRecord> GetHeroRecords() override { return {}; }
    void SetHeroesSelected(const std::vector<BattleHeroRecord>&) override {}
    float GetVar(const std::string&) override { return 1.0f; }
    bool IsNetworkGame() override { return false; }
    BattleSessionPlayers GetSessionPlayers() override { return {}; }
    bool GetHeroLook(std::int32_t, BattleHeroLook&) override { return false; }
    bool GetHeroKindLook(const std::string&, BattleHeroKindLook&) override { return false; }
    void SendMoveOrder(const std::vector<std::int32_t>&, const Vector3&, std::int32_t, bool) override {}
    void SendAttackOrder(const std::vector<std::int32_t>&, std::int32_t, std::int32_t,
                         std::int32_t) override {}
    void FollowObject(std::int32_t) override {}
    std::int32_t GetFollowedObject() override { return -1; }
    void ResetCameraYaw() override {}
    void SetTickLength(int) override {}
    void HoldCamera(bool) override {}
    void DrawWorld() override {}
    std::string SayUnitEvent(std::int32_t, int) override { return {}; }
    std::string SayUnitPhrase(std::int32_t, const std::string&, bool) override { return {}; }
    std::string GetEntryLine(const std::string& entry) override { return entry; }
    bool GetEntryText(const std::string&, std::string&) override { return false; }
    std::string GetSubObjectiveText(const std::string& quest, const std::string& part) override {
        return quest + part;
    }
    int CanUseAt(std::int32_t, int, const Vector3&, bool) override { return 3; }
    bool IsSelfOnlyItem(std::int32_t, int) override { return false; }
    Vector3 GetBackAxis(std::int32_t) override { return Vector3{}; }
    std::int32_t PickMapObject(int, int) override { return -1; }
    bool IsScienceTarget(std::int32_t) override { return false; }
    bool HidesScienceCursor(std::int32_t) override { return false; }
    bool TestScience(std::int32_t, std::int32_t, const std::array<std::int32_t, 3>&) override {
        return false;
    }
    void SendUseOnObject(int, std::int32_t, std::int32_t, int, bool) override {}
    void SendUseAtPoint(int, std::int32_t, const Vector3&, bool) override {}
    void SendObjectAction(std::int32_t, std::int32_t, int, int, int) override {}
    void SendBodyAction(const std::vector<std::int32_t>&, std::int32_t, int) override {}
    void SendFollow(std::int32_t, std::int32_t) override {}
    void SendMovementMode(std::int32_t, int) override {}
    int GetPosture(std::int32_t) override { return -1; }
    int GetInitiative(std::int32_t) override { return -1; }
    void SendInitiative(std::int32_t, int) override {}
    bool HasPlayerClient() override { return false; }
    float GetTimeOfDay() override { return 0.0f; }
    std::int32_t GetPartyMoney() override { return 0; }
    int GetPartyItemCount() override { return 0; }
    bool ArePartyItemsEqual(int, int) override { return false; }
    std::int32_t GetPartyItemPieces(int) override { return 0; }
    std::string FormatPartyItemName(int, std::int32_t) override { return {}; }
    int FindExitArea(const Vector3&) override { return -1; }
    std::string GetExitAreaName(int) override { return {}; }
    bool IsPartyInExitArea(int) override { return false; }
    void UseZoneExit(int) override {}
    std::vector<std::int32_t> GetUnitsInRect(int, int, int, int) override { return {}; }
    void SetHighlight(std::int32_t, bool) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > (1u << 12))
        return 0;
    static CInterface3D ui;
    static EmptyWorld world;
    static CBattleScreen screen(&ui, world, nullptr);
    float value = 0.0f;
    std::memcpy(&value, data, 4);
    const std::string name(reinterpret_cast<const char*>(data + 4), size - 4);
    // The screen is not started here (that needs the program's camera), so
    // it has no log panel: the lines are formed and dropped, and the log's
    // cap is the message-log tests' to check.
    screen.OnScriptVariable(name, value);
    if (screen.GetQuestSoundRequest() < 0 || screen.GetQuestSoundRequest() > 3)
        std::abort();
    return 0;
}
