// The modal screen of one zone's quests: the quest list with its marks, the
// chosen quest's description and places, and the zone map with its entries.
// Opened from the global map it also offers the journey into the zone; opened
// during play it only informs, and in zone-list mode it steps through the
// island's zones that have open quests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/world_facades.h"
#include "ui/interface_screen.h"
#include "ui/screens/zone_routes.h"

class CTextManager;
class CWorldMapList;
class QuestsDatabase;
class ScrollText;

// What the quest screen reads and asks of the game. The journey's two
// requests come from IZoneTravelRequests.
class IQuestScreenHost : public IZoneTravelRequests {
public:
    virtual const CWorldMapList* GetMaps() = 0;
    virtual void GetPartyVariables(PartyVariables& out) = 0;
    virtual CTextManager* GetTexts() = 0;
    virtual const QuestsDatabase* GetQuests() = 0;
    virtual bool IsNetworkGame() = 0;
    // The quest most recently activated by a script variable.
    virtual std::string GetCurrentQuestId() = 0;
};

struct QuestZoneEntry {
    bool reachable = false;
    std::int32_t entryNumber = 0;
    float cost = 0.0f;
    float mapX = 0.0f;
    float mapY = 0.0f;
    float screenX = 0.0f;
    float screenY = 0.0f;
};

class CQuestScreen : public CInterfaceScreen {
public:
    // Hot areas before the entries'.
    static constexpr int kHotOk = 0;
    static constexpr int kHotCancel = 1;
    static constexpr int kHotPreviousZone = 2;
    static constexpr int kHotNextZone = 3;
    static constexpr int kHotFirstRow = 4;
    static constexpr int kHotFirstEntry = 9;
    static constexpr int kObjectivesAction = 4;

    CQuestScreen(CInterface3D* owner, IQuestScreenHost& host);

    // Called once, before the screen is pushed. `routes` is the global map's
    // search result for the zone, or none.
    void SetTarget(const std::string& zone, const ZoneRouteMap* routes, bool travelOffer, bool zoneList);

    void Init() override;
    void Release() override;
    const char* GetTutorialTopic() override;
    void OnLButtonDown(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;

    void ShowZone(const std::string& zone);
    void SelectEntry(std::int32_t index);
    void ClampSelection();
    void ShowQuestDetails();

    const std::string& GetShownZone() const { return shownZone_; }
    const std::vector<QuestZoneEntry>& GetEntries() const { return entries_; }
    std::int32_t GetSelectedEntry() const { return selectedEntry_; }
    const std::vector<std::string>& GetQuestIds() const { return questIds_; }
    std::int32_t GetSelectedQuest() const { return selectedQuest_; }
    std::int32_t GetFirstVisibleRow() const { return firstRow_; }
    const std::vector<std::string>& GetZoneList() const { return zoneList_; }
    const std::string& GetDescription() const { return description_; }
    const std::vector<std::pair<float, float>>& GetQuestPoints() const { return questPoints_; }
    // The five rows as drawn: the quest's title (its id without one) and its
    // state mark (2 or 3; 0 for none).
    struct Row {
        std::string text;
        int mark = 0;
    };
    const std::vector<Row>& GetRows() const { return rows_; }
    const std::string& GetZoneTitle() const { return zoneTitle_; }
    bool IsOkShown() const { return okShown_; }
    bool TravelRequested() const { return travelRequested_; }

private:
    void BuildHotAreas();
    bool BuildZoneList();
    void DropZoneParts();
    void DrawQuestList();
    void Confirm();
    void Close();
    float Variable(const std::string& name) const;

    IQuestScreenHost& host_;
    std::string targetZone_;
    std::optional<ZoneRouteMap> routes_;
    bool travelOffer_ = false;
    bool zoneListMode_ = false;

    std::string shownZone_;
    std::vector<QuestZoneEntry> entries_;
    std::int32_t selectedEntry_ = -1;
    std::vector<std::string> questIds_;
    std::int32_t selectedQuest_ = -1;
    std::int32_t shownQuest_ = -1;
    std::int32_t firstRow_ = 0;
    std::vector<std::string> zoneList_;
    std::size_t zoneIndex_ = 0;
    std::vector<std::pair<float, float>> questPoints_;
    std::size_t pointHotAreas_ = 0;
    PartyVariables variables_;
    std::vector<Row> rows_;
    std::string zoneTitle_;
    std::string description_;
    ScrollText* descriptionText_ = nullptr;
    bool okShown_ = true;
    // After the first journey is asked for, the screen stays until the
    // server replaces the stack; a second confirmation must not advance the
    // game time or ask again.
    bool travelRequested_ = false;
    bool closed_ = false;
};
