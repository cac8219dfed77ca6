/*
 * Keeps at most one item in a small party container and turns it into text through a short-lived
 * layout writer. SetItem swaps the item and Refresh rewrites its text, while skill and camp texts
 * first drop the item, so the two kinds never share the panel. Text goes to whichever sink is
 * chosen at that moment; the labels are read in Init, which should come before showing anything.
 */
#include "ui/ingame/items/item_info_panel.h"

#include "gamedata/item.h"
#include "ui/i3d_surface.h"
#include "ui/ingame/items/party_screen.h"
#include "ui/ingame/items/skill_info_request.h"
#include "ui/interface3d.h"

namespace {

// Before Init the panel has no surface: its text goes nowhere.
class CNullTextSink : public IInfoTextSink {
public:
    void ClearText() override {}
    void BeginText() override {}
    void EndText() override {}
    void DrawText(const std::string&, const platform::PixelRect&, int, std::uint32_t, int, bool) override {}
    void DrawWrappedText(const std::string&, const platform::PixelRect&, int, int, std::uint32_t, int,
                         bool) override {}
};

} // namespace

CItemInfoPanel::CItemInfoPanel(CInterface3D* owner, CPartyScreen* screen, CTextManager* texts)
    : CCampPanel(owner, screen), texts_(texts) {}

CItemInfoPanel::~CItemInfoPanel() {
    Empty();
}

void CItemInfoPanel::Init(int x, int y) {
    x_ = x;
    y_ = y;
    bounds = {x, y, x + kWidth, y + kHeight};
    CI3DSurface* surface = AddSurface(std::make_unique<CI3DSurface>(
        interface_, x, y, x + kWidth, y + kHeight, CI3DSurface::kTransparent | CI3DSurface::kVisible, true));
    surfaceSink_ = std::make_unique<CSurfaceTextSink>(surface);
    labels_.Read(texts_);
    items_.Init();
}

// An external sink wins even before Init; the surface sink exists only after it.
IInfoTextSink& CItemInfoPanel::Sink() {
    static CNullTextSink none;
    if (externalSink_)
        return *externalSink_;
    if (surfaceSink_)
        return *surfaceSink_;
    return none;
}

bool CItemInfoPanel::CtrlHeld() const {
    return interface_ && interface_->ctrlDown;
}

void CItemInfoPanel::Empty() {
    items_.ClearItems();
}

// SetItem empties the container before adding, so the front entry is the shown item.
CItem* CItemInfoPanel::GetItem() const {
    const auto& entries = items_.GetItems();
    return entries.empty() ? nullptr : static_cast<CItem*>(entries.front());
}

void CItemInfoPanel::SetItem(const CItem* item) {
    const CItem* shown = GetItem();
    // Two nulls don't count as equal: SetItem(nullptr) still goes on to clear a skill or camp
    // text.
    if (shown && item && shown->IsEqual(*item))
        return;
    Empty();
    if (item)
        items_.AddItem(const_cast<CItem*>(item), false, true);
    Refresh();
}

void CItemInfoPanel::Refresh() {
    IInfoTextSink& sink = Sink();
    sink.ClearText();
    const CItem* item = GetItem();
    if (!item)
        return;
    CInfoLayoutWriter(sink, texts_, labels_).WriteItem(*item, CtrlHeld());
}

void CItemInfoPanel::ShowSkillInfo(const SkillInfoRequest& request) {
    Empty();
    // With the item gone this only clears the sink, and later control keys find no item to write
    // over the new text.
    Refresh();
    CInfoLayoutWriter(Sink(), texts_, labels_).WriteSkillInfo(request);
}

void CItemInfoPanel::ShowCampHelp(int n) {
    Empty();
    Refresh();
    CInfoLayoutWriter(Sink(), texts_, labels_).WriteCampHelp(n);
}

int CItemInfoPanel::Draw3D(CVisualizator* target) {
    CItem* item = GetItem();
    // The picture's position is relative to the panel: Init(10, 20) gives 110, 220.
    if (item && pictureDrawer_)
        pictureDrawer_->DrawInfoPicture(target, *item, x_ + 100, y_ + 200, 3.0f, 120.0f, kPictureMode);
    else if (item && GetPartyScreen())
        GetPartyScreen()->DrawItemPicture(target, ItemPictureRequest{item, static_cast<float>(x_ + 100),
                                                                     static_cast<float>(y_ + 200), 3.0f,
                                                                     120.0f, kPictureMode});
    return 1;
}

void CItemInfoPanel::Deactivate() {
    // Without an item this wipes a skill or camp text.
    Refresh();
}

void CItemInfoPanel::OnKeyDown(int key, int /*repeatCount*/, int keyFlags) {
    // Refresh reads the interface's ctrlDown, not this event, so that flag must already be up to
    // date. Auto-repeats are skipped.
    if (key == kControlKey && !(keyFlags & kRepeatFlag) && GetItem())
        Refresh();
}

void CItemInfoPanel::OnKeyUp(int key, int /*repeatCount*/, int /*keyFlags*/) {
    if (key == kControlKey && GetItem())
        Refresh();
}
