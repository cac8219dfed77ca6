// The save and load screen: the slot list on the left (16 rows of name and
// date), the selected slot's picture and details on the right, and the save
// or load, delete and cancel buttons. In save mode the first row is a new
// slot describing the running game, and the selected slot's name can be
// typed. The game itself is reached through ISaveGameHost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/interface_screen.h"
#include "ui/screens/save_slots.h"
#include "world/saved_games.h"

class CScrollBar;
class CTexture;

// What the slot screens and the quick saves ask of the running game.
class ISaveGameHost {
public:
    virtual ~ISaveGameHost() = default;
    virtual ISaveFileOps& Files() = 0;
    // Slot names and titles.
    virtual saveslots::ISlotTexts& Texts() = 0;
    // The work path's "saves\" folder, ending in a backslash.
    virtual std::string SavesFolder() = 0;
    virtual bool IsNetworkGame() = 0;
    // Free bytes on the work path's drive; 0 when unknown.
    virtual std::int64_t FreeDiskBytes() = 0;
    virtual std::int64_t SaveSpaceNeeded() = 0;
    // The local party's "gtime", zone and the zone's thalm.
    virtual float GameTime() = 0;
    virtual std::string ZoneName() = 0;
    virtual std::string ThalmName() = 0;
    // Saves the game into the slot folder with the slot's extra files; false
    // with the reason, the old slot whole.
    virtual bool SaveGame(const std::string& folder, const std::vector<CGameFlow::ExtraFile>& extras,
                          std::string& error) = 0;
    // The flow loads the slot on its next frame.
    virtual void RequestLoad(const std::string& folder) = 0;
    virtual void StopSounds() = 0;
    // Seconds since 1970.
    virtual std::int32_t Now() = 0;
    // Diagnostics (the event log in the game).
    virtual void Log(const std::string& text) = 0;
};

// The extra files of a slot: "info.sav" from the record and "shot.sav" from
// the picture (none when there is no picture).
std::vector<CGameFlow::ExtraFile> SlotFiles(const saveslots::SaveInfoRecord& info,
                                            const std::vector<std::uint16_t>& picture);

// Saves the running game into a fixed slot ("saveq", "savea", "saveb")
// without a screen: nothing in a network game or when the disk is too full;
// a failed save is logged. The picture is the frame now on the back buffer
// (drawn first when `renderFirst`). True when saved.
bool QuickSaveGame(ISaveGameHost& host, CInterface3D* ui, const std::string& folder, bool renderFirst);
// Asks for the slot's load; nothing in a network game.
bool QuickLoadGame(ISaveGameHost& host, CInterface3D* ui, const std::string& folder);

class CSaveLoadScreen : public CInterfaceScreen {
public:
    static constexpr int kCancelled = 0x100001;
    static constexpr int kSaved = 0x100002;
    static constexpr std::uint32_t kDeleteBox = 0x10000;
    static constexpr std::uint32_t kOverwriteBox = 0x20000;
    static constexpr std::uint32_t kDiskFullBox = 0x30000;
    static constexpr std::uint32_t kSaveFailedBox = 0x40000;
    static constexpr int kVisibleRows = 16;
    // A typed name is narrower than this in font 1.
    static constexpr int kMaxNameWidth = 178;
    static constexpr float kSlideSeconds = 0.5f;

    CSaveLoadScreen(CInterface3D* owner, ISaveGameHost& host, bool saveMode, bool openingSlide);
    ~CSaveLoadScreen() override;

    void Init() override;
    void Release() override;
    void OnCommand(int code) override;
    void Update() override;
    int Draw3D(CVisualizator* device) override;

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonDblClk(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;
    void OnChar(int character, int repeatCount, int keyFlags) override;

    void BuildSlotList();
    bool IsQuickSlot(int index) const;
    void Accept();
    void AskDelete();
    void ClampSelection();
    void SaveSelected();
    void LoadSelected();
    void DeleteSelected();
    void DrawSlotList();
    void ShowThumbnail();

    const std::vector<saveslots::SaveSlotInfo>& GetSlots() const { return slots_; }
    int GetSelection() const { return selection_; }
    int GetTopRow() const { return topRow_; }
    bool IsSaveMode() const { return saveMode_; }
    bool IsSliding() const { return sliding_; }
    const std::string& GetEditName() const { return editName_; }
    bool IsNameEdited() const { return nameEdited_; }
    int GetCaret() const { return caret_; }
    // The picture shown for the selection: the slot's "shot.sav" bytes as
    // read, or the running game's picture for the new-save row; empty when
    // none is shown.
    const std::string& GetShownPicture() const { return shownPicture_; }
    // What the rows and the details show, as drawn last.
    const std::vector<std::string>& GetRowTexts() const { return rowTexts_; }
    const std::vector<std::string>& GetDetailTexts() const { return detailTexts_; }
    CScrollBar* GetScrollBar() const { return scrollBar_; }

private:
    void Close(int code);
    void SelectRow(int row, bool sound);
    void ResetName();
    // The first-edit rule; true when the key may act.
    void FirstEdit(bool keepName);
    int NameWidth(const std::string& text) const;
    void PushBox(const std::string& title, const std::string& text, std::uint32_t id, std::uint32_t flags);
    int RowAt(int x, int y) const;
    void CopyPicture(const std::string& bytes);

    ISaveGameHost& host_;
    std::vector<saveslots::SaveSlotInfo> slots_;
    int selection_ = -1;
    int topRow_ = 0;
    bool saveMode_;
    bool sliding_;
    float slide_ = 0.0f;
    CScrollBar* scrollBar_ = nullptr;
    CTexture* picture_ = nullptr;
    // The running game's picture for the new-save row (save mode).
    std::vector<std::uint16_t> gamePicture_;
    std::string editName_;
    bool nameEdited_ = false;
    int caret_ = 0;
    std::string shownPicture_;
    std::vector<std::string> rowTexts_;
    std::vector<std::string> detailTexts_;
};
