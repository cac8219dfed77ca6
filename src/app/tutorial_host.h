// What the tutorial window reaches in the program: the game flow's text
// table, the key bindings' key names and the render device's alpha reference.
#pragma once

#include "ui/screens/tutorial_screen.h"

class CAppTutorialHost : public ITutorialScreenHost {
public:
    bool FindTextEntry(const std::string& name, std::string& text) override;
    std::string GetActionKeyName(int action) override;
    std::uint32_t GetAlphaReference() override;
    void SetAlphaReference(std::uint32_t value) override;
};

CAppTutorialHost& GetAppTutorialHost();
