/*
 * Lays out the options screen, takes its input and hands the result to the host. Keys or clicks
 * move a slider or choice box, Update polls these controls, stores what they report in the row and
 * passes it to ApplyLive. Key edits go to workingTable_ through CaptureKey and AssignKey.
 * SelectGroup fills slots_, the shared map from the visible lines to indices in keyRows_ and
 * optionRows_, which drawing, clicks and keys look up. OK writes both kinds of edit through the
 * host, while Cancel sends the unchanged settings to it again.
 */
#include "ui/screens/options_screen.h"

#include <algorithm>
#include <memory>

#include "models/interface_figure.h"
#include "platform/text_render.h"
#include "platform/window_messages.h"
#include "services/settings.h"
#include "ui/choice_box.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"
#include "ui/screens/message_box_screen.h"
#include "ui/scroll_bar.h"

namespace {

constexpr std::uint32_t kTextColour = 0xA7D7E4;
constexpr std::uint32_t kGreyColour = 0xA0A0A0;
// Marks the selected key row while it waits for its new key.
constexpr std::uint32_t kAwaitedColour = 0x0000FF;
constexpr float kDepth = 3.0f;
constexpr float kScale = 100.0f;
// Hot areas are known by their order of creation in Init: 0 is OK, 1 is Cancel, 2 to 12 are the
// eleven tabs and 13 to 26 the row slots. An area inserted earlier shifts these numbers.
constexpr int kFirstTabArea = 2;
constexpr int kFirstRowArea = 13;
// Sprites 0 and 1 are the buttons and 2 is the highlight bar, so tab i has sprite 3 + i.
constexpr int kFirstTabSprite = 3;
// Compared with the masked key flags in CaptureKey, not with a virtual key code.
constexpr int kEscapeCode = 1;

} // namespace

COptionsScreen::COptionsScreen(CInterface3D* owner, IOptionsHost& host, bool openingSlide)
    : CInterfaceScreen(owner), host_(host), sliding_(openingSlide) {
    // A value-initialised pair would be {0, 0} and point at row 0 of both lists; -1 marks an empty
    // slot, so lookups before the first SelectGroup give null.
    for (auto& slot : slots_)
        slot = {-1, -1};
}

COptionsScreen::~COptionsScreen() = default;

// A key without text, or a screen without an owner, yields the fallback, so a label is blank only
// if its fallback is.
std::string COptionsScreen::Label(const std::string& key, const std::string& fallback) const {
    const std::string text = owner_ != nullptr ? owner_->GetText(key) : std::string();
    return text.empty() ? fallback : text;
}

void COptionsScreen::Sound(const char* name) {
    if (owner_ != nullptr)
        owner_->PlaySound(name, false);
}

void COptionsScreen::Init() {
    AddPicture("saveload", 3, nullptr);
    // Screen rectangle first, then the rectangle within the picture. The order of the calls below
    // fixes the sprite indices that Redraw uses.
    auto quad = [&](float l, float t, float r, float b, float tl, float tt, float tr, float tb) {
        if (CI3DFigure* sprite = AddSprite(nullptr))
            sprite->BuildQuad(kDepth, kScale, l, t, r, b, tl, tt, tr, tb);
    };
    quad(213, 526, 287, 574, 81, 2, 155, 50);
    quad(513, 526, 587, 574, 160, 2, 234, 50);
    // The highlight bar, built around the centre (471, 120); Redraw moves that centre to the
    // selected row.
    quad(250, 108, 692, 132, 0, 0, 0, 0);
    for (int i = 0; i < options::kGroupCount; ++i)
        quad(110, static_cast<float>(158 + 24 * i), 240, static_cast<float>(177 + 24 * i), 122, 108, 252,
             127);
    if (CI3DFigure* frame = AddSprite(nullptr))
        frame->BuildFrame(2.0f, kScale, 95, 95, 705, 505, 5, 2, 254, 180, 249);
    if (CI3DFigure* backdrop = AddSprite(nullptr)) {
        backdrop->BuildQuad(5.0f, kScale, 100, 100, 700, 500, 0, 0, 256, 256);
        backdrop->SetFlags(backdrop->GetFlags() | kI3DSolidColour);
        backdrop->argb = 0xA0000000u;
    }
    const std::vector<CI3DFigure*>& sprites = GetSprites();
    // The highlight is filled with a plain colour, which is why its picture rectangle above is
    // empty.
    if (sprites.size() > 2) {
        sprites[2]->SetFlags(sprites[2]->GetFlags() | kI3DSolidColour);
        sprites[2]->argb = 0xC8A06800u;
    }
    CHotArea* ok = NewHotArea();
    ok->SetRect(213, 526, 287, 574);
    ok->SetTip(70100, 1, 0);
    CHotArea* cancel = NewHotArea();
    cancel->SetRect(513, 526, 587, 574);
    cancel->SetTip(70101, 1, 0);
    // Tab areas are 24 units high and touch: tab 0 covers 156 to 180, tab 1 starts at 180. The
    // visible tab is slightly smaller, 158 to 177 for tab 0.
    for (int i = 0; i < options::kGroupCount; ++i) {
        groupLabels_[static_cast<std::size_t>(i)] =
            Label(std::string("option_group_") + options::kGroupNames[static_cast<std::size_t>(i)],
                  std::string("option_group_") + options::kGroupNames[static_cast<std::size_t>(i)]);
        NewHotArea()->SetRect(100, 156 + 24 * i, 250, 180 + 24 * i);
    }
    // Row areas end at x 520, short of the controls that start at 530, so a click on a slider or
    // choice box does not count as a click on its row.
    for (int k = 0; k < options::kRowsPerGroup; ++k)
        NewHotArea()->SetRect(250, 156 + 24 * k, 520, 180 + 24 * k);
    // The text panel starts at (100, 100), so Redraw's coordinates are 100 less than those of the
    // hot areas and controls.
    AddSurface(std::make_unique<CI3DSurface>(owner_, 100, 100, 700, 500, CI3DSurface::kVisible | 1, true));

    waitingForKey_ = false;
    capturedKey_ = nullptr;
    // The order matters: ReadSettings needs the controls to set their positions and fills
    // workingTable_, from which BuildKeyRows makes its rows. SelectGroup comes last because it
    // sorts both lists into slots.
    BuildOptionRows();
    ReadSettings();
    BuildKeyRows();
    shadowsChanged_ = false;
    SelectGroup(0);
}

// Makes one row and one control for each table entry, in table order. Other methods index
// optionRows_ by option id, so the table must list its options with id equal to position. The
// screen's child list owns the controls; the rows hold plain pointers.
void COptionsScreen::BuildOptionRows() {
    optionRows_.clear();
    for (const OptionDef& def : options::kOptionTable) {
        OptionRow row;
        row.definition = &def;
        row.label = Label(std::string("option_") + def.name, def.name);
        // Row 0 starts at 160 and row 13 at 472, level with the label that Redraw draws at 60 + 24
        // * row inside the panel.
        const int top = 160 + 24 * def.row;
        if (def.kind == options::kSlider) {
            auto bar = std::make_unique<CHorzScrollBar>(owner_, 530, top + 3, 680, top + 13, kDepth,
                                                        def.range, 1.0f);
            bar->Layout(platform::PixelRect{530, top + 3, 680, top + 13});
            row.slider = static_cast<CScrollBar*>(AddChild(std::move(bar)));
        } else {
            // Index 0 is the first text and index 1 the second, so a difficulty of 0 shows as hard
            // and 1 as easy, where other choices show off and on.
            const bool difficulty = def.id == options::kDifficulty;
            const std::string first = Label(difficulty ? "difficulty_hard" : "option_off",
                                            difficulty ? "difficulty_hard" : "option_off");
            const std::string second = Label(difficulty ? "difficulty_easy" : "option_on",
                                             difficulty ? "difficulty_easy" : "option_on");
            auto box = std::make_unique<CChoiceBox>(owner_, 530, top, 690, top + 16, first.c_str());
            box->AddItem(second.c_str());
            row.choice = static_cast<CChoiceBox*>(AddChild(std::move(box)));
        }
        optionRows_.push_back(row);
    }
}

// Loads the working copies that the player edits. Values are looked up by option id, not by the
// row's place in the list.
void COptionsScreen::ReadSettings() {
    host_.ReadKeyTable(workingTable_);
    values_.Read(host_.Settings());
    for (OptionRow& row : optionRows_) {
        row.value = values_.current[static_cast<std::size_t>(row.definition->id)];
        if (row.slider != nullptr)
            row.slider->SetPosition(row.value);
        if (row.choice != nullptr)
            row.choice->SetIndex(row.value);
    }
}

// The action's own name stands in where there is no text for it. The lambda is used during the
// call, while this screen is alive.
void COptionsScreen::BuildKeyRows() {
    keyRows_ = keymapping::BuildKeyRows(
        workingTable_, [this](const std::string& name) { return Label("action_" + name, name); });
}

// Writes the key table whole, but the option values go through OptionValues, which compares them
// with what was read. Without the copy into current first, Apply would see no changes.
void COptionsScreen::ApplySettings() {
    host_.WriteKeyTable(workingTable_);
    for (const OptionRow& row : optionRows_)
        values_.current[static_cast<std::size_t>(row.definition->id)] = row.value;
    values_.Apply(host_.Settings(), host_.IsNetworkGame());
    // Comes after Apply, so the host acts with the new shadow settings already stored.
    if (shadowsChanged_)
        host_.DropDisabledShadows();
}

// Needs no saved copy of the old values: edits stay in the rows and the working table until OK, so
// the settings still hold what was there before. Key edits are simply dropped with the screen.
void COptionsScreen::Cancel() {
    const CSettings& s = host_.Settings();
    host_.SetSfxVolume(s.audioSfx);
    host_.SetStreamVolume(s.audioStreaming);
    host_.SetSpeechVolume(s.audioSpeech);
    host_.SetGamma(s.brightness, s.contrast, s.gamma);
    host_.SetReverseStereo(s.reverseStereo != 0);
    Sound("buttons\\messbox\\cancel.wav");
    Close();
}

void COptionsScreen::Close() {
    if (owner_ != nullptr)
        owner_->RequestPop(kClosed);
}

// No topic is offered while a key is awaited.
const char* COptionsScreen::GetTutorialTopic() {
    return waitingForKey_ ? nullptr : "options";
}

// Receives the answer of the conflict box that CaptureKey opened. The box's id and its button are
// joined in one code; with OK the remembered key is assigned, with another answer the binding
// stays. The redraw in either case returns the row to its normal colour.
void COptionsScreen::OnCommand(int code) {
    if (static_cast<std::uint32_t>(code) == (kConflictBox | CMessageBoxScreen::kOk))
        AssignKey();
    Redraw();
}

// Null means an empty slot or one outside 0 to 13. The pointer leads into optionRows_ and holds
// until BuildOptionRows runs again.
const OptionRow* COptionsScreen::GetSlotOption(int slot) const {
    if (slot < 0 || slot >= options::kRowsPerGroup)
        return nullptr;
    const int i = slots_[static_cast<std::size_t>(slot)].second;
    return i >= 0 ? &optionRows_[static_cast<std::size_t>(i)] : nullptr;
}

const KeyMapRow* COptionsScreen::GetSlotKey(int slot) const {
    if (slot < 0 || slot >= options::kRowsPerGroup)
        return nullptr;
    const int i = slots_[static_cast<std::size_t>(slot)].first;
    return i >= 0 ? &keyRows_[static_cast<std::size_t>(i)] : nullptr;
}

bool COptionsScreen::SlotHasRow(int slot) const {
    return GetSlotOption(slot) != nullptr || GetSlotKey(slot) != nullptr;
}

// Switches to a tab and refills slots_ from scratch. The number is clamped, so Page Up on tab 0
// stays there, though it still moves the selection back to the first row.
void COptionsScreen::SelectGroup(int group) {
    group_ = std::clamp(group, 0, options::kGroupCount - 1);
    for (auto& slot : slots_)
        slot = {-1, -1};
    for (int k = 0; k < options::kRowsPerGroup; ++k)
        if (CHotArea* area = GetHotArea(static_cast<std::size_t>(kFirstRowArea + k)))
            area->SetTip(0, 0, 0);
    for (std::size_t i = 0; i < optionRows_.size(); ++i) {
        const OptionDef& def = *optionRows_[i].definition;
        if (def.group != group_)
            continue;
        // The pair's second half is an index in optionRows_, its first half one in keyRows_. The
        // table's row must lie in 0 to 13, as it is used here unchecked.
        slots_[static_cast<std::size_t>(def.row)].second = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < keyRows_.size(); ++i) {
        const KeyActionDef& def = *keyRows_[i].definition;
        // Key actions with an index outside the fourteen slots are not shown, which also keeps the
        // write below inside slots_.
        if (def.group != group_ || def.index < 0 || def.index >= options::kRowsPerGroup)
            continue;
        slots_[static_cast<std::size_t>(def.index)].first = static_cast<int>(i);
    }
    // Controls of the other tabs share the same screen positions, so they must be hidden and not
    // merely left undrawn.
    for (const OptionRow& row : optionRows_) {
        const bool shown = row.definition->group == group_;
        if (row.slider != nullptr)
            row.slider->SetVisible(shown ? 1 : 0, true);
        if (row.choice != nullptr)
            row.choice->SetVisible(shown ? 1 : 0, true);
    }
    // Selects the topmost filled slot; a tab without rows keeps 0, which SlotHasRow then reports
    // as empty.
    selectedRow_ = 0;
    for (int k = 0; k < options::kRowsPerGroup; ++k)
        if (SlotHasRow(k)) {
            selectedRow_ = k;
            break;
        }
    waitingForKey_ = false;
    Redraw();
}

// Repaints the panel's text and sets the tab colours and the highlight. Controls draw themselves.
// Without a panel or device context the text is not painted, but the sprites and drawnTexts_ are
// still brought up to date.
void COptionsScreen::Redraw() {
    drawnTexts_.clear();
    CI3DSurface* panel = GetSurface(0);
    const bool dc = panel != nullptr && panel->GetDC() != nullptr;
    if (dc)
        panel->Clear();
    const std::vector<CI3DFigure*>& sprites = GetSprites();
    CI3DFigure* highlight = sprites.size() > 2 ? sprites[2] : nullptr;
    // Hidden first and shown again only at a filled selected slot, so an empty tab has no bar.
    if (highlight != nullptr)
        highlight->visible = 0;
    const int centred = static_cast<int>(platform::kTextCentre | platform::kTextSingleLine);
    const int left = static_cast<int>(platform::kTextSingleLine);
    for (int i = 0; i < options::kGroupCount; ++i) {
        const bool current = i == group_;
        if (dc)
            panel->DrawText(groupLabels_[static_cast<std::size_t>(i)],
                            platform::PixelRect{10, 60 + 24 * i, 140, 80 + 24 * i}, 1,
                            current ? kTextColour : kGreyColour, centred, true);
        const std::size_t s = static_cast<std::size_t>(kFirstTabSprite + i);
        if (s < sprites.size()) {
            // Tabs other than the current one are dimmed to half brightness.
            const float c = current ? 1.0f : 0.5f;
            sprites[s]->colour[0] = sprites[s]->colour[1] = sprites[s]->colour[2] = c;
        }
    }
    const std::string& title = groupLabels_[static_cast<std::size_t>(group_)];
    drawnTexts_.push_back(title);
    if (dc)
        panel->DrawText(title, platform::PixelRect{0, 10, 600, 34}, 2, kTextColour, centred, true);
    for (int k = 0; k < options::kRowsPerGroup; ++k) {
        const int y = 60 + 24 * k;
        if (k == selectedRow_ && highlight != nullptr && SlotHasRow(k)) {
            highlight->visible = 1;
            // The centre of row k's hot area: row 0 spans 156 to 180, so its centre is 168.
            highlight->SetScreenPosition(471.0f, static_cast<float>(168 + 24 * k), kDepth);
        }
        // A key row wins if a slot holds both kinds.
        if (const KeyMapRow* key = GetSlotKey(k)) {
            const bool awaited = k == selectedRow_ && waitingForKey_;
            const std::uint32_t colour = awaited ? kAwaitedColour : kTextColour;
            drawnTexts_.push_back(key->label + "=" + key->keyText);
            if (dc) {
                panel->DrawText(key->label, platform::PixelRect{160, y, 420, y + 20}, 1, colour, left, true);
                panel->DrawText(key->keyText, platform::PixelRect{430, y, 590, y + 20}, 1, colour, left,
                                true);
            }
        } else if (const OptionRow* option = GetSlotOption(k)) {
            drawnTexts_.push_back(option->label);
            if (dc)
                panel->DrawText(option->label, platform::PixelRect{160, y, 420, y + 20}, 1, kTextColour, left,
                                true);
        }
    }
    if (dc)
        panel->ReleaseDC();
}

// Lets the player hear or see a change before OK. Options without a case here have no effect until
// ApplySettings.
void COptionsScreen::ApplyLive(const OptionRow& row) {
    switch (row.definition->id) {
    case options::kVolumeSfx:
        host_.SetSfxVolume(row.value);
        break;
    case options::kVolumeStream:
        host_.SetStreamVolume(row.value);
        break;
    case options::kVolumeVoice:
        host_.SetSpeechVolume(row.value);
        break;
    case options::kBrightness:
    case options::kContrast:
    case options::kGamma:
        // The host takes the three values together, so a change to one sends the other two as
        // well. They come from the rows, because the settings still hold the old values.
        host_.SetGamma(options::GammaPart(optionRows_[options::kBrightness].value),
                       options::GammaPart(optionRows_[options::kContrast].value),
                       options::GammaPart(optionRows_[options::kGamma].value));
        break;
    case options::kShadowUnits:
    case options::kShadowBuildings:
    case options::kShadowFlora:
        // Only noted here; ApplySettings acts on it, so Cancel leaves the shadows alone.
        shadowsChanged_ = true;
        break;
    case options::kReverseStereo:
        host_.SetReverseStereo(row.value != 0);
        break;
    default:
        break;
    }
}

void COptionsScreen::Update() {
    CInterfaceScreen::Update();
    if (sliding_) {
        // Counts the slide as a fraction of kSlideSeconds: time steps of 0.2 add 0.4 each, giving
        // 0.4, 0.8 and 1.2, so the third ends it.
        slide_ += GetInterfaceTime(owner_) / kSlideSeconds;
        if (slide_ > 1.0f)
            sliding_ = false;
    }
    for (OptionRow& row : optionRows_) {
        int value = 0;
        // A control that returns false leaves its row untouched. Both mouse and keyboard changes
        // reach row.value through this loop.
        if (row.slider != nullptr && row.slider->GetPosition(value)) {
            row.value = value;
            ApplyLive(row);
        } else if (row.choice != nullptr && row.choice->GetSelection(value)) {
            row.value = value;
            ApplyLive(row);
        }
    }
}

// The panel is hidden and nothing is drawn until the slide ends; the input handlers ignore events
// for the same time.
int COptionsScreen::Draw3D(CVisualizator* device) {
    if (CI3DSurface* panel = GetSurface(0))
        panel->Show(!sliding_, false);
    if (sliding_)
        return 1;
    return CInterfaceScreen::Draw3D(device);
}

void COptionsScreen::Draw2D() {
    if (!sliding_)
        CInterfaceScreen::Draw2D();
}

// Steps to the next item and wraps from the last to the first: with two items, 0 goes to 1 and 1
// back to 0. The row's value is not set here but in Update.
void COptionsScreen::AdvanceChoice(OptionRow& row) {
    if (row.choice == nullptr)
        return;
    row.choice->SetIndex(row.choice->GetIndex() + 1 >= static_cast<int>(row.choice->GetItems().size())
                             ? 0
                             : row.choice->GetIndex() + 1);
}

void COptionsScreen::OnLButtonDown(int buttons, int x, int y) {
    if (sliding_)
        return;
    const int area = HotAreaAt(x, y);
    // OK and Cancel return without the base handler, since the screen has already asked to be
    // closed.
    if (area == 0) {
        ApplySettings();
        Sound("buttons\\messbox\\ok.wav");
        Close();
        return;
    }
    if (area == 1) {
        Cancel();
        return;
    }
    if (area >= kFirstTabArea && area < kFirstRowArea) {
        Sound("buttons\\save\\select.wav");
        waitingForKey_ = false;
        SelectGroup(area - kFirstTabArea);
    } else if (area >= kFirstRowArea && area < kFirstRowArea + options::kRowsPerGroup &&
               SlotHasRow(area - kFirstRowArea)) {
        Sound("buttons\\save\\select.wav");
        selectedRow_ = area - kFirstRowArea;
        // Choosing a row by mouse gives up a pending key capture, so the next key is not bound by
        // surprise.
        waitingForKey_ = false;
        Redraw();
    }
    CInterfaceScreen::OnLButtonDown(buttons, x, y);
}

// A double click on a key row starts waiting for a key; on a choice it steps to the next item.
// Slider rows do nothing here.
void COptionsScreen::OnLButtonDblClk(int buttons, int x, int y) {
    if (sliding_)
        return;
    const int area = HotAreaAt(x, y);
    const int slot = area - kFirstRowArea;
    if (area >= kFirstRowArea && slot < options::kRowsPerGroup) {
        if (GetSlotKey(slot) != nullptr) {
            Sound("buttons\\save\\select.wav");
            selectedRow_ = slot;
            waitingForKey_ = true;
            Redraw();
        } else if (const OptionRow* option = GetSlotOption(slot);
                   option != nullptr && option->choice != nullptr) {
            // The slot lookup gives a const row, so the changeable one is fetched again by its id.
            AdvanceChoice(optionRows_[static_cast<std::size_t>(option->definition->id)]);
            Sound("buttons\\messbox\\ok.wav");
            Redraw();
        }
    }
    CInterfaceScreen::OnLButtonDblClk(buttons, x, y);
}

// Handles the key press that a waiting row receives. Escape ends the wait, an unknown key leaves
// it running, and a known key is assigned at once or after the player confirms taking it from
// another action.
void COptionsScreen::CaptureKey(int keyFlags) {
    handled = true;
    // Keeps nine bits, so codes 0x01C and 0x11C stay different while higher flag bits are dropped.
    const int code = keyFlags & 0x1FF;
    if (code == kEscapeCode) {
        waitingForKey_ = false;
        Redraw();
        return;
    }
    const KeyNameRecord* key = keymapping::FindKeyName(code);
    if (key == nullptr) {
        Sound("buttons\\messbox\\cancel.wav");
        return;
    }
    waitingForKey_ = false;
    // Remembered in a member because a conflict is settled later, in OnCommand, when this call has
    // long returned.
    capturedKey_ = key;
    const KeyMapRow* selected = GetSlotKey(selectedRow_);
    if (selected == nullptr) {
        Redraw();
        return;
    }
    Sound("buttons\\messbox\\ok.wav");
    const KeyMapRow* owner = keymapping::FindOwner(keyRows_, workingTable_, code);
    // Pressing the key the row already has is no conflict. Without an owner there is no one to
    // show the box, so the key is assigned directly.
    if (owner != nullptr && owner != selected && owner_ != nullptr) {
        const std::string body = keymapping::FormatConflictText(owner_->GetText("key_already_mapped_msg"),
                                                                key->displayName, owner->label);
        owner_->PushScreen(std::make_unique<CMessageBoxScreen>(
                               owner_, "key_already_mapped", CMessageBoxScreen::LiteralBody{body},
                               kConflictBox, CMessageBoxScreen::kOk | CMessageBoxScreen::kCancel,
                               static_cast<int>(platform::kTextCentre)),
                           true, false);
        // Nothing is assigned yet; selectedRow_ and capturedKey_ carry the pending binding until
        // the box answers.
        return;
    }
    AssignKey();
    Redraw();
}

// Binds capturedKey_ to the selected slot's key row, or passes null for the row if that slot has
// none. Only the working table and the rows change.
void COptionsScreen::AssignKey() {
    const int index = selectedRow_ >= 0 && selectedRow_ < options::kRowsPerGroup
                          ? slots_[static_cast<std::size_t>(selectedRow_)].first
                          : -1;
    keymapping::AssignKey(keyRows_, workingTable_, capturedKey_,
                          index >= 0 ? &keyRows_[static_cast<std::size_t>(index)] : nullptr);
}

void COptionsScreen::OnKeyDown(int key, int repeatCount, int keyFlags) {
    if (sliding_)
        return;
    CInterfaceScreen::OnKeyDown(key, repeatCount, keyFlags);
    // Checked before the switch so that Return, Page Up or an arrow can itself be bound, and
    // Escape ends the wait instead of closing the screen.
    if (waitingForKey_) {
        CaptureKey(keyFlags);
        return;
    }
    const std::uint32_t k = static_cast<std::uint32_t>(key);
    switch (k) {
    case platform::kVkReturn:
        if (GetSlotKey(selectedRow_) != nullptr) {
            // The Return that starts the wait is not captured, as the test above has already
            // passed for this press.
            waitingForKey_ = true;
        } else if (const OptionRow* option = GetSlotOption(selectedRow_);
                   option != nullptr && option->choice != nullptr) {
            AdvanceChoice(optionRows_[static_cast<std::size_t>(option->definition->id)]);
        } else {
            handled = true;
            return;
        }
        Sound("buttons\\messbox\\ok.wav");
        Redraw();
        handled = true;
        return;
    case platform::kVkEscape:
        Cancel();
        handled = true;
        return;
    case platform::kVkPrior:
    case platform::kVkNext:
        Sound("buttons\\save\\select.wav");
        SelectGroup(group_ + (k == platform::kVkNext ? 1 : -1));
        handled = true;
        return;
    case platform::kVkLeft:
    case platform::kVkRight:
        // Moves the slider one step; the row's value and its live effect follow in Update.
        if (const OptionRow* option = GetSlotOption(selectedRow_);
            option != nullptr && option->slider != nullptr)
            option->slider->SetPosition(option->slider->PeekPosition() + (k == platform::kVkRight ? 1 : -1));
        return;
    case platform::kVkUp:
    case platform::kVkDown: {
        Sound("buttons\\save\\select.wav");
        const int step = k == platform::kVkDown ? 1 : -1;
        // Skips empty slots and does not wrap. With slots 0, 1 and 3 filled, Down goes from 1 to
        // 3; from 3 the search runs off the end and the selection stays.
        for (int slot = selectedRow_ + step; slot >= 0 && slot < options::kRowsPerGroup; slot += step)
            if (SlotHasRow(slot)) {
                selectedRow_ = slot;
                Redraw();
                break;
            }
        handled = true;
        return;
    }
    default:
        break;
    }
}
