/*
 * Runs the passes and the input of a screen over its lists of children and handlers while the
 * called code may change those lists. Each pass opens a Walk, which raises walkDepth_; elements
 * removed while it is above 0 are parked in the two removed lists and deleted when the outermost
 * Walk ends. Input goes through DispatchMouse or DispatchKey, which stop at the first receiver
 * that sets its handled flag and copy that result into the screen's own flag.
 */
#include "ui/interface_screen.h"

#include <algorithm>

#include "ui/interface3d.h"

// Counts the walks under way; the removed elements go when the last ends.
class CInterfaceScreen::Walk {
public:
    explicit Walk(CInterfaceScreen& screen) : screen_(screen) { ++screen_.walkDepth_; }
    ~Walk() {
        // Walks nest, for instance when a handler called by one pass starts another; just the one
        // that brings the depth back to 0 deletes.
        if (--screen_.walkDepth_ == 0) {
            // Deleting may run code that removes more; loop until quiet.
            while (!screen_.removedChildren_.empty() || !screen_.removedHandlers_.empty()) {
                // The lists are moved to locals first, so a destructor that removes more elements
                // appends to the members and not to the vector being cleared.
                auto children = std::move(screen_.removedChildren_);
                auto handlers = std::move(screen_.removedHandlers_);
                screen_.removedChildren_.clear();
                screen_.removedHandlers_.clear();
                // The raised depth makes removals during the deletion park their element for the
                // next round, and keeps a Walk opened by a destructor from entering this loop
                // again.
                ++screen_.walkDepth_;
                handlers.clear();
                children.clear();
                --screen_.walkDepth_;
            }
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

private:
    CInterfaceScreen& screen_;
};

CInterfaceScreen::CInterfaceScreen(CInterface3D* owner) : CInterfaceElement(owner), owner_(owner) {}

CInterfaceScreen::~CInterfaceScreen() {
    // Raised and not lowered again: a Walk opened by a dying element cannot reach 0 and start
    // deleting, and what is removed meanwhile goes with the last two clears.
    ++walkDepth_;
    handlers_.clear();
    children_.clear();
    removedHandlers_.clear();
    removedChildren_.clear();
}

bool CInterfaceScreen::ScreensVisible() const {
    // A screen without an owner counts as visible.
    return !owner_ || owner_->screensVisible;
}

// The returned pointer is borrowed; it stays valid while the list grows, since the vector moves
// the owning pointers and not the handlers. A handler added during a walk is reached by that same
// walk, which reads the size anew at each step.
CInputHandler* CInterfaceScreen::AddHandler(std::unique_ptr<CInputHandler> handler) {
    if (!handler)
        return nullptr;
    handlers_.push_back(std::move(handler));
    return handlers_.back().get();
}

CInterfaceElement* CInterfaceScreen::AddChild(std::unique_ptr<CInterfaceElement> child) {
    if (!child)
        return nullptr;
    children_.push_back(std::move(child));
    return children_.back().get();
}

// A pointer that is not in the list is ignored. Outside a walk the handler is deleted when the
// local goes out of scope, after it has left the list.
void CInterfaceScreen::RemoveHandler(CInputHandler* handler) {
    auto it =
        std::find_if(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.get() == handler; });
    if (it == handlers_.end())
        return;
    std::unique_ptr<CInputHandler> removed = std::move(*it);
    handlers_.erase(it);
    if (walkDepth_ > 0)
        removedHandlers_.push_back(std::move(removed));
}

void CInterfaceScreen::RemoveChild(CInterfaceElement* child) {
    auto it =
        std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
    if (it == children_.end())
        return;
    std::unique_ptr<CInterfaceElement> removed = std::move(*it);
    children_.erase(it);
    // During a walk the caller up the stack may still be running inside this child, so its
    // deletion waits.
    if (walkDepth_ > 0)
        removedChildren_.push_back(std::move(removed));
}

// ---- passes ----

void CInterfaceScreen::Show(bool show) {
    // Set before the children are told, so IsShown gives the new state to code that runs during
    // the pass.
    shown_ = show;
    Walk walk(*this);
    CInterfaceElement::Show(show);
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->IsVisible())
            children_[i]->Show(show);
}

int CInterfaceScreen::Draw3D(CVisualizator* device) {
    if (!ScreensVisible())
        return 1;
    Walk walk(*this);
    CInterfaceElement::Draw3D(device);
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->IsVisible())
            children_[i]->Draw3D(device);
    return 1;
}

void CInterfaceScreen::UpdateHover(int value) {
    if (!ScreensVisible())
        return;
    Walk walk(*this);
    CInterfaceElement::UpdateHover(value);
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->IsVisible())
            children_[i]->UpdateHover(value);
}

void CInterfaceScreen::Draw2D() {
    if (!ScreensVisible())
        return;
    Walk walk(*this);
    CInterfaceElement::Draw2D();
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->IsVisible())
            children_[i]->Draw2D();
}

void CInterfaceScreen::DrawTooltips() {
    if (!ScreensVisible())
        return;
    Walk walk(*this);
    CInterfaceElement::DrawTooltips();
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->IsVisible())
            children_[i]->DrawTooltips();
}

// Unlike the drawing passes, this one asks neither ScreensVisible nor IsVisible, so hidden
// children keep updating.
void CInterfaceScreen::Update() {
    Walk walk(*this);
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->Update();
}

// ---- input ----

template <typename Call> void CInterfaceScreen::DispatchMouse(int x, int y, Call call) {
    // Cleared at the start, so afterwards the flag speaks of this event alone.
    handled = false;
    Walk walk(*this);
    for (std::size_t i = 0; i < handlers_.size(); ++i) {
        // The raw pointer may be read after the call even if the handler removed itself in it,
        // because the Walk holds back the deletion.
        CInputHandler* h = handlers_[i].get();
        h->handled = false;
        call(*h);
        if (h->handled) {
            handled = true;
            return;
        }
    }
    // Handlers got the event wherever the pointer was; children must be visible and contain the
    // point. Where two children overlap, the one added first is asked first and can keep the event
    // from the other.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        CInterfaceElement* c = children_[i].get();
        if (!c->IsVisible() || !c->ContainsPoint(x, y))
            continue;
        c->handled = false;
        call(*c);
        if (c->handled) {
            handled = true;
            return;
        }
    }
}

// Works like DispatchMouse without the point test, so a key reaches each visible child in turn
// until one handles it.
template <typename Call> void CInterfaceScreen::DispatchKey(Call call) {
    handled = false;
    Walk walk(*this);
    for (std::size_t i = 0; i < handlers_.size(); ++i) {
        CInputHandler* h = handlers_[i].get();
        h->handled = false;
        call(*h);
        if (h->handled) {
            handled = true;
            return;
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        CInterfaceElement* c = children_[i].get();
        if (!c->IsVisible())
            continue;
        c->handled = false;
        call(*c);
        if (c->handled) {
            handled = true;
            return;
        }
    }
}

// Reaches hidden children too and does not stop at a handled flag, since all receivers have to
// drop their input state.
void CInterfaceScreen::Deactivate() {
    Walk walk(*this);
    for (std::size_t i = 0; i < handlers_.size(); ++i)
        handlers_[i]->Deactivate();
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->Deactivate();
}

void CInterfaceScreen::OnLButtonDown(int b, int x, int y) {
    // The lambda takes the common base CInputHandler, so the same call serves both handlers and
    // child elements.
    DispatchMouse(x, y, [&](CInputHandler& h) { h.OnLButtonDown(b, x, y); });
}
void CInterfaceScreen::OnLButtonUp(int b, int x, int y) {
    DispatchMouse(x, y, [&](CInputHandler& h) { h.OnLButtonUp(b, x, y); });
}
void CInterfaceScreen::OnMouseMove(int b, int x, int y) {
    DispatchMouse(x, y, [&](CInputHandler& h) { h.OnMouseMove(b, x, y); });
}
void CInterfaceScreen::OnRButtonDown(int b, int x, int y) {
    DispatchMouse(x, y, [&](CInputHandler& h) { h.OnRButtonDown(b, x, y); });
}
void CInterfaceScreen::OnRButtonUp(int b, int x, int y) {
    DispatchMouse(x, y, [&](CInputHandler& h) { h.OnRButtonUp(b, x, y); });
}
void CInterfaceScreen::OnLButtonDblClk(int b, int x, int y) {
    DispatchMouse(x, y, [&](CInputHandler& h) { h.OnLButtonDblClk(b, x, y); });
}
void CInterfaceScreen::OnRButtonDblClk(int b, int x, int y) {
    DispatchMouse(x, y, [&](CInputHandler& h) { h.OnRButtonDblClk(b, x, y); });
}
int CInterfaceScreen::OnMouseWheel(int keys, int delta, int x, int y) {
    // The receivers' return values are dropped; whether the wheel was used shows in the handled
    // flag.
    DispatchMouse(x, y, [&](CInputHandler& h) { h.OnMouseWheel(keys, delta, x, y); });
    return 1;
}
void CInterfaceScreen::OnKeyDown(int key, int repeat, int flags) {
    DispatchKey([&](CInputHandler& h) { h.OnKeyDown(key, repeat, flags); });
}
void CInterfaceScreen::OnChar(int c, int repeat, int flags) {
    DispatchKey([&](CInputHandler& h) { h.OnChar(c, repeat, flags); });
}
void CInterfaceScreen::OnKeyUp(int key, int repeat, int flags) {
    DispatchKey([&](CInputHandler& h) { h.OnKeyUp(key, repeat, flags); });
}
