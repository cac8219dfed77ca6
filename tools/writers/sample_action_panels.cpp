/*
 * Makes placeholder data for the action panels in code: single-colour button pictures, tooltip
 * strings and short tones. Pictures and texts go straight into the pack writers the caller passes
 * in, while the sounds come back as name and image pairs for the caller to store.
 */
#include "writers/sample_action_panels.h"

#include "writers/picture_writer.h"
#include "writers/res_writer.h"
#include "writers/text_pack_writer.h"
#include "writers/wave_writer.h"

namespace writers {

namespace {

// Fills size x size pixels, 4096 for a side of 64. As they are all alike, the row order of the
// picture format does not matter here.
std::vector<std::uint8_t> FlatPicture(int size, std::uint32_t colour) {
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                                            colour);
    return BuildPicture8888(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size), pixels);
}

} // namespace

void AddSkillButtonPictures(reswriter::ResPackWriter& textures) {
    textures.Add("skill0011.mmp", FlatPicture(64, kFollowButtonColour));
    textures.Add("skill0009.mmp", FlatPicture(64, kScienceButtonColour));
}

void AddActionPanelTexts(textwriter::TextPackWriter& texts) {
    texts.AddString("tip 10510", "Follow: the selected heroes walk behind the unit you click");
    texts.AddString("tip 10511", "Click an object to study it");
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> ActionPanelSounds() {
    const std::pair<const char*, double> tones[] = {
        {"buttons\\battle\\weapon.wav", 600.0},
        {"buttons\\battle\\click.wav", 1500.0},
        {"buttons\\battle\\sling.wav", 420.0},
        {"buttons\\battle\\nomagic.wav", 150.0},
        // The clock's sectors and the switches of the HUD (initiative, panels).
        {"buttons\\battle\\clock.wav", 1000.0},
        {"buttons\\battle\\on_off.wav", 800.0},
    };
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
    // Only the pitch differs between the sounds; the other tone settings are shared, so a change
    // here alters all six.
    for (const auto& [name, hz] : tones)
        out.emplace_back(name, wavewriter::WaveImage(wavewriter::Tone(hz, 22050, 0.06, 1, 0.3), {}));
    return out;
}

} // namespace writers
