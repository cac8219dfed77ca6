// Quests described by objectives become generated script text: a chain of
// declared scripts that watch the objectives one after another, mark progress
// in party variables and complete the quest.
#include <charconv>

#include "script/keyword_table.h"
#include "script/script.h"
#include "services/log_channels.h"

namespace {

// "%f": six decimals with a point whatever the locale.
std::string Fixed(float value) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string Condition(const SScriptQuest::Objective& o) {
    switch (o.id) {
    case 215:
        return "any( i, Heroes, IsInArea( " + Fixed(o.value) + ", GetX(i), GetY(i) ) )";
    case 216:
        return "any( i, Heroes, IsLess( DistanceUnitUnit( i, " + o.text + " ), 7 ) )";
    case 217:
        return "IsUnitVisible( " + o.text + " )";
    case 218:
        return "Not( IsAlive( " + o.text + " ) )";
    case 219:
        return "Not( any( i, " + o.text + ", IsAlive(i) ) )";
    case 220:
        return "IsEqual( GetLeverState(" + o.text + "), " + Fixed(o.value) + " )";
    default:
        return "HaveItem( 0, " + Fixed(o.value) + " )";
    }
}

// One balanced expression: no separator, comment, directive or line break
// outside a quoted text, parentheses never closing more than they opened.
bool SingleExpression(const std::string& text) {
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth < 0)
            return false;
        else if ((c == ',' && depth == 0) || c == '#' || c == ';')
            return false;
        else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*'))
            return false;
    }
    return depth == 0 && !quoted && text.find_first_not_of(" \t") != std::string::npos;
}

} // namespace

SScriptQuest& ScriptQuest() {
    static SScriptQuest quest;
    return quest;
}

std::string BuildQuestText(const SScriptQuest& quest) {
    const std::string& q = quest.name;
    const std::size_t n = quest.objectives.size();
    std::string text;
    for (std::size_t i = 0; i <= n; ++i)
        text += "DeclareScript Su" + std::to_string(i) + "()\n";
    for (std::size_t j = 0; j < n; ++j) {
        text += "Script Su" + std::to_string(j) + "(if(\n";
        text += Condition(quest.objectives[j]);
        text += "\n)then(\nKillScript()\nSu" + std::to_string(j + 1) + "()\nGSSetVar(0,\"q." + q + "." + q + "." +
                std::to_string(j + 1) + "\",2)\n";
        if (j + 1 == n)
            text += ")\n)\n";
        else
            text += "GSSetVar(0,\"q." + q + "." + q + "." + std::to_string(j + 2) + "\",1)\n)\n)\n";
    }
    text += "Script Su" + std::to_string(n) + "(if()then(KillScript()\nQuestComplete(0,\"" + q +
            "\")\nGSSetVar(0,\"q." + q + "." + q + "\", 2)\n)\n)\n";
    text += "WorldScript( Su0() )\n";
    return text;
}

int CScript::CompileQuest() {
    SScriptQuest& quest = ScriptQuest();
    // The name is pasted into quoted texts of the generated source.
    const bool plainName = quest.name.find_first_of("\"\n\r") == std::string::npos;
    int result = 0;
    if (!plainName)
        ConsoleLog << "Quest name refused: it may not hold quotes or line breaks" << std::endl;
    else
        result = LoadText(BuildQuestText(quest), 1);
    quest.name.clear();
    return result;
}

bool CScript::CheckExpression(const std::string& text, int kind) {
    if (!SingleExpression(text))
        return false;
    // A statement whose one argument is the expression: Idle takes an
    // object, AddObject a group first.
    std::string probe = kind == kTypeGroup ? "WorldScript( AddObject( " + text + ", GetObject( 0 ) ) )"
                                           : "WorldScript( Idle( " + text + " ) )";
    return DryCompile(std::move(probe)) != 0;
}
