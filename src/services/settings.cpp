/*
 * Moves the settings between the fields of CSettings and a registry store. Load and Save each open
 * the key, then run the one list in VisitSettings with a Loader or a Saver, so both directions
 * share the same sections, names and order. Most Loader methods pass the field's present value as
 * the default, so the values held before Load matter. Some settings change form on the way: the
 * resolution becomes one text, camera flips become 0 or 1, and light values become whole numbers.
 */
#include "services/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/win_registry.h"

namespace {

// Visits every setting in the order in which they are read and written. The
// visitor decides the direction; the conversions between stored values and
// fields live in the two visitors below.
template <typename Settings, typename Visitor> void VisitSettings(Settings& s, Visitor& v) {
    // Settings is deduced as const CSettings in Save and as plain CSettings in Load, so one list
    // serves Saver's const references and Loader's writable ones. A new kind of value needs a
    // method of the same name in both visitors, or one direction will not compile.
    const char* section = CSettings::kPathSection;
    v.Text(section, "Work path", s.workPath);
    v.Text(section, "Resources path", s.resourcesPath);
    v.Text(section, "CD-ROM Path", s.cdRomPath);

    section = CSettings::kGeneralSection;
    v.Int(section, "DrawingTarget", s.drawingTarget);
    // Two fields share one stored text, such as "1024x768", so width and height are always written
    // together.
    v.Resolution(section, "VideoResolution", s.videoWidth, s.videoHeight);
    v.Int(section, "VideoColorDepthInBits", s.videoColorDepth);
    v.Int(section, "VideoZBufferDepthInBits", s.videoZBufferDepth);
    v.Int(section, "VideoRefreshRate", s.videoRefreshRate);
    v.Int(section, "FullScreen", s.fullScreen);
    // Unlike its neighbours, this one ignores the field's present value when loading and passes 0
    // as the default.
    v.IntWithZeroDefault(section, "Joystick", s.joystick);
    v.Int(section, "Video", s.video);
    v.Int(section, "Audio", s.audio);
    v.Int(section, "AudioStreaming", s.audioStreaming);
    v.Int(section, "AudioSFX", s.audioSfx);
    v.Int(section, "AudioSpeech", s.audioSpeech);
    v.Int(section, "Antialiasing", s.antialiasing);
    v.Int(section, "Dithering", s.dithering);
    v.Int(section, "Specular", s.specular);
    v.Int(section, "TextureQuality", s.textureQuality);
    v.Int(section, "Mipmapping", s.mipmapping);
    v.Int(section, "Filtering", s.filtering);
    v.Int(section, "PerspectiveCorrection", s.perspectiveCorrection);
    v.Int(section, "ShowParticles", s.showParticles);
    v.Int(section, "FPSIndependentCursor", s.fpsIndependentCursor);
    v.Int(section, "AutomaticQuantization", s.automaticQuantization);
    v.Int(section, "MovieCapturingFPS", s.movieCapturingFps);
    v.Float(section, "Brightness", s.brightness);
    v.Float(section, "Contrast", s.contrast);
    v.Float(section, "Gamma", s.gamma);
    v.Int(section, "Reverse Stereo", s.reverseStereo);

    section = CSettings::kShadowSection;
    v.Int(section, "ShadowQuality", s.shadowQuality);
    v.Int(section, "HeroShadow", s.heroShadow);
    v.Int(section, "UnitShadow", s.unitShadow);
    v.Int(section, "BuildingShadow", s.buildingShadow);
    v.Int(section, "FloraShadow", s.floraShadow);
    v.Int(section, "OtherShadow", s.otherShadow);
    // The terrain section has a "LightingFreq" too; only the section keeps the two apart, so
    // neither line may move under the other heading.
    v.Int(section, "LightingFreq", s.shadowLightingFreq);
    v.Int(section, "FloraSpecialLight", s.floraSpecialLight);

    section = CSettings::kTerrainSection;
    v.Float(section, "LOD1", s.lod1);
    v.Float(section, "LOD2", s.lod2);
    v.Float(section, "BorderFogDistance", s.borderFogDistance);
    v.Int(section, "EnableWaterWaves", s.enableWaterWaves);
    v.Int(section, "EnableDynamicLights", s.enableDynamicLights);
    v.Int(section, "EnableSelfShadowing", s.enableSelfShadowing);
    v.Int(section, "LightingFreq", s.terrainLightingFreq);
    v.Int(section, "ShadowingFreq", s.shadowingFreq);
    v.Int(section, "EnableFootprints", s.enableFootprints);
    v.Int(section, "EnableBloodprints", s.enableBloodprints);
    v.Int(section, "EnableFireprints", s.enableFireprints);
    v.Int(section, "EnableBloodprintsRelight", s.enableBloodprintsRelight);

    section = CSettings::kStatisticsSection;
    v.Int(section, "CreateOutputInfo", s.createOutputInfo);
    v.Int(section, "NumberOfFrames", s.numberOfFrames);

    section = CSettings::kCameraSection;
    // The fields are factors of 1 or -1, while the store holds 0 or 1.
    v.Flip(section, "CameraFlipXAxis", s.cameraFlipX);
    v.Flip(section, "CameraFlipYAxis", s.cameraFlipY);
    v.Float(section, "CameraMinHeight", s.cameraMinHeight);
    v.Float(section, "CameraMaxHeight", s.cameraMaxHeight);
    v.Float(section, "CameraDefaultHeight", s.cameraDefaultHeight);
    v.Float(section, "CameraDefaultXDeploy", s.cameraDefaultXDeploy);
    v.Float(section, "CameraDefaultYDeploy", s.cameraDefaultYDeploy);
    v.Float(section, "CameraMinDistanceToCarrier", s.cameraMinDistanceToCarrier);
    v.Float(section, "CameraMaxDistanceToCarrier", s.cameraMaxDistanceToCarrier);
    v.Float(section, "CameraMinLimitDistanceToCarrier", s.cameraMinLimitDistanceToCarrier);
    v.Float(section, "CameraMaxLimitDistanceToCarrier", s.cameraMaxLimitDistanceToCarrier);
    v.Float(section, "CameraDefaultDistanceToCarrier", s.cameraDefaultDistanceToCarrier);
    v.Float(section, "NearClipDistance", s.nearClipDistance);
    v.Float(section, "FarClipDistance", s.farClipDistance);
    v.Float(section, "CameraDefaultMinPitch", s.cameraDefaultMinPitch);
    v.Float(section, "CameraDefaultMaxPitch", s.cameraDefaultMaxPitch);
    v.Float(section, "CameraBriefingMinDistanceToCarrier", s.cameraBriefingMinDistanceToCarrier);
    v.Float(section, "CameraBriefingMaxDistanceToCarrier", s.cameraBriefingMaxDistanceToCarrier);
    v.Float(section, "CameraBriefingMinLimitDistanceToCarrier", s.cameraBriefingMinLimitDistanceToCarrier);
    v.Float(section, "CameraBriefingMaxLimitDistanceToCarrier", s.cameraBriefingMaxLimitDistanceToCarrier);
    v.Float(section, "CameraBriefingMinPitch", s.cameraBriefingMinPitch);
    v.Float(section, "CameraBriefingMaxPitch", s.cameraBriefingMaxPitch);
    v.Int(section, "CameraBorderScrollArea", s.cameraBorderScrollArea);
    // The spelling "Sensetive" here and in the next name is part of the stored name. Correcting it
    // would make Load miss values already saved under it.
    v.Int(section, "CameraFrameSelectionSensetiveArea", s.cameraFrameSelectionSensitiveArea);
    v.Float(section, "CameraTerrainSensetiveArea", s.cameraTerrainSensitiveArea);
    v.Float(section, "CameraDefaultScrollSpeed", s.cameraDefaultScrollSpeed);
    v.Float(section, "CameraDefaultScrollPowerMouse", s.cameraDefaultScrollPowerMouse);
    v.Float(section, "CameraDefaultScrollPowerKeyboard", s.cameraDefaultScrollPowerKeyboard);
    v.Float(section, "CameraDefaultRotateSpeed", s.cameraDefaultRotateSpeed);
    v.Float(section, "CameraDefaultRotatePowerMouse", s.cameraDefaultRotatePowerMouse);
    v.Float(section, "CameraDefaultRotatePowerKeyboard", s.cameraDefaultRotatePowerKeyboard);
    v.Float(section, "CameraDefaultPitchSpeed", s.cameraDefaultPitchSpeed);
    v.Float(section, "CameraDefaultPitchPowerMouse", s.cameraDefaultPitchPowerMouse);
    v.Float(section, "CameraDefaultPitchPowerKeyboard", s.cameraDefaultPitchPowerKeyboard);
    v.Float(section, "CameraDefaultZoomSpeed", s.cameraDefaultZoomSpeed);
    v.Float(section, "CameraDefaultZoomPowerMouse", s.cameraDefaultZoomPowerMouse);
    v.Float(section, "CameraDefaultZoomPowerKeyboard", s.cameraDefaultZoomPowerKeyboard);
    for (int i = 0; i < 4; ++i) {
        auto& shortcut = s.cameraShortcuts[i];
        // Builds names such as "CameraShortcut 2 Pitch", with a space on both sides of the number.
        // The joined strings live only until the end of each call, so a visitor must not keep the
        // name pointer.
        const std::string prefix = "CameraShortcut " + std::to_string(i) + " ";
        v.Float(section, (prefix + "AxisX").c_str(), shortcut.axisX);
        v.Float(section, (prefix + "AxisY").c_str(), shortcut.axisY);
        v.Float(section, (prefix + "AxisZ").c_str(), shortcut.axisZ);
        v.Float(section, (prefix + "Angle").c_str(), shortcut.angle);
        v.Float(section, (prefix + "Distance").c_str(), shortcut.distance);
        v.Float(section, (prefix + "Pitch").c_str(), shortcut.pitch);
    }

    section = CSettings::kGameSection;
    v.Float(section, "DefaultWindForce", s.defaultWindForce);
    v.Int(section, "DefaultTimeScale", s.defaultTimeScale);
    v.Int(section, "UseSWCursors", s.useSwCursors);
    v.Int(section, "SelectionType", s.selectionType);
    v.Float(section, "CornerSize", s.cornerSize);
    v.Int(section, "DrawVisibleOnly", s.drawVisibleOnly);
    v.Int(section, "DrawPath", s.drawPath);
    v.Int(section, "DrawFlyingHP", s.drawFlyingHp);
    v.Int(section, "ShowTutorial", s.showTutorial);
    v.Int(section, "Autosave", s.autosave);
    v.Float(section, "ToolTip Time", s.toolTipTime);
    v.Int(section, "SwitchFilters", s.switchFilters);
    v.Text(section, "Font CharSet", s.fontCharSet);
    v.Int(section, "Keyboard Layout", s.keyboardLayout);
    v.Float(section, "ObjectsLightingCoeff", s.objectsLightingCoeff);
    // Colours are held as fractions and stored multiplied by 255, while the radius below is stored
    // as it is, without its fraction.
    v.LightColour(section, "Hero Light R", s.heroLightR);
    v.LightColour(section, "Hero Light G", s.heroLightG);
    v.LightColour(section, "Hero Light B", s.heroLightB);
    v.LightRadius(section, "Hero Light Radius", s.heroLightRadius);
    v.LightColour(section, "Quest Light R", s.questLightR);
    v.LightColour(section, "Quest Light G", s.questLightG);
    v.LightColour(section, "Quest Light B", s.questLightB);
    v.LightRadius(section, "Quest Light Radius", s.questLightRadius);
    // One stored value serves two fields: loading sets both, saving writes only chosenDifficulty.
    v.Difficulty(section, "Difficulty Level", s.difficultyInForce, s.chosenDifficulty);
    v.Text(section, "DefaultMapName", s.defaultMapName);
    v.Text(section, "DefaultStreamingSound", s.defaultStreamingSound);
    v.Float(section, "FogNightStartDistance", s.fogNightStartDistance);
    v.Float(section, "FogDayStartDistance", s.fogDayStartDistance);

    section = CSettings::kNetworkSection;
    v.Text(section, "Master Server Name", s.masterServerName);
}

// Float to stored integer, truncated toward zero and held to the int range so
// that an odd field value cannot overflow.
std::int32_t TruncateToInt(float value) {
    // NaN fails both range tests below and would reach the cast, whose result would then be
    // undefined.
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // INT32_MAX has no exact float, so the test uses 2147483648, which has one. The largest float
    // below it is 2147483520, which still fits the cast.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    // The cast drops the fraction: 127.5 gives 127 and -3.9 gives -3.
    return static_cast<std::int32_t>(value);
}

// Negative numbers keep their bits in the unsigned stored form: -1 is stored as 4294967295, and
// FromStored turns that back into -1.
std::uint32_t ToStored(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}
std::int32_t FromStored(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

// The decimal number at the start of the text (after blanks) when it is
// positive and fits an int; else 0.
std::int32_t LeadingPositiveNumber(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    // A sign is not accepted, so "-5" and "+5" both give 0, as does a text with no digit at its
    // start.
    if (*p < '0' || *p > '9')
        return 0;
    long long value = 0;
    // The loop stops as soon as value passes INT32_MAX, so it never exceeds 21474836479 and cannot
    // overflow a long long, however many digits follow. "99999999999" stops at 9999999999 and
    // returns 0, while "768 lines" returns 768.
    while (*p >= '0' && *p <= '9' && value <= INT32_MAX)
        value = value * 10 + (*p++ - '0');
    return value > 0 && value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
}

// Writes what the registry returns into the fields. It keeps only a reference, so the registry
// must outlive it, as the local one in Load does.
class Loader {
public:
    explicit Loader(const CWinRegistry& registry) : m_registry(registry) {}

    void Int(const char* section, const char* name, std::int32_t& field) {
        field = FromStored(m_registry.GetDWordInt(section, name, ToStored(field)));
    }
    void IntWithZeroDefault(const char* section, const char* name, std::int32_t& field) {
        // The field is overwritten without being read, so a value set before Load does not survive
        // here.
        field = FromStored(m_registry.GetDWordInt(section, name, 0));
    }
    void Float(const char* section, const char* name, float& field) {
        field = m_registry.GetBinInt(section, name, field);
    }
    void Text(const char* section, const char* name, std::string& field) {
        field = m_registry.GetStringInt(section, name, field.c_str());
    }
    // "1024x768"; anything without an x, or without a positive number on
    // either side of it, leaves both fields.
    void Resolution(const char* section, const char* name, std::int32_t& width, std::int32_t& height) {
        // The default is an empty text, which has no x, so it ends at the return below with both
        // fields untouched.
        const std::string text = m_registry.GetStringInt(section, name, "");
        const std::size_t x = text.find('x');
        if (x == std::string::npos)
            return;
        // Splits at the first x, lower case only. "1024x768x32" still gives 1024 and 768, because
        // the second number ends at the next x.
        const std::int32_t w = LeadingPositiveNumber(text.substr(0, x));
        const std::int32_t h = LeadingPositiveNumber(text.substr(x + 1));
        // Both numbers are tested before either field is written, so a new width is never paired
        // with an old height.
        if (w > 0 && h > 0) {
            width = w;
            height = h;
        }
    }
    void Flip(const char* section, const char* name, float& factor) {
        // Only a factor of exactly -1 is offered as 1. The result is normalised: any nonzero
        // stored number gives -1 and zero gives 1, so the field holds one of these two after
        // loading.
        const std::uint32_t offered = factor == -1.0f ? 1 : 0;
        factor = m_registry.GetDWordInt(section, name, offered) != 0 ? -1.0f : 1.0f;
    }
    void LightColour(const char* section, const char* name, float& field) {
        // The default passes through the same whole-number form as a stored value, so even an
        // unchanged default can lose precision: 0.5 is offered as 127, and the field becomes 127 *
        // kInv255.
        const std::int32_t offered = TruncateToInt(field * 255.0f);
        field = static_cast<float>(FromStored(m_registry.GetDWordInt(section, name, ToStored(offered)))) *
                CSettings::kInv255;
    }
    void LightRadius(const char* section, const char* name, float& field) {
        // The present radius is offered without its fraction, so 7.9 becomes 7 if the default
        // comes back.
        const std::int32_t offered = TruncateToInt(field);
        field = static_cast<float>(FromStored(m_registry.GetDWordInt(section, name, ToStored(offered))));
    }
    void Difficulty(const char* section, const char* name, std::int32_t& inForce, std::int32_t& chosen) {
        chosen = FromStored(m_registry.GetDWordInt(section, name, ToStored(chosen)));
        // Loading replaces the difficulty in force as well, so a level that differed from the
        // chosen one is lost here.
        inForce = chosen;
    }

private:
    const CWinRegistry& m_registry;
};

// The counterpart of Loader, with the same method names. It takes const references, so saving
// cannot alter the settings, and it too must not outlive its registry.
class Saver {
public:
    explicit Saver(CWinRegistry& registry) : m_registry(registry) {}

    void Int(const char* section, const char* name, const std::int32_t& field) {
        m_registry.SetDWordInt(section, name, ToStored(field));
    }
    void IntWithZeroDefault(const char* section, const char* name, const std::int32_t& field) {
        // The zero default matters only when reading, so this writes like any other integer.
        Int(section, name, field);
    }
    void Float(const char* section, const char* name, const float& field) {
        m_registry.SetBinInt(section, name, field);
    }
    void Text(const char* section, const char* name, const std::string& field) {
        m_registry.SetStringInt(section, name, field.c_str());
    }
    void Resolution(const char* section, const char* name, const std::int32_t& width,
                    const std::int32_t& height) {
        // Two ints take at most 11 characters each, so with the x and the ending zero 24 of the 32
        // bytes are enough.
        char text[32];
        std::snprintf(text, sizeof text, "%dx%d", width, height);
        m_registry.SetStringInt(section, name, text);
    }
    void Flip(const char* section, const char* name, const float& factor) {
        // Exact comparison is enough after a load, since Loader::Flip assigns exactly -1 or 1. Any
        // other factor, such as -0.5, is stored as 0.
        m_registry.SetDWordInt(section, name, factor == -1.0f ? 1 : 0);
    }
    void LightColour(const char* section, const char* name, const float& field) {
        // Scales before truncating, so 0.5 is stored as 127; truncating first would turn every
        // fraction below 1 into 0.
        m_registry.SetDWordInt(section, name, ToStored(TruncateToInt(field * 255.0f)));
    }
    void LightRadius(const char* section, const char* name, const float& field) {
        m_registry.SetDWordInt(section, name, ToStored(TruncateToInt(field)));
    }
    // The level in force is left unnamed because it is not stored. If it differs from the chosen
    // one, the next Load brings back the chosen one.
    void Difficulty(const char* section, const char* name, const std::int32_t&, const std::int32_t& chosen) {
        m_registry.SetDWordInt(section, name, ToStored(chosen));
    }

private:
    CWinRegistry& m_registry;
};

} // namespace

void CSettings::Load(const char* keyPath, const std::string& storePath) {
    // An empty storePath selects the store of a default-constructed CWinRegistry. Save makes the
    // same choice, so both need the same storePath and keyPath to meet at the same values.
    CWinRegistry registry = storePath.empty() ? CWinRegistry() : CWinRegistry(storePath);
    registry.OpenKey(keyPath);
    Loader loader(registry);
    VisitSettings(*this, loader);
}

void CSettings::Save(const char* keyPath, const std::string& storePath) const {
    CWinRegistry registry = storePath.empty() ? CWinRegistry() : CWinRegistry(storePath);
    // The key is opened before the visit because the visitors pass only section and value names,
    // never keyPath.
    registry.OpenKey(keyPath);
    // One replacement of the store file for all values, not one per value.
    registry.BeginBatch();
    Saver saver(registry);
    VisitSettings(*this, saver);
    // Must follow the visit, so that every value written above belongs to the batch.
    registry.EndBatch();
}

// The shared object is built on the first call, with the initial values CSettings gives itself.
// Nothing is read from the store here; a caller has to run Load on it first.
CSettings& GetSettings() {
    static CSettings settings;
    return settings;
}
