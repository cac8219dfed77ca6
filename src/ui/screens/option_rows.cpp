/*
 * Translates between the game settings and the integer rows of the options. ReadOption turns a
 * setting into a row from 0 to the option's range and WriteOption does the reverse; plain integer
 * settings go through IntSetting, the rest are converted in the two switches. OptionValues::Read
 * fills read and current from the settings, the rows in current may then be changed, and Apply
 * writes back those that differ. Read must therefore come before Apply.
 */
#include "ui/screens/option_rows.h"

#include <cmath>

#include "services/settings.h"

namespace options {

// The ids run from 0 in table order and serve as indexes into read and current, so they must stay
// unique and below kOptionCount.
const std::array<OptionDef, kOptionCount> kOptionTable = {{
    {0, "volume_sfx", kSlider, 100, 1, 0},
    {1, "volume_stream", kSlider, 100, 1, 1},
    {2, "volume_voice", kSlider, 100, 1, 2},
    {3, "power_kbd", kSlider, 100, 2, 0},
    {4, "power_mouse", kSlider, 100, 2, 1},
    {5, "scroll_border", kSlider, 10, 2, 2},
    {6, "rubber_select", kSlider, 10, 2, 3},
    {7, "shadow_units", kChoice, 2, 0, 0},
    {8, "shadow_buildings", kChoice, 2, 0, 1},
    {9, "shadow_flora", kChoice, 2, 0, 2},
    {10, "marks", kChoice, 2, 0, 4},
    {11, "footprints", kChoice, 2, 0, 5},
    {12, "select_type", kChoice, 2, 0, 6},
    {13, "show_path", kChoice, 2, 0, 7},
    {14, "brightness", kSlider, 100, 0, 10},
    {15, "contrast", kSlider, 100, 0, 11},
    {16, "gamma", kSlider, 100, 0, 12},
    {17, "show_flying_hp", kChoice, 2, 0, 8},
    {18, "show_tutorial", kChoice, 2, 10, 11},
    {19, "autosave", kChoice, 2, 3, 11},
    {20, "tooltip_time", kSlider, 20, 2, 4},
    {21, "switch_filters", kChoice, 2, 3, 12},
    {22, "camera_reverse_x", kChoice, 2, 2, 6},
    {23, "camera_reverse_y", kChoice, 2, 2, 7},
    {24, "reverse_stereo", kChoice, 2, 1, 4},
    {25, "difficulty", kChoice, 2, 3, 0},
}};

const std::array<const char*, kGroupCount> kGroupNames = {
    "video", "sound", "sens", "game", "select", "actions", "camera", "items", "spells", "cshots", "windows"};

namespace {

// The single-precision factors of the settings, used exactly as floats.
constexpr float kHundredth2 = 0.02f;
constexpr float kQuarter = 0.25f;

std::int32_t Clamp(std::int64_t v, int range) {
    return static_cast<std::int32_t>(v < 0 ? 0 : v > range ? range : v);
}

std::int32_t Choice(std::int32_t v) {
    return v != 0 ? 1 : 0;
}

// One rounding from the double product to the stored float.
float Product(std::int32_t row, float factor, double offset = 0.0) {
    return static_cast<float>(static_cast<double>(row) * static_cast<double>(factor) + offset);
}

// A template so that ReadOption gets a pointer to const and WriteOption a writable one from the
// same list. Options that need scaling or a special case have no entry and give null.
template <class Settings> auto IntSetting(int id, Settings& s) -> decltype(&s.audioSfx) {
    switch (id) {
    case 0:
        return &s.audioSfx;
    case 1:
        return &s.audioStreaming;
    case 2:
        return &s.audioSpeech;
    case 5:
        return &s.cameraBorderScrollArea;
    case 7:
        return &s.unitShadow;
    case 8:
        return &s.buildingShadow;
    case 9:
        return &s.floraShadow;
    case 10:
        return &s.enableBloodprints;
    case 11:
        return &s.enableFootprints;
    case 12:
        return &s.selectionType;
    case 13:
        return &s.drawPath;
    case 17:
        return &s.drawFlyingHp;
    case 18:
        return &s.showTutorial;
    case 19:
        return &s.autosave;
    case 21:
        return &s.switchFilters;
    case 24:
        return &s.reverseStereo;
    default:
        return nullptr;
    }
}

// Any id but the first two yields gamma, so callers must pass one of the three.
template <class Settings> auto GammaSetting(int id, Settings& s) -> decltype(&s.brightness) {
    return id == kBrightness ? &s.brightness : id == kContrast ? &s.contrast : &s.gamma;
}

} // namespace

std::int32_t RowFromFloat(double value, int range) {
    if (std::isnan(value))
        return 0;
    const double r = std::nearbyint(value);
    if (r <= 0.0)
        return 0;
    if (r >= range)
        return range;
    return static_cast<std::int32_t>(r);
}

float GammaPart(std::int32_t row) {
    return Product(row, kHundredth2, -1.0);
}

std::int32_t ReadOption(const OptionDef& option, const CSettings& settings) {
    const CSettings& s = settings;
    const int range = option.range;
    switch (option.id) {
    case kPowerKeyboard:
        // Multiplying by 50 undoes the 0.02 per row: a power of 1.5 shows as row 75.
        return RowFromFloat(static_cast<double>(s.cameraDefaultScrollPowerKeyboard) * 50.0, range);
    case kPowerMouse:
        return RowFromFloat(static_cast<double>(s.cameraDefaultScrollPowerMouse) * 50.0, range);
    case kRubberSelect:
        return RowFromFloat(s.cameraFrameSelectionSensitiveArea / 10.0, range);
    case kBrightness:
    case kContrast:
    case kGamma:
        return RowFromFloat((static_cast<double>(*GammaSetting(option.id, s)) + 1.0) * 50.0, range);
    case kTooltipTime:
        return RowFromFloat(static_cast<double>(s.toolTipTime) * 4.0, range);
    case kCameraReverseX:
        // Exactly 1.0 shows as not reversed; any other value shows as reversed.
        return s.cameraFlipX != 1.0f ? 1 : 0;
    case kCameraReverseY:
        return s.cameraFlipY != 1.0f ? 1 : 0;
    case kDifficulty:
        return Choice(s.difficultyInForce);
    default:
        break;
    }
    const std::int32_t* value = IntSetting(option.id, s);
    if (value == nullptr)
        return 0;
    return option.kind == kChoice ? Choice(*value) : Clamp(*value, range);
}

void WriteOption(const OptionDef& option, std::int32_t value, CSettings& s, bool networkGame) {
    switch (option.id) {
    case kPowerKeyboard: {
        // One row drives the scroll, rotate, pitch and zoom powers together; ReadOption looks at
        // the scroll power alone.
        const float power = Product(value, kHundredth2);
        s.cameraDefaultScrollPowerKeyboard = s.cameraDefaultRotatePowerKeyboard = power;
        s.cameraDefaultPitchPowerKeyboard = s.cameraDefaultZoomPowerKeyboard = power;
        return;
    }
    case kPowerMouse: {
        const float power = Product(value, kHundredth2);
        s.cameraDefaultScrollPowerMouse = s.cameraDefaultRotatePowerMouse = power;
        s.cameraDefaultPitchPowerMouse = s.cameraDefaultZoomPowerMouse = power;
        return;
    }
    case kRubberSelect:
        s.cameraFrameSelectionSensitiveArea = value * 10;
        return;
    case kBrightness:
    case kContrast:
    case kGamma:
        *GammaSetting(option.id, s) = GammaPart(value);
        return;
    case kTooltipTime:
        s.toolTipTime = Product(value, kQuarter);
        return;
    case kCameraReverseX:
        s.cameraFlipX = value == 1 ? -1.0f : 1.0f;
        return;
    case kCameraReverseY:
        s.cameraFlipY = value == 1 ? -1.0f : 1.0f;
        return;
    case kDifficulty:
        // In a network game both difficulty fields stay as they are, whatever the row says.
        if (!networkGame)
            s.difficultyInForce = s.chosenDifficulty = value;
        return;
    default:
        break;
    }
    // The row is stored without clamping, so callers must keep it within the option's range.
    if (std::int32_t* target = IntSetting(option.id, s))
        *target = value;
}

void OptionValues::Read(const CSettings& settings) {
    for (const OptionDef& option : kOptionTable)
        read[static_cast<std::size_t>(option.id)] = ReadOption(option, settings);
    current = read;
}

void OptionValues::Apply(CSettings& settings, bool networkGame) const {
    for (const OptionDef& option : kOptionTable) {
        const std::size_t i = static_cast<std::size_t>(option.id);
        // Unchanged rows are skipped because a write can lose precision: a selection area of 47
        // reads as row 5 and would come back as 50 though its row was not moved.
        if (current[i] != read[i])
            WriteOption(option, current[i], settings, networkGame);
    }
}

} // namespace options
