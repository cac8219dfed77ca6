// The campaign map list: the islands (thalms) and zones of the campaign, read
// from the text entries "map.txt" and "map-LMP.txt" at start-up and extended
// by every map pack's own "map.txt". Zone changes, zone loading, the client's
// terrain set and several screens look zones up here.
//
// Records are only ever appended, and a zone is addressed by its index in the
// zone array. The arrays keep their elements in place as they grow, so a
// record found by a lookup stays valid for the whole run.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "terrain/map_area.h"

class CTextManager;

struct CWorldThalmRecord {
    std::string name;
    std::string figureNames[5];
    // Indices of the zone records that name this island, in the order read.
    std::vector<std::int32_t> zones;
};

struct CWorldZoneRecord {
    static constexpr std::int32_t kKindGame = 0;
    static constexpr std::int32_t kKindEdge = 1;
    static constexpr std::int32_t kKindBrief = 2;
    static constexpr std::int32_t kWeatherNone = 0;
    static constexpr std::int32_t kWeatherRain = 1;
    static constexpr std::int32_t kWeatherSnow = 2;
    static constexpr std::int32_t kWeatherTornado = 3;

    std::string zoneName;
    std::string thalmName;
    // Base names: the map-object file takes ".mob", the map ".mpr".
    std::string objectFileName;
    std::string mapName;
    std::string figureName;
    std::string secondPictureName;
    std::string minimapPicture;
    std::string cameraName;
    std::int32_t minimapWidth = 0;
    std::int32_t minimapHeight = 0;
    std::int32_t kind = kKindGame;
    std::int32_t weatherKind = kWeatherRain;
    std::int32_t caveFlag = 0;
    std::uint8_t restrictFlag = 0;
    float restrictX = 0.0f;
    float restrictY = 0.0f;
    float restrictRadius = 0.0f;
    std::uint8_t cageFlag = 0;
    std::vector<CMapArea> exits;
};

class CWorldMapList {
public:
    static constexpr const char* kMapListEntry = "map.txt";
    static constexpr const char* kNetworkMapListEntry = "map-LMP.txt";

    // "map.txt", then "map-LMP.txt"; the result of the second.
    bool Load(CTextManager& texts);
    // Reads one map list entry into the list. False, with nothing changed,
    // only when the entry cannot be opened. Names stay text here: whoever
    // makes a path of one checks it as a plain name.
    bool ParseFile(CTextManager& texts, const char* entryName);

    // The first record whose name equals `name` exactly, letter case included;
    // null when there is none.
    const CWorldZoneRecord* FindZone(const std::string& name) const;
    const CWorldThalmRecord* FindThalm(const std::string& name) const;
    // Index of FindZone's record, -1 when there is none.
    std::int32_t FindZoneIndex(const std::string& name) const;

    std::size_t GetZoneCount() const { return zones_.size(); }
    // Null for an index outside the list.
    const CWorldZoneRecord* GetZone(std::size_t index) const;
    std::size_t GetThalmCount() const { return thalms_.size(); }
    const CWorldThalmRecord* GetThalm(std::size_t index) const;

private:
    std::deque<CWorldThalmRecord> thalms_;
    std::deque<CWorldZoneRecord> zones_;
};

// The program's one campaign map list.
CWorldMapList& GetWorldMapList();

// How the list reads a number word: from the word's start, as a decimal
// integer or floating-point number; a word that does not begin with one, and
// a number that does not fit the field (outside int32, "1e999"), give 0.
std::int32_t MapListInteger(const std::string& word);
float MapListFloat(const std::string& word);
