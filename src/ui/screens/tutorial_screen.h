// A tutorial: a small window of one or more pages, each with a title,
// paragraphs with optional icons and pulsing red frames around the parts of
// the screen it talks about. The interface pushes it for a screen's topic or
// for a hint a script queued; closing remembers the page it was on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/interface_screen.h"
#include "ui/screens/tutorial_page.h"
#include "ui/tutorial_hints.h"

class CI3DFigure;
class CTexture;

// What the tutorial needs outside the interface: the text table's entries,
// the key bound to the tutorial action and the device's alpha reference.
class ITutorialScreenHost {
public:
    virtual ~ITutorialScreenHost() = default;
    // The whole text of entry `name`; false when no pack has it.
    virtual bool FindTextEntry(const std::string& name, std::string& text) = 0;
    // The display name of the key bound to `action`; empty when none is.
    virtual std::string GetActionKeyName(int action) = 0;
    virtual std::uint32_t GetAlphaReference() = 0;
    virtual void SetAlphaReference(std::uint32_t value) = 0;
};

class CTutorialScreen : public CInterfaceScreen {
public:
    // The key action that shows (and closes) tutorials.
    static constexpr int kTutorialAction = 59;
    static constexpr std::uint32_t kScriptBackdrop = 0xFF282313u;
    static constexpr std::uint32_t kTopicBackdrop = 0xFF211B11u;
    static constexpr std::uint32_t kTitleColour = 0x82F5FF;
    static constexpr std::uint32_t kTextColour = 0xBBF9FF;
    static constexpr int kPreviousArea = 0;
    static constexpr int kCloseArea = 1;
    static constexpr int kNextArea = 2;
    static constexpr int kCloseTip = 30100;
    static constexpr int kPreviousTip = 30101;
    static constexpr int kNextTip = 30102;
    // Sprites 0 .. 4: backdrop, frame, previous, close, next.
    static constexpr int kFixedSprites = 5;

    // `host` must outlive the screen.
    CTutorialScreen(CInterface3D* owner, ITutorialScreenHost& host, const CTutorialRequest& request);

    void Init() override;
    void Release() override;
    void Update() override;
    int Draw3D(CVisualizator* device) override;
    void OnLButtonDown(int buttons, int x, int y) override;
    void OnKeyDown(int key, int repeatCount, int keyFlags) override;

    // Moves the pulse on by `seconds` and colours the frames.
    void AdvancePulse(float seconds);
    // The frames' ARGB colour at a pulse time.
    static std::uint32_t PulseColour(float time);

    bool IsScriptTutorial() const { return script_; }
    const std::string& GetTopic() const { return topic_; }
    const std::string& GetTitle() const { return title_; }
    const std::vector<std::string>& GetPageTitles() const { return pages_; }
    int GetPage() const { return page_; }
    const TutorialPage& GetPageData() const { return pageData_; }
    const TutorialLayout& GetLayout() const { return layout_; }
    const std::vector<CI3DFigure*>& GetRectangleSprites() const { return rectangles_; }
    const std::vector<CI3DFigure*>& GetIconSprites() const { return icons_; }
    // The texts drawn into the text panels, in order (for checks).
    const std::vector<std::string>& GetDrawnTexts() const { return drawn_; }
    bool IsClosed() const { return closed_; }

private:
    void BuildPage();
    void ChangePage(int page);
    void Close();
    // Closed before any page could be shown.
    void Abandon();
    std::string TutorText(const std::string& key, bool keyWhenMissing);
    void DrawPanelText(CI3DSurface* panel, const std::string& text, const platform::PixelRect& r, int font,
                       std::uint32_t colour, int format);

    ITutorialScreenHost& host_;
    bool script_;
    std::string topic_;
    std::string title_;
    std::vector<std::string> pages_;
    int page_;
    std::vector<CI3DFigure*> rectangles_;
    std::vector<CI3DFigure*> icons_;
    float pulse_ = 0.0f;
    TutorialPage pageData_;
    TutorialLayout layout_;
    std::vector<std::string> drawn_;
    CTexture* iconCanvas_ = nullptr;
    bool closed_ = false;
};
