// Every user setting of the game with its default. The one settings object is
// built with the defaults, filled from the settings store at start-up, read
// (and partly changed by the options screens) while the game runs, and
// written back at exit. Each setting is one named value in its section's
// subkey under the game's key path.
#pragma once

#include <cstdint>
#include <string>

// Where the game's settings live in the settings store.
constexpr const char* kSettingsKeyPath = "Software\\Varnok\\Morvaith";

struct CameraShortcut {
    float distance = 30.0f;
    float axisX = 0.0f;
    float axisY = 0.0f;
    float axisZ = 1.0f;
    float angle = 0.0f;
    float pitch = 45.0f;
};

class CSettings {
public:
    static constexpr const char* kStatisticsSection = "Statistics Output Settings";
    static constexpr const char* kGameSection = "Game Specific Settings";
    static constexpr const char* kTerrainSection = "Terrain Settings";
    static constexpr const char* kGeneralSection = "General Settings";
    static constexpr const char* kCameraSection = "Camera Settings";
    static constexpr const char* kShadowSection = "Shadow Settings";
    static constexpr const char* kPathSection = "Path Settings";
    static constexpr const char* kNetworkSection = "Network Settings";

    // Reads every setting from the store, each with the field's current value
    // as the default, so a missing or mistyped value keeps the field. An empty
    // store path means the settings store at its usual place.
    void Load(const char* keyPath, const std::string& storePath = std::string());
    // Writes every setting from the fields.
    void Save(const char* keyPath, const std::string& storePath = std::string()) const;

    // "Path Settings" (each ends with a backslash)
    std::string workPath = ".\\";
    std::string resourcesPath = ".\\res\\";
    std::string cdRomPath = ".\\";

    // "General Settings"
    std::int32_t drawingTarget = 0;
    std::int32_t videoWidth = 800;
    std::int32_t videoHeight = 600;
    std::int32_t videoColorDepth = 16;
    std::int32_t videoZBufferDepth = 16;
    std::int32_t videoRefreshRate = 0;
    std::int32_t fullScreen = 1;
    std::int32_t joystick = 0;
    std::int32_t video = 0;
    std::int32_t audio = 1;
    std::int32_t audioStreaming = 100;
    std::int32_t audioSfx = 100;
    std::int32_t audioSpeech = 100;
    std::int32_t antialiasing = 0;
    std::int32_t dithering = 0;
    std::int32_t specular = 0;
    std::int32_t textureQuality = 1;
    std::int32_t mipmapping = 0;
    std::int32_t filtering = 1;
    std::int32_t perspectiveCorrection = 1;
    std::int32_t showParticles = 1;
    std::int32_t fpsIndependentCursor = 1;
    std::int32_t automaticQuantization = 0;
    std::int32_t movieCapturingFps = 15;
    float brightness = 0.0f;
    float contrast = 0.0f;
    float gamma = 0.0f;
    std::int32_t reverseStereo = 0;

    // "Shadow Settings"
    std::int32_t shadowQuality = 0;
    std::int32_t heroShadow = 1;
    std::int32_t unitShadow = 1;
    std::int32_t buildingShadow = 0;
    std::int32_t floraShadow = 0;
    std::int32_t otherShadow = 0;
    std::int32_t shadowLightingFreq = 10000;
    std::int32_t floraSpecialLight = 0;

    // "Terrain Settings"
    float lod1 = 40.0f;
    float lod2 = 75.0f;
    float borderFogDistance = 32.0f;
    std::int32_t enableWaterWaves = 1;
    std::int32_t enableDynamicLights = 1;
    std::int32_t enableSelfShadowing = 0;
    std::int32_t terrainLightingFreq = 1000;
    std::int32_t shadowingFreq = 6000;
    std::int32_t enableFootprints = 1;
    std::int32_t enableBloodprints = 1;
    std::int32_t enableFireprints = 1;
    std::int32_t enableBloodprintsRelight = 0;

    // "Statistics Output Settings"
    std::int32_t createOutputInfo = 0;
    std::int32_t numberOfFrames = -1;

    // "Camera Settings"; the flips are stored as 0 or 1 and held as factors.
    float cameraFlipX = 1.0f;
    float cameraFlipY = 1.0f;
    float cameraMinHeight = 4.0f;
    float cameraMaxHeight = 100.0f;
    float cameraDefaultHeight = 30.0f;
    float cameraDefaultXDeploy = 0.0f;
    float cameraDefaultYDeploy = 0.0f;
    float cameraMinDistanceToCarrier = 4.0f;
    float cameraMaxDistanceToCarrier = 100.0f;
    float cameraMinLimitDistanceToCarrier = 3.0f;
    float cameraMaxLimitDistanceToCarrier = 80.0f;
    float cameraDefaultDistanceToCarrier = 30.0f;
    float nearClipDistance = 2.0f;
    float farClipDistance = 100.0f;
    float cameraDefaultMinPitch = 20.0f;
    float cameraDefaultMaxPitch = 80.0f;
    float cameraBriefingMinDistanceToCarrier = 4.0f;
    float cameraBriefingMaxDistanceToCarrier = 100.0f;
    float cameraBriefingMinLimitDistanceToCarrier = 3.0f;
    float cameraBriefingMaxLimitDistanceToCarrier = 80.0f;
    float cameraBriefingMinPitch = 30.0f;
    float cameraBriefingMaxPitch = 60.0f;
    std::int32_t cameraBorderScrollArea = 5;
    std::int32_t cameraFrameSelectionSensitiveArea = 20;
    float cameraTerrainSensitiveArea = 10.0f;
    float cameraDefaultScrollSpeed = 1.0f;
    float cameraDefaultScrollPowerMouse = 1.0f;
    float cameraDefaultScrollPowerKeyboard = 0.5f;
    float cameraDefaultRotateSpeed = 1.0f;
    float cameraDefaultRotatePowerMouse = 1.0f;
    float cameraDefaultRotatePowerKeyboard = 0.5f;
    float cameraDefaultPitchSpeed = 1.0f;
    float cameraDefaultPitchPowerMouse = 1.0f;
    float cameraDefaultPitchPowerKeyboard = 0.5f;
    float cameraDefaultZoomSpeed = 1.0f;
    float cameraDefaultZoomPowerMouse = 1.0f;
    float cameraDefaultZoomPowerKeyboard = 0.5f;
    CameraShortcut cameraShortcuts[4];

    // "Game Specific Settings"
    float defaultWindForce = 0.4f;
    std::int32_t defaultTimeScale = 60;
    std::int32_t useSwCursors = 1;
    std::int32_t selectionType = 0;
    float cornerSize = 0.5f;
    std::int32_t drawVisibleOnly = 1;
    std::int32_t drawPath = 1;
    std::int32_t drawFlyingHp = 1;
    std::int32_t showTutorial = 1;
    std::int32_t autosave = 1;
    float toolTipTime = 0.5f;
    std::int32_t switchFilters = 1;
    std::string fontCharSet = "english";
    std::int32_t keyboardLayout = 1033;
    float objectsLightingCoeff = 1.0f;
    // Light colours are stored as 0..255 and held as 0..1.
    float heroLightR = 255 * kInv255;
    float heroLightG = 236 * kInv255;
    float heroLightB = 170 * kInv255;
    float heroLightRadius = 10.0f;
    float questLightR = 200 * kInv255;
    float questLightG = 255 * kInv255;
    float questLightB = 255 * kInv255;
    float questLightRadius = 10.0f;
    // The game plays at the difficulty in force; the chosen one is what the
    // player picked and what is stored.
    std::int32_t difficultyInForce = 0;
    std::int32_t chosenDifficulty = 0;
    std::string defaultMapName = "none";
    std::string defaultStreamingSound = "none";
    float fogNightStartDistance = 50.0f;
    float fogDayStartDistance = 90.0f;

    // "Network Settings"
    std::string masterServerName;

    // The float nearest 1/255, by which stored colour values are scaled.
    static constexpr float kInv255 = 1.0f / 255.0f;
};

// The game's one settings object.
CSettings& GetSettings();
