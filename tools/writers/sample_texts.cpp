/*
 * Fills two text packs with the sample data's wording and writes them to the resources folder.
 * Most texts are pairs of a key and a string, kept in local tables grouped by screen and added in
 * a loop; helpers from other writers add their own groups to the same first pack. Each pack also
 * gets one map list as a whole entry beside its strings. A pack reaches the disk only through its
 * WriteFile call, so every addition has to come before it.
 */
#include "writers/sample_texts.h"

#include "writers/map_list_writer.h"
#include "writers/sample_action_panels.h"
#include "writers/sample_item_texts.h"
#include "writers/sample_unit_panel_texts.h"
#include "writers/text_pack_writer.h"

#include <filesystem>
#include <stdexcept>

namespace textwriter {

// The first pack is written in full before the second is begun, so a failure in the second leaves
// a new "texts.res" behind.
void WriteSampleTextPacks(const std::string& resourcesFolder) {
    // The error code form lets the message below name the folder. An existing folder counts as
    // success.
    std::error_code ec;
    std::filesystem::create_directories(resourcesFolder, ec);
    if (ec)
        throw std::runtime_error("cannot create " + resourcesFolder + ": " + ec.message());

    // One pack collects all groups down to the WriteFile call, helpers included, so a new key
    // should differ from theirs as well as from those in this function.
    TextPackWriter texts;
    texts.AddString("format_item1", "%s: %s");
    // The placeholders are printf-style: a reworded text has to keep their number, kinds and
    // order, here two strings and then a number.
    texts.AddString("format_item2", "%s: %s (%d)");
    // The box shown when a network game loses its server.
    texts.AddString("disconnect", "Connection lost");
    // Message boxes use a pair of keys: the plain one for the title and the same key with "_msg"
    // for the question or message. Add or rename both together.
    texts.AddString("disconnect_msg", "The connection to the server was lost.");
    // The main menu's version line and the box that asks before leaving the
    // game or the program.
    texts.AddString("version_name", "Morvaith 0.1");
    texts.AddString("quit", "Quit");
    texts.AddString("quit_msg", "Leave the game?");
    // The battle screen's boxes, its quest news and the boxes' button tips.
    const char* battle[][2] = {
        {"leave_zone", "Leave the area"},
        {"leave_zone_msg", "The whole party stands at the way out. Travel on?"},
        {"end_of_game", "The end"},
        {"end_of_game_msg", "Your journey is over. Farewell!"},
        {"game_over", "Defeat"},
        {"game_over_msg", "Every hero has fallen. Load a saved game?"},
        {"combat_get_quest", "New quest:"},
        {"combat_complete_quest", "Quest completed:"},
        {"combat_failed_quest", "Quest failed:"},
        {"combat_get_subobj", "New task:"},
        {"combat_complete_subobj", "Task done:"},
        {"combat_failed_subobj", "Task failed:"},
        {"tip 50100", "Yes"},
        {"tip 50101", "No"},
    };
    // Each row is a key and its text. A row with the second part left out would still compile and
    // hand on a null pointer, so keep both filled; the same holds for the other tables.
    for (const auto& text : battle)
        texts.AddString(text[0], text[1]);
    const char* labels[][2] = {
        {"item_weapon", "Weapon"},
        {"item_armor_upper", "Armour"},
        {"item_armor_lower", "Boots"},
        {"item_potion", "Potion"},
        {"item_wand", "Wand"},
        {"item_loot", "Loot"},
        {"item_material", "Material"},
        {"item_weapon_shape", "Weapon pattern"},
        {"item_armor_shape_upper", "Armour pattern"},
        {"item_armor_shape_lower", "Boots pattern"},
        {"item_wand_shape", "Wand pattern"},
        {"item_prototype", "Spell pattern"},
        {"item_modifier", "Modifier"},
        {"item_spell", "Spell"},
        {"item_quest", "Quest item"},
    };
    // These are the names of item kinds. Several differ by the ending "_shape" alone, as
    // "item_weapon" for the weapon and "item_weapon_shape" for its pattern, so check the ending
    // when changing one.
    for (const auto& label : labels)
        texts.AddString(label[0], label[1]);
    // The battle screen's HUD dials and log: pick-up lines, the money's
    // format and the tips of the log's buttons, the clock and the posture dial.
    const char* hud[][2] = {
        {"format_money", "%d gold"},
        {"combat_picked_up", "Picked up:"},
        {"combat_crippled", "Broken:"},
        {"tip 10200", "Hide or show the log"},
        {"tip 10201", "Messages"},
        {"tip 10202", "Party"},
        {"tip 10400", "Pause"},
        {"tip 10401", "Quests"},
        {"tip 10402", "Normal speed"},
        {"tip 10403", "Fast speed"},
        {"tip 10500", "Initiative"},
        {"tip 10501", "Crawl"},
        {"tip 10502", "Sneak"},
        {"tip 10503", "Walk"},
        {"tip 10504", "Run"},
    };
    // The tip keys are the word "tip", one space and a number, all part of the key. "format_money"
    // is the one row here with a placeholder, a whole number.
    for (const auto& text : hud)
        texts.AddString(text[0], text[1]);
    // The helpers take the pack by name and add to it directly, so nothing has to be collected
    // from them here.
    AddItemDescriptionTexts(texts);
    AddUnitPanelTexts(texts);
    // The save and load and options screens, their boxes and tooltips.
    const char* screens[][2] = {
        {"save_quick", "Quick save"},
        {"save_auto_enter", "Autosave (entered)"},
        {"save_auto_exit", "Autosave (left)"},
        {"save_camp", "Camp"},
        {"save_day", "Day"},
        {"save_failed", "The game was not saved"},
        {"overwrite", "Overwrite"},
        {"overwrite_msg", "Replace this saved game?"},
        {"delete", "Delete"},
        {"delete_msg", "Delete this saved game?"},
        {"no_disc_space", "Disk full"},
        {"no_disc_space_msg", "There is not enough disk space to save the game."},
        {"notify_saving", "Saving..."},
        {"notify_loading", "Loading..."},
        {"option_off", "Off"},
        {"option_on", "On"},
        {"difficulty_hard", "Hard"},
        {"difficulty_easy", "Easy"},
        {"key_already_mapped", "Key in use"},
        {"key_already_mapped_msg", "%s is bound to %s. Bind it here instead?"},
        {"option_volume_sfx", "Effects volume"},
        {"option_volume_stream", "Music volume"},
        {"option_volume_voice", "Speech volume"},
        {"option_group_video", "Video"},
        {"option_group_sound", "Sound"},
        {"option_group_sens", "Controls"},
        {"option_group_game", "Game"},
        {"action_quicksave", "Quick save"},
        {"action_quickload", "Quick load"},
        {"tip 60100", "Save"},
        {"tip 60101", "Load"},
        {"tip 60102", "Delete"},
        {"tip 60103", "Cancel"},
        {"tip 70100", "OK"},
        {"tip 70101", "Cancel"},
    };
    // In "key_already_mapped_msg" the two placeholders are both strings, so swapping them in a new
    // wording would not fail but would read the wrong way round: the key comes first, then the
    // action it is bound to.
    for (const auto& text : screens)
        texts.AddString(text[0], text[1]);
    writers::AddActionPanelTexts(texts);
    // The map list goes in as one complete entry under a file name, not as a string under a key.
    texts.AddEntry("map.txt", writers::SampleMapList());
    // Last step for this pack: a text added to it after this line would not be in the file.
    texts.WriteFile((std::filesystem::path(resourcesFolder) / "texts.res").string());

    // The second pack holds additions that override nothing of the first.
    TextPackWriter additions;
    // A separate writer, so none of the first pack's texts are repeated in the second file.
    additions.AddString("sample_data", "Morvaith sample data");
    // The lobby's system lines (one text argument where the event has one)
    // and its login refusals.
    const char* lobby[][2] = {
        {"lmp_player_connected", "%s joined"},
        {"lmp_player_disconnected", "%s left"},
        {"lmp_player_kicked", "%s was kicked"},
        {"lmp_player_banned", "%s was banned"},
        {"lmp_player_lost_connection", "%s lost the connection"},
        {"lmp_quest_taken", "Quest taken: %s"},
        {"lmp_quest_canceled", "Quest canceled: %s"},
        {"lmp_quest_completed", "Quest completed"},
        {"lmp_zone_enabled", "Zone open: %s"},
        {"lmp_zone_disabled", "Zone closed: %s"},
        {"lmp_trade_requested", "%s offers a trade"},
        {"lmp_trade_canceled", "%s withdrew the trade"},
        {"reserved_02", "%s asks for a pause"},
        {"lmp_you_are_banned", "You are banned from this server"},
        {"lmp_wrong_password", "Wrong password"},
        {"lmp_server_full", "The server is full"},
    };
    // One row, "reserved_02", lacks the "lmp_" prefix of the others, so a search for that prefix
    // misses the pause request.
    for (const auto& text : lobby)
        additions.AddString(text[0], text[1]);
    // The network list has an entry name of its own, "map-LMP.txt", and so stands beside the first
    // pack's "map.txt" without replacing it.
    additions.AddEntry("map-LMP.txt", writers::SampleNetworkMapList());
    additions.WriteFile((std::filesystem::path(resourcesFolder) / "textsLmp.res").string());
}

} // namespace textwriter
