// The item information panel of the party screens: a 200 x 300 area showing
// one item as a large picture with its description beside it, or the
// description of a skill, perk or camp mode in its place. It keeps its own
// copy of the shown item.
#pragma once

#include <memory>

#include "players/party.h"
#include "ui/ingame/items/camp_panel.h"
#include "ui/ingame/items/info_text_sink.h"
#include "ui/ingame/items/item_descriptions.h"

class CItem;
class CTextManager;
class CVisualizator;
struct SkillInfoRequest;

// Draws the shown item's picture (the party screen's item pictures).
class IItemPictureDrawer {
public:
    virtual ~IItemPictureDrawer() = default;
    virtual void DrawInfoPicture(CVisualizator* target, CItem& item, int x, int y, float depth, float size,
                                 int mode) = 0;
};

class CItemInfoPanel : public CCampPanel {
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 300;
    static constexpr int kControlKey = 17;
    static constexpr int kRepeatFlag = 0x4000;
    static constexpr int kPictureMode = 9;

    CItemInfoPanel(CInterface3D* owner, CPartyScreen* screen, CTextManager* texts);
    ~CItemInfoPanel() override;

    // Places the panel, makes its text surface and reads the labels.
    void Init(int x, int y);
    // Shows a copy of the item (none: nothing); an equal item changes nothing.
    void SetItem(const CItem* item);
    CItem* GetItem() const;
    // Writes the shown item's description again.
    void Refresh();
    void ShowSkillInfo(const SkillInfoRequest& request);
    void ShowCampHelp(int n);

    int Draw3D(CVisualizator* target) override;
    void Deactivate() override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;
    void OnKeyUp(int key, int repeatCount, int keyFlags) override;

    // Where the text goes instead of the panel's surface (null: the surface).
    void SetTextSink(IInfoTextSink* sink) { externalSink_ = sink; }
    // Draws the picture instead of the owning screen's DrawItemPicture.
    void SetPictureDrawer(IItemPictureDrawer* drawer) { pictureDrawer_ = drawer; }
    const InfoLabels& GetLabels() const { return labels_; }
    int GetX() const { return x_; }
    int GetY() const { return y_; }

private:
    IInfoTextSink& Sink();
    bool CtrlHeld() const;
    void Empty();

    CTextManager* texts_;
    CParty items_;
    int x_ = 0;
    int y_ = 0;
    InfoLabels labels_;
    std::unique_ptr<CSurfaceTextSink> surfaceSink_;
    IInfoTextSink* externalSink_ = nullptr;
    IItemPictureDrawer* pictureDrawer_ = nullptr;
};
