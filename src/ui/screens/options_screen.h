// The options screen: eleven tabs of up to 14 rows, each an option (a
// slider or a two-way choice) or a key binding. Volumes, the gamma ramp and
// the stereo direction follow the rows at once; everything reaches the
// settings only on OK, and Cancel puts the live values back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/interface_screen.h"
#include "ui/screens/key_mapping.h"
#include "ui/screens/option_rows.h"

class CChoiceBox;
class CScrollBar;
class CSettings;

// What the options screen changes outside itself.
class IOptionsHost {
public:
    virtual ~IOptionsHost() = default;
    virtual CSettings& Settings() = 0;
    virtual void ReadKeyTable(WorkingKeyTable& table) = 0;
    virtual void WriteKeyTable(const WorkingKeyTable& table) = 0;
    virtual bool IsNetworkGame() = 0;
    virtual void SetSfxVolume(int volume) = 0;
    virtual void SetStreamVolume(int volume) = 0;
    virtual void SetSpeechVolume(int volume) = 0;
    virtual void SetGamma(float brightness, float contrast, float gamma) = 0;
    virtual void SetReverseStereo(bool reverse) = 0;
    virtual void DropDisabledShadows() = 0;
};

struct OptionRow {
    const OptionDef* definition = nullptr;
    std::int32_t value = 0;
    CScrollBar* slider = nullptr;
    CChoiceBox* choice = nullptr;
    std::string label;
};

class COptionsScreen : public CInterfaceScreen {
public:
    static constexpr int kClosed = 0x110001;
    static constexpr std::uint32_t kConflictBox = 0x10000;
    static constexpr float kSlideSeconds = 0.5f;

    COptionsScreen(CInterface3D* owner, IOptionsHost& host, bool openingSlide);
    ~COptionsScreen() override;

    void Init() override;
    void Release() override {}
    void OnCommand(int code) override;
    const char* GetTutorialTopic() override;
    void Update() override;
    int Draw3D(CVisualizator* device) override;
    void Draw2D() override;

    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonDblClk(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;

    void BuildOptionRows();
    void ReadSettings();
    void BuildKeyRows();
    void ApplySettings();
    void Cancel();
    void SelectGroup(int group);
    void Redraw();
    void AssignKey();

    int GetGroup() const { return group_; }
    int GetSelectedRow() const { return selectedRow_; }
    bool IsWaitingForKey() const { return waitingForKey_; }
    bool IsSliding() const { return sliding_; }
    const std::vector<OptionRow>& GetOptionRows() const { return optionRows_; }
    const std::vector<KeyMapRow>& GetKeyRows() const { return keyRows_; }
    const WorkingKeyTable& GetWorkingTable() const { return workingTable_; }
    // The option or key row in a row slot of the current tab, or null.
    const OptionRow* GetSlotOption(int slot) const;
    const KeyMapRow* GetSlotKey(int slot) const;
    // The tab's title and the rows' labels and key texts as drawn last.
    const std::vector<std::string>& GetDrawnTexts() const { return drawnTexts_; }

private:
    void Close();
    void Sound(const char* name);
    void CaptureKey(int keyFlags);
    void AdvanceChoice(OptionRow& row);
    void ApplyLive(const OptionRow& row);
    bool SlotHasRow(int slot) const;
    std::string Label(const std::string& key, const std::string& fallback) const;

    IOptionsHost& host_;
    WorkingKeyTable workingTable_{};
    int selectedRow_ = 0;
    int group_ = 0;
    std::vector<KeyMapRow> keyRows_;
    std::vector<OptionRow> optionRows_;
    std::array<std::pair<int, int>, options::kRowsPerGroup> slots_{};
    bool waitingForKey_ = false;
    bool sliding_;
    float slide_ = 0.0f;
    std::array<std::string, options::kGroupCount> groupLabels_;
    bool shadowsChanged_ = false;
    const KeyNameRecord* capturedKey_ = nullptr;
    options::OptionValues values_;
    std::vector<std::string> drawnTexts_;
};
