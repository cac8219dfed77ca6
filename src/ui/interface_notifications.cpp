// What the world and the network tell the interface, passed on to the top
// screen, and the texts of network events.
#include <cctype>
#include <string>
#include <vector>

#include "foundation/named_variables.h"
#include "net/lobby_event_text.h"
#include "ui/interface3d.h"

namespace {

// Splits at every separator and drops empty fields, so "say  hello" with two spaces gives "say"
// and "hello", and a text of separators alone gives an empty list.
std::vector<std::string> SplitFields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == separator) {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty())
        fields.push_back(field);
    return fields;
}

} // namespace

void CInterface3D::OnServerText(const char* text) {
    if (text == nullptr)
        return;
    EntryGuard guard(*this);
    // There is no quoting: an argument ends at the next space, so the words after it land in later
    // fields.
    std::vector<std::string> fields = SplitFields(text, ' ');
    if (fields.empty())
        return;
    std::string command = fields[0];
    // Lowers just the command word; the arguments keep their case. The cast to unsigned char is
    // needed because tolower is undefined for negative char values.
    for (char& c : command)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CInterfaceScreen* top = GetTopScreen();
    if ((command == "say" || command == "say_block") && fields.size() >= 2) {
        // The third field is optional and names the speaking object; without it the id is 0.
        const int id = fields.size() >= 3 ? NameToObjectId(fields[2]) : 0;
        // The text pointer belongs to the local fields and dies with this call, so a screen that
        // keeps the text must copy it.
        if (top != nullptr)
            top->OnMessage(id, command == "say_block" ? 43 : 42, fields[1].c_str());
    } else if (command == "tutorial" && fields.size() >= 2) {
        // Tutorials and the autosave request are recorded on the manager, so unlike the other
        // commands they take effect even without a top screen.
        tutorialHints.QueueScriptTutorial(fields[1]);
    } else if (command == "briefing" && fields.size() >= 2) {
        if (top != nullptr)
            top->OnBriefing(fields[1]);
    } else if (command == "autosave") {
        autosaveRequested = true;
    } else if (command == "endofgame") {
        // The argument true marks an end ordered by this command; OnEndOfGame below passes false.
        if (top != nullptr)
            top->OnEndOfGame(true);
    }
}

void CInterface3D::OnCombatMessage(int number, int kind) {
    EntryGuard guard(*this);
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnMessage(number, kind, nullptr);
}

void CInterface3D::OnEndOfGame() {
    EntryGuard guard(*this);
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnEndOfGame(false);
}

void CInterface3D::OnScriptVariable(const std::string& name, float value) {
    EntryGuard guard(*this);
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnScriptVariable(name, value);
    // Only a value of exactly 1 counts. "a.b.c" stores "c" and "a.b.c.d" also stores "c"; with
    // fewer than three parts the earlier objectivePart stays.
    if (value == 1.0f) {
        const std::vector<std::string> parts = SplitFields(name, '.');
        if (parts.size() >= 3)
            objectivePart = parts[2];
    }
}

void CInterface3D::NotifyPlayerList(const std::vector<CBaseObject*>& objects, int moneyDifference, int flag) {
    EntryGuard guard(*this);
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnPlayerList(objects, moneyDifference, flag);
}

void CInterface3D::NotifyHeroAdded(int unitKey) {
    EntryGuard guard(*this);
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnHeroAdded(unitKey);
}

void CInterface3D::NotifyHeroRemoved(int unitKey) {
    EntryGuard guard(*this);
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnHeroRemoved(unitKey);
}

void CInterface3D::NotifyLobbyEvent(int entry) {
    EntryGuard guard(*this);
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnLobbyEvent(entry);
}

void CInterface3D::NotifyExchangeDone(CParty& partner, CParty& offered, CParty& caller) {
    EntryGuard guard(*this);
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnExchangeDone(partner, offered, caller);
}

void CInterface3D::AddChatLine(const std::string& text, int colour) {
    // Limiting the colour to 0..7 keeps the prefix at one digit after the caret: colour 3 with
    // "hi" gives "^3hi", colour 9 gives "^0hi".
    if (colour < 0 || colour > 7)
        colour = 0;
    if (shell_ != nullptr)
        shell_->AddChatMessage("^" + std::to_string(colour) + text);
}

std::string CInterface3D::GetNetworkEventText(int event, const char* playerName) {
    const std::string key = NetworkEventKey(event);
    // Without a shell the text is empty, and that empty text still goes through the filling below
    // when a player name is given.
    const std::string text = shell_ != nullptr ? shell_->GetText(key) : std::string();
    if (playerName == nullptr)
        return text;
    return FillEventArgument(text, playerName);
}
