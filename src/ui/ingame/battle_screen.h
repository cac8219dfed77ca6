// The bottom screen while the party is in a zone: it draws the world under
// the HUD, keeps the hero list (object keys, resolved through the world at
// each use), the selection and the targeting mode, turns mouse and keys into
// the player's orders, writes voice lines and quest news into the message log
// and keeps its record in saved games.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "foundation/vector_math.h"
#include "ui/interface_screen.h"

class CHeroPortraitRow;
class CQuickItemPanel;
class CSettings;
class CSkillButtonPanel;
class CSpellPanel;
class CUnitInfoPanel;
class IUnitPanelWorld;
class CStream;
class CTexture;
class CWeaponPanel;
class IBattleWorld;
class IHudEquipment;
class CMinimapPanel;
class IMinimapWorld;
class ScrollText;

// The battle screen's record in a saved game.
struct BattleRecord {
    std::vector<std::int32_t> selected;
    float zoom = 1.0f;
    std::uint8_t paused = 0;
    std::int32_t money = 0;
    std::string logText;
    std::uint8_t exitPending = 0;
    std::int32_t exitArea = -1;
};

// The message text of the log: its last kMaxLogText bytes, cut at a line start.
std::string KeepLogTail(const std::string& text);

// Writes every field. Reads the fields of `version` (the log text from 71 on,
// the exit state from 98 on); false, with the reason and `record` untouched,
// for an id count the bytes left cannot back, a log text over kMaxLogText
// bytes or without its zero, or a record cut short.
void WriteBattleRecord(CStream& stream, const BattleRecord& record);
bool ReadBattleRecord(CStream& stream, std::int32_t version, BattleRecord& record, std::string* error);

// A HUD panel's slide off the screen and back: the progress runs from 0
// (shown) to 1 (hidden) in 0.3 s, eased in and out, and the panel stands
// `offset` virtual pixels out of its place.
struct HudSlide {
    static constexpr float kSeconds = 0.3f;
    float progress = 0.0f;
    // +1 on its way out (or out), -1 on its way in (or in).
    int direction = -1;
    bool sliding = false;
    int distance = 0;
    int offset = 0;

    void Init(bool hidden, int slideDistance);
    // The slide turns round and runs.
    void Reverse();
    // Hidden, or on its way out.
    bool IsHidden() const { return direction > 0; }
    void Update(float seconds);
};

class CClockPanel;
class CMessageLogPanel;
class CPosturePanel;


class CBattleScreen : public CInterfaceScreen {
public:
    static constexpr std::size_t kMaxLogText = 32 * 1024;
    static constexpr std::int32_t kLogTextVersion = 71;
    static constexpr std::int32_t kExitStateVersion = 98;
    static constexpr int kHitLocationNone = 6;
    // Cursor shapes.
    static constexpr int kShapeNormal = 0;
    static constexpr int kShapeAttack = 1;
    static constexpr int kShapeUsable = 2;
    static constexpr int kShapeUse = 4;
    static constexpr int kShapeNotPossible = 13;
    // A zone exit, and following.
    static constexpr int kShapeExit = 15;
    static constexpr int kShapeCalledShot = 16;
    static constexpr int kShapeNotUsable = 23;
    static constexpr int kShapeScience = 24;
    // Targeting modes.
    static constexpr int kTargetNone = 0;
    static constexpr int kTargetSpellOnObject = 1;
    static constexpr int kTargetSpellAtPoint = 2;
    static constexpr int kTargetItemOnObject = 3;
    static constexpr int kTargetItemAtPoint = 4;
    static constexpr int kTargetQuestItem = 6;
    static constexpr int kTargetFollow = 7;
    static constexpr int kTargetScience = 8;
    // Object actions of a click.
    static constexpr int kActionUse = 0;
    static constexpr int kActionScience = 1;
    // Box command ids.
    static constexpr std::uint32_t kLeaveZoneBox = 0x10000;
    static constexpr std::uint32_t kGameOverBox = 0x20000;

    // `world` is not owned and outlives the screen. `stateStream` is the
    // interface-state stream of a loaded game (may be null).
    CBattleScreen(CInterface3D* owner, IBattleWorld& world, CStream* stateStream);
    ~CBattleScreen() override;

    // ---- screen operations ----
    void Init() override;
    void Release() override;
    int Draw3D(CVisualizator* device) override;
    void Update() override;
    void OnCommand(int code) override;
    // Items and money the party received: their lines in the message log.
    void OnPlayerList(const std::vector<CBaseObject*>& objects, int moneyDifference, int flag) override;
    void OnHeroAdded(int unitKey) override;
    void OnHeroRemoved(int unitKey) override;
    void OnEndOfGame(bool scripted) override;
    void OnMessage(int unitKey, int kind, const char* text) override;
    void OnScriptVariable(const std::string& name, float value) override;
    bool Autosave() override;
    void StoreState(CStream& stream) override;

    // ---- input ----
    void Deactivate() override;
    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonDblClk(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;
    void OnKeyUp(int key, int repeatCount, int keyFlags) override;
    // The minimap, the unit panel, the message log and its panel take the
    // wheel first; the camera and the other children only when none of them does.
    int OnMouseWheel(int keys, int delta, int x, int y) override;

    // ---- operations the HUD calls ----
    void ClickUnit(std::int32_t object, int x, int y);
    void HoverUnit(std::int32_t object, int x, int y);
    void SelectHero(int index);
    void RefreshHud();
    void OrderMove(const Vector3& point, bool attack, int mode);
    void OrderAttack(std::int32_t target, int flag);
    void OrderBodyAction(std::int32_t target, int flag);
    void UseOnObject(std::int32_t target, bool item, int flag);
    void UseAtPoint(Vector3 point, std::int32_t target, bool item);
    std::string GetUnitName(std::int32_t key);
    // Ends the targeting mode: every quick-item slot and every spell and
    // skill figure rests.
    void CancelTargeting();
    IBattleWorld& GetWorld() { return world_; }
    IHudEquipment* GetEquipment();

    // ---- the action panels (null before Init) ----
    CWeaponPanel* GetWeaponPanel() const { return weaponPanel_; }
    CQuickItemPanel* GetQuickItemPanel() const { return quickItemPanel_; }
    CSpellPanel* GetSpellPanel() const { return spellPanel_; }
    CSkillButtonPanel* GetSkillPanel() const { return skillPanel_; }

    // ---- state ----
    const std::vector<std::int32_t>& GetHeroes() const { return heroes_; }
    CHeroPortraitRow* GetPortraitRow() const { return portraitRow_; }
    const std::vector<bool>& GetSelectedFlags() const { return selected_; }
    std::vector<std::int32_t> GetSelectedHeroes() const;
    const std::vector<std::int32_t>& GetPendingSelection() const { return pendingSelection_; }
    int GetTargetingMode() const { return targetingMode_; }
    void SetTargeting(int mode, int slot, int parameter);
    int GetTargetingSlot() const { return targetingSlot_; }
    int GetTargetingParameter() const { return targetingParameter_; }
    // The science words of the quest item waiting in targeting mode 6.
    void SetScienceParameter(const std::array<std::int32_t, 3>& words) { science_ = words; }
    const std::array<std::int32_t, 3>& GetScienceParameter() const { return science_; }
    bool IsExitPending() const { return exitPending_; }
    int GetExitArea() const { return exitArea_; }
    bool IsFrameSelection() const { return frameSelection_; }
    // x1, y1, x2, y2 in display pixels.
    const std::array<int, 4>& GetSelectionFrame() const { return frame_; }
    // Where the frame-selection threshold is read; the program's settings by default.
    void SetSettings(const CSettings* settings) { settings_ = settings; }
    int GetQuestSoundRequest() const { return questSound_; }
    bool IsQuestNews() const;
    // The HUD's panels, made by Init (null before).
    CMessageLogPanel* GetLogPanel() const { return logPanel_; }
    CClockPanel* GetClockPanel() const { return clockPanel_; }
    CPosturePanel* GetPosturePanel() const { return posturePanel_; }
    // Null before Init.
    CUnitInfoPanel* GetUnitPanel() const { return unitPanel_; }
    // The minimap; null before Init.
    CMinimapPanel* GetMinimapPanel() const { return minimap_; }
    // What the minimap reads of the world; none: an unknown zone without
    // camera or markers. Set before Init.
    void SetMinimapWorld(IMinimapWorld* world) { minimapWorld_ = world; }
    // The HUD picture "battle00" the dials and strips share; null when the
    // packs have none.
    CTexture* GetHudPicture() const { return hudPicture_; }
    ScrollText* GetLogControl() const { return logControl_; }
    bool IsCalledShotKey(int i) const { return calledShot_[i]; }
    int GetHitLocation() const;
    bool IsStartPending() const { return startPending_; }
    float GetZoom() const { return zoom_; }
    // The nod delays of the last order, one per ordered hero (seconds, 0 to -0.3).
    const std::vector<float>& GetLastNods() const { return lastNods_; }
    // The interface's own generator for the portraits' nods and shakes: never
    // the shared table, which the server world of this process draws from.
    CRandom& GetRandom() { return random_; }
    // Modal screens by name (escape menu, quest screen, save and load); a
    // name the factory does not make logs "<screen>: not there yet.".
    using ModalFactory = std::function<std::unique_ptr<CInterfaceScreen>(CInterface3D&, const std::string&)>;
    void SetModalFactory(ModalFactory factory) { modalFactory_ = std::move(factory); }
    // Pushes the modal screen of that name over this one.
    void OpenModal(const std::string& name) { PushModal(name); }
    // Quick save and load of the slot folder ("saveq", "savea").
    void SetQuickSave(std::function<void(const std::string&)> save,
                      std::function<void(const std::string&)> load) {
        quickSave_ = std::move(save);
        quickLoad_ = std::move(load);
    }

private:
    void AppendLog(const std::string& text);
    void DropVanishedHeroes();
    // The one selected hero is dead: no action panel shows it, the unit panel does.
    void ShowDeadSelectedHero();
    // Network games: the hero list follows the session's players, rebuilt
    // whenever the heroes the client world has, the local hero or the
    // players without a hero here change.
    void FollowSessionHeroes();
    bool IsHero(std::int32_t key, int* index = nullptr) const;
    int FirstSelected() const;
    // The ordered heroes' portraits nod, each after its own delay.
    void Nod(const std::vector<std::int32_t>& ordered);
    // The portrait row is built again from the hero list and shows the selection.
    void RebuildPortraits(bool leaderFirst);
    void ShowPortraitSelection();
    void PushModal(const std::string& name);
    void DoAction(int action);
    // The action panels' keys (follow, science, spells, weapons, items); false for another action.
    bool DoPanelAction(int action);
    // The speed keys and the clock panel: 27 ms ticks when fast, else 55 ms.
    void SetGameSpeed(bool fast);
    // The panel keys: a hidden panel slides in showing `page`; a shown one
    // showing it slides out; a shown one showing another switches to it.
    // True when the panel slides.
    static bool TogglePanelPage(HudSlide& slide, int& current, int page);
    // The panels' state the interface keeps for the next battle screen.
    void StoreHudState();
    // A left press on the world (single or double): the click is decided on release.
    void BeginPress(int x, int y);
    // The targeting modes' clicks and cursor shapes.
    void ClickTargeting(std::int32_t object, std::int32_t target, int own, int first, const Vector3& ground,
                        int x, int y, int dbl);
    int TargetingShape(std::int32_t object, std::int32_t target, int own, int first, const Vector3& ground,
                       int x, int y);
    // A map object a plain click uses: a science target that shows the science cursor.
    bool IsPlainScienceTarget(std::int32_t key);
    // The exit area under the ground point the party may still leave through; -1 none.
    int OpenExitAreaAt(const Vector3& point);
    void CompleteFrameSelection();
    // The unit panel's selected or hovered unit, with its figure size and name.
    void ShowInUnitPanel(std::int32_t key, bool hovered);
    void HighlightFramedHeroes();

    IBattleWorld& world_;
    CStream* stateStream_;
    std::vector<std::int32_t> heroes_;
    std::vector<bool> selected_;
    // What the network hero list was last built from: the present heroes'
    // keys and the serials of the players without a hero here, both
    // ascending, and the local hero.
    struct SessionHeroSnapshot {
        std::vector<std::int32_t> present;
        std::int32_t localHero = -1;
        std::vector<std::int32_t> absent;
        bool operator==(const SessionHeroSnapshot&) const = default;
    };
    SessionHeroSnapshot sessionHeroes_;
    int targetingMode_ = 0;
    int targetingSlot_ = -1;
    int targetingParameter_ = -1;
    int exitArea_ = -1;
    bool exitPending_ = false;
    bool calledShot_[6] = {};
    bool pressPending_ = false;
    bool frameSelection_ = false;
    int pressX_ = 0;
    int pressY_ = 0;
    std::array<int, 4> frame_{};
    std::array<std::int32_t, 3> science_{1, 0, 0};
    const CSettings* settings_ = nullptr;
    std::vector<std::int32_t> pendingSelection_;
    // Display names of the persons the scripts name, by their object ids.
    std::map<std::int32_t, std::string> personNames_;
    int questSound_ = 0;
    bool startPending_ = false;
    float zoom_ = 1.0f;
    CUnitInfoPanel* unitPanel_ = nullptr;
    // The unit panel's world when the battle world has none: no unit resolves.
    std::unique_ptr<IUnitPanelWorld> noUnitPanelWorld_;
    CMinimapPanel* minimap_ = nullptr;
    IMinimapWorld* minimapWorld_ = nullptr;
    CClockPanel* clockPanel_ = nullptr;
    CPosturePanel* posturePanel_ = nullptr;
    CMessageLogPanel* logPanel_ = nullptr;
    ScrollText* logControl_ = nullptr;
    CHeroPortraitRow* portraitRow_ = nullptr;
    CWeaponPanel* weaponPanel_ = nullptr;
    CQuickItemPanel* quickItemPanel_ = nullptr;
    CSpellPanel* spellPanel_ = nullptr;
    CSkillButtonPanel* skillPanel_ = nullptr;
    CTexture* hudPicture_ = nullptr;
    std::vector<float> lastNods_;
    CRandom random_;
    ModalFactory modalFactory_;
    std::function<void(const std::string&)> quickSave_;
    std::function<void(const std::string&)> quickLoad_;
};
