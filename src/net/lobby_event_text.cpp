/*
 * Turns an event code into the key of its text, and puts one argument into a text by hand instead
 * of through a printf-style call.
 */
#include "net/lobby_event_text.h"

#include <iterator>

namespace {

// The event code is the index, so the order matters: 2 gives lmp_player_kicked, 12 is the last
// entry and 13 is out of range.
constexpr const char* kEventKeys[] = {
    "lmp_player_connected", "lmp_player_disconnected",    "lmp_player_kicked",
    "lmp_player_banned",    "lmp_player_lost_connection", "lmp_quest_taken",
    "lmp_quest_canceled",   "lmp_quest_completed",        "lmp_zone_enabled",
    "lmp_zone_disabled",    "lmp_trade_requested",        "lmp_trade_canceled",
    "reserved_02"};

} // namespace

const char* NetworkEventKey(int code) {
    if (code < 0 || code >= static_cast<int>(std::size(kEventKeys)))
        return "";
    return kEventKeys[code];
}

std::string FillEventArgument(const std::string& text, const std::string& argument) {
    int conversions = 0;
    bool plainString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        ++conversions;
        plainString = i + 1 < text.size() && text[i + 1] == 's';
    }
    if (conversions != 1 || !plainString)
        return text;
    std::string out;
    out.reserve(text.size() + argument.size());
    // Just one %s is left by now, so any other percent sign starts a %% pair: "50%% of %s" with
    // Ann gives "50% of Ann".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == 's')
                out += argument;
            else
                out += '%';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
