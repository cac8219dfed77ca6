/*
 * Runs the sliding strip around the battle screen's log control, which shows either the message
 * text or the party list. Both texts are kept here as strings; the log control belongs to the
 * screen and is only refilled by ShowPage or appended to by AddLine. Init builds sprites and hot
 * areas and must come before the other calls that use them. After that a tab click goes through
 * SetPage, the slide button reverses the slide, and Update moves everything by calling Layout
 * while the slide runs.
 */
#include "ui/ingame/message_log_panel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "models/interface_figure.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_world.h"
#include "ui/ingame/hud_dial.h"
#include "ui/interface3d.h"
#include "ui/scroll_text.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// The interface's kept log flag and page.
constexpr int kLogPanelSlot = 2;
constexpr int kLogPageValue = 1;

} // namespace

// Scans the format once and counts the integer conversions put in. "%d gold" with 50 gives "50
// gold". "gold" has no conversion and "%d of %d" has two, so both fall through to the last line,
// which gives "gold 50" and "%d of %d 50".
std::string FormatMoneyText(const std::string& format, std::int32_t amount) {
    const std::string number = std::to_string(amount);
    std::string out;
    int conversions = 0;
    bool usable = true;
    for (std::size_t i = 0; i < format.size() && usable; ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // A '%' as the last character reads as a zero here, matches no accepted conversion and
        // makes the format unusable.
        const char next = i + 1 < format.size() ? format[i + 1] : '\0';
        if (next == '%') {
            out += '%';
        } else if (next == 'd' || next == 'i') {
            out += number;
            ++conversions;
        } else {
            usable = false;
        }
        ++i;
    }
    if (usable && conversions == 1)
        return out;
    return format + " " + number;
}

CMessageLogPanel::CMessageLogPanel(CInterface3D* owner, CBattleScreen& screen)
    : CInterfaceElement(owner), screen_(screen) {}

CI3DFigure* CMessageLogPanel::GetSprite(int which) const {
    return which >= 0 && which < kSpriteCount ? sprites_[which] : nullptr;
}

std::string CMessageLogPanel::Text(const std::string& key) const {
    return interface_ != nullptr ? interface_->GetText(key) : std::string();
}

void CMessageLogPanel::Init(int page, bool hidden) {
    bounds = {180, 0, 620, 100};
    ClearTextures();
    AddTextureRef(screen_.GetHudPicture());
    slide_.Init(hidden, kSlideDistance);
    ClearSprites();
    ClearHotAreas();
    if ((sprites_[kLogBackdrop] = AddSprite(nullptr))) {
        sprites_[kLogBackdrop]->BuildQuad(20.0f, hud::kSpriteUnit, 180.0f, 20.0f, 620.0f, 95.0f, 0, 0, 256,
                                          256);
        sprites_[kLogBackdrop]->SetFlags(sprites_[kLogBackdrop]->GetFlags() | kI3DSolidColour);
        // The top byte is the opacity: 0x50 is 80 of 255, a light shade behind the text. The tab
        // row below uses 0xB4, 180 of 255, and is darker.
        sprites_[kLogBackdrop]->argb = 0x50000000u;
    }
    if ((sprites_[kTabBackdrop] = AddSprite(nullptr))) {
        sprites_[kTabBackdrop]->BuildQuad(20.0f, hud::kSpriteUnit, 180.0f, 0.0f, 620.0f, 20.0f, 0, 0, 256,
                                          256);
        sprites_[kTabBackdrop]->SetFlags(sprites_[kTabBackdrop]->GetFlags() | kI3DSolidColour);
        sprites_[kTabBackdrop]->argb = 0xB4000000u;
    }
    if ((sprites_[kArrow] = AddSprite("in25arrow"))) {
        sprites_[kArrow]->SetScreenPosition(400.0f, -52.0f, 8.106f);
        sprites_[kArrow]->SetScale(0.8f);
        sprites_[kArrow]->SetTextureOffsets(57.0f / 256.0f, 36.0f / 256.0f);
        hud::TurnAboutZ(*sprites_[kArrow], kPi, 1.0f);
    }
    if ((sprites_[kMessageTab] = AddSprite(nullptr)))
        sprites_[kMessageTab]->BuildQuad(10.0f, hud::kSpriteUnit, 185.0f, 0.0f, 215.0f, 20.0f, 2, 128, 32,
                                         148);
    if ((sprites_[kPartyTab] = AddSprite(nullptr)))
        sprites_[kPartyTab]->BuildQuad(10.0f, hud::kSpriteUnit, 215.0f, 0.0f, 245.0f, 20.0f, 2, 150, 32, 170);
    if ((sprites_[kFrame] = AddSprite(nullptr)))
        sprites_[kFrame]->BuildFrame(18.0f, hud::kSpriteUnit, 180.0f, -5.0f, 620.0f, 100.0f, 5.0f, 4, 55, 90,
                                     60);
    // The order of creation gives the hot areas their indexes, so it has to match the enum: slide
    // button, message tab, party tab, strip. The GetHotArea calls that set the tips rely on it at
    // once.
    NewHotArea()->SetRect(385, 0, 415, 20);
    GetHotArea(kSlideArea)->SetTip(10200, 1, 0);
    NewHotArea()->SetRect(185, 0, 215, 20);
    GetHotArea(kMessageTabArea)->SetTip(10201, 1, 50);
    NewHotArea()->SetRect(215, 0, 245, 20);
    GetHotArea(kPartyTabArea)->SetTip(10202, 1, 51);
    NewHotArea()->SetRect(180, 0, 620, 100);
    page_ = page == kPartyPage ? kPartyPage : kMessagePage;
    // No offset from 0 upwards equals -1, so the Layout call below places the log control even
    // when the slide starts at offset 0.
    laidOutOffset_ = -1;
    ShowPage();
    Layout();
}

// Sprites are placed by their centres, each at its resting height less the offset: at the full 95
// pixels the log backdrop goes from 57.5 to -37.5. The arrow is left out, since Update places it.
void CMessageLogPanel::Layout() {
    const float o = static_cast<float>(slide_.offset);
    if (sprites_[kLogBackdrop])
        sprites_[kLogBackdrop]->SetScreenPosition(400.0f, 57.5f - o, 20.0f);
    if (sprites_[kTabBackdrop])
        sprites_[kTabBackdrop]->SetScreenPosition(400.0f, 10.0f - o, 20.0f);
    if (sprites_[kMessageTab])
        sprites_[kMessageTab]->SetScreenPosition(200.0f, 10.0f - o, 10.0f);
    if (sprites_[kPartyTab])
        sprites_[kPartyTab]->SetScreenPosition(230.0f, 10.0f - o, 10.0f);
    if (sprites_[kFrame])
        sprites_[kFrame]->SetScreenPosition(400.0f, 47.5f - o, 18.0f);
    // The slide button stays where it is; the tabs and the strip move.
    for (int area = kMessageTabArea; area <= kStripArea; ++area)
        if (CHotArea* a = GetHotArea(static_cast<std::size_t>(area)))
            a->offsetY = -slide_.offset;
    // The log control is laid out again only when the offset has changed; its rectangle is then
    // the resting one, 25 to 89, moved up by the offset.
    if (laidOutOffset_ != slide_.offset) {
        laidOutOffset_ = slide_.offset;
        if (ScrollText* log = screen_.GetLogControl())
            log->Layout(platform::PixelRect{190, 25 - slide_.offset, 610, 89 - slide_.offset});
    }
}

void CMessageLogPanel::Update() {
    if (slide_.sliding) {
        slide_.Update(GetInterfaceTime(interface_));
        Layout();
        // The arrow takes its place and turn from the slide's direction, not from its offset, so
        // it jumps to the new end as soon as the slide turns round.
        if (CI3DFigure* arrow = sprites_[kArrow]) {
            if (slide_.direction < 0) {
                arrow->SetScreenPosition(400.0f, -52.0f, 8.106f);
                hud::TurnAboutZ(*arrow, kPi, 1.0f);
            } else {
                arrow->SetScreenPosition(400.0f, 83.0f, 8.106f);
                hud::TurnAboutZ(*arrow, 0.0f, 1.0f);
            }
        }
    }
    if (interface_ != nullptr) {
        // True in this slot means that the strip is hidden. Slot and page are written on each
        // update, so the interface holds the current state.
        interface_->hudPanelOpen[kLogPanelSlot] = slide_.IsHidden();
        interface_->hudPanelValue[kLogPageValue] = page_;
    }
}

// Lights the tab of the open page, dims the other and refills the log control. The tabs are done
// first, so they are right even when the screen has no log control.
void CMessageLogPanel::ShowPage() {
    if (sprites_[kMessageTab])
        hud::Tint(*sprites_[kMessageTab], page_ == kMessagePage ? 1.0f : 0.5f);
    if (sprites_[kPartyTab])
        hud::Tint(*sprites_[kPartyTab], page_ == kPartyPage ? 1.0f : 0.5f);
    ScrollText* log = screen_.GetLogControl();
    if (log == nullptr)
        return;
    if (page_ == kPartyPage) {
        log->SetText(partyText_);
        log->SetPosition(0);
    } else {
        log->SetText(messageText_);
        log->AppendText(std::string()); // to the end, following new lines
    }
}

// Any value other than the party page turns to the messages. For the party page RefreshPartyList
// calls ShowPage itself once the list is built, so it is not called twice.
void CMessageLogPanel::SetPage(int page) {
    page_ = page == kPartyPage ? kPartyPage : kMessagePage;
    // The client world does not report pick-ups to the interface yet: the
    // party page is brought up to date whenever it is opened.
    if (page_ == kPartyPage)
        RefreshPartyList();
    else
        ShowPage();
}

void CMessageLogPanel::ToggleSlide() {
    slide_.Reverse();
}

void CMessageLogPanel::AddLine(const std::string& text) {
    // KeepLogTail may drop old lines from the front. The size before the call shows whether it
    // did: 100 characters plus a line of 20 must give 120, and anything less means that the
    // control still shows lines which are gone and needs the whole text again.
    const std::size_t before = messageText_.size();
    messageText_ = KeepLogTail(messageText_ + text);
    ScrollText* log = screen_.GetLogControl();
    if (log == nullptr || page_ != kMessagePage)
        return;
    if (messageText_.size() < before + text.size())
        log->SetText(messageText_); // the head was cut
    else
        log->AppendText(text);
}

void CMessageLogPanel::SetMessageText(const std::string& text) {
    // With the party page open only the stored text changes; it is shown when the message page is
    // next opened.
    messageText_ = KeepLogTail(text);
    if (page_ == kMessagePage)
        ShowPage();
}

void CMessageLogPanel::AddItemLine(const std::string& itemName, bool crippled) {
    AddLine(Text(crippled ? "combat_crippled" : "combat_picked_up") + " " + itemName + "\n");
}

void CMessageLogPanel::AddMoneyLine(std::int32_t amount) {
    if (amount < 1)
        return;
    AddLine(Text("combat_picked_up") + " " + FormatMoneyText(Text("format_money"), amount) + "\n");
}

void CMessageLogPanel::RefreshPartyList() {
    IBattleWorld& world = screen_.GetWorld();
    struct Group {
        int first;
        std::int64_t count;
    };
    // Groups keep the order in which their first item occurs. Items A, B, A with 2, 1 and 3 pieces
    // become A with 5 and B with 1; each later item is compared with the first one of a group.
    // Counts are 64-bit, so adding up cannot overflow, and are capped only when the name is
    // formatted.
    std::vector<Group> groups;
    const int items = world.GetPartyItemCount();
    for (int i = 0; i < items; ++i) {
        const std::int64_t pieces = std::max<std::int32_t>(world.GetPartyItemPieces(i), 0);
        auto same = std::find_if(groups.begin(), groups.end(),
                                 [&](const Group& g) { return world.ArePartyItemsEqual(g.first, i); });
        if (same != groups.end())
            same->count += pieces;
        else
            groups.push_back({i, pieces});
    }
    partyText_.clear();
    const std::int32_t money = world.GetPartyMoney();
    if (money > 0)
        partyText_ += FormatMoneyText(Text("format_money"), money) + "\n";
    for (const Group& g : groups)
        partyText_ +=
            world.FormatPartyItemName(g.first, static_cast<std::int32_t>(std::min(g.count, kMaxGroupCount))) +
            "\n";
    if (page_ == kPartyPage)
        ShowPage();
}

void CMessageLogPanel::OnLButtonDown(int, int x, int y) {
    hud::CaptureOnHotArea(*this, x, y);
}

void CMessageLogPanel::OnMouseMove(int, int x, int y) {
    hud::HandleOnHotArea(*this, x, y);
}

int CMessageLogPanel::OnMouseWheel(int, int, int x, int y) {
    return hud::HandleWheelOnHotArea(*this, x, y) >= 0 ? 1 : 0;
}

void CMessageLogPanel::OnLButtonUp(int, int x, int y) {
    // A release counts only after a press that this panel captured. The area is looked up at the
    // point of release, so pressing on one tab and letting go on the other opens the second.
    if (!hud::ReleaseCapture(*this))
        return;
    const int area = HotAreaAt(x, y);
    if (area < 0)
        return;
    handled = true;
    if (area == kSlideArea) {
        if (interface_ != nullptr)
            interface_->PlaySound("buttons\\battle\\sling.wav", false);
        ToggleSlide();
    } else if (area == kMessageTabArea || area == kPartyTabArea) {
        SetPage(area == kMessageTabArea ? kMessagePage : kPartyPage);
        if (interface_ != nullptr)
            interface_->PlaySound("buttons\\battle\\click.wav", false);
    }
}
