/*
 * Runs the battle view: it draws the world through IBattleWorld, lays the HUD panels over it and
 * turns mouse and key input into selections and orders. heroes_ and selected_ are parallel lists
 * whose indices the portraits share, so an insert or erase in one needs the same in the other,
 * followed by a portrait rebuild. Init builds the panels and takes over a saved record; Update
 * then fills the hero list from the world, and StoreState writes a record in the same layout. A
 * click on the world passes from BeginPress through OnLButtonUp to ClickUnit, which chooses the
 * order to send.
 */
#include "ui/ingame/battle_screen.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/named_variables.h"
#include "foundation/stream.h"
#include "foundation/stream_fields.h"
#include "render/d3d_visualizator.h"
#include "render/dx_lock.h"
#include "render/visualizator.h"
#include "services/settings.h"
#include "ui/camera_scroll_handler.h"
#include "ui/ingame/battle_world.h"
#include "ui/ingame/clock_panel.h"
#include "ui/ingame/message_log_panel.h"
#include "ui/ingame/minimap_panel.h"
#include "ui/ingame/portrait_row.h"
#include "ui/ingame/posture_panel.h"
#include "ui/ingame/quick_item_panel.h"
#include "ui/ingame/skill_panel.h"
#include "ui/ingame/spell_panel.h"
#include "ui/ingame/weapon_panel.h"
#include "ui/ingame/unit_panel.h"
#include "ui/interface3d.h"
#include "ui/screens/message_box_screen.h"
#include "ui/scroll_text.h"

namespace {

constexpr int kEnterKey = 13;
constexpr int kBackKey = 8;
constexpr int kEscapeKey = 27;
// Tested against keyFlags in OnKeyDown: the bit is set while a key that is already down repeats,
// so a held key triggers its action once.
constexpr int kRepeatFlag = 0x4000;
constexpr char kBell = '\a';

// Actions of the key bindings the battle screen answers.
enum Action {
    kPause = 1,
    kQuests = 4,
    kDecel = 2,
    kAccel = 3,
    kCameraTrack = 11,
    kCameraNorm = 12,
    // The First..Last ranges must stay contiguous, because DoAction and DoPanelAction subtract the
    // first value to get a button, hero or page index. Action 32, for example, is spell 32 - 30 =
    // 2.
    kCalledShotFirst = 17,
    kCalledShotLast = 22,
    kCrawl = 23,
    kRun = 26,
    kInitiative = 27,
    kFollow = 28,
    kUseScience = 29,
    kSpellFirst = 30,
    kSpellLast = 37,
    kWeaponFirst = 38,
    kWeaponLast = 41,
    kItemFirst = 42,
    kItemLast = 45,
    kInfoFirst = 46,
    kInfoLast = 49,
    kText1 = 50,
    kText2 = 51,
    kMinimap = 52,
    kQuickSave = 53,
    kQuickLoad = 54,
    kSelect1 = 55,
    kSelect3 = 57,
    kSelectAll = 58,
    kTutorialScript = 59,
};

// Called-shot key of each action 17..22: head, body, right leg, left leg,
// right hand, left hand.
constexpr int kCalledShotKey[6] = {0, 1, 5, 4, 3, 2};

// Which of the interface's kept HUD flags and values each panel uses.
constexpr int kUnitPanelSlot = 0;
constexpr int kMinimapSlot = CMinimapPanel::kHudSlot;
constexpr int kLogPanelSlot = 2;
// These three index hudPanelValue, while the slots above index hudPanelOpen. The two arrays are
// separate, so equal numbers in both groups do not clash.
constexpr int kUnitModeValue = 0;
constexpr int kLogPageValue = 1;
constexpr int kSpeedValue = 2;

// The unit panel's world of a battle world that has none: no unit resolves.
class NoUnitPanelWorld final : public IUnitPanelWorld {
public:
    // False, null and empty results stand for "no such unit", so the unit panel can be built on a
    // valid reference even when the battle world offers no panel world.
    bool GetUnit(std::int32_t, UnitPanelUnit&) override { return false; }
    bool GetFigureSize(std::int32_t, float&, float&) override { return false; }
    bool FindSpell(int, UnitPanelSpell&) override { return false; }
    bool GetFigure(std::int32_t, UnitFigureState&) override { return false; }
    void PoseFigure(std::int32_t, const UnitFigurePose&) override {}
    void RestoreFigure(std::int32_t, const UnitFigureState&) override {}
    void DrawFigure(std::int32_t, CVisualizator*) override {}
    std::string GetEntryLine(const std::string&) override { return std::string(); }
    CTextManager* GetTextTable() override { return nullptr; }
};

// Builds an inline colour change for the log: the bell character, 'C' and three raw bytes. A
// component of 0 would put a zero byte into the text, and WriteBattleRecord passes the log on as a
// C string, which would end there; the colours used in this code have no zero component.
std::string ColourCode(unsigned char r, unsigned char g, unsigned char b) {
    return std::string{kBell, 'C', static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
}

// Empty parts are kept, so the result has one part more than the name has dots: "q.a.b" gives 3
// parts, "q." gives "q" and "", and an empty name gives one empty part. OnScriptVariable relies on
// this count to tell quests from sub-objectives.
std::vector<std::string> SplitAtDots(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        parts.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

// The integer part of a variable's value for the quest sound: clamped to
// 0..3 first, NaN as 0.
int SoundLevel(float value) {
    // The negated comparison catches NaN as well as negative values, since a comparison with NaN
    // is false.
    if (!(value >= 0.0f))
        return 0;
    // Clamping before the cast matters: converting a float too large for int is undefined. 2.7
    // gives 2 and 1e20 gives 3.
    return static_cast<int>(std::min(value, 3.0f));
}

bool IsNoneName(const std::string& name) {
    static const char kNone[] = "none";
    if (name.size() != 4)
        return false;
    // The cast to unsigned char keeps tolower defined for characters above 127, which are negative
    // where char is signed.
    for (std::size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kNone[i])
            return false;
    return true;
}

} // namespace

// ---- the saved record ----

std::string KeepLogTail(const std::string& text) {
    if (text.size() <= CBattleScreen::kMaxLogText)
        return text;
    // Keeps the last kMaxLogText characters, then moves forward to a whole line. With a cap of 10
    // and a text of 14 characters the cut is at 4; if character 3 is a line feed the tail starts
    // right there, otherwise after the next feed. A tail without any feed is dropped entirely, so
    // the result may be empty.
    std::size_t start = text.size() - CBattleScreen::kMaxLogText;
    // Cut at the start of a line: after the first line feed at or past the cut.
    if (start > 0 && text[start - 1] != '\n') {
        const std::size_t feed = text.find('\n', start);
        start = feed == std::string::npos ? text.size() : feed + 1;
    }
    return text.substr(start);
}

// The order and widths written here must match ReadBattleRecord field for field, as the record
// carries no tags. A field added later belongs at the end, with a version test in the reader, so
// that older records can still be read.
void WriteBattleRecord(CStream& stream, const BattleRecord& record) {
    stream.WriteInt32(static_cast<std::int32_t>(record.selected.size()));
    for (std::int32_t id : record.selected)
        stream.WriteInt32(id);
    stream.WriteFloat(record.zoom);
    stream.WriteUInt8(record.paused);
    stream.WriteInt32(record.money);
    // The log is cut to the same cap that the reader enforces; a longer text would make
    // ReadBattleRecord refuse the whole record.
    const std::string log = KeepLogTail(record.logText);
    stream.WriteCString(log.c_str());
    stream.WriteUInt8(record.exitPending);
    stream.WriteInt32(record.exitArea);
}

namespace {

// Reads the record field by field; the first failure words itself and ends the read.
class BattleRecordReader : public CStreamFieldReader {
public:
    BattleRecordReader(CStream& stream, std::string* error) : CStreamFieldReader(stream), error_(error) {}

    // Returns false so that a caller can store the reason and leave in one statement, as in
    // "return in.Fail(...)". A null error pointer just drops the words.
    bool Fail(const std::string& why) {
        if (error_)
            *error_ = why;
        return false;
    }

protected:
    bool Short(const char* what) override {
        return Fail(std::string("the record is cut short in the ") + what);
    }
    bool NotFinite(const char* what) override {
        return Fail(std::string("the ") + what + " is not a number");
    }
    bool TooLong(const char* what) override { return Fail(std::string("the ") + what + " is over its cap"); }

private:
    std::string* error_;
};

} // namespace

// Fills a local record and moves it into the caller's one after the last field has been read, so a
// failure leaves the caller's record unchanged. Fields introduced by a later version keep their
// defaults when an older record is read.
bool ReadBattleRecord(CStream& stream, std::int32_t version, BattleRecord& record, std::string* error) {
    BattleRecordReader in(stream, error);
    BattleRecord r;
    std::int32_t count = 0;
    if (!in.I32(count, "selected-hero count"))
        return false;
    // Checked before the resize, so a damaged count cannot ask for a huge allocation. The product
    // is taken in 64 bits because a count of 0x40000000 times 4 does not fit in 32 bits. With 12
    // bytes left, a count of 3 passes and 4 is refused.
    if (count < 0 || static_cast<std::int64_t>(count) * 4 > stream.GetRemaining())
        return in.Fail("the selected-hero count is more than the record holds");
    r.selected.resize(static_cast<std::size_t>(count));
    for (std::int32_t& id : r.selected)
        if (!in.I32(id, "selected heroes"))
            return false;
    // The zoom is kept as it was stored, whatever its bits.
    std::uint32_t zoomBits = 0;
    if (!in.U32(zoomBits, "zoom") || !in.U8(r.paused, "pause flag"))
        return false;
    // Reading the zoom as raw bits and casting them keeps the float reader's finiteness test out
    // of the way, so an odd zoom does not refuse the record.
    r.zoom = std::bit_cast<float>(zoomBits);
    if (version >= CBattleScreen::kLogTextVersion &&
        (!in.I32(r.money, "money") || !in.Text(r.logText, CBattleScreen::kMaxLogText, "log text")))
        return false;
    if (version >= CBattleScreen::kExitStateVersion &&
        (!in.U8(r.exitPending, "exit flag") || !in.I32(r.exitArea, "exit area")))
        return false;
    record = std::move(r);
    return true;
}

// ---- the screen ----

CBattleScreen::CBattleScreen(CInterface3D* owner, IBattleWorld& world, CStream* stateStream)
    : CInterfaceScreen(owner), world_(world), stateStream_(stateStream) {
    // Seeded for a run; tests reseed it with SeedWith.
    random_.Seed();
}

CBattleScreen::~CBattleScreen() = default;

// Sets up the screen in a fixed order: saved state first, then textures, then the panels that use
// both, then the world's camera, weather and sound. The hero list is left empty here; Update and
// the OnHeroAdded path fill it once the units exist in the client world.
void CBattleScreen::Init() {
    startPending_ = false;
    exitArea_ = -1;
    exitPending_ = false;
    zoom_ = 1.0f;
    std::string logText;
    if (stateStream_ != nullptr && stateStream_->GetSize() != 0) {
        stateStream_->Seek(0);
        BattleRecord record;
        std::string error;
        if (ReadBattleRecord(*stateStream_, stateStream_->GetVersion(), record, &error)) {
            // The units may not exist yet, so the keys wait here. OnHeroAdded takes a key out and
            // selects that hero when it joins the list.
            pendingSelection_ = record.selected;
            zoom_ = record.zoom;
            logText = record.logText;
            if (owner_ != nullptr && owner_->GetShell() != nullptr)
                owner_->GetShell()->SetPaused(record.paused != 0);
            exitPending_ = record.exitPending != 0;
            exitArea_ = record.exitArea;
        } else if (owner_ != nullptr && owner_->GetShell() != nullptr) {
            owner_->GetShell()->LogLine("battle screen: the saved record is refused: " + error);
        }
        // Emptied whether the record was accepted or refused. A refused record does not fall back
        // to the branch below, so no hero is preselected and Autosave has nothing pending.
        stateStream_->Clear();
    } else {
        // A battle begun without a record: the first party member is to be selected, and
        // startPending_ makes Autosave do its one-time work.
        const std::vector<BattleHeroRecord> records = world_.GetHeroRecords();
        if (!records.empty()) {
            pendingSelection_ = {records.front().key};
            startPending_ = true;
        }
    }
    AddHandler(std::make_unique<CNullInputHandler>());
    // Pictures 0 and 1 are the panels' canvases; picture 2 is the HUD picture.
    AddNewTexture(256, 256, 32);
    CTexture* secondCanvas = AddNewTexture(256, 256, 32);
    CTexture* hud = AddPicture("battle00", kPictureTextureType, nullptr);
    hudPicture_ = hud;
    portraitRow_ =
        static_cast<CHeroPortraitRow*>(AddChild(std::make_unique<CHeroPortraitRow>(owner_, *this)));
    portraitRow_->AddTextureRef(hud);
    // The weapons and quick items paint their pictures into the first
    // canvas, the skills and spells into the second.
    CTexture* itemCanvas = GetPictures().size() > 0 ? GetPictures()[0] : nullptr;
    CTexture* spellCanvas = GetPictures().size() > 1 ? GetPictures()[1] : nullptr;
    weaponPanel_ =
        static_cast<CWeaponPanel*>(AddChild(std::make_unique<CWeaponPanel>(owner_, this, itemCanvas)));
    quickItemPanel_ =
        static_cast<CQuickItemPanel*>(AddChild(std::make_unique<CQuickItemPanel>(owner_, this, itemCanvas)));
    spellPanel_ =
        static_cast<CSpellPanel*>(AddChild(std::make_unique<CSpellPanel>(owner_, this, spellCanvas)));
    skillPanel_ = static_cast<CSkillButtonPanel*>(
        AddChild(std::make_unique<CSkillButtonPanel>(owner_, this, spellCanvas)));
    // The panels start as the last battle screen left them (or a saved game
    // had them).
    const bool unitHidden = owner_ != nullptr && owner_->hudPanelOpen[kUnitPanelSlot];
    const bool minimapHidden = owner_ != nullptr && owner_->hudPanelOpen[kMinimapSlot];
    const bool logHidden = owner_ != nullptr && owner_->hudPanelOpen[kLogPanelSlot];
    IUnitPanelWorld* panelWorld = world_.GetUnitPanelWorld();
    if (panelWorld == nullptr) {
        // Held by the screen and not by this call, since the panel receives it by reference.
        if (!noUnitPanelWorld_)
            noUnitPanelWorld_ = std::make_unique<NoUnitPanelWorld>();
        panelWorld = noUnitPanelWorld_.get();
    }
    UnitPanelHost host;
    // The list is read through the captured screen at the time of the call, so the panel sees the
    // heroes of that moment and not the empty list that exists during Init.
    host.heroes = [this] { return heroes_; };
    host.networkGame = [this] { return world_.IsNetworkGame(); };
    host.store = [this](int, bool) { StoreHudState(); };
    unitPanel_ = static_cast<CUnitInfoPanel*>(
        AddChild(std::make_unique<CUnitInfoPanel>(owner_, *panelWorld, std::move(host), hud, secondCanvas)));
    // The kept value comes from outside this screen, so it is clamped to the four modes 0..3 that
    // the info keys 46..49 can choose.
    unitPanel_->Init(owner_ != nullptr ? std::clamp(owner_->hudPanelValue[kUnitModeValue], 0, 3) : 0,
                     unitHidden);
    // The minimap shares the HUD picture.
    auto minimap = std::make_unique<CMinimapPanel>(owner_, this, minimapWorld_);
    minimap->AddTextureRef(hud);
    minimap_ = static_cast<CMinimapPanel*>(AddChild(std::move(minimap)));
    minimap_->Init(zoom_, minimapHidden);
    auto clock = std::make_unique<CClockPanel>(owner_, *this);
    // The raw pointer is taken before the move, which leaves the unique_ptr null. The child list
    // owns the panel; the member just refers to it. The posture and log panels below are handled
    // in the same way.
    clockPanel_ = clock.get();
    AddChild(std::move(clock));
    clockPanel_->Init(owner_ != nullptr && owner_->hudPanelValue[kSpeedValue] != 0);
    auto posture = std::make_unique<CPosturePanel>(owner_, *this);
    posturePanel_ = posture.get();
    AddChild(std::move(posture));
    posturePanel_->Init();
    auto log = std::make_unique<ScrollText>(owner_, std::string(), 190, 25, 610, 89, 3.0f);
    log->SetAlignment(ScrollText::kLeftAligned);
    logControl_ = static_cast<ScrollText*>(AddChild(std::move(log)));
    auto logPanel = std::make_unique<CMessageLogPanel>(owner_, *this);
    logPanel_ = logPanel.get();
    AddChild(std::move(logPanel));
    logPanel_->Init(owner_ != nullptr && owner_->hudPanelValue[kLogPageValue] == 1 ? 1 : 0, logHidden);
    // The restored text can be added only now, as AppendLog drops its text while there is no log
    // panel.
    if (!logText.empty())
        AppendLog(logText);
    logPanel_->RefreshPartyList();
    AddHandler(std::make_unique<CCameraScrollHandler>(owner_));
    // The player moves the camera while the screen shows the world, and the
    // zone starts dry whatever weather a menu left behind, with its ambient
    // sounds on.
    world_.HoldCamera(false);
    world_.SetRain(0, 0.0f);
    world_.MuteAmbientSounds();
    targetingMode_ = 0;
    targetingSlot_ = -1;
    // Cleared together, since selected_ is indexed by positions in heroes_.
    heroes_.clear();
    selected_.clear();
    pressPending_ = frameSelection_ = false;
    std::fill(std::begin(calledShot_), std::end(calledShot_), false);
    questSound_ = 0;
    // The persons' display names: "pers " + name gives the person of that
    // name's object id; a later entry for one id replaces an earlier one.
    personNames_.clear();
    static const std::string kPerson = "pers ";
    for (const std::string& entry : world_.ListEntries(kPerson + "*")) {
        std::string text;
        // The prefix is tested again before the five characters of "pers " are cut off below, and
        // entries without a text are passed over, so GetUnitName finds no person for them.
        if (entry.compare(0, kPerson.size(), kPerson) != 0 || !world_.GetEntryText(entry, text))
            continue;
        personNames_[NameToObjectId(entry.substr(kPerson.size()))] = world_.GetEntryLine(entry);
    }
    // With -1 kept here, the first session snapshot that names a local hero counts as a change of
    // hero, and FollowSessionHeroes then points the camera at it.
    sessionHeroes_.localHero = -1;
}

// Undoes what the battle did to shared state: tick length, camera, cursor and sounds. The HUD
// flags stay in the interface, where the next Init picks them up.
void CBattleScreen::Release() {
    // Whatever comes next runs at the normal speed; the interface keeps the
    // speed flag for the next battle screen.
    world_.SetTickLength(CClockPanel::kNormalTick);
    world_.HoldCamera(true);
    if (owner_ != nullptr && owner_->GetShell() != nullptr)
        owner_->GetShell()->FreezeCursor(false);
    world_.StopSounds(true);
    world_.ResetAmbientSounds();
    heroes_.clear();
    selected_.clear();
}

void CBattleScreen::RebuildPortraits(bool leaderFirst) {
    if (portraitRow_ == nullptr)
        return;
    // The row is built anew from the hero list, so the selection marks have to be applied again
    // afterwards. Callers update heroes_ and selected_ before they come here.
    portraitRow_->Rebuild(leaderFirst);
    ShowPortraitSelection();
}

void CBattleScreen::ShowPortraitSelection() {
    if (portraitRow_ == nullptr)
        return;
    for (std::size_t i = 0; i < heroes_.size(); ++i)
        portraitRow_->ShowSelection(static_cast<int>(i), selected_[i]);
}

// Layers are drawn back to front: the world, the selection frame, and the HUD last through the
// base class. The depth clear must come between world and HUD, or near world geometry could hide
// parts of the panels.
int CBattleScreen::Draw3D(CVisualizator* device) {
    world_.DrawWorld();
    if (frameSelection_ && device != nullptr)
        device->DrawRect(frame_[0], frame_[1], frame_[2], frame_[3], 64, true);
    if (owner_ != nullptr) {
        int x = 0, y = 0;
        if (owner_->GetShell() != nullptr)
            owner_->GetShell()->GetCursorPosition(x, y);
        // The unit under a resting cursor and the cursor's shape follow moving units.
        if (!pressPending_)
            HoverUnit(world_.PickUnit(x, y), x, y);
    }
    // The HUD draws over the world: the depth (and stencil) the world left go.
    if (auto* visualizator = dynamic_cast<CD3DVisualizator*>(device))
        if (CDXDirect3DDevice* d3d = visualizator->GetDirect3DDevice()) {
            // The lock lives until the end of this block, so it covers the clear but is let go
            // before the HUD is drawn.
            CDXLock lock;
            d3d->ClearDepth(1.0f);
        }
    CInterfaceScreen::Draw3D(device);
    return 1;
}

// Vanished heroes go first, so the steps after it work on units the world still has. Then the list
// takes in new heroes, from the session in a network game and from the party records otherwise,
// before the base class updates the panels.
void CBattleScreen::Update() {
    DropVanishedHeroes();
    ShowDeadSelectedHero();
    if (world_.IsNetworkGame()) {
        FollowSessionHeroes();
    } else {
        // A party hero whose unit has come into the client world joins the
        // list as OnHeroAdded takes it.
        for (const BattleHeroRecord& record : world_.GetHeroRecords())
            if (record.key >= 0 && !IsHero(record.key) && world_.HasUnit(record.key))
                OnHeroAdded(record.key);
    }
    StoreHudState();
    CInterfaceScreen::Update();
    // A tutorial page a script asked for shows once the screen runs.
    if (owner_ != nullptr)
        owner_->ShowScriptTutorial(false);
    // OrderMove arms this test when the target lies in an exit. The flag is cleared before the box
    // is pushed, otherwise a new box would be pushed on each update while the party stands there.
    // exitArea_ stays, because OnCommand needs it when the player agrees.
    if (exitPending_ && world_.IsPartyInExitArea(exitArea_)) {
        // The whole party stands in the exit: ask once; another move into it asks again.
        exitPending_ = false;
        if (owner_ != nullptr)
            owner_->PushScreen(std::make_unique<CMessageBoxScreen>(owner_, "leave_zone", "leave_zone_msg",
                                                                   kLeaveZoneBox, 3, 1),
                               true, true);
    }
    // Repeated per update and not just on mouse moves, because units walk in and out of a frame
    // that is standing still.
    if (frameSelection_)
        HighlightFramedHeroes();
    // questSound_ collects the highest level since the last update, so several quest changes at
    // once give one sound: 1 plays quest.wav, 2 subcomplete.wav and 3 complete.wav. It is reset
    // below even when nothing could be played, so an old level does not sound later.
    if (questSound_ >= 1 && questSound_ <= 3 && owner_ != nullptr) {
        static const char* const kSounds[] = {"buttons\\quest.wav", "buttons\\subcomplete.wav",
                                              "buttons\\complete.wav"};
        owner_->PlaySound(kSounds[questSound_ - 1], false);
    }
    questSound_ = 0;
}

// Message boxes answer with their box id combined with the button number: kLeaveZoneBox | 1 uses
// the exit remembered in exitArea_, and kGameOverBox | 1 opens the save and load screen. Ending
// the game only raises closeAllRequested and closes the sessions here; the screen is not destroyed
// inside its own call.
void CBattleScreen::OnCommand(int code) {
    const std::uint32_t c = static_cast<std::uint32_t>(code);
    if (c == (kLeaveZoneBox | 1)) {
        world_.UseZoneExit(exitArea_);
    } else if (c == (kGameOverBox | 1)) {
        PushModal("save and load");
    } else if (c == (kGameOverBox | 2) || c == 0x90001u || c == 0x100001u) {
        if (owner_ != nullptr) {
            owner_->closeAllRequested = true;
            if (owner_->GetShell() != nullptr) {
                owner_->GetShell()->CloseSessions();
                owner_->GetShell()->QuitNetworkGame();
            }
        }
    }
}

// Runs on every update, so each panel is first asked whether it still shows something; without
// these tests the panels would be rebuilt frame after frame. Nothing happens with several heroes
// selected, even if one of them is dead.
void CBattleScreen::ShowDeadSelectedHero() {
    // The one selected hero has died: the action panels go empty and the
    // unit panel shows the fallen hero.
    const std::vector<std::int32_t> selected = GetSelectedHeroes();
    if (selected.size() != 1 || !world_.IsDead(selected.front()))
        return;
    // Emptied once; the panels are built again only when the selection changes.
    if (weaponPanel_ != nullptr && weaponPanel_->GetHero() >= 0)
        weaponPanel_->SetUnit(-1);
    if (quickItemPanel_ != nullptr && quickItemPanel_->GetHero() >= 0)
        quickItemPanel_->SetUnit(-1);
    if (spellPanel_ != nullptr && spellPanel_->GetHero() >= 0)
        spellPanel_->SetUnit(-1);
    if (skillPanel_ != nullptr && skillPanel_->GetCount() > 0)
        skillPanel_->SetUnit(-1, 0);
    if (unitPanel_ != nullptr && unitPanel_->GetSelectedUnit() != selected.front())
        ShowInUnitPanel(selected.front(), false);
}

// Reports a change in the party's goods: one log line per object that has a name, then the money
// difference, then the party list, which is refreshed after the lines are in. The HUD refresh at
// the end also cancels a running targeting.
void CBattleScreen::OnPlayerList(const std::vector<CBaseObject*>& objects, int moneyDifference, int flag) {
    if (logPanel_ != nullptr) {
        for (const CBaseObject* object : objects) {
            const std::string name = world_.GetItemName(object);
            if (!name.empty())
                logPanel_->AddItemLine(name, flag != 0);
        }
        logPanel_->AddMoneyLine(moneyDifference);
        logPanel_->RefreshPartyList();
    }
    RefreshHud();
}

void CBattleScreen::DropVanishedHeroes() {
    // A hero the client world no longer has goes as OnHeroRemoved would take it.
    bool dropped = false;
    // Walks from the back so that an erase does not shift the positions still to be visited.
    // heroes_ and selected_ lose the same index, which keeps them parallel before RefreshHud reads
    // both.
    for (std::size_t i = heroes_.size(); i-- > 0;)
        if (!world_.HasUnit(heroes_[i])) {
            heroes_.erase(heroes_.begin() + static_cast<std::ptrdiff_t>(i));
            selected_.erase(selected_.begin() + static_cast<std::ptrdiff_t>(i));
            dropped = true;
            RefreshHud();
        }
    // The portraits stand in the heroes' places.
    if (dropped)
        RebuildPortraits(false);
}

// Builds a snapshot of the session and compares it with the last one, so the lists and portraits
// are rebuilt only after a change. Players with status 0 and an existing hero count by hero key,
// the others by serial number, so a player whose hero has yet to appear is noticed as well.
void CBattleScreen::FollowSessionHeroes() {
    const BattleSessionPlayers session = world_.GetSessionPlayers();
    SessionHeroSnapshot now;
    now.localHero = session.localHeroKey;
    for (const BattleSessionPlayer& p : session.players) {
        if (p.status == 0 && p.heroKey >= 0 && world_.HasUnit(p.heroKey))
            now.present.push_back(p.heroKey);
        else
            now.absent.push_back(p.serial);
    }
    // Sorted so that a mere change in the session's order is not taken for a change of players,
    // and so that unique below finds equal keys next to each other.
    std::sort(now.present.begin(), now.present.end());
    std::sort(now.absent.begin(), now.absent.end());
    if (now == sessionHeroes_)
        return;
    // Two entries naming one hero still give it one place in the list.
    heroes_ = now.present;
    heroes_.erase(std::unique(heroes_.begin(), heroes_.end()), heroes_.end());
    selected_.assign(heroes_.size(), false);
    const auto local = std::find(heroes_.begin(), heroes_.end(), now.localHero);
    if (now.localHero >= 0 && local != heroes_.end()) {
        // Brings the local hero to the front and keeps the order of the rest: {3, 7, 9} with local
        // hero 7 becomes {7, 3, 9}. Index 0 is therefore the player's own hero, the one selected
        // entry in a network game.
        std::rotate(heroes_.begin(), local, local + 1);
        selected_[0] = true;
        world_.SelectObject(now.localHero);
    }
    RebuildPortraits(now.localHero >= 0 && local != heroes_.end());
    // The camera follows and the action panels are refilled just for a new local hero; other
    // players coming or going must not move the view or cancel targeting.
    if (now.localHero != sessionHeroes_.localHero) {
        world_.FollowObject(now.localHero);
        RefreshHud();
    }
    sessionHeroes_ = std::move(now);
}

// Inserts a hero at its place in the party order and restores its selection. In a network game the
// list belongs to FollowSessionHeroes, so only the log panel's message text is emptied here.
void CBattleScreen::OnHeroAdded(int unitKey) {
    if (world_.IsNetworkGame()) {
        if (logPanel_ != nullptr)
            logPanel_->SetMessageText(std::string());
        return;
    }
    if (IsHero(unitKey))
        return;
    const std::vector<BattleHeroRecord> records = world_.GetHeroRecords();
    // Counts the listed heroes that come before the new one in the records. With records 10, 20,
    // 30 and a list of {10, 30}, hero 20 gets place 1 and the list becomes {10, 20, 30}. A key
    // that is in no record keeps the initial value and goes to the end.
    std::size_t place = heroes_.size();
    bool wasSelected = false;
    std::size_t before = 0;
    for (const BattleHeroRecord& r : records) {
        if (r.key == unitKey) {
            place = before;
            wasSelected = r.selected;
            break;
        }
        if (before < heroes_.size() && heroes_[before] == r.key)
            ++before;
    }
    heroes_.insert(heroes_.begin() + static_cast<std::ptrdiff_t>(place), unitKey);
    selected_.insert(selected_.begin() + static_cast<std::ptrdiff_t>(place), false);
    auto pending = std::find(pendingSelection_.begin(), pendingSelection_.end(), unitKey);
    if (pending != pendingSelection_.end()) {
        // Used up once, so a hero who leaves and returns later is not selected again because of
        // the old saved record.
        pendingSelection_.erase(pending);
        wasSelected = true;
    }
    RebuildPortraits(false);
    if (wasSelected) {
        world_.SelectObject(unitKey);
        selected_[place] = true;
    }
    RefreshHud();
}

void CBattleScreen::OnHeroRemoved(int unitKey) {
    if (world_.IsNetworkGame()) {
        if (logPanel_ != nullptr)
            logPanel_->SetMessageText(std::string());
        return;
    }
    int index = -1;
    if (!IsHero(unitKey, &index))
        return;
    // Erased at the same index to keep both lists parallel. RefreshHud then chooses the panels'
    // hero from what is left of the selection.
    heroes_.erase(heroes_.begin() + index);
    selected_.erase(selected_.begin() + index);
    RebuildPortraits(false);
    RefreshHud();
}

// The sounds stop in either case, even without an owner to show a box on. A scripted end answers
// with the box's quit command, a lost game with kGameOverBox, whose two answers OnCommand handles.
void CBattleScreen::OnEndOfGame(bool scripted) {
    world_.StopSounds(true);
    world_.ResetAmbientSounds();
    if (owner_ == nullptr)
        return;
    if (scripted) {
        owner_->PushScreen(std::make_unique<CMessageBoxScreen>(owner_, "end_of_game", "end_of_game_msg",
                                                               CMessageBoxScreen::QuitCommandId, 3, 1),
                           true, true);
    } else {
        owner_->PlaySound("buttons\\gameover.wav", false);
        owner_->PushScreen(
            std::make_unique<CMessageBoxScreen>(owner_, "game_over", "game_over_msg", kGameOverBox, 3, 1),
            true, true);
    }
}

// Lets a unit speak or react. Kinds 42 and 43 say the phrase passed in text, the other kinds an
// event line chosen by the world; the returned name is looked up under "say " and the words go to
// the log. Heroes also move their portrait: kinds 11 to 21 shake it and 48 changes the face for a
// while.
void CBattleScreen::OnMessage(int unitKey, int kind, const char* text) {
    if (!world_.HasUnit(unitKey))
        return;
    const std::string line = (kind == 42 || kind == 43)
                                 ? world_.SayUnitPhrase(unitKey, text != nullptr ? text : "", kind == 43)
                                 : world_.SayUnitEvent(unitKey, kind);
    if (!line.empty()) {
        std::string spoken;
        if (world_.GetEntryText("say " + line, spoken)) {
            // Trailing line ends are cut because the log line below adds its own; otherwise empty
            // lines would appear between messages.
            while (!spoken.empty() && (spoken.back() == '\r' || spoken.back() == '\n'))
                spoken.pop_back();
            AppendLog(GetUnitName(unitKey) + ":\n" + spoken + "\n");
        }
    }
    int index = -1;
    if (IsHero(unitKey, &index)) {
        if (kind >= 11 && kind <= 21) {
            // Scales a random draw by 2^32 to a start between -0.3 and 0, so a draw of 2^31 gives
            // -0.15. Nod uses the same formula.
            const float start = -0.3f * static_cast<float>(IsaacNextRandom(random_) / 4294967296.0);
            if (portraitRow_ != nullptr)
                portraitRow_->StartAnimation(index, PortraitState::kShake, start);
        } else if (kind == 48 && portraitRow_ != nullptr) {
            portraitRow_->StartTemporaryFace(index, 1);
        }
    }
}

// Turns a quest variable into a log line and a sound level. A name of three parts, such as
// "q.a.b", is a quest and one of four parts a sub-objective of it. Value 2 means completed, 3
// failed, and other non-zero values mean newly received.
void CBattleScreen::OnScriptVariable(const std::string& name, float value) {
    // Only quest variables, and only those naming a quest or a sub-objective,
    // are news; a removed variable (0) announces nothing.
    if (name.compare(0, 2, "q.") != 0)
        return;
    const std::vector<std::string> parts = SplitAtDots(name);
    if (parts.size() < 3 || value == 0.0f)
        return;
    auto text = [&](const std::string& key) {
        std::string t = owner_ != nullptr ? owner_->GetText(key) : std::string();
        // A missing text falls back to its key, so the log line still says something.
        return t.empty() ? key : t;
    };
    std::string line;
    if (parts.size() == 3) {
        std::string headline;
        if (value == 2.0f) {
            headline = text("combat_complete_quest");
            // A completed quest has value 2, which alone would choose the sub-objective sound;
            // raising the level to 3 here chooses complete.wav.
            questSound_ = std::max(questSound_, 3);
        } else if (value == 3.0f) {
            // Without this, SoundLevel(3) at the end would play the sound of a completed quest for
            // a failed one. As 1 it plays quest.wav. The sub-objective branch does the same.
            value = 1.0f;
            headline = text("combat_failed_quest");
        } else {
            headline = text("combat_get_quest");
            if (owner_ != nullptr)
                owner_->lastActivatedQuestId = parts[2];
        }
        line = ColourCode(238, 227, 49) + " " + headline + " " + world_.GetEntryLine("quest " + parts[2]);
    } else if (parts.size() == 4) {
        // Outside network games a sub-objective is not announced while its quest variable is 0:
        // "q.a.b.c" is silent as long as "q.a.b" is 0.
        if (!world_.IsNetworkGame() && world_.GetVar(parts[0] + "." + parts[1] + "." + parts[2]) == 0.0f)
            return;
        std::string headline;
        if (value == 2.0f) {
            headline = text("combat_complete_subobj");
        } else if (value == 3.0f) {
            value = 1.0f;
            headline = text("combat_failed_subobj");
        } else {
            headline = text("combat_get_subobj");
        }
        line =
            ColourCode(255, 179, 49) + " " + headline + " " + world_.GetSubObjectiveText(parts[2], parts[3]);
    }
    // The closing colour code switches back to the log's text colour, so that text after this line
    // is not drawn in the quest colour.
    AppendLog(line + ColourCode(228, 215, 167) + "\n");
    if (clockPanel_ != nullptr)
        clockPanel_->SetQuestNews(true);
    questSound_ = std::max(questSound_, SoundLevel(value));
}

// Does its work once per newly begun battle, because startPending_ is cleared whether or not a
// save was made. A battle restored from a record leaves the flag false, so loading a game does not
// overwrite the automatic save.
bool CBattleScreen::Autosave() {
    if (startPending_) {
        if (!heroes_.empty())
            world_.FollowObject(heroes_.front());
        const CSettings& settings = settings_ != nullptr ? *settings_ : GetSettings();
        if (settings.autosave != 0 && quickSave_)
            quickSave_("savea");
        startPending_ = false;
        if (owner_ != nullptr)
            owner_->ShowTutorial(false);
    }
    return true;
}

// Takes the zoom from the minimap, where it changes during play; zoom_ is just the value Init
// started with. exitPending and exitArea are kept together, so a party saved on its way to an exit
// is still asked after loading.
void CBattleScreen::StoreState(CStream& stream) {
    BattleRecord record;
    record.selected = GetSelectedHeroes();
    record.zoom = minimap_ != nullptr ? minimap_->GetZoom() : zoom_;
    record.paused =
        owner_ != nullptr && owner_->GetShell() != nullptr && owner_->GetShell()->IsPaused() ? 1 : 0;
    record.logText = logPanel_ != nullptr ? logPanel_->GetMessageText() : std::string();
    record.exitPending = exitPending_ ? 1 : 0;
    record.exitArea = exitArea_;
    WriteBattleRecord(stream, record);
}

// ---- HUD panels ----

void HudSlide::Init(bool hidden, int slideDistance) {
    distance = slideDistance;
    offset = hidden ? slideDistance : 0;
    progress = hidden ? 1.0f : 0.0f;
    direction = hidden ? 1 : -1;
    sliding = true;
}

// Flips the direction without touching progress, so a panel reversed in mid-slide turns round
// where it is and does not jump.
void HudSlide::Reverse() {
    direction = -direction;
    sliding = true;
}

void HudSlide::Update(float seconds) {
    if (!sliding)
        return;
    // A frame's time from outside may be anything: only a finite, positive
    // step moves the panel.
    const float step = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    // A full slide takes kSeconds; the clamp keeps a long frame from carrying the panel past its
    // end.
    progress = std::clamp(progress + step * static_cast<float>(direction) / kSeconds, 0.0f, 1.0f);
    // Slow at both ends and fast in the middle: progress 0.25 gives 0.125 and 0.75 gives 0.875.
    // With a distance of 100 the offsets are 12 and 87, as the cast drops the fraction. The two
    // curves meet at 0.5.
    const float eased =
        progress < 0.5f ? 2.0f * progress * progress : 1.0f - 2.0f * (1.0f - progress) * (1.0f - progress);
    offset = static_cast<int>(static_cast<float>(distance) * eased);
    if (progress <= 0.0f || progress >= 1.0f)
        sliding = false;
}

// A page key on a hidden panel opens it at that page, the key of the shown page closes it, and
// another page's key just switches. The result tells whether a slide began, which DoAction uses to
// decide on the sound.
bool CBattleScreen::TogglePanelPage(HudSlide& slide, int& current, int page) {
    if (slide.IsHidden()) {
        current = page;
        slide.Reverse();
        return true;
    }
    if (current == page) {
        slide.Reverse();
        return true;
    }
    current = page;
    return false;
}

bool CBattleScreen::IsQuestNews() const {
    return clockPanel_ != nullptr && clockPanel_->IsQuestNews();
}

void CBattleScreen::SetGameSpeed(bool fast) {
    if (clockPanel_ != nullptr)
        clockPanel_->SetSpeed(fast);
}

// Copies the panels' state into the interface, which outlives this screen; Init reads it back. It
// runs on each update and right after the panel keys. The speed value that Init also reads is not
// written here.
void CBattleScreen::StoreHudState() {
    if (owner_ == nullptr)
        return;
    if (unitPanel_ != nullptr) {
        owner_->hudPanelOpen[kUnitPanelSlot] = unitPanel_->GetSlide().IsHidden();
        owner_->hudPanelValue[kUnitModeValue] = unitPanel_->GetMode();
    }
    if (minimap_ != nullptr)
        owner_->hudPanelOpen[kMinimapSlot] = minimap_->IsHidden();
    if (logPanel_ != nullptr) {
        owner_->hudPanelOpen[kLogPanelSlot] = logPanel_->GetSlide().IsHidden();
        owner_->hudPanelValue[kLogPageValue] = logPanel_->GetPage();
    }
}

void CBattleScreen::AppendLog(const std::string& text) {
    if (logPanel_ != nullptr)
        logPanel_->AddLine(text);
}

// Tries three sources in turn: the object's own name, then the persons' table for ids made from a
// name, then the text entry of the prototype. Spaces become underscores for the last one, so
// prototype "Big Rat" is looked up as "unit Big_Rat". The result is empty when none of them knows
// the key.
std::string CBattleScreen::GetUnitName(std::int32_t key) {
    std::string name = world_.GetObjectName(key);
    if (!name.empty())
        return name;
    if (IsNameObjectId(key)) {
        const auto person = personNames_.find(key);
        return person != personNames_.end() ? person->second : std::string();
    }
    std::string prototype = world_.GetPrototypeName(key);
    if (prototype.empty())
        return std::string();
    std::replace(prototype.begin(), prototype.end(), ' ', '_');
    return world_.GetEntryLine("unit " + prototype);
}

// ---- selection and orders ----

bool CBattleScreen::IsHero(std::int32_t key, int* index) const {
    auto it = std::find(heroes_.begin(), heroes_.end(), key);
    if (it == heroes_.end())
        return false;
    if (index)
        *index = static_cast<int>(it - heroes_.begin());
    return true;
}

int CBattleScreen::FirstSelected() const {
    for (std::size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i])
            return static_cast<int>(i);
    return -1;
}

std::vector<std::int32_t> CBattleScreen::GetSelectedHeroes() const {
    std::vector<std::int32_t> keys;
    for (std::size_t i = 0; i < heroes_.size(); ++i)
        if (selected_[i])
            keys.push_back(heroes_[i]);
    return keys;
}

// With several called-shot keys held, the lowest location wins. Holding right leg (5) and right
// hand (3) gives 3.
int CBattleScreen::GetHitLocation() const {
    for (int i = 0; i < 6; ++i)
        if (calledShot_[i])
            return i;
    return kHitLocationNone;
}

void CBattleScreen::SetTargeting(int mode, int slot, int parameter) {
    targetingMode_ = mode;
    targetingSlot_ = slot;
    targetingParameter_ = parameter;
}

// Resets the mode and lowers raised buttons in the item, spell and skill panels, so none of them
// looks armed while a click would do something else. Orders that read targetingSlot_ must be
// finished first, because it becomes -1 here.
void CBattleScreen::CancelTargeting() {
    SetTargeting(0, -1, -1);
    if (quickItemPanel_ != nullptr)
        quickItemPanel_->LowerAll();
    if (spellPanel_ != nullptr)
        spellPanel_->LowerAll();
    if (skillPanel_ != nullptr)
        skillPanel_->LowerAll();
}

// Draws one random start per ordered hero, even for one without a portrait, so the sequence
// depends on the order alone and repeats for a given seed. An empty list still clears lastNods_.
void CBattleScreen::Nod(const std::vector<std::int32_t>& ordered) {
    lastNods_.clear();
    for (std::int32_t hero : ordered) {
        const float start = -0.3f * static_cast<float>(IsaacNextRandom(random_) / 4294967296.0);
        lastNods_.push_back(start);
        int index = -1;
        if (portraitRow_ != nullptr && IsHero(hero, &index))
            portraitRow_->StartAnimation(index, PortraitState::kNod, start);
    }
}

// Shift toggles one hero; otherwise the hero becomes the sole selection. Network games return at
// once, since there the selection follows the session's local hero.
void CBattleScreen::SelectHero(int index) {
    if (world_.IsNetworkGame() || index < 0 || static_cast<std::size_t>(index) >= heroes_.size())
        return;
    const bool shift = owner_ != nullptr && owner_->shiftDown;
    if (shift) {
        selected_[static_cast<std::size_t>(index)] = !selected_[static_cast<std::size_t>(index)];
    } else {
        std::fill(selected_.begin(), selected_.end(), false);
        selected_[static_cast<std::size_t>(index)] = true;
    }
    // The world's selection is cleared and set again from selected_, so both agree after a toggle
    // as well as after a single choice.
    world_.DeselectAll();
    for (std::size_t i = 0; i < heroes_.size(); ++i)
        if (selected_[i])
            world_.SelectObject(heroes_[i]);
    OnMessage(heroes_[static_cast<std::size_t>(index)], 0, nullptr);
    // The party records' selected bytes change in the server world between
    // ticks, never from here.
    std::vector<BattleHeroRecord> records = world_.GetHeroRecords();
    // A record is changed only if it names the hero at the same index, so a differing list does
    // not write one hero's state into another's record.
    for (std::size_t i = 0; i < records.size() && i < heroes_.size(); ++i)
        if (records[i].key == heroes_[i])
            records[i].selected = selected_[i];
    world_.SetHeroesSelected(records);
    RefreshHud();
}

// Brings the panels in line with the selection; call it after heroes_ or selected_ has changed.
// Weapons, items and spells need exactly one living hero and get -1 otherwise. With two heroes
// selected they are empty, while the skill panel gets -1 with 1 as its second argument. Targeting
// is cancelled, as its slot belonged to the former hero's panels.
void CBattleScreen::RefreshHud() {
    const std::vector<std::int32_t> selected = GetSelectedHeroes();
    const std::int32_t first = selected.empty() ? -1 : selected.front();
    const bool single = selected.size() == 1 && world_.HasUnit(first) && !world_.IsDead(first);
    const std::int32_t hero = single ? first : -1;
    if (weaponPanel_ != nullptr)
        weaponPanel_->SetUnit(hero);
    if (quickItemPanel_ != nullptr)
        quickItemPanel_->SetUnit(hero);
    if (spellPanel_ != nullptr)
        spellPanel_->SetUnit(hero);
    if (skillPanel_ != nullptr)
        skillPanel_->SetUnit(hero, selected.empty() ? 0 : 1);
    // The unit panel shows the first selected hero, dead or alive, or none.
    if (unitPanel_ != nullptr && unitPanel_->GetSelectedUnit() != first)
        ShowInUnitPanel(first, false);
    CancelTargeting();
    ShowPortraitSelection();
}

IHudEquipment* CBattleScreen::GetEquipment() {
    return world_.GetEquipment();
}

void CBattleScreen::ShowInUnitPanel(std::int32_t key, bool hovered) {
    if (unitPanel_ == nullptr)
        return;
    // A key of -1 passes zero sizes and an empty name on, which empties the view. The sizes also
    // stay 0 when the world has no panel world.
    float height = 0.0f, centre = 0.0f;
    std::string name;
    if (key >= 0) {
        if (IUnitPanelWorld* panelWorld = world_.GetUnitPanelWorld())
            panelWorld->GetFigureSize(key, height, centre);
        name = GetUnitName(key);
    }
    if (hovered)
        unitPanel_->SetHoveredUnit(key, height, centre, name);
    else
        unitPanel_->SetSelectedUnit(key, height, centre, name);
}

// Finds the exit a move order may lead to, or -1. An area named "none" in any letter case does not
// count. OrderMove and the cursor both ask here, so the exit cursor without modifier keys matches
// what a click arms.
int CBattleScreen::OpenExitAreaAt(const Vector3& point) {
    const int area = world_.FindExitArea(point);
    if (area < 0)
        return -1;
    const std::string name = world_.GetExitAreaName(area);
    // An exit the party has been told it may not use yet ("z." + name at 1) is no exit.
    if (IsNoneName(name) || world_.GetVar("z." + name) == 1.0f)
        return -1;
    return area;
}

bool CBattleScreen::IsPlainScienceTarget(std::int32_t key) {
    return key >= 0 && world_.IsScienceTarget(key) && !world_.HidesScienceCursor(key);
}

void CBattleScreen::OrderMove(const Vector3& point, bool attack, int mode) {
    // A new move order drops the exit chosen by an earlier one, so walking elsewhere does not
    // bring up the leave question. It is armed again below if the new point lies in an open exit.
    exitPending_ = false;
    const std::vector<std::int32_t> units = GetSelectedHeroes();
    if (!units.empty()) {
        const int area = OpenExitAreaAt(point);
        if (area >= 0) {
            exitPending_ = true;
            exitArea_ = area;
        }
    }
    Nod(units);
    if (!units.empty())
        world_.SendMoveOrder(units, point, mode, attack);
}

void CBattleScreen::OrderAttack(std::int32_t target, int flag) {
    const std::vector<std::int32_t> units = GetSelectedHeroes();
    Nod(units);
    const int targetLevel = world_.GetConsiderLevel(target);
    // Heroes more than 5 levels below the target comment on it: against level 12 a level 6 hero
    // speaks (difference 6) and a level 7 hero does not. The order goes out all the same.
    for (std::int32_t hero : units)
        if (targetLevel - world_.GetConsiderLevel(hero) > 5)
            OnMessage(hero, 10, nullptr);
    if (!units.empty())
        world_.SendAttackOrder(units, target, GetHitLocation(), flag);
}

void CBattleScreen::OrderBodyAction(std::int32_t target, int flag) {
    const std::vector<std::int32_t> units = GetSelectedHeroes();
    Nod(units);
    if (!units.empty())
        world_.SendBodyAction(units, target, flag);
}

// The order is sent for each selected hero, but only heroes for whom CanUseAt returns 0 nod.
// CancelTargeting comes last because the loop still reads targetingSlot_.
void CBattleScreen::UseOnObject(std::int32_t target, bool item, int flag) {
    const Vector3 point = world_.GetPosition(target);
    std::vector<std::int32_t> nods;
    for (std::int32_t hero : GetSelectedHeroes()) {
        world_.SendUseOnObject(targetingSlot_, hero, target, flag, item);
        // The item's count changes as the order goes.
        if (item && quickItemPanel_ != nullptr)
            quickItemPanel_->SetUnit(hero);
        if (world_.CanUseAt(hero, targetingSlot_, point, item) == 0)
            nods.push_back(hero);
    }
    Nod(nods);
    CancelTargeting();
}

void CBattleScreen::UseAtPoint(Vector3 point, std::int32_t target, bool item) {
    std::vector<std::int32_t> nods;
    for (std::int32_t hero : GetSelectedHeroes()) {
        // Each hero gets its own copy of the point, so the shift for a caster aiming at itself
        // does not carry over to the next hero. With a back axis of (0, 1, 0), a point at (5, 5,
        // 0) moves to (5, 5.1, 0).
        Vector3 at = point;
        if (hero == target) {
            // Aimed at the caster itself: the spell lands just behind it.
            const Vector3 back = world_.GetBackAxis(hero);
            at.x += 0.1f * back.x;
            at.y += 0.1f * back.y;
            at.z += 0.1f * back.z;
        }
        world_.SendUseAtPoint(targetingSlot_, hero, at, item);
        if (item && quickItemPanel_ != nullptr)
            quickItemPanel_->SetUnit(hero);
        if (world_.CanUseAt(hero, targetingSlot_, at, item) == 0)
            nods.push_back(hero);
    }
    Nod(nods);
    CancelTargeting();
}

// Decides what a click on the world means. Without a selection it can only select a hero.
// Otherwise the tests run in order of priority: Alt moves, a called shot or Ctrl attacks, an armed
// spell, item or skill is used, and last come the plain meanings of unit, map object and ground.
// HoverUnit tests in the same order, so a change here belongs there too.
void CBattleScreen::ClickUnit(std::int32_t object, int x, int y) {
    if (object >= 0 && !world_.HasUnit(object))
        object = -1;
    const bool alive = object >= 0 && !world_.IsDead(object);
    // object may be a corpse, while target is set only for a living unit. Attacks and spells use
    // target; body actions and quest items accept object.
    const std::int32_t target = alive ? object : -1;
    const int dbl = owner_ != nullptr && owner_->leftDoubleClick ? 1 : 0;
    int own = -1;
    if (object >= 0)
        IsHero(object, &own);
    auto selectOwn = [&] {
        if (own < 0)
            return;
        if (owner_ != nullptr)
            owner_->PlaySound("buttons\\battle\\on_off.wav", false);
        // A double click on an own hero makes the camera follow it and leaves the selection as it
        // is.
        if (dbl)
            world_.FollowObject(heroes_[static_cast<std::size_t>(own)]);
        else
            SelectHero(own);
    };
    const int first = FirstSelected();
    if (first < 0) {
        selectOwn();
        return;
    }
    const Vector3 ground = world_.ScreenToGround(x, y);
    if (owner_ != nullptr && owner_->altDown) {
        OrderMove(object >= 0 ? world_.GetPosition(object) : ground, false, dbl);
        return;
    }
    if (GetHitLocation() != kHitLocationNone || (owner_ != nullptr && owner_->ctrlDown)) {
        // Without a living target, a forced attack becomes an attacking move to the ground point.
        if (target >= 0)
            OrderAttack(target, dbl);
        else
            OrderMove(ground, true, dbl);
        return;
    }
    if (targetingMode_ != kTargetNone) {
        ClickTargeting(object, target, own, first, ground, x, y, dbl);
        return;
    }
    if (object >= 0) {
        // A plain click on a unit: a corpse gets a body action, an own hero is selected, an enemy
        // of the first hero is attacked, and another living unit is walked to. The corpse test
        // comes first, so a fallen hero is treated as a body here.
        if (!alive)
            OrderBodyAction(object, dbl);
        else if (own >= 0)
            selectOwn();
        else if (!heroes_.empty() && world_.IsEnemyOf(heroes_.front(), object))
            OrderAttack(object, dbl);
        else
            OrderMove(world_.GetPosition(object), false, dbl);
        return;
    }
    const std::int32_t mapObject = world_.PickMapObject(x, y);
    // Using a map object takes exactly one selected hero; with more of them the click falls
    // through to a move order.
    if (IsPlainScienceTarget(mapObject) && GetSelectedHeroes().size() == 1) {
        world_.SendObjectAction(heroes_[static_cast<std::size_t>(first)], mapObject, kActionUse, -1, dbl);
        Nod({heroes_[static_cast<std::size_t>(first)]});
        return;
    }
    OrderMove(ground, false, dbl);
    if (owner_ != nullptr && owner_->GetShell() != nullptr) {
        char line[96];
        std::snprintf(line, sizeof line, "Terrain Coords %g %g %g", static_cast<double>(ground.x),
                      static_cast<double>(ground.y), static_cast<double>(ground.z));
        owner_->GetShell()->LogLine(line);
    }
}

// Carries out a click while a spell, item or skill is armed. A target that does not fit leaves the
// mode armed, so the player can click again; a sent order ends it through CancelTargeting. The
// caller must pass a valid index in first, because heroes_ is indexed with it unchecked.
void CBattleScreen::ClickTargeting(std::int32_t object, std::int32_t target, int own, int first,
                                   const Vector3& ground, int x, int y, int dbl) {
    const std::int32_t firstKey = heroes_[static_cast<std::size_t>(first)];
    // The point of a point spell or item: the living target's place, else the ground.
    const Vector3 point = target >= 0 ? world_.GetPosition(target) : ground;
    switch (targetingMode_) {
    case kTargetSpellOnObject:
        if (target >= 0)
            UseOnObject(target, false, 0);
        break;
    case kTargetSpellAtPoint:
    case kTargetItemAtPoint:
        // A point with both x and y at 0 counts as no point. TargetingShape makes the same test,
        // so the cursor shows such a place as not usable.
        if (point.x != 0.0f || point.y != 0.0f)
            UseAtPoint(point, target, targetingMode_ == kTargetItemAtPoint);
        break;
    case kTargetItemOnObject:
        // A scroll acts only on its user.
        if (target >= 0 && !(world_.IsSelfOnlyItem(firstKey, targetingSlot_) && target != firstKey))
            UseOnObject(target, true, 0);
        break;
    case kTargetQuestItem: {
        // Takes object and not target, so a body can be the subject too; without a unit the map
        // object under the cursor is tried.
        const std::int32_t subject = object >= 0 ? object : world_.PickMapObject(x, y);
        if (subject >= 0 && world_.IsScienceTarget(subject) &&
            world_.TestScience(subject, firstKey, science_)) {
            world_.SendObjectAction(firstKey, subject, kActionUse, targetingParameter_, dbl);
            Nod({firstKey});
            CancelTargeting();
        }
        break;
    }
    case kTargetFollow:
        if (target >= 0) {
            const std::vector<std::int32_t> units = GetSelectedHeroes();
            for (std::int32_t hero : units) {
                world_.SendFollow(hero, target);
                OnMessage(hero, 7, nullptr);
            }
            Nod(units);
            CancelTargeting();
        }
        break;
    case kTargetScience:
        // A unit, dead or alive, gets the science action, a map object the plain use action. The
        // breaks in here leave the switch, so a refused click neither nods nor ends targeting.
        if (object >= 0) {
            if (own >= 0)
                break; // no science on the party's own heroes
            world_.SendObjectAction(firstKey, object, kActionScience, -1, dbl);
        } else {
            const std::int32_t mapObject = world_.PickMapObject(x, y);
            if (mapObject < 0 || !world_.IsScienceTarget(mapObject))
                break;
            world_.SendObjectAction(firstKey, mapObject, kActionUse, -1, dbl);
        }
        Nod({firstKey});
        CancelTargeting();
        break;
    default:
        break;
    }
}

// Updates the hovered unit and the cursor shape. Draw3D calls it too, so both stay right when a
// unit walks under a resting mouse. The unit panel is filled again only when another unit is
// hovered.
void CBattleScreen::HoverUnit(std::int32_t object, int x, int y) {
    if (object >= 0 && !world_.HasUnit(object))
        object = -1;
    if (unitPanel_ != nullptr) {
        if (object < 0 || world_.IsDead(object))
            unitPanel_->ClearHoveredUnit();
        else if (unitPanel_->GetHoveredUnit() != object)
            ShowInUnitPanel(object, true);
    }
    const int first = FirstSelected();
    if (first < 0 || owner_ == nullptr || owner_->GetShell() == nullptr)
        return;
    const bool alive = object >= 0 && !world_.IsDead(object);
    int own = -1;
    if (object >= 0)
        IsHero(object, &own);
    const Vector3 ground = world_.ScreenToGround(x, y);
    int shape = -1;
    if (owner_->altDown) {
        if (world_.FindExitArea(ground) >= 0)
            shape = kShapeExit;
    } else if (GetHitLocation() != kHitLocationNone) {
        // The called-shot shapes are numbered in the order of the hit locations, so location 3
        // uses kShapeCalledShot + 3.
        shape = kShapeCalledShot + GetHitLocation();
    } else if (owner_->ctrlDown) {
        shape = kShapeAttack;
    } else {
        shape = TargetingShape(object, alive ? object : -1, own, first, ground, x, y);
    }
    // -1 means no opinion and leaves the present shape; OnMouseMove has set the normal one before.
    if (shape >= 0)
        owner_->GetShell()->SetCursorShape(shape);
}

// Shows in advance what ClickTargeting or a plain click would do, so its conditions must be
// changed together with theirs. Usability is tested for the first selected hero alone, though
// spells and items are sent for the whole selection. -1 leaves the cursor as it is.
int CBattleScreen::TargetingShape(std::int32_t object, std::int32_t target, int own, int first,
                                  const Vector3& ground, int x, int y) {
    const std::int32_t firstKey = heroes_[static_cast<std::size_t>(first)];
    auto usable = [&](bool ok) { return ok ? kShapeUsable : kShapeNotUsable; };
    const Vector3 point = target >= 0 ? world_.GetPosition(target) : ground;
    switch (targetingMode_) {
    case kTargetNone:
        if (target >= 0)
            return !heroes_.empty() && world_.IsEnemyOf(heroes_.front(), target) ? kShapeAttack : -1;
        if (object >= 0)
            return kShapeUse;
        if (IsPlainScienceTarget(world_.PickMapObject(x, y)) && GetSelectedHeroes().size() == 1)
            return kShapeUse;
        return OpenExitAreaAt(ground) >= 0 ? kShapeExit : -1;
    case kTargetSpellOnObject:
        return usable(target >= 0 && world_.CanUseAt(firstKey, targetingSlot_, point, false) == 0);
    case kTargetSpellAtPoint:
    case kTargetItemAtPoint:
        return usable(
            (point.x != 0.0f || point.y != 0.0f) &&
            world_.CanUseAt(firstKey, targetingSlot_, point, targetingMode_ == kTargetItemAtPoint) == 0);
    case kTargetItemOnObject:
        return usable(target >= 0 && world_.CanUseAt(firstKey, targetingSlot_, point, true) == 0 &&
                      !(world_.IsSelfOnlyItem(firstKey, targetingSlot_) && target != firstKey));
    case kTargetQuestItem: {
        const std::int32_t subject = object >= 0 ? object : world_.PickMapObject(x, y);
        return subject >= 0 && world_.IsScienceTarget(subject) &&
                       world_.TestScience(subject, firstKey, science_)
                   ? kShapeUse
                   : kShapeNotPossible;
    }
    case kTargetFollow:
        return target >= 0 ? kShapeExit : kShapeNotPossible;
    case kTargetScience:
        if (object < 0) {
            const std::int32_t mapObject = world_.PickMapObject(x, y);
            return mapObject >= 0 && world_.IsScienceTarget(mapObject) ? kShapeUse : kShapeNotPossible;
        }
        return own >= 0 ? kShapeNotPossible : kShapeScience;
    default:
        return -1;
    }
}

// ---- frame selection ----

void CBattleScreen::HighlightFramedHeroes() {
    const std::vector<std::int32_t> inside =
        world_.GetUnitsInRect(frame_[0], frame_[1], frame_[2], frame_[3]);
    for (std::size_t i = 0; i < heroes_.size(); ++i) {
        // Selected heroes are skipped, as their marking belongs to the selection. For the others
        // the highlight is set both on and off, so a hero who leaves the frame loses it again.
        if (selected_[i])
            continue;
        const bool in = std::find(inside.begin(), inside.end(), heroes_[i]) != inside.end();
        world_.SetHighlight(heroes_[i], in);
    }
}

void CBattleScreen::CompleteFrameSelection() {
    const std::vector<std::int32_t> inside =
        world_.GetUnitsInRect(frame_[0], frame_[1], frame_[2], frame_[3]);
    std::vector<bool> framed(heroes_.size(), false);
    int firstFramed = -1;
    for (std::size_t i = 0; i < heroes_.size(); ++i) {
        framed[i] = std::find(inside.begin(), inside.end(), heroes_[i]) != inside.end();
        if (framed[i] && firstFramed < 0)
            firstFramed = static_cast<int>(i);
    }
    // A frame without heroes in it keeps the former selection.
    if (firstFramed >= 0) {
        world_.DeselectAll();
        for (std::size_t i = 0; i < heroes_.size(); ++i) {
            // Must read the old selected_ value before the next line overwrites it: the heroes
            // that were not selected are the ones HighlightFramedHeroes may have lit.
            if (!selected_[i])
                world_.SetHighlight(heroes_[i], false);
            selected_[i] = framed[i];
            if (framed[i])
                world_.SelectObject(heroes_[i]);
        }
        OnMessage(heroes_[static_cast<std::size_t>(firstFramed)], 0, nullptr);
    }
    RefreshHud();
    frameSelection_ = false;
}

// ---- input ----

void CBattleScreen::Deactivate() {
    // The key or button may be released while another screen has the input. Without this reset a
    // called shot or a press would still count as held on return.
    std::fill(std::begin(calledShot_), std::end(calledShot_), false);
    pressPending_ = frameSelection_ = false;
    CInterfaceScreen::Deactivate();
}

void CBattleScreen::OnLButtonDown(int buttons, int x, int y) {
    // The panels get the press first, and one they handle does not reach the world. While a press
    // is already pending they are not asked, and the press starts again from the new place.
    if (!pressPending_) {
        CInterfaceScreen::OnLButtonDown(buttons, x, y);
        if (handled)
            return;
    }
    BeginPress(x, y);
}

void CBattleScreen::OnLButtonDblClk(int buttons, int x, int y) {
    if (!pressPending_) {
        CInterfaceScreen::OnLButtonDblClk(buttons, x, y);
        if (handled)
            return;
    }
    BeginPress(x, y);
}

void CBattleScreen::BeginPress(int x, int y) {
    pressPending_ = true;
    pressX_ = x;
    pressY_ = y;
    frameSelection_ = false;
}

void CBattleScreen::OnLButtonUp(int buttons, int x, int y) {
    // A release with no pending press belongs to a control that took the press, so it goes to the
    // base class.
    if (!pressPending_) {
        CInterfaceScreen::OnLButtonUp(buttons, x, y);
        return;
    }
    pressPending_ = false;
    if (frameSelection_ && !world_.IsNetworkGame()) {
        CompleteFrameSelection();
        return;
    }
    frameSelection_ = false;
    // The unit is picked at the place of release, not of the press; a movement within the
    // threshold still counts as a click.
    ClickUnit(world_.PickUnit(x, y), x, y);
}

void CBattleScreen::OnMouseMove(int buttons, int x, int y) {
    if (owner_ != nullptr && owner_->GetShell() != nullptr)
        owner_->GetShell()->SetCursorShape(kShapeNormal);
    const CSettings& settings = settings_ != nullptr ? *settings_ : GetSettings();
    const int threshold = settings.cameraFrameSelectionSensitiveArea;
    if (pressPending_ && threshold > 0 && !world_.IsNetworkGame()) {
        // The frame starts once the mouse is more than the threshold away in one direction and
        // then stays, even if the mouse comes back. With a threshold of 5, a move of 5 is still a
        // click and 6 starts a frame. A setting of 0 or less turns framing off.
        if (std::abs(x - pressX_) > threshold || std::abs(y - pressY_) > threshold)
            frameSelection_ = true;
        if (frameSelection_) {
            if (unitPanel_ != nullptr)
                unitPanel_->ClearHoveredUnit();
            // Sorted so that the frame can be pulled in any direction: a press at (100, 100) and
            // the mouse at (40, 130) give 40, 100, 100, 130.
            frame_ = {std::min(x, pressX_), std::min(y, pressY_), std::max(x, pressX_), std::max(y, pressY_)};
            return;
        }
        HoverUnit(world_.PickUnit(x, y), x, y);
        return;
    }
    CInterfaceScreen::OnMouseMove(buttons, x, y);
    if (!handled)
        HoverUnit(world_.PickUnit(x, y), x, y);
}

void CBattleScreen::PushModal(const std::string& name) {
    // The factory is called only when there is an owner, so a screen that exists implies a valid
    // owner_ below. A factory that returns null ends up in the log line.
    std::unique_ptr<CInterfaceScreen> screen =
        modalFactory_ && owner_ ? modalFactory_(*owner_, name) : nullptr;
    if (screen) {
        owner_->PushScreen(std::move(screen), true, true);
    } else if (owner_ != nullptr && owner_->GetShell() != nullptr) {
        owner_->GetShell()->LogLine(name + ": not there yet.");
    }
}

void CBattleScreen::OnKeyDown(int key, int repeatCount, int keyFlags) {
    // Tested before the base class, so in a network game the chat gets these keys ahead of the
    // child elements.
    if (world_.IsNetworkGame() && (key == kEnterKey || key == kBackKey)) {
        // The chat's keys.
        if (owner_ != nullptr) {
            if (key == kEnterKey)
                owner_->OpenChatInput();
            else
                owner_->ClearChatMessages();
        }
        handled = true;
        return;
    }
    CInterfaceScreen::OnKeyDown(key, repeatCount, keyFlags);
    if (handled || (keyFlags & kRepeatFlag) != 0)
        return;
    if (key == kEscapeKey) {
        // The first Escape just drops an armed spell, item or skill; the menu opens when nothing
        // is armed.
        if (targetingMode_ != 0)
            CancelTargeting();
        else
            PushModal("escape menu");
        handled = true;
        return;
    }
    if (owner_ != nullptr)
        DoAction(owner_->GetKeyAction(keyFlags));
}

// Needs a valid owner_, which OnKeyDown has tested; the branches use it without asking. Ranges are
// tried before the single actions of the switch.
void CBattleScreen::DoAction(int action) {
    if (action >= kCalledShotFirst && action <= kCalledShotLast) {
        // Stays set until OnKeyUp clears it through the same table, so the shot counts while the
        // key is held. Action 19 has index 2 and marks location 5, the right leg.
        calledShot_[kCalledShotKey[action - kCalledShotFirst]] = true;
        return;
    }
    if (action >= kSelect1 && action <= kSelect3) {
        const int i = action - kSelect1;
        owner_->PlaySound("buttons\\battle\\on_off.wav", false);
        SelectHero(i);
        // The index comes from the key and may lie beyond a small party, so it is tested here;
        // SelectHero makes its own test.
        if ((owner_->ctrlDown || owner_->altDown) && static_cast<std::size_t>(i) < heroes_.size())
            world_.FollowObject(heroes_[static_cast<std::size_t>(i)]);
        return;
    }
    if (action >= kCrawl && action <= kRun) {
        // Crawl, sneak, walk, run for every selected hero.
        if (posturePanel_)
            posturePanel_->SetPosture(action - kCrawl);
        handled = true;
        return;
    }
    if (action == kInitiative) {
        if (posturePanel_)
            posturePanel_->ToggleInitiative();
        handled = true;
        return;
    }
    if (action == kQuests) {
        clockPanel_->OpenQuestScreen();
        handled = true;
        return;
    }
    if (DoPanelAction(action))
        return;
    if (action >= kInfoFirst && action <= kInfoLast) {
        if (unitPanel_ != nullptr) {
            // The panel gives its mode by value, so the page is changed in a local copy and handed
            // back with SetMode. The panel's slide is changed directly.
            int mode = unitPanel_->GetMode();
            if (TogglePanelPage(unitPanel_->GetSlide(), mode, action - kInfoFirst))
                owner_->PlaySound("buttons\\battle\\sling.wav", false);
            unitPanel_->SetMode(mode);
            unitPanel_->ShowModeButtons();
        }
        StoreHudState();
        return;
    }
    if (action == kText1 || action == kText2) {
        const int page = action - kText1;
        // The same rule as TogglePanelPage: the panel slides if it is hidden or already shows this
        // page. The old page must be compared before SetPage changes it.
        if (logPanel_->GetSlide().IsHidden() || logPanel_->GetPage() == page) {
            owner_->PlaySound("buttons\\battle\\sling.wav", false);
            logPanel_->ToggleSlide();
        }
        logPanel_->SetPage(page);
        StoreHudState();
        return;
    }
    switch (action) {
    case kDecel:
    case kAccel:
        // The speed stays fixed in a network game and while the game is paused.
        if (world_.IsNetworkGame() || owner_->GetShell() == nullptr || owner_->GetShell()->IsPaused())
            break;
        owner_->PlaySound("buttons\\battle\\clock.wav", false);
        SetGameSpeed(action == kAccel);
        break;
    case kCameraTrack: {
        const int first = FirstSelected();
        // Without a selection, -1 is passed as the object to follow.
        world_.FollowObject(first >= 0 ? heroes_[static_cast<std::size_t>(first)] : -1);
        break;
    }
    case kCameraNorm:
        owner_->PlaySound("buttons\\battle\\click.wav", false);
        world_.ResetCameraYaw();
        if (minimap_ != nullptr)
            minimap_->HighlightNorth();
        break;
    case kMinimap:
        owner_->PlaySound("buttons\\battle\\sling.wav", false);
        if (minimap_ != nullptr)
            minimap_->ToggleSlide();
        StoreHudState();
        break;
    case kPause:
        owner_->PlaySound("buttons\\battle\\clock.wav", false);
        if (owner_->GetShell() != nullptr)
            owner_->GetShell()->SetPaused(!owner_->GetShell()->IsPaused());
        handled = true;
        break;
    case kQuickSave:
        if (quickSave_)
            quickSave_("saveq");
        break;
    case kQuickLoad:
        if (quickLoad_)
            quickLoad_("saveq");
        break;
    case kSelectAll:
        if (world_.IsNetworkGame() || heroes_.empty())
            break;
        owner_->PlaySound("buttons\\battle\\on_off.wav", false);
        for (std::size_t i = 0; i < heroes_.size(); ++i) {
            selected_[i] = true;
            world_.SelectObject(heroes_[i]);
        }
        OnMessage(heroes_.front(), 0, nullptr);
        RefreshHud();
        break;
    case kTutorialScript:
        owner_->ShowScriptTutorial(true);
        handled = true;
        break;
    default:
        break;
    }
}

bool CBattleScreen::DoPanelAction(int action) {
    // With Ctrl or Alt held, a spell or item key acts at once; without them it selects the button,
    // as a click on the panel would.
    const bool now = owner_->ctrlDown || owner_->altDown;
    if (action == kFollow || action == kUseScience) {
        if (skillPanel_ != nullptr)
            skillPanel_->SelectButton(action - kFollow);
        // True means the action belonged to a panel, even if that panel is not there, so DoAction
        // stops looking.
        return true;
    }
    if (action >= kSpellFirst && action <= kSpellLast) {
        if (spellPanel_ != nullptr) {
            if (now)
                spellPanel_->CastSpellNow(action - kSpellFirst);
            else
                spellPanel_->SelectSpell(action - kSpellFirst);
        }
        return true;
    }
    if (action >= kWeaponFirst && action <= kWeaponLast) {
        if (weaponPanel_ != nullptr)
            weaponPanel_->ChooseWeapon(action - kWeaponFirst);
        return true;
    }
    if (action >= kItemFirst && action <= kItemLast) {
        if (quickItemPanel_ != nullptr) {
            if (now)
                quickItemPanel_->UseQuickItemNow(action - kItemFirst);
            else
                quickItemPanel_->SelectQuickItem(action - kItemFirst);
        }
        return true;
    }
    return false;
}

void CBattleScreen::OnKeyUp(int key, int repeatCount, int keyFlags) {
    CInterfaceScreen::OnKeyUp(key, repeatCount, keyFlags);
    const int action = owner_ != nullptr ? owner_->GetKeyAction(keyFlags) : -1;
    // Only the called-shot keys have a meaning on release.
    if (action >= kCalledShotFirst && action <= kCalledShotLast)
        calledShot_[kCalledShotKey[action - kCalledShotFirst]] = false;
}

int CBattleScreen::OnMouseWheel(int keys, int delta, int x, int y) {
    // These four are asked first and in this order, without regard to where the pointer is; the
    // first one that handles the wheel ends the search.
    CInterfaceElement* const first[] = {minimap_, unitPanel_, logControl_, logPanel_};
    for (CInterfaceElement* element : first) {
        if (element == nullptr)
            continue;
        // A flag left from an earlier event would look as if this element had taken the wheel.
        element->handled = false;
        element->OnMouseWheel(keys, delta, x, y);
        if (element->handled) {
            handled = true;
            return 1;
        }
    }
    // None of them took it: the others have it, those four kept out.
    bool visible[4] = {};
    // Hiding them keeps the base class from offering the same wheel step to them again. Their
    // visibility is remembered first, so a panel that was already hidden stays hidden when the
    // state is put back below.
    for (std::size_t i = 0; i < 4; ++i)
        if (first[i] != nullptr) {
            visible[i] = first[i]->IsVisible();
            first[i]->SetVisible(false, false);
        }
    CInterfaceScreen::OnMouseWheel(keys, delta, x, y);
    for (std::size_t i = 0; i < 4; ++i)
        if (first[i] != nullptr)
            first[i]->SetVisible(visible[i], false);
    return 1;
}
