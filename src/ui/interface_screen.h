// The base of every screen on the interface manager's stack, as far as the
// manager calls it: the passes, Update, Show, the screen operations with their
// base answers, and the input handler it carries.
#pragma once

#include <string>

#include "ui/input_handler.h"

class CInterface3D;
class CStream;

class CInterfaceScreen {
public:
    explicit CInterfaceScreen(CInterface3D* owner) : owner_(owner) { nullHandler_.owner = owner; }
    virtual ~CInterfaceScreen() = default;
    CInterfaceScreen(const CInterfaceScreen&) = delete;
    CInterfaceScreen& operator=(const CInterfaceScreen&) = delete;

    virtual void Show(bool visible) { shown_ = visible; }
    virtual void Draw3D() {}
    virtual void Draw2D() {}
    virtual void DrawTooltips() {}
    virtual void Update() {}

    // Builds the content once the screen is the top.
    virtual void Init() = 0;
    // The screen is closed; it is deleted after this.
    virtual void Release() = 0;
    // The result code of the closed screen above.
    virtual void OnCommand(int /*code*/) {}
    // Objects received, money difference and flag of a player-list message.
    virtual void OnPlayerList(int /*objects*/, int /*moneyDifference*/, int /*flag*/) {}
    virtual void OnHeroAdded(int /*unitKey*/) {}
    virtual void OnHeroRemoved(int /*unitKey*/) {}
    virtual void OnEndOfGame(bool /*scripted*/) {}
    virtual void OnMessage(int /*number*/, int /*kind*/, const char* /*text*/) {}
    virtual void OnScriptVariable(const std::string& /*name*/, float /*value*/) {}
    virtual void OnBriefing(const std::string& /*name*/) {}
    // True when the screen performed the autosave asked for.
    virtual bool Autosave() { return false; }
    virtual void OnLobbyEvent(int /*entry*/) {}
    virtual void OnExchangeDone(int /*a*/, int /*b*/, int /*c*/) {}
    virtual void RefreshAssortment() {}
    // The bottom screen's state for a saved game.
    virtual void StoreState(CStream& /*stream*/) {}
    // The screen's tutorial topic, or null.
    virtual const char* GetTutorialTopic() { return nullptr; }

    CInputHandler& GetHandler() { return handler_ ? *handler_ : nullHandler_; }
    bool IsShown() const { return shown_; }

protected:
    // A derived screen's own handler; it must outlive the screen's use of it.
    void SetHandler(CInputHandler* handler) { handler_ = handler; }

    CInterface3D* owner_;

private:
    CNullInputHandler nullHandler_;
    CInputHandler* handler_ = nullptr;
    bool shown_ = true;
};
