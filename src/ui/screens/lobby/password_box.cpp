/*
 * Builds the password box over the caller's string, with the same length limit that
 * ClipLobbyPassword applies at the login, so typed and sent text agree.
 */
#include "ui/screens/lobby/password_box.h"

#include "ui/screens/lobby/server_list.h"

std::unique_ptr<CMessageBoxScreen> MakeLobbyPasswordBox(CInterface3D* owner, const std::string& titleKey,
                                                        std::string* text, std::uint32_t commandId) {
    const std::uint32_t flags =
        CMessageBoxScreen::kOk | CMessageBoxScreen::kCancel | CMessageBoxScreen::kEditLine;
    return std::make_unique<CMessageBoxScreen>(owner, titleKey, text, commandId, flags, 1, kMaxLobbyPassword,
                                               true);
}
