// The base of every screen: an element that owns its child elements (controls
// and panels, in drawing and input order) and extra input handlers (consulted
// before the children). It passes drawing, hover and show to its visible
// children and the update to all of them, and dispatches input to its
// handlers first, then to its children. The operations the interface manager
// calls to start, stop and inform a screen do nothing in the base.
//
// A handler or child may add or remove children or handlers while a walk
// runs: the walks go by index and re-check the bounds at every step, and
// removed elements are deleted only once the outermost walk has ended.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/input_handler.h"
#include "ui/interface_element.h"

class CBaseObject;
class CInterface3D;
class CParty;
class CStream;

class CInterfaceScreen : public CInterfaceElement {
public:
    explicit CInterfaceScreen(CInterface3D* owner);
    ~CInterfaceScreen() override;

    // ---- element operations ----
    void Show(bool show) override;
    int Draw3D(CVisualizator* device) override;
    void UpdateHover(int value) override;
    void Draw2D() override;
    void DrawTooltips() override;
    void Update() override;

    // ---- screen operations ----
    // Builds the content once the screen is the top.
    virtual void Init() = 0;
    // The screen is closed; it is deleted after this.
    virtual void Release() = 0;
    // The result code of the closed screen above.
    virtual void OnCommand(int /*code*/) {}
    // Objects received (none when some were taken), money difference and
    // flag of a party message.
    virtual void OnPlayerList(const std::vector<CBaseObject*>& /*objects*/, int /*moneyDifference*/,
                              int /*flag*/) {}
    virtual void OnHeroAdded(int /*unitKey*/) {}
    virtual void OnHeroRemoved(int /*unitKey*/) {}
    virtual void OnEndOfGame(bool /*scripted*/) {}
    virtual void OnMessage(int /*number*/, int /*kind*/, const char* /*text*/) {}
    virtual void OnScriptVariable(const std::string& /*name*/, float /*value*/) {}
    virtual void OnBriefing(const std::string& /*name*/) {}
    // True when the screen performed the autosave asked for.
    virtual bool Autosave() { return false; }
    virtual void OnLobbyEvent(int /*entry*/) {}
    // A completed exchange: the partner's goods, the player's, and the
    // player's party as it was when accepting.
    virtual void OnExchangeDone(CParty& /*partner*/, CParty& /*offered*/, CParty& /*caller*/) {}
    virtual void RefreshAssortment() {}
    // The bottom screen's state for a saved game.
    virtual void StoreState(CStream& /*stream*/) {}
    // The screen's tutorial topic, or null.
    virtual const char* GetTutorialTopic() { return nullptr; }

    // ---- input: handlers first, then the children ----
    void Deactivate() override;
    void OnLButtonDown(int buttons, int x, int y) override;
    void OnLButtonUp(int buttons, int x, int y) override;
    void OnMouseMove(int buttons, int x, int y) override;
    void OnRButtonDown(int buttons, int x, int y) override;
    void OnRButtonUp(int buttons, int x, int y) override;
    void OnLButtonDblClk(int buttons, int x, int y) override;
    void OnRButtonDblClk(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;
    void OnChar(int character, int repeatCount, int keyFlags) override;
    void OnKeyUp(int key, int repeatCount, int keyFlags) override;
    // Always 1.
    int OnMouseWheel(int keys, int delta, int x, int y) override;

    // ---- children and handlers (owned) ----
    CInputHandler* AddHandler(std::unique_ptr<CInputHandler> handler);
    CInterfaceElement* AddChild(std::unique_ptr<CInterfaceElement> child);
    // Taken out at once; deleted when no walk runs any more.
    void RemoveHandler(CInputHandler* handler);
    void RemoveChild(CInterfaceElement* child);
    std::size_t GetChildCount() const { return children_.size(); }
    CInterfaceElement* GetChild(std::size_t index) const {
        return index < children_.size() ? children_[index].get() : nullptr;
    }
    std::size_t GetHandlerCount() const { return handlers_.size(); }
    CInputHandler* GetHandlerAt(std::size_t index) const {
        return index < handlers_.size() ? handlers_[index].get() : nullptr;
    }

    // The receiver of the manager's input: a handler set with SetHandler, else
    // the screen's own dispatch.
    CInputHandler& GetHandler() { return handler_ ? *handler_ : *this; }
    bool IsShown() const { return shown_; }

protected:
    // A handler that takes the screen's input in place of its dispatch; it
    // must outlive the screen's use of it.
    void SetHandler(CInputHandler* handler) { handler_ = handler; }

    // The manager that owns the screen.
    CInterface3D* owner_;

private:
    class Walk;
    bool ScreensVisible() const;
    template <typename Call> void DispatchMouse(int x, int y, Call call);
    template <typename Call> void DispatchKey(Call call);

    std::vector<std::unique_ptr<CInterfaceElement>> children_;
    std::vector<std::unique_ptr<CInputHandler>> handlers_;
    std::vector<std::unique_ptr<CInterfaceElement>> removedChildren_;
    std::vector<std::unique_ptr<CInputHandler>> removedHandlers_;
    int walkDepth_ = 0;
    CInputHandler* handler_ = nullptr;
    bool shown_ = true;
};
