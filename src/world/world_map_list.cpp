/*
 * Reads two text entries into one table of zones and one of thalms, and answers lookups by name or
 * index. The first word of a record line picks a branch, which takes its own data lines and fills
 * the current zone or that zone's current exit, so the order of records decides what they amend.
 * Numbers go through tolerant readers that turn unusable text into 0 instead of stopping the load.
 * Lookups see only what loading has added so far.
 */
#include "world/world_map_list.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/text_manager.h"
#include "platform/ascii.h"

namespace {

using Words = std::vector<std::string>;

// Where the number of a word starts after an optional sign; null when the
// word does not begin with a number.
const char* NumberStart(const std::string& word, bool& negative) {
    const char* p = word.c_str();
    negative = false;
    // The sign is taken off here because std::from_chars accepts no leading plus. Only one is
    // allowed: "-.5" gives a pointer to ".5" with negative set, while "+-5" gives null.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const bool digit = *p >= '0' && *p <= '9';
    const bool pointDigit = *p == '.' && p[1] >= '0' && p[1] <= '9';
    return digit || pointDigit ? p : nullptr;
}

float Radians(const std::string& degrees) {
    // Computed in double and narrowed once at the end; "90" becomes about 1.5708, and a word that
    // is no number becomes 0.
    return static_cast<float>(static_cast<double>(MapListFloat(degrees)) * std::numbers::pi / 180.0);
}

// Zone kinds are compared without regard to letter case; any other word is a game zone.
std::int32_t ZoneKind(const std::string& word) {
    if (AsciiEqualNoCase(word, "edge"))
        return CWorldZoneRecord::kKindEdge;
    if (AsciiEqualNoCase(word, "brief"))
        return CWorldZoneRecord::kKindBrief;
    return CWorldZoneRecord::kKindGame;
}

std::int32_t WeatherKind(const std::string& word) {
    // Unlike zone kinds, these words must match in exact case; any other word, "Snow" included,
    // means rain.
    if (word == "none")
        return CWorldZoneRecord::kWeatherNone;
    if (word == "snow")
        return CWorldZoneRecord::kWeatherSnow;
    if (word == "tornado")
        return CWorldZoneRecord::kWeatherTornado;
    return CWorldZoneRecord::kWeatherRain;
}

// Reads the rectangle x0 y0 x1 y1 from the first four words.
void ReadRectangle(const Words& words, float (&out)[4]) {
    // Callers must have checked that there are at least four words.
    for (int i = 0; i < 4; ++i)
        out[i] = MapListFloat(words[static_cast<std::size_t>(i)]);
}

} // namespace

std::int32_t MapListInteger(const std::string& word) {
    bool negative = false;
    const char* p = NumberStart(word, negative);
    // A word such as ".5" has no integer part and counts as 0.
    if (!p || *p == '.')
        return 0;
    // Held in 64 bits because the sign is applied after parsing: the digits of "-2147483648"
    // exceed the 32-bit maximum until negated.
    std::int64_t value = 0;
    // Parsing stops at the first character that is no digit, so "12abc" gives 12 and "1.7" gives
    // 1.
    const auto result = std::from_chars(p, word.c_str() + word.size(), value);
    if (result.ec != std::errc())
        return 0;
    if (negative)
        value = -value;
    // Out-of-range values become 0 and are not clamped: "2147483648" gives 0.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

float MapListFloat(const std::string& word) {
    bool negative = false;
    const char* p = NumberStart(word, negative);
    if (!p)
        return 0.0f;
    double value = 0.0;
    const auto result = std::from_chars(p, word.c_str() + word.size(), value, std::chars_format::general);
    // The range is checked before narrowing, since converting a double beyond float's range is
    // undefined. "1e3" gives 1000, but "1e40" gives 0.
    if (result.ec != std::errc() || !std::isfinite(value) ||
        std::fabs(value) > std::numeric_limits<float>::max())
        return 0.0f;
    return static_cast<float>(negative ? -value : value);
}

bool CWorldMapList::Load(CTextManager& texts) {
    // The network list comes second, so its zones get the higher indices. Nothing is cleared
    // first: loading again appends. The result reports only whether the second entry opened.
    ParseFile(texts, kMapListEntry);
    return ParseFile(texts, kNetworkMapListEntry);
}

bool CWorldMapList::ParseFile(CTextManager& texts, const char* entryName) {
    if (!texts.OpenEntry(entryName)) {
        texts.CloseEntry();
        return false;
    }
    // Record lines before the file's first "#zone" amend the last zone read
    // by an earlier file.
    CWorldZoneRecord* zone = zones_.empty() ? nullptr : &zones_.back();
    // Starts null even when a zone is carried over, so exit records before this file's first
    // "#exit" are skipped.
    CMapArea* exit = nullptr;

    Words words;
    Words data;
    // One data line, consumed whatever it holds; no words at the end of the entry.
    auto readData = [&]() -> const Words& {
        // The returned reference is to one shared buffer that the next call overwrites, so a
        // branch must finish with a line before reading another.
        if (!texts.ReadLineWords(data, true))
            data.clear();
        return data;
    };

    while (texts.FindRecord(nullptr)) {
        texts.ReadLineWords(words, true);
        if (words.empty())
            continue;
        const std::string& key = words[0];
        if (key == "#thalm") {
            if (words.size() < 2)
                continue;
            CWorldThalmRecord& thalm = thalms_.emplace_back();
            thalm.name = words[1];
            // Every figure slot takes one line; a blank line leaves an empty name and keeps the
            // later slots aligned.
            for (std::string& figure : thalm.figureNames) {
                const Words& line = readData();
                figure = line.empty() ? std::string() : line[0];
            }
        } else if (key == "#zone") {
            if (words.size() < 4)
                continue;
            const auto index = static_cast<std::int32_t>(zones_.size());
            // Adding a zone may move the stored records, so the pointer is taken afresh here and
            // no older one is used afterwards.
            zone = &zones_.emplace_back();
            // Without this, exit records of the new zone would change the last exit of the
            // previous one.
            exit = nullptr;
            zone->zoneName = words[1];
            zone->thalmName = words[2];
            zone->kind = ZoneKind(words[3]);
            // The zone joins the first thalm of that name read so far; a thalm that comes later in
            // the lists does not pick it up.
            for (CWorldThalmRecord& thalm : thalms_) {
                if (thalm.name == words[2]) {
                    thalm.zones.push_back(index);
                    break;
                }
            }
        } else if (!zone) {
            // The branches below dereference the zone, so this test must stay ahead of them;
            // "#thalm" and "#zone" are handled above because they need none.
            continue;
        } else if (key == "#res") {
            const Words& line = readData();
            if (line.size() >= 2) {
                zone->mapName = line[0];
                zone->objectFileName = line[1];
            }
        } else if (key == "#camera") {
            const Words& line = readData();
            if (!line.empty())
                zone->cameraName = line[0];
        } else if (key == "#maps") {
            // The size words are used up before the pictures line is read into the same buffer.
            // Both lines are consumed even if one is too short to use.
            const Words& size = readData();
            if (size.size() >= 2) {
                zone->minimapWidth = MapListInteger(size[0]);
                zone->minimapHeight = MapListInteger(size[1]);
            }
            const Words& pictures = readData();
            if (pictures.size() >= 2) {
                zone->minimapPicture = pictures[0];
                zone->secondPictureName = pictures[1];
            }
        } else if (key == "#figure") {
            const Words& line = readData();
            if (!line.empty())
                zone->figureName = line[0];
        } else if (key == "#weather") {
            const Words& line = readData();
            if (!line.empty())
                zone->weatherKind = WeatherKind(line[0]);
        } else if (key == "#cage") {
            zone->cageFlag = 1;
        } else if (key == "#restrict") {
            const Words& line = readData();
            // A line with fewer than three words leaves the restriction as it was, flag included.
            if (line.size() >= 3) {
                zone->restrictFlag = 1;
                zone->restrictX = MapListFloat(line[0]);
                zone->restrictY = MapListFloat(line[1]);
                zone->restrictRadius = MapListFloat(line[2]);
            }
        } else if (key == "#sky") {
            const Words& line = readData();
            if (!line.empty())
                zone->caveFlag = line[0] == "cave" ? 1 : 0;
        } else if (key == "#exit") {
            exit = &zone->exits.emplace_back();
            const Words& line = readData();
            if (line.size() >= 2) {
                exit->name = line[0];
                // The file counts entrances from 1; a number whose index does not fit gives 0.
                const std::int64_t entrance = static_cast<std::int64_t>(MapListInteger(line[1])) - 1;
                exit->entrance = entrance < std::numeric_limits<std::int32_t>::min()
                                     ? -1
                                     : static_cast<std::int32_t>(entrance);
            }
        } else if (!exit) {
            // Guards the exit branches below in the same way: they apply to the latest "#exit" of
            // the current zone.
            continue;
        } else if (key == "#deploy") {
            const Words& line = readData();
            if (line.size() >= 4) {
                ReadRectangle(line, exit->deploy);
                // The deploy rectangle also serves as the area until a "#remove" record replaces
                // it, so the later of the two records sets both area and rotation.
                ReadRectangle(line, exit->area);
                exit->rotation = line.size() >= 5 ? Radians(line[4]) : 0.0f;
            }
        } else if (key == "#remove") {
            const Words& line = readData();
            if (line.size() >= 4) {
                ReadRectangle(line, exit->area);
                exit->rotation = line.size() >= 5 ? Radians(line[4]) : 0.0f;
            }
        } else if (key == "#passtime") {
            const Words& line = readData();
            if (!line.empty())
                exit->passTime = MapListFloat(line[0]);
        } else if (key == "#view") {
            const Words& line = readData();
            // A blank line resets the angle to 0, whereas a blank "#passtime" line keeps the
            // earlier value.
            exit->viewAngle = line.empty() ? 0.0f : Radians(line[0]);
        } else if (key == "#deployangle") {
            const Words& line = readData();
            // Set even when the line is blank, which then means an explicit angle of 0.
            exit->deployAngleFlag = 1;
            exit->deployAngle = line.empty() ? 0.0f : Radians(line[0]);
        }
    }
    texts.CloseEntry();
    return true;
}

const CWorldZoneRecord* CWorldMapList::FindZone(const std::string& name) const {
    const std::int32_t index = FindZoneIndex(name);
    // The pointer leads into the list's own storage; the caller must not delete it or keep it
    // across another load.
    return index < 0 ? nullptr : &zones_[static_cast<std::size_t>(index)];
}

std::int32_t CWorldMapList::FindZoneIndex(const std::string& name) const {
    // Names match in exact case, and the earliest of several equal names wins.
    for (std::size_t i = 0; i < zones_.size(); ++i)
        if (zones_[i].zoneName == name)
            return static_cast<std::int32_t>(i);
    return -1;
}

const CWorldThalmRecord* CWorldMapList::FindThalm(const std::string& name) const {
    for (const CWorldThalmRecord& thalm : thalms_)
        if (thalm.name == name)
            return &thalm;
    return nullptr;
}

const CWorldZoneRecord* CWorldMapList::GetZone(std::size_t index) const {
    // The index is unsigned, so a -1 from FindZoneIndex turns into a huge value and gives null
    // here.
    return index < zones_.size() ? &zones_[index] : nullptr;
}

const CWorldThalmRecord* CWorldMapList::GetThalm(std::size_t index) const {
    return index < thalms_.size() ? &thalms_[index] : nullptr;
}

CWorldMapList& GetWorldMapList() {
    // Made on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit. It is empty until Load is called.
    static CWorldMapList* list = new CWorldMapList();
    return *list;
}
