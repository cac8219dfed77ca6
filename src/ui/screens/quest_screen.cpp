/*
 * Shows a zone's quests, the chosen quest's description and places, and the zone's entries, and in
 * a travel offer sends the party to the chosen entry. SetTarget picks the mode and must come
 * before Init, which builds the fixed hot areas and calls ShowZone. ShowZone rebuilds what depends
 * on the zone and ends in ClampSelection, which refreshes the list and calls ShowQuestDetails.
 * Clicks are told apart by hot area index: fixed areas first, then one per entry, then one per
 * quest point, so additions and removals must keep that order.
 */
#include "ui/screens/quest_screen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "foundation/text_manager.h"
#include "gamedata/quests_database.h"
#include "script/script.h"
#include "ui/hot_area.h"
#include "ui/interface3d.h"
#include "ui/screens/global_map_texts.h"
#include "ui/screens/quest_screen_layout.h"
#include "ui/screens/quest_screen_texts.h"
#include "ui/scroll_text.h"
#include "world/world_map_list.h"

namespace {

constexpr int kEnterKey = 13;
constexpr int kEscapeKey = 27;
constexpr int kPageUpKey = 33;
constexpr int kPageDownKey = 34;
constexpr int kUpKey = 38;
constexpr int kDownKey = 40;

constexpr const char* kOkSound = "buttons\\tutorial\\ok.wav";
constexpr const char* kCancelSound = "buttons\\messbox\\cancel.wav";
constexpr const char* kSelectSound = "buttons\\objectives\\select.wav";
constexpr const char* kEnterSound = "buttons\\objectives\\enter.wav";

// Compares without regard to case. The sizes are compared first so that b is not read past its
// end, and the casts are needed because tolower is undefined for negative char values.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

CQuestScreen::CQuestScreen(CInterface3D* owner, IQuestScreenHost& host)
    : CInterfaceScreen(owner), host_(host) {}

// Stores what Init and ShowZone read later; nothing is shown yet. Null routes clear an earlier
// map, and ShowZone then judges the entries by the party's variables instead.
void CQuestScreen::SetTarget(const std::string& zone, const ZoneRouteMap* routes, bool travelOffer,
                             bool zoneList) {
    targetZone_ = zone;
    if (routes != nullptr)
        routes_ = *routes; // the screen keeps its own copy
    else
        routes_.reset();
    travelOffer_ = travelOffer;
    zoneListMode_ = zoneList;
}

// Scans the whole list, so a name listed twice gives its last value, and a missing name gives 0.
float CQuestScreen::Variable(const std::string& name) const {
    float value = 0.0f;
    for (const auto& [key, v] : variables_)
        if (key == name)
            value = v;
    return value;
}

// Creates the fixed areas in the order the kHot indices expect: OK, Cancel, the two zone arrows,
// then the quest rows.
void CQuestScreen::BuildHotAreas() {
    ClearHotAreas();
    CHotArea* ok = NewHotArea();
    // OK stands left of Cancel in a travel offer and in the middle of the screen otherwise.
    if (travelOffer_)
        ok->SetRect(163, 536, 237, 584);
    else
        ok->SetRect(363, 536, 437, 584);
    ok->SetTip(travelOffer_ ? 80100 : 80102, 0, 0);
    // Made in both modes so that later indices do not shift. Outside a travel offer it has no tip
    // and OnLButtonDown ignores it.
    CHotArea* cancel = NewHotArea();
    cancel->SetRect(563, 536, 637, 584);
    if (travelOffer_)
        cancel->SetTip(80101, 0, 0);
    NewHotArea()->SetRect(414, 384, 443, 404);
    NewHotArea()->SetRect(717, 384, 746, 404);
    for (int i = 0; i < questlayout::kVisibleQuestRows; ++i) {
        CHotArea* row = NewHotArea();
        row->SetRect(60, 30 + 24 * i, 360, 54 + 24 * i);
        row->SetTip(80111, 0, 0);
    }
}

void CQuestScreen::Init() {
    // The child list owns the text box; descriptionText_ just points at it. It must exist before
    // ShowZone, which fills it.
    descriptionText_ = static_cast<ScrollText*>(
        AddChild(std::make_unique<ScrollText>(owner_, std::string(), 60, 190, 384, 510, 10.0f)));
    BuildHotAreas();
    if (zoneListMode_) {
        if (!BuildZoneList())
            return;
        ShowZone(zoneList_[zoneIndex_]);
    } else {
        ShowZone(targetZone_);
    }
    // ShowZone closes the screen if the zone is unknown, and then no tutorial is wanted.
    if (!closed_ && owner_ != nullptr)
        owner_->ShowTutorial(false);
}

// Collects the zones to page through, starting from the target zone's record. Returns false after
// closing the screen if the zone is unknown or no zone is left to show.
bool CQuestScreen::BuildZoneList() {
    const CWorldMapList* maps = host_.GetMaps();
    const CWorldZoneRecord* record = maps != nullptr ? maps->FindZone(targetZone_) : nullptr;
    if (record == nullptr) {
        Close();
        return false;
    }
    host_.GetPartyVariables(variables_);
    const questtexts::QuestZoneList list = questtexts::ZonesWithOpenQuests(
        variables_, *maps, record->thalmName, host_.GetCurrentQuestId(), host_.IsNetworkGame());
    if (list.zones.empty()) {
        Close();
        return false;
    }
    zoneList_ = list.zones;
    // Falls back to the first zone if the suggested index lies outside the list.
    zoneIndex_ = list.shown < zoneList_.size() ? list.shown : 0;
    // With a single zone the arrows lead nowhere, so they get no tip.
    if (zoneList_.size() >= 2) {
        GetHotArea(kHotPreviousZone)->SetTip(80200, 0, 0);
        GetHotArea(kHotNextZone)->SetTip(80201, 0, 0);
    }
    return true;
}

void CQuestScreen::Close() {
    // The pop is only requested, so this flag makes the input handlers ignore what may still
    // arrive.
    closed_ = true;
    if (owner_ != nullptr)
        owner_->RequestPop(0);
}

void CQuestScreen::Release() {}

const char* CQuestScreen::GetTutorialTopic() {
    return travelOffer_ ? "quest_global_map" : "quest_mission";
}

// Clears what belongs to the shown zone. Areas are removed from the end, so the fixed ones keep
// their indices; the quest points' areas go as well, hence the count of 0.
void CQuestScreen::DropZoneParts() {
    while (GetHotAreaCount() > static_cast<std::size_t>(kHotFirstEntry))
        RemoveHotAreaAt(static_cast<int>(GetHotAreaCount()) - 1);
    pointHotAreas_ = 0;
    entries_.clear();
    selectedEntry_ = -1;
    questPoints_.clear();
}

void CQuestScreen::ShowZone(const std::string& zone) {
    DropZoneParts();
    const CWorldMapList* maps = host_.GetMaps();
    const CWorldZoneRecord* record = maps != nullptr ? maps->FindZone(zone) : nullptr;
    if (record == nullptr) {
        Close();
        return;
    }
    // Takes the record's own spelling, which the variable names and text lookups below are built
    // from.
    shownZone_ = record->zoneName;
    // Read again for each zone shown, so quest states are current.
    host_.GetPartyVariables(variables_);
    const std::int32_t w = record->minimapWidth;
    const std::int32_t h = record->minimapHeight;

    // Entries: every exit that leads somewhere; the cheapest reachable one
    // of the route map is preselected.
    float best = 1e16f;
    for (std::size_t i = 0; i < record->exits.size(); ++i) {
        const CMapArea& exit = record->exits[i];
        // Such an exit is skipped but still counts in the numbering: exits north, none, south give
        // entries 0 and 1 with entryNumber 0 and 2. The host needs entryNumber, the screen the
        // index in entries_.
        if (SameText(exit.name, "none"))
            continue;
        QuestZoneEntry entry;
        entry.entryNumber = static_cast<std::int32_t>(i);
        // The middle of the deploy rectangle: x from 100 to 200 gives 150.
        entry.mapX = (exit.deploy[0] + exit.deploy[2]) * 0.5f;
        entry.mapY = (exit.deploy[1] + exit.deploy[3]) * 0.5f;
        if (routes_) {
            auto it = routes_->find(entry.entryNumber);
            if (it != routes_->end()) {
                entry.reachable = true;
                entry.cost = it->second;
                // Strictly less, so the first of two equal costs wins, and a direct neighbour's -1
                // beats any cost of 0 or more.
                if (entry.cost < best) {
                    best = entry.cost;
                    selectedEntry_ = static_cast<std::int32_t>(entries_.size());
                }
            }
        } else {
            // Without a route map an entry counts as open unless its variable is exactly 1, and
            // none is preselected.
            entry.reachable = Variable("z." + exit.name) != 1.0f;
        }
        const questlayout::Point p = questlayout::ZoneMapScreenPoint(entry.mapX, entry.mapY, w, h);
        entry.screenX = p.x;
        entry.screenY = p.y;
        entries_.push_back(entry);
    }
    // Each arrow's hot area sits 10 units toward the arrow's base.
    const float cx = 580.0f;
    const float cy = 190.0f;
    for (const QuestZoneEntry& entry : entries_) {
        float dx = 0.0f;
        float dy = 0.0f;
        // The axis with the larger distance from the map's centre (580, 190) decides the side. An
        // entry at (580, 60) is 130 above it, so dy is -10 and its area covers x 565 to 595 and y
        // 35 to 65. A tie counts as left or right.
        if (std::fabs(entry.screenY - cy) > std::fabs(entry.screenX - cx))
            dy = entry.screenY < cy ? -10.0f : 10.0f;
        else
            dx = entry.screenX > cx ? 10.0f : -10.0f;
        const int x = static_cast<int>(entry.screenX + dx);
        const int y = static_cast<int>(entry.screenY + dy);
        // Made in the order of entries_, so a click's index minus kHotFirstEntry is the entry's
        // index. This must happen before ShowQuestDetails appends the quest points.
        CHotArea* area = NewHotArea();
        area->SetRect(x - 15, y - 15, x + 15, y + 15);
        area->SetTip(80110, 0, 0);
    }
    SelectEntry(selectedEntry_);
    okShown_ = true;
    if (travelOffer_) {
        const bool any = std::any_of(entries_.begin(), entries_.end(),
                                     [](const QuestZoneEntry& e) { return e.reachable; });
        // With no entry open there is nothing to confirm, so OK goes away and its tip is cleared.
        if (!any) {
            okShown_ = false;
            GetHotArea(kHotOk)->SetTip(0, 0, 0);
        }
    }

    // Quests of this zone, in the table's order; the one chosen last (the
    // script's current quest in zone-list mode) is preselected.
    questIds_ = questtexts::ZoneQuests(variables_, shownZone_);
    if (const QuestsDatabase* quests = host_.GetQuests())
        questtexts::SortQuests(questIds_, *quests);
    // In the other modes the owner remembers the last chosen quest, so it outlives this screen.
    const std::string preferred = zoneListMode_       ? host_.GetCurrentQuestId()
                                  : owner_ != nullptr ? owner_->lastSelectedQuestId
                                                      : std::string();
    selectedQuest_ = questtexts::PickQuest(questIds_, preferred);
    if (owner_ != nullptr)
        owner_->lastSelectedQuestId =
            selectedQuest_ >= 0 ? questIds_[static_cast<std::size_t>(selectedQuest_)] : std::string();
    // Forces ShowQuestDetails to rebuild even if the new zone's selection has the same index as
    // the old one.
    shownQuest_ = -1;
    firstRow_ = 0;
    description_.clear();
    if (descriptionText_ != nullptr)
        descriptionText_->SetText(std::string());
    rows_.clear();
    ClampSelection();
    if (questIds_.empty())
        DrawQuestList();

    CTextManager* texts = host_.GetTexts();
    zoneTitle_ = texts != nullptr ? globalmap::ZoneTitle(*texts, shownZone_) : std::string();
}

void CQuestScreen::SelectEntry(std::int32_t index) {
    selectedEntry_ = index;
}

// Rebuilds the visible lines from firstRow_ on, at most kVisibleQuestRows of them. It does not
// check the selection.
void CQuestScreen::DrawQuestList() {
    rows_.clear();
    CTextManager* texts = host_.GetTexts();
    for (std::int32_t r = firstRow_;
         r < static_cast<std::int32_t>(questIds_.size()) && r < firstRow_ + questlayout::kVisibleQuestRows;
         ++r) {
        const std::string& id = questIds_[static_cast<std::size_t>(r)];
        Row row;
        row.text = texts != nullptr ? globalmap::QuestTitle(*texts, id) : std::string();
        // A quest without a title shows its id.
        if (row.text.empty())
            row.text = id;
        const std::int32_t state = ScriptTrunc(Variable("q." + shownZone_ + "." + id));
        // States 2 and 3 get their own mark; other values leave the line unmarked.
        row.mark = state == 2 || state == 3 ? state : 0;
        rows_.push_back(row);
    }
}

// Brings selection and scroll position back into the list after a step or a zone change, then
// refreshes the lines and the description. An empty list is left as it is.
void CQuestScreen::ClampSelection() {
    if (questIds_.empty())
        return;
    const questlayout::ListWindow window =
        questlayout::ClampSelection({selectedQuest_, firstRow_}, static_cast<std::int32_t>(questIds_.size()));
    selectedQuest_ = window.selected;
    firstRow_ = window.first;
    DrawQuestList();
    ShowQuestDetails();
}

// Fills in the description and the map points of the selected quest. It returns at once if that
// quest is already shown, so a repeated click costs nothing.
void CQuestScreen::ShowQuestDetails() {
    if (selectedQuest_ == shownQuest_)
        return;
    shownQuest_ = selectedQuest_;
    description_.clear();
    if (descriptionText_ != nullptr)
        descriptionText_->SetText(std::string());
    if (selectedQuest_ < 0 || static_cast<std::size_t>(selectedQuest_) >= questIds_.size())
        return;
    const std::string id = questIds_[static_cast<std::size_t>(selectedQuest_)];
    // Stored at each change, so the next screen can preselect this quest.
    if (owner_ != nullptr)
        owner_->lastSelectedQuestId = id;
    CTextManager* texts = host_.GetTexts();
    if (texts == nullptr)
        return;
    const questtexts::ObjectiveWords words = questtexts::ReadObjectiveWords(*texts);
    const QuestsDatabase* quests = host_.GetQuests();
    const QuestRecord* record = quests != nullptr ? quests->FindQuest(id) : nullptr;
    const questtexts::VariableLookup lookup = [this](const std::string& name) { return Variable(name); };
    if (!questtexts::QuestDescription(*texts, shownZone_, id, record, lookup, words, description_))
        return; // the points of the quest before stay, as they were
    if (descriptionText_ != nullptr)
        descriptionText_->SetText(description_);

    // The quest's places replace those of the quest before.
    while (pointHotAreas_ > 0) {
        // The points' areas are the last ones in the list, so taking pointHotAreas_ of them off
        // the end leaves the entries' areas alone.
        RemoveHotAreaAt(static_cast<int>(GetHotAreaCount()) - 1);
        --pointHotAreas_;
    }
    questPoints_.clear();
    const CWorldMapList* maps = host_.GetMaps();
    const CWorldZoneRecord* zone = maps != nullptr ? maps->FindZone(shownZone_) : nullptr;
    if (zone == nullptr)
        return;
    for (const auto& [x, y] : questtexts::QuestPoints(*texts, id, record, host_.IsNetworkGame())) {
        const questlayout::Point p =
            questlayout::ZoneMapScreenPoint(x, y, zone->minimapWidth, zone->minimapHeight);
        questPoints_.emplace_back(p.x, p.y);
        CHotArea* area = NewHotArea();
        // A square of 20 units centred on the point.
        area->SetRect(static_cast<int>(p.x - 10.0f), static_cast<int>(p.y - 10.0f),
                      static_cast<int>(p.x + 10.0f), static_cast<int>(p.y + 10.0f));
        area->SetTip(80112, 0, 0);
        ++pointHotAreas_;
    }
}

// Outside a travel offer OK merely closes. In an offer it asks the host for the journey, provided
// an open entry is selected; otherwise nothing happens.
void CQuestScreen::Confirm() {
    if (!travelOffer_) {
        Close();
        return;
    }
    if (travelRequested_ || selectedEntry_ < 0 || static_cast<std::size_t>(selectedEntry_) >= entries_.size())
        return;
    const QuestZoneEntry& entry = entries_[static_cast<std::size_t>(selectedEntry_)];
    if (!entry.reachable)
        return;
    // Set before the host is called and not cleared here, so a second OK cannot advance the time
    // or request the journey twice.
    travelRequested_ = true;
    // A direct neighbour costs -1: that journey takes no time.
    if (entry.cost >= 0.0f)
        host_.AdvanceGameTime(entry.cost);
    host_.RequestZoneChange(shownZone_, entry.entryNumber);
}

void CQuestScreen::OnLButtonDown(int buttons, int x, int y) {
    CInterfaceScreen::OnLButtonDown(buttons, x, y);
    // Tested after the base handler, and owner_ is used without further checks below.
    if (closed_ || owner_ == nullptr)
        return;
    const int hot = HotAreaAt(x, y);
    if (hot < 0)
        return;
    if (hot == kHotOk) {
        if (travelRequested_)
            return;
        owner_->PlaySound(kOkSound, false);
        Confirm();
        return;
    }
    if (hot == kHotCancel) {
        if (travelOffer_) {
            owner_->PlaySound(kCancelSound, false);
            Close();
        }
        return;
    }
    if (hot == kHotPreviousZone || hot == kHotNextZone) {
        if (!zoneListMode_ || zoneList_.size() < 2)
            return;
        const std::size_t n = zoneList_.size();
        // Both directions wrap. Adding n - 1 avoids going below zero in an unsigned type: with
        // three zones, previous from 0 gives (0 + 2) % 3 = 2.
        zoneIndex_ = hot == kHotNextZone ? (zoneIndex_ + 1) % n : (zoneIndex_ + n - 1) % n;
        ShowZone(zoneList_[zoneIndex_]);
        return;
    }
    if (hot < kHotFirstEntry) {
        // Turns the clicked line into a quest index: with firstRow_ at 3, the third line is quest
        // 5. Lines below the end of a short list are ignored.
        const std::int32_t row = firstRow_ + hot - kHotFirstRow;
        if (row < 0 || row >= static_cast<std::int32_t>(questIds_.size()))
            return;
        owner_->PlaySound(kSelectSound, false);
        // A clicked line is already visible, so the list need not scroll and ClampSelection is not
        // called.
        selectedQuest_ = row;
        DrawQuestList();
        ShowQuestDetails();
        return;
    }
    const std::size_t index = static_cast<std::size_t>(hot - kHotFirstEntry);
    if (index >= entries_.size())
        return; // a quest point only shows its tooltip
    if (travelRequested_)
        return; // the journey is asked for: the entry stays
    // Entries can be chosen only in a travel offer; elsewhere, or if the entry is closed, the
    // click just gives the refusal sound.
    if (travelOffer_ && entries_[index].reachable) {
        owner_->PlaySound(kEnterSound, false);
        SelectEntry(static_cast<std::int32_t>(index));
    } else {
        owner_->PlaySound(kCancelSound, false);
    }
}

void CQuestScreen::OnKeyDown(int key, int repeatCount, int keyFlags) {
    CInterfaceScreen::OnKeyDown(key, repeatCount, keyFlags);
    if (closed_ || owner_ == nullptr)
        return;
    int step = 0;
    switch (key) {
    case kEnterKey:
        // Once the journey is requested, Enter is still consumed but does nothing.
        if (!travelRequested_) {
            owner_->PlaySound(kOkSound, false);
            Confirm();
        }
        handled = true;
        return;
    case kEscapeKey:
        // Outside a travel offer Escape is the same as OK, so it has OK's sound.
        owner_->PlaySound(travelOffer_ ? kCancelSound : kOkSound, false);
        Close();
        handled = true;
        return;
    case kPageUpKey:
        step = -5;
        break;
    case kPageDownKey:
        step = 5;
        break;
    case kUpKey:
        step = -1;
        break;
    case kDownKey:
        step = 1;
        break;
    default:
        break;
    }
    if (step != 0) {
        owner_->PlaySound(kSelectSound, false);
        // The step may carry the selection outside the list: from 1, Page Up gives -4.
        // ClampSelection must therefore run before the index is used.
        if (!questIds_.empty())
            selectedQuest_ += step;
        ClampSelection();
        handled = true;
        return;
    }
    // Closes on the key bound to the objectives action, unless the press was already handled. In a
    // travel offer that key has no such effect.
    if (!handled && !travelOffer_ && owner_->GetKeyAction(keyFlags) == kObjectivesAction) {
        owner_->PlaySound("buttons\\messbox\\ok.wav", false);
        Close();
    }
}
