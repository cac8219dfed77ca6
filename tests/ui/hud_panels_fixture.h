// The battle screen's action panels over the managers of a started client
// world (so sprites and canvases are real): a recording equipment of a few
// heroes, a recording world, a recording sound manager and a shell of texts.
// Panel sprites, scales, tints and hot areas are read back from the panels.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle_world_fake.h"
#include "models/interface_figure.h"
#include "render/d3d_visualizator.h"
#include "render/device_fixture.h"
#include "sound/sound_services.h"
#include "sound/stand_in_sound_manager.h"
#include "ui/hot_area.h"
#include "ui/ingame/battle_screen.h"
#include "ui/ingame/hud_equipment.h"
#include "ui/interface3d.h"
#include "world/client_world_fixture.h"

namespace hudtest {

// Heroes' equipment as the test sets it; every order it is given is logged.
class FakeEquipment : public IHudEquipment {
public:
    // A hero without an entry, or a slot holding no value, reads as empty. The array sizes set the
    // valid slots: 0 to 3 here and in quick, 0 to 7 in spells.
    std::map<std::int32_t, std::array<std::optional<HudItem>, 4>> weapons;
    std::map<std::int32_t, std::array<std::optional<HudItem>, 4>> quick;
    std::map<std::int32_t, std::array<std::optional<HudItem>, 8>> spells;
    std::map<std::int32_t, int> current;
    std::vector<HudItem> questItems;
    std::set<std::int32_t> own;
    std::map<std::int32_t, int> science;
    std::map<std::int32_t, std::int32_t> enemies;
    std::vector<std::string> log;

    bool GetWeapon(std::int32_t hero, int slot, HudItem& item) override {
        return Get(weapons, hero, slot, item);
    }
    bool GetQuickItem(std::int32_t hero, int slot, HudItem& item) override {
        // An item whose count is 0 is reported as absent, but Get has already filled item by then,
        // so only the return value tells.
        return Get(quick, hero, slot, item) && item.count > 0;
    }
    bool GetSpellItem(std::int32_t hero, int slot, HudItem& item) override {
        return Get(spells, hero, slot, item);
    }
    // count is asked first because operator[] would add a missing hero with slot 0, which reads as
    // a chosen weapon instead of -1.
    int GetCurrentWeapon(std::int32_t hero) override { return current.count(hero) ? current[hero] : -1; }
    std::vector<HudItem> GetQuestItems() override { return questItems; }
    bool IsOwnHero(std::int32_t hero) override { return own.count(hero) != 0; }
    int GetScienceSkill(std::int32_t hero) override { return science.count(hero) ? science[hero] : 0; }
    std::int32_t FindNearestEnemy(std::int32_t hero) override {
        return enemies.count(hero) ? enemies[hero] : -1;
    }
    void SendWeaponChoice(std::int32_t hero, int slot) override {
        log.push_back("weapon " + std::to_string(hero) + " " + std::to_string(slot));
        // The choice takes effect at once, so the next GetCurrentWeapon already answers with the
        // new slot.
        current[hero] = slot;
    }

private:
    // Serves the arrays of 4 and of 8 slots alike. A negative slot is turned away before the cast
    // to size_t, which would make it huge; item is written only on success.
    template <class Slots> static bool Get(Slots& slots, std::int32_t hero, int slot, HudItem& item) {
        auto it = slots.find(hero);
        if (it == slots.end() || slot < 0 || static_cast<std::size_t>(slot) >= it->second.size() ||
            !it->second[static_cast<std::size_t>(slot)])
            return false;
        item = *it->second[static_cast<std::size_t>(slot)];
        return true;
    }
};

class EquippedWorld : public battletest::FakeBattleWorld {
public:
    // The pointer leads into this world object, so it must not be freed or used after the world is
    // gone.
    IHudEquipment* GetEquipment() override { return &equipment; }
    FakeEquipment equipment;
};

// Answers the interface from two maps that a test fills: an unknown text key gives an empty string
// and an unbound key code gives -1. The cursor is pinned to (0, 0) and no extra screens are made.
class HudShell : public IInterfaceShell {
public:
    std::unique_ptr<CInterfaceScreen> MakeLostConnectionBox(CInterface3D&) override { return nullptr; }
    std::unique_ptr<CInterfaceScreen> MakeTutorialScreen(CInterface3D&, const CTutorialRequest&) override {
        return nullptr;
    }
    std::string GetText(const std::string& key) override {
        auto it = texts.find(key);
        return it == texts.end() ? std::string() : it->second;
    }
    void DrawOverlays() override {}
    void GetCursorPosition(int& x, int& y) override { x = y = 0; }
    std::map<std::string, std::string> texts;
    int GetKeyAction(int code) override {
        auto it = actions.find(code);
        return it == actions.end() ? -1 : it->second;
    }
    std::map<int, int> actions;
};

struct Placement {
    float x = 0, y = 0, z = 0, scale = 0;
    float tint = 0; // the red part of the colour (the panels tint in greys)
};

inline Placement PlacementOf(const CInterfaceElement& panel, int figure) {
    Placement p;
    // A bad index fails the test without stopping it and gives an all-zero placement, so nothing
    // is read past the sprite list.
    if (figure < 0 || static_cast<std::size_t>(figure) >= panel.GetSprites().size()) {
        ADD_FAILURE() << "no figure " << figure;
        return p;
    }
    const CI3DFigure* f = panel.GetSprites()[static_cast<std::size_t>(figure)];
    f->GetScreenPosition(&p.x, &p.y, &p.z);
    p.scale = f->GetScale();
    p.tint = f->colour[0];
    return p;
}

// A plain item of the quick or quest rows, or a weapon, drawn as the flat
// picture (its figure is not in the packs).
inline HudItem Item(std::int32_t id, const std::string& description, std::int32_t kind = 0x3006) {
    HudItem item;
    item.id = id;
    item.model = "nosuchfigure";
    item.picture = "nosuchpicture";
    item.description = description;
    item.kind = kind;
    return item;
}

class HudPanelsTest : public clientworldtest::ClientWorldFixtureOn<testdevice::DeviceFixture> {
protected:
    void SetUp() override {
        ClientWorldFixtureOn::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function; without this check
        // the code below would go on with a half-built world.
        if (HasFatalFailure())
            return;
        CSettings video;
        video.fullScreen = 0;
        video.videoWidth = 160;
        video.videoHeight = 120;
        video.videoColorDepth = 32;
        video.videoZBufferDepth = 16;
        video.drawingTarget = -1;
        device_.Create(testdevice::SharedWindow(), video);
        device_.SetFlags(device_.GetFlags() | kDeviceActive);
        // Takes the device made by Create above; the managers that ui_ borrows below come from
        // this world's graphics.
        world->InitGraphics(device_.GetDirect3DDevice());
        CClientGraphics& graphics = world->GetGraphics();
        ui_.Create(shell_, 800, 600, dir.path().string());
        ui_.graphics.textures = graphics.GetTextureManager();
        ui_.graphics.materials = graphics.GetMaterialManager();
        ui_.graphics.figures = graphics.GetFigureManager();
        InstallSoundManager(&sounds_);
        battle_.units[11] = Unit({1, 1, 0}, "Arwen");
        battle_.units[12] = Unit({2, 2, 0}, "Borin");
        battle_.units[20] = Unit({5, 5, 0}, "Orc");
        battle_.units[20].enemy = true;
        // Only the two heroes are recorded; unit 20 is there as an enemy without a record.
        battle_.records = {{11, false}, {12, false}};
    }
    void TearDown() override {
        // The order matters: the screen refers to battle_, which is destroyed before ui_, and its
        // panels use sprites from the world's managers. So the screens close first, then the world
        // goes, and the device it was given goes after it.
        ui_.CloseAllScreens();
        InstallSoundManager(nullptr);
        ui_.fonts.Destroy();
        world.reset();
        device_.Destroy();
        ClientWorldFixtureOn::TearDown();
    }
    static battletest::FakeUnit Unit(Vector3 p, const std::string& name) {
        battletest::FakeUnit u;
        u.position = p;
        u.name = name;
        return u;
    }
    // The battle screen with heroes 11 and 12, the heroes in `selected` chosen.
    CBattleScreen* Start(const std::vector<int>& selected = {0}) {
        auto screen = std::make_unique<CBattleScreen>(&ui_, battle_, nullptr);
        // ui_ takes ownership on the next line, so screen_ is only a borrowed pointer, good until
        // the screen is closed.
        screen_ = screen.get();
        ui_.SetScreen(std::move(screen));
        ui_.NotifyHeroAdded(11);
        ui_.NotifyHeroAdded(12);
        // selected holds positions in the hero list, not ids such as 11. The first is picked
        // without shift and the later ones with it, so that they join the selection instead of
        // replacing it.
        for (std::size_t i = 0; i < selected.size(); ++i) {
            ui_.shiftDown = i > 0;
            screen_->SelectHero(selected[i]);
        }
        ui_.shiftDown = false;
        // Drops the sounds made while setting up, so Sounds lists only what comes after Start.
        sounds_.ClearRequests();
        return screen_;
    }
    void Click(int x, int y, bool dbl = false) {
        if (dbl)
            ui_.OnLButtonDblClk(1, x, y);
        else
            ui_.OnLButtonDown(1, x, y);
        ui_.OnLButtonUp(0, x, y);
    }
    std::vector<std::string> Sounds() const {
        std::vector<std::string> names;
        for (const auto& r : sounds_.GetRequests())
            names.push_back(r.name);
        return names;
    }
    FakeEquipment& Equipment() { return battle_.equipment; }

    CD3DVisualizator device_;
    HudShell shell_;
    CInterface3D ui_;
    EquippedWorld battle_;
    CStandInSoundManager sounds_{[] { return 0u; }};
    CBattleScreen* screen_ = nullptr;
};

} // namespace hudtest
