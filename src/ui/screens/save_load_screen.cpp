/*
 * Runs the save and load screen, plus the two calls that save or load without opening it. Init
 * builds figures, hot areas, the text panel and the scroll bar in a fixed order, because later
 * code finds them by index, and then fills the slot list. Input handlers change the selection, the
 * top row or the typed name and redraw from that shared state. Accept leads to a save, a load or a
 * confirmation box, whose answer comes back through OnCommand and acts on the row selected at that
 * moment. Saving and loading themselves are left to the host.
 */
#include "ui/screens/save_load_screen.h"

#include <algorithm>
#include <memory>

#include "models/interface_figure.h"
#include "platform/text_render.h"
#include "platform/window_messages.h"
#include "render/texture.h"
#include "ui/hot_area.h"
#include "ui/i3d_surface.h"
#include "ui/interface3d.h"
#include "ui/screens/message_box_screen.h"
#include "ui/scroll_bar.h"

namespace {

constexpr std::uint32_t kTextColour = 0xA7D7E4;
constexpr float kDepth = 3.0f;
constexpr float kScale = 100.0f;
// Hot areas 0, 1 and 2 are the accept, cancel and delete buttons, so the list row k places below
// the top is area 3 + k. Adding a button in Init means moving this too.
constexpr int kFirstRowArea = 3;
constexpr int kRowTop = 108;
constexpr int kRowHeight = 24;
constexpr int kTextureFormat565 = 30;

// Falls back to the key itself when there is no owner or the text is empty, so a notice or box
// shows something readable.
std::string Text(CInterface3D* owner, const std::string& key) {
    std::string text = owner != nullptr ? owner->GetText(key) : std::string();
    return text.empty() ? key : text;
}

} // namespace

// Both entries are pushed whatever the picture holds: for an empty or wrongly sized one EncodeShot
// gives a full-length block of zero bytes.
std::vector<CGameFlow::ExtraFile> SlotFiles(const saveslots::SaveInfoRecord& info,
                                            const std::vector<std::uint16_t>& picture) {
    std::vector<CGameFlow::ExtraFile> files;
    files.push_back({saveslots::kInfoFile, saveslots::EncodeSaveInfo(info)});
    files.push_back({saveslots::kShotFile, saveslots::EncodeShot(picture)});
    return files;
}

// The order matters: check the disk, take the picture, show the notice, then save. A false result
// covers both a refusal, which is silent, and a failed save, which is logged.
bool QuickSaveGame(ISaveGameHost& host, CInterface3D* ui, const std::string& folder, bool renderFirst) {
    if (host.IsNetworkGame() || !saveslots::HasSaveSpace(host.FreeDiskBytes(), host.SaveSpaceNeeded()))
        return false;
    IInterfaceShell* shell = ui != nullptr ? ui->GetShell() : nullptr;
    std::vector<std::uint16_t> picture;
    if (ui != nullptr) {
        // The back buffer may hold an older frame or another screen; the caller asks for a fresh
        // one with renderFirst, and it has to be drawn before the grab below.
        if (renderFirst && shell != nullptr)
            shell->RenderFrame(false);
        CI3DSurface frame(ui, 0, 0, 800, 600, 0, true);
        frame.GrabBackBuffer();
        picture = frame.MakeThumbnail(saveslots::kShotWidth, saveslots::kShotHeight);
        if (shell != nullptr)
            shell->SetCursorShape(CInterface3D::kCursorWait);
        // Shown after the grab, so the notice does not end up in the slot's picture.
        ui->ShowNotice(Text(ui, "notify_saving"));
    }
    // displayName stays empty here. ReadSlot then picks a name from the folder when the slot is
    // listed, so "saveq" gets the "save_quick" text.
    saveslots::SaveInfoRecord info;
    info.gameTime = host.GameTime();
    info.thalmName = host.ThalmName();
    info.zoneName = host.ZoneName();
    info.saveTime = host.Now();
    std::string error;
    const bool saved = host.SaveGame(folder, SlotFiles(info, picture), error);
    if (!saved)
        host.Log("Quick save into " + folder + " failed: " + error);
    // Reached after a failed save as well, so the wait cursor does not stay on.
    if (shell != nullptr)
        shell->SetCursorShape(CInterface3D::kCursorDefault);
    return saved;
}

// True means that the load was requested, not that it succeeded: the flow does the loading later.
bool QuickLoadGame(ISaveGameHost& host, CInterface3D* ui, const std::string& folder) {
    if (host.IsNetworkGame())
        return false;
    if (ui != nullptr)
        ui->ShowNotice(Text(ui, "notify_loading"));
    host.StopSounds();
    host.RequestLoad(folder);
    return true;
}

CSaveLoadScreen::CSaveLoadScreen(CInterface3D* owner, ISaveGameHost& host, bool saveMode, bool openingSlide)
    : CInterfaceScreen(owner), host_(host), saveMode_(saveMode), sliding_(openingSlide) {}

CSaveLoadScreen::~CSaveLoadScreen() = default;

// Creation order is a contract here. Sprites 0 to 2 are the buttons, 3 is the slot picture and 4
// the row highlight; ShowThumbnail and DrawSlotList fetch the last two by those numbers.
void CSaveLoadScreen::Init() {
    AddPicture("saveload", 3, nullptr);
    // Kept apart from the figures: CopyPicture fills it for each selection that has a picture, and
    // ShowThumbnail attaches it to sprite 3.
    picture_ = AddNewTexture(256, 256, kTextureFormat565);
    struct Quad {
        float l, t, r, b, depth;
        float tl, tt, tr, tb;
    };
    // Screen rectangle and depth first, then the source rectangle in the texture. The first button
    // spans 237 - 163 = 74 pixels on screen and 155 - 81 = 74 in the texture, so it is drawn
    // unscaled.
    const Quad quads[] = {{163, 526, 237, 574, 3, 81, 2, 155, 50},
                          {563, 526, 637, 574, 3, 160, 2, 234, 50},
                          {363, 526, 437, 574, 3, 2, 2, 76, 50},
                          {410, 100, 700, 320, 3, 0, 256, 256, 64},
                          {108, 108, 370, 132, 3, 0, 0, 0, 0}};
    for (const Quad& q : quads)
        if (CI3DFigure* sprite = AddSprite(nullptr))
            sprite->BuildQuad(q.depth, kScale, q.l, q.t, q.r, q.b, q.tl, q.tt, q.tr, q.tb);
    const float frames[][4] = {{95, 95, 395, 505}, {405, 95, 705, 325}, {405, 335, 705, 505}};
    for (const auto& f : frames)
        if (CI3DFigure* sprite = AddSprite(nullptr))
            sprite->BuildFrame(2.0f, kScale, f[0], f[1], f[2], f[3], 5, 2, 254, 180, 249);
    // Translucent black fills for the list, picture and details boxes: alpha 0xA0 is 160 of 255.
    // Each lies 5 pixels inside its frame above, except that the details fill starts at 340 for a
    // frame at 335, which is the same margin.
    const float backdrops[][4] = {{100, 100, 390, 500}, {410, 100, 700, 320}, {410, 340, 700, 500}};
    for (const auto& b : backdrops)
        if (CI3DFigure* sprite = AddSprite(nullptr)) {
            sprite->BuildQuad(5.0f, kScale, b[0], b[1], b[2], b[3], 0, 0, 256, 256);
            sprite->SetFlags(sprite->GetFlags() | kI3DSolidColour);
            sprite->argb = 0xA0000000u;
        }
    const std::vector<CI3DFigure*>& sprites = GetSprites();
    // Sprite 4 has no texture area of its own, so it is switched to a solid colour; DrawSlotList
    // moves it onto the selected row.
    if (sprites.size() > 4) {
        sprites[4]->SetFlags(sprites[4]->GetFlags() | kI3DSolidColour);
        sprites[4]->argb = 0xC8A06800u;
    }

    // Same left-to-right rectangles as sprites 0 to 2. Their order gives the area numbers tested
    // in OnLButtonDown: 0 accepts, 1 cancels, 2 deletes. The first tip depends on the mode.
    const int buttons[][4] = {{163, 526, 237, 574}, {563, 526, 637, 574}, {363, 526, 437, 574}};
    const int tips[] = {saveMode_ ? 60100 : 60101, 60103, 60102};
    for (int i = 0; i < 3; ++i) {
        CHotArea* area = NewHotArea();
        area->SetRect(buttons[i][0], buttons[i][1], buttons[i][2], buttons[i][3]);
        area->SetTip(tips[i], 1, 0);
    }
    // Areas 3 to 18. Row k starts at y 108 + 24 * k, so the sixteenth ends at 108 + 24 * 16 = 492,
    // level with the bottom of the scroll bar.
    for (int i = 0; i < kVisibleRows; ++i)
        NewHotArea()->SetRect(108, kRowTop + kRowHeight * i, 370, kRowTop + kRowHeight * (i + 1));
    // This is surface 0, which receives all list and detail text. Its corner is at (100, 100), so
    // coordinates in DrawSlotList are screen coordinates less 100.
    AddSurface(std::make_unique<CI3DSurface>(owner_, 100, 100, 700, 500, CI3DSurface::kVisible | 1, true));
    // The child list takes ownership and scrollBar_ just points at it. It has to exist before
    // BuildSlotList, which sets its range.
    auto bar = std::make_unique<CScrollBar>(owner_, 108, 108, 384, 492, kDepth, 0, 1.0f);
    scrollBar_ = static_cast<CScrollBar*>(AddChild(std::move(bar)));

    BuildSlotList();
    if (saveMode_) {
        selection_ = slots_.empty() ? -1 : 0;
        // Puts the new slot's default name and the caret in place for editing; load mode has no
        // use for either.
        if (selection_ == 0)
            ResetName();
    } else {
        selection_ = slots_.empty() ? -1 : 0;
    }
    DrawSlotList();
    ShowThumbnail();
}

// Sprites go before textures, since sprite 3 may still point at picture_. Clearing picture_
// afterwards makes CopyPicture skip the texture instead of using a stale pointer.
void CSaveLoadScreen::Release() {
    ClearSprites();
    ClearSurfaces();
    ClearTextures();
    picture_ = nullptr;
}

// Asks the owner for the pop rather than destroying anything here; OnLButtonDown still calls its
// base class after this.
void CSaveLoadScreen::Close(int code) {
    if (owner_ != nullptr)
        owner_->RequestPop(code);
}

// A message box reports its id combined with the button pressed, so 0x10000 | kOk is a confirmed
// delete. Cancel, and the answer to the save-failed box, match no branch and leave the screen as
// it was.
void CSaveLoadScreen::OnCommand(int code) {
    const std::uint32_t c = static_cast<std::uint32_t>(code);
    if (c == (kDeleteBox | CMessageBoxScreen::kOk))
        DeleteSelected();
    else if (c == (kOverwriteBox | CMessageBoxScreen::kOk))
        SaveSelected();
    else if (c == (kDiskFullBox | CMessageBoxScreen::kOk))
        Close(kSaved);
}

void CSaveLoadScreen::Update() {
    CInterfaceScreen::Update();
    // slide_ runs from 0 to 1 over kSlideSeconds. With steps of 0.125 it gains 0.25 each time,
    // stands at exactly 1.0 after four and ends on the fifth, because the test is strictly
    // greater.
    if (sliding_) {
        slide_ += GetInterfaceTime(owner_) / kSlideSeconds;
        if (slide_ > 1.0f)
            sliding_ = false;
    }
    int position = 0;
    // Scrolling moves the window and leaves the selection alone, so the selected row may go out of
    // view until ClampSelection brings it back.
    if (scrollBar_ != nullptr && scrollBar_->GetPosition(position) && position != topRow_) {
        topRow_ = position;
        DrawSlotList();
    }
}

// Hides the text panel and skips the base drawing while sliding. Mouse buttons and key presses are
// ignored for the same period.
int CSaveLoadScreen::Draw3D(CVisualizator* device) {
    if (CI3DSurface* panel = GetSurface(0))
        panel->Show(!sliding_, false);
    if (sliding_)
        return 1;
    return CInterfaceScreen::Draw3D(device);
}

// An index outside the list, including -1, counts as not quick, so callers may pass selection_
// unchecked.
bool CSaveLoadScreen::IsQuickSlot(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < slots_.size() &&
           saveslots::IsQuickSlotName(slots_[static_cast<std::size_t>(index)].folder);
}

// Rereads the slots from disk and returns the window to the top. selection_ is not touched, so a
// caller that may have shortened the list has to correct it, as DeleteSelected does.
void CSaveLoadScreen::BuildSlotList() {
    saveslots::ISlotTexts& texts = host_.Texts();
    saveslots::SlotList list = saveslots::BuildSlotList(host_.Files(), host_.SavesFolder(), texts);
    slots_ = std::move(list.slots);
    if (saveMode_) {
        // In save mode index 0 is this unsaved slot. Accept, AskDelete and the drawing code rely
        // on that position, and SaveSelected reads the running game's facts from it. If the
        // highest folder number is 12, it becomes "save13".
        saveslots::SaveSlotInfo fresh;
        fresh.folder = saveslots::NextSlotFolder(list.highestNumber);
        fresh.gameTime = host_.GameTime();
        fresh.zoneName = host_.ZoneName();
        fresh.thalmName = host_.ThalmName();
        fresh.detailed = true;
        fresh.SetDefaultName(texts);
        slots_.insert(slots_.begin(), fresh);
        gamePicture_ = owner_ != nullptr ? owner_->GetThumbnail() : std::vector<std::uint16_t>();
    }
    if (scrollBar_ != nullptr) {
        const int count = static_cast<int>(slots_.size());
        // The range is the largest allowed top row: 20 slots give 4, and 16 or fewer give 0, which
        // leaves nothing to scroll.
        scrollBar_->SetRange(count < kVisibleRows + 1 ? 0 : count - kVisibleRows);
    }
    topRow_ = 0;
}

// Throws away typed text and puts the caret after the stored name. selection_ must be -1 or a
// valid index, because only the negative case is checked.
void CSaveLoadScreen::ResetName() {
    nameEdited_ = false;
    editName_ = selection_ >= 0 ? slots_[static_cast<std::size_t>(selection_)].displayName : std::string();
    caret_ = static_cast<int>(editName_.size());
}

void CSaveLoadScreen::SelectRow(int row, bool sound) {
    if (sound && owner_ != nullptr)
        owner_->PlaySound("buttons\\save\\select.wav", false);
    // Clicking the row that is already selected keeps the name typed so far; moving to another row
    // drops it.
    if (row != selection_) {
        selection_ = row;
        ResetName();
    }
    DrawSlotList();
    ShowThumbnail();
}

// Turns a point into a slot index, or -1 off the rows and on rows below the last slot. With
// topRow_ 5, area 6 gives 6 - 3 + 5 = 8.
int CSaveLoadScreen::RowAt(int x, int y) const {
    const int area = HotAreaAt(x, y);
    if (area < kFirstRowArea || area >= kFirstRowArea + kVisibleRows)
        return -1;
    const int row = area - kFirstRowArea + topRow_;
    return row < static_cast<int>(slots_.size()) ? row : -1;
}

void CSaveLoadScreen::OnLButtonDown(int buttons, int x, int y) {
    if (sliding_)
        return;
    const int area = HotAreaAt(x, y);
    if (area == 0) {
        Accept();
    } else if (area == 1) {
        if (owner_ != nullptr)
            owner_->PlaySound("buttons\\messbox\\cancel.wav", false);
        Close(kCancelled);
    } else if (area == 2) {
        AskDelete();
    } else {
        const int row = RowAt(x, y);
        if (row >= 0)
            SelectRow(row, true);
    }
    CInterfaceScreen::OnLButtonDown(buttons, x, y);
}

// Selects without the click sound because Accept follows with a sound of its own. In save mode
// this still goes through the overwrite question for an existing slot.
void CSaveLoadScreen::OnLButtonDblClk(int buttons, int x, int y) {
    if (sliding_)
        return;
    const int row = RowAt(x, y);
    if (row >= 0) {
        SelectRow(row, false);
        Accept();
    }
    CInterfaceScreen::OnLButtonDblClk(buttons, x, y);
}

// Starts editing on the first key that touches the name. Typing and erasing pass false and start
// from an empty name; caret keys pass true and keep the stored one. Quick slots never enter
// editing, which callers detect through nameEdited_. A row must be selected, since slots_ is
// indexed directly.
void CSaveLoadScreen::FirstEdit(bool keepName) {
    if (IsQuickSlot(selection_) || nameEdited_)
        return;
    nameEdited_ = true;
    if (keepName) {
        editName_ = slots_[static_cast<std::size_t>(selection_)].displayName;
        caret_ = static_cast<int>(editName_.size());
    } else {
        editName_.clear();
        caret_ = 0;
    }
}

void CSaveLoadScreen::OnKeyDown(int key, int repeatCount, int keyFlags) {
    if (sliding_)
        return;
    // The base class sees the key first, and a key it marks as handled goes no further.
    CInterfaceScreen::OnKeyDown(key, repeatCount, keyFlags);
    if (handled)
        return;
    const std::uint32_t k = static_cast<std::uint32_t>(key);
    int step = 0;
    switch (k) {
    case platform::kVkReturn:
        Accept();
        handled = true;
        return;
    case platform::kVkEscape:
        if (owner_ != nullptr)
            owner_->PlaySound("buttons\\messbox\\cancel.wav", false);
        Close(kCancelled);
        handled = true;
        return;
    case platform::kVkPrior:
        step = -kVisibleRows;
        break;
    case platform::kVkNext:
        step = kVisibleRows;
        break;
    case platform::kVkUp:
        step = -1;
        break;
    case platform::kVkDown:
        step = 1;
        break;
    default:
        break;
    }
    if (step != 0) {
        if (owner_ != nullptr)
            owner_->PlaySound("buttons\\save\\select.wav", false);
        // With no selection the step is not applied, so -1 cannot drift. Otherwise the result may
        // lie outside the list, for example 3 - 16 = -13, and ClampSelection brings it back to 0.
        if (selection_ >= 0)
            selection_ += step;
        ClampSelection();
        handled = true;
        return;
    }
    if (!saveMode_ || selection_ < 0)
        return;
    const int length = static_cast<int>(editName_.size());
    caret_ = std::clamp(caret_, 0, length);
    switch (k) {
    case platform::kVkBack:
        // On an unedited name the first press empties it, so there is nothing left to erase. Later
        // presses remove the byte before the caret.
        FirstEdit(false);
        if (nameEdited_ && caret_ > 0) {
            editName_.erase(static_cast<std::size_t>(caret_ - 1), 1);
            --caret_;
        }
        break;
    case platform::kVkDelete:
        FirstEdit(false);
        if (nameEdited_ && caret_ < static_cast<int>(editName_.size()))
            editName_.erase(static_cast<std::size_t>(caret_), 1);
        break;
    case platform::kVkHome:
        // Moving the caret counts as starting to edit, but with the old name kept so that it can
        // be corrected rather than retyped.
        FirstEdit(true);
        caret_ = 0;
        break;
    case platform::kVkEnd:
        FirstEdit(true);
        caret_ = static_cast<int>(editName_.size());
        break;
    case platform::kVkLeft:
        FirstEdit(true);
        caret_ = std::max(caret_ - 1, 0);
        break;
    case platform::kVkRight:
        FirstEdit(true);
        caret_ = std::min(caret_ + 1, static_cast<int>(editName_.size()));
        break;
    // Keys not used here return without setting handled and without a redraw.
    default:
        return;
    }
    DrawSlotList();
    handled = true;
}

// Gives 0 when there is no owner, in which case the byte limit alone restricts a name.
int CSaveLoadScreen::NameWidth(const std::string& text) const {
    int width = 0, height = 0;
    if (owner_ != nullptr)
        owner_->MeasureText(text, 1, width, height);
    return width;
}

void CSaveLoadScreen::OnChar(int character, int repeatCount, int keyFlags) {
    if (!saveMode_)
        return;
    // Backspace, Tab, Enter and Escape also arrive as characters. They are passed on here so that
    // they never become part of the name.
    if (character == 8 || character == 9 || character == 13 || character == 27) {
        CInterfaceScreen::OnChar(character, repeatCount, keyFlags);
        return;
    }
    const bool ctrl = owner_ != nullptr && owner_->ctrlDown;
    if (!ctrl && selection_ >= 0 && character > 0 && character < 256) {
        const bool quick = IsQuickSlot(selection_);
        FirstEdit(false);
        // The character is tried in a copy first, so a name that would become too wide stays as it
        // was. The width must be under 178: 177 is accepted and 178 refused.
        if (editName_.size() < saveslots::kMaxNameBytes) {
            caret_ = std::clamp(caret_, 0, static_cast<int>(editName_.size()));
            std::string longer = editName_;
            longer.insert(longer.begin() + caret_, static_cast<char>(character));
            if (NameWidth(longer) < kMaxNameWidth && !quick) {
                editName_ = std::move(longer);
                ++caret_;
            }
        }
    }
    DrawSlotList();
    CInterfaceScreen::OnChar(character, repeatCount, keyFlags);
}

// Brings selection_ into the list and scrolls just far enough to show it. With selection 20 and
// top row 0, the new top row is 20 - 15 = 5.
void CSaveLoadScreen::ClampSelection() {
    const int count = static_cast<int>(slots_.size());
    if (count == 0) {
        selection_ = -1;
    } else {
        selection_ = std::clamp(selection_, 0, count - 1);
        if (selection_ >= topRow_ + kVisibleRows)
            topRow_ = selection_ - (kVisibleRows - 1);
        if (selection_ < topRow_)
            topRow_ = selection_;
        if (scrollBar_ != nullptr) {
            scrollBar_->SetPosition(topRow_);
            int ignored = 0;
            scrollBar_->GetPosition(ignored);
        }
        // Unlike SelectRow, this drops typed text even when the selection did not move, for
        // example after Up on the first row.
        ResetName();
    }
    DrawSlotList();
    ShowThumbnail();
}

void CSaveLoadScreen::Accept() {
    if (selection_ < 0)
        return;
    if (!saveMode_) {
        LoadSelected();
        return;
    }
    if (owner_ != nullptr)
        owner_->PlaySound("buttons\\messbox\\ok.wav", false);
    // Row 0 is the new slot and overwrites nothing, so it saves at once. Other rows wait for
    // OnCommand to receive the answer.
    if (selection_ == 0)
        SaveSelected();
    else
        PushBox("overwrite", Text(owner_, "overwrite_msg"), kOverwriteBox,
                CMessageBoxScreen::kOk | CMessageBoxScreen::kCancel);
}

void CSaveLoadScreen::AskDelete() {
    // The new-save row has no folder on disk yet, so there is nothing to delete.
    if (selection_ < 0 || (saveMode_ && selection_ == 0))
        return;
    if (owner_ != nullptr)
        owner_->PlaySound("buttons\\save\\delete.wav", false);
    PushBox("delete", Text(owner_, "delete_msg"), kDeleteBox,
            CMessageBoxScreen::kOk | CMessageBoxScreen::kCancel);
}

// The id must keep clear of the button flags, because OnCommand compares the two combined. Without
// an owner no box appears, and whatever depended on the answer does not happen.
void CSaveLoadScreen::PushBox(const std::string& title, const std::string& text, std::uint32_t id,
                              std::uint32_t flags) {
    if (owner_ == nullptr)
        return;
    owner_->PushScreen(std::make_unique<CMessageBoxScreen>(owner_, title,
                                                           CMessageBoxScreen::LiteralBody{text}, id, flags,
                                                           static_cast<int>(platform::kTextCentre)),
                       true, false);
}

void CSaveLoadScreen::SaveSelected() {
    if (!saveMode_ || selection_ < 0 || static_cast<std::size_t>(selection_) >= slots_.size())
        return;
    // Tested before the notice and the wait cursor, so the early return has nothing to undo.
    if (!saveslots::HasSaveSpace(host_.FreeDiskBytes(), host_.SaveSpaceNeeded())) {
        PushBox("no_disc_space", Text(owner_, "no_disc_space_msg"), kDiskFullBox, CMessageBoxScreen::kOk);
        return;
    }
    IInterfaceShell* shell = owner_ != nullptr ? owner_->GetShell() : nullptr;
    if (owner_ != nullptr)
        owner_->ShowNotice(Text(owner_, "notify_saving"));
    if (shell != nullptr)
        shell->SetCursorShape(CInterface3D::kCursorWait);
    // The stored facts come from the running game in row 0 even when another slot is overwritten;
    // the target supplies its folder and perhaps its name.
    const saveslots::SaveSlotInfo& running = slots_.front();
    const saveslots::SaveSlotInfo& target = slots_[static_cast<std::size_t>(selection_)];
    saveslots::SaveInfoRecord info;
    info.gameTime = running.gameTime;
    info.thalmName = running.thalmName;
    info.zoneName = running.zoneName;
    info.saveTime = host_.Now();
    // A typed name wins, and an overwritten slot otherwise keeps its old one. An unedited new slot
    // is stored with an empty name, so ReadSlot derives the title each time it is listed.
    if (nameEdited_)
        info.displayName = saveslots::CutName(editName_);
    else if (selection_ != 0)
        info.displayName = saveslots::CutName(target.displayName);
    std::string error;
    const std::string folder = target.folder;
    const bool saved = host_.SaveGame(folder, SlotFiles(info, gamePicture_), error);
    if (shell != nullptr)
        shell->SetCursorShape(CInterface3D::kCursorDefault);
    // The screen stays open after a failure, with the selection and typed name intact for another
    // try.
    if (!saved) {
        host_.Log("Saving into " + folder + " failed: " + error);
        PushBox("save_failed", error, kSaveFailedBox, CMessageBoxScreen::kOk);
        return;
    }
    Close(kSaved);
}

void CSaveLoadScreen::LoadSelected() {
    if (selection_ < 0 || static_cast<std::size_t>(selection_) >= slots_.size())
        return;
    const saveslots::SaveSlotInfo& slot = slots_[static_cast<std::size_t>(selection_)];
    // A slot whose info file could not be read or decoded is not loaded. One with a foreign
    // signature is not marked broken by ReadSlot and does go through.
    if (slot.broken)
        return;
    if (owner_ != nullptr) {
        owner_->ShowNotice(Text(owner_, "notify_loading"));
        owner_->PlaySound("buttons\\messbox\\ok.wav", false);
    }
    host_.StopSounds();
    host_.RequestLoad(slot.folder);
}

void CSaveLoadScreen::DeleteSelected() {
    if (selection_ < 0 || static_cast<std::size_t>(selection_) >= slots_.size())
        return;
    std::string error;
    if (!saveslots::DeleteSlot(host_.Files(), host_.SavesFolder(),
                               slots_[static_cast<std::size_t>(selection_)].folder, error))
        host_.Log(error);
    // Rebuilt even after a failure, since some of the slot's files may already be gone.
    BuildSlotList();
    // The selection keeps its index, so the next slot moves under it. Deleting the last of five
    // steps back from 4 to 3, and deleting the sole slot in load mode gives -1.
    if (selection_ >= static_cast<int>(slots_.size()))
        selection_ = static_cast<int>(slots_.size()) - 1;
    if (selection_ >= 0)
        ResetName();
    DrawSlotList();
    ShowThumbnail();
}

// Rebuilds the visible rows and the details. rowTexts_ and detailTexts_ are filled even when the
// panel has no drawing context, so only the DrawText calls depend on dc.
void CSaveLoadScreen::DrawSlotList() {
    caret_ = std::clamp(caret_, 0, static_cast<int>(editName_.size()));
    rowTexts_.clear();
    detailTexts_.clear();
    CI3DSurface* panel = GetSurface(0);
    const bool dc = panel != nullptr && panel->GetDC() != nullptr;
    if (dc)
        panel->Clear();
    const std::vector<CI3DFigure*>& sprites = GetSprites();
    CI3DFigure* highlight = sprites.size() > 4 ? sprites[4] : nullptr;
    // Hidden first and shown again in the loop, so it disappears when the selected row is scrolled
    // out of the window.
    if (highlight != nullptr)
        highlight->visible = 0;
    const int shadowed = static_cast<int>(platform::kTextSingleLine);
    for (int k = 0; k < kVisibleRows; ++k) {
        const int index = topRow_ + k;
        if (index >= static_cast<int>(slots_.size()))
            break;
        const saveslots::SaveSlotInfo& slot = slots_[static_cast<std::size_t>(index)];
        const bool selected = index == selection_;
        // The typed text replaces the stored name on the selected row alone; slots_ keeps the old
        // name until a save.
        const std::string name = selected && saveMode_ && nameEdited_ ? editName_ : slot.displayName;
        const bool newRow = saveMode_ && index == 0;
        // The new row has not been saved, and slots without details carry no save time, so both
        // show an empty date.
        const std::string date =
            !newRow && slot.detailed ? saveslots::FormatSaveDate(slot.saveTime) : std::string();
        rowTexts_.push_back(name + "|" + date);
        const int y = 11 + kRowHeight * k;
        if (dc) {
            panel->DrawText(name, platform::PixelRect{12, y, 190, y + 21}, 1, kTextColour, shadowed | 0x800,
                            true);
            panel->DrawText(date, platform::PixelRect{190, y, 265, y + 21}, 1, kTextColour,
                            shadowed | static_cast<int>(platform::kTextRight), true);
        }
        if (selected && highlight != nullptr) {
            highlight->visible = 1;
            // The position is the row's centre: x is (108 + 370) / 2 = 239, and for k = 2, y is
            // 108 + 12 + 48 = 168, midway between 156 and 180.
            highlight->SetScreenPosition(239.0f, static_cast<float>(kRowTop + 12 + kRowHeight * k), kDepth);
        }
    }
    if (selection_ >= 0 && static_cast<std::size_t>(selection_) < slots_.size()) {
        const saveslots::SaveSlotInfo& slot = slots_[static_cast<std::size_t>(selection_)];
        // Broken slots and those from the oldest info version leave the details box empty.
        if (!slot.broken && slot.detailed) {
            saveslots::ISlotTexts& texts = host_.Texts();
            detailTexts_ = {slot.GetThalmTitle(texts), slot.GetZoneTitle(texts),
                            saveslots::FormatGameTime(Text(owner_, "save_day"), slot.gameTime), slot.folder};
            if (dc) {
                const int tops[] = {260, 284, 308};
                for (int i = 0; i < 3; ++i)
                    panel->DrawText(detailTexts_[static_cast<std::size_t>(i)],
                                    platform::PixelRect{340, tops[i], 590, tops[i] + 24}, 1, kTextColour,
                                    shadowed, true);
                panel->DrawText(slot.folder, platform::PixelRect{340, 360, 580, 385}, 1, kTextColour,
                                shadowed | static_cast<int>(platform::kTextRight), true);
            }
        }
    }
    // The row loop leaves by break rather than return, so every path that obtained the context
    // gets here and gives it back.
    if (dc)
        panel->ReleaseDC();
}

void CSaveLoadScreen::CopyPicture(const std::string& bytes) {
    // Recorded before the texture is tried, so GetShownPicture works even when there is no surface
    // or the lock fails.
    shownPicture_ = bytes;
    if (picture_ == nullptr || picture_->GetSurface() == nullptr)
        return;
    platform::SurfaceDesc desc;
    if (!picture_->Lock(&desc)) {
        host_.Log("Can't lock surface.");
        return;
    }
    // A negative pitch becomes 0, which CopyShotRows refuses as narrower than a row, so nothing is
    // written.
    saveslots::CopyShotRows(bytes, desc.memory,
                            static_cast<std::size_t>(std::max<std::int64_t>(desc.pitch, 0)), desc.height);
    picture_->Unlock();
}

// Hides the picture first, so each early return below leaves the box empty instead of showing the
// previous slot's picture.
void CSaveLoadScreen::ShowThumbnail() {
    const std::vector<CI3DFigure*>& sprites = GetSprites();
    CI3DFigure* frame = sprites.size() > 3 ? sprites[3] : nullptr;
    if (frame != nullptr)
        frame->visible = 0;
    shownPicture_.clear();
    if (selection_ < 0 || static_cast<std::size_t>(selection_) >= slots_.size())
        return;
    const saveslots::SaveSlotInfo& slot = slots_[static_cast<std::size_t>(selection_)];
    if (slot.broken)
        return;
    std::string bytes;
    // The new row has no file yet and uses the picture taken in BuildSlotList, encoded the same
    // way as a stored one. Other rows read "shot.sav" up to its full size; a shorter file is still
    // shown.
    if (saveMode_ && selection_ == 0) {
        if (gamePicture_.empty())
            return;
        bytes = saveslots::EncodeShot(gamePicture_);
    } else if (!host_.Files().ReadFilePrefix(host_.SavesFolder() + slot.folder + "\\" + saveslots::kShotFile,
                                             saveslots::kShotBytes, bytes)) {
        return;
    }
    if (bytes.size() > saveslots::kShotBytes)
        bytes.resize(saveslots::kShotBytes);
    CopyPicture(bytes);
    if (frame != nullptr) {
        frame->visible = 1;
        if (picture_ != nullptr)
            frame->texture = picture_;
    }
}
