/*
 * Builds campaign map lists as text, one call per keyword, and supplies two sample lists. The
 * methods append through Line to a single string and return the writer, so calls chain and their
 * order is the order of the file. The writer does not track which zone is open: a zone's records
 * must be called after its Zone and before the next one. Names and numbers are not checked, so a
 * caller can also produce damaged lists.
 */
#include "writers/map_list_writer.h"
#include "writers/sample_zone.h"

#include <cstdio>

namespace writers {

namespace {

// Nine significant digits let any finite float be read back exactly, while short values stay
// short: 64 gives "64", 2.5 gives "2.5" and 0.1f gives "0.100000001".
std::string Number(float v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

std::string Numbers(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) {
        // Number does not return an empty string, so `out` is empty only before the first value
        // and no space leads the line.
        if (!out.empty())
            out += ' ';
        out += Number(v);
    }
    return out;
}

} // namespace

// The one place where text_ grows, so each line gets its CR LF here. Text passed in should not
// carry a line end of its own, or it becomes more than one line.
MapListWriter& MapListWriter::Line(const std::string& text) {
    text_ += text;
    text_ += "\r\n";
    return *this;
}

MapListWriter& MapListWriter::Keyword(const std::string& keyword, const std::string& data) {
    return Line(keyword).Line(data);
}

// Writes as many figure lines as it is given. The five that the record calls for are up to the
// caller.
MapListWriter& MapListWriter::Thalm(const std::string& name, const std::vector<std::string>& figures) {
    Line("#thalm " + name);
    for (const std::string& figure : figures)
        Line(figure);
    return *this;
}

// The three words share the keyword's own line, unlike records built with Keyword. Nothing is
// quoted, so a space inside a name would shift the words after it.
MapListWriter& MapListWriter::Zone(const std::string& name, const std::string& thalm,
                                   const std::string& kind) {
    return Line("#zone " + name + " " + thalm + " " + kind);
}

MapListWriter& MapListWriter::Res(const std::string& map, const std::string& objects) {
    return Keyword("#res", map + " " + objects);
}

MapListWriter& MapListWriter::Camera(const std::string& name) {
    return Keyword("#camera", name);
}

// Has two data lines, the size and then the pictures, which is why it does not use Keyword.
MapListWriter& MapListWriter::Maps(int width, int height, const std::string& picture,
                                   const std::string& secondPicture) {
    return Line("#maps")
        .Line(std::to_string(width) + " " + std::to_string(height))
        .Line(picture + " " + secondPicture);
}

MapListWriter& MapListWriter::Figure(const std::string& name) {
    return Keyword("#figure", name);
}

MapListWriter& MapListWriter::Weather(const std::string& word) {
    return Keyword("#weather", word);
}

// A bare keyword: the next line is already another record.
MapListWriter& MapListWriter::Cage() {
    return Line("#cage");
}

MapListWriter& MapListWriter::Restrict(float x, float y, float radius) {
    return Keyword("#restrict", Numbers({x, y, radius}));
}

MapListWriter& MapListWriter::Sky(const std::string& word) {
    return Keyword("#sky", word);
}

// A tab parts the two values here, where the other records use a space. The entrance is written as
// given, so the caller passes the count from 1.
MapListWriter& MapListWriter::Exit(const std::string& target, int entrance) {
    return Keyword("#exit", target + "\t" + std::to_string(entrance));
}

MapListWriter& MapListWriter::Deploy(float x0, float y0, float x1, float y1) {
    return Keyword("#deploy", Numbers({x0, y0, x1, y1}));
}

// The angle is a fifth number on the data line. The overload without it writes four numbers rather
// than an angle of 0, so a reader can tell the two forms apart. Remove works the same way.
MapListWriter& MapListWriter::Deploy(float x0, float y0, float x1, float y1, float degrees) {
    return Keyword("#deploy", Numbers({x0, y0, x1, y1, degrees}));
}

MapListWriter& MapListWriter::Remove(float x0, float y0, float x1, float y1) {
    return Keyword("#remove", Numbers({x0, y0, x1, y1}));
}

MapListWriter& MapListWriter::Remove(float x0, float y0, float x1, float y1, float degrees) {
    return Keyword("#remove", Numbers({x0, y0, x1, y1, degrees}));
}

MapListWriter& MapListWriter::PassTime(float value) {
    return Keyword("#passtime", Number(value));
}

MapListWriter& MapListWriter::View(float degrees) {
    return Keyword("#view", Number(degrees));
}

MapListWriter& MapListWriter::DeployAngle(float degrees) {
    return Keyword("#deployangle", Number(degrees));
}

// Greenfold and Stonewatch name each other in their exits, so renaming one zone means changing the
// other's Exit too. The blank lines between zones are only Line calls with empty text.
std::string SampleMapList() {
    MapListWriter w;
    w.Comment("Sample campaign: one island, two game zones joined by exits, a briefing zone, the first zone.")
        .Thalm("Ardan", {"ardan_isle", "ardan_sea", "ardan_mark", "ardan_route", "ardan_label"})
        .Line("")
        .Zone("Greenfold", "Ardan", "game")
        .Res(kSampleZoneMap, kSampleZoneMap)
        .Camera("greenfold_cam")
        .Maps(8, 8, "greenfold_mini", "greenfold_big")
        .Figure("greenfold_fig")
        .Weather("rain")
        .Restrict(64.0f, 64.0f, 90.0f)
        .Exit("Stonewatch", 1)
        .Deploy(104.0f, 56.0f, 114.0f, 72.0f)
        .Remove(116.0f, 52.0f, 128.0f, 76.0f, 15.0f)
        .PassTime(2.5f)
        .View(90.0f)
        .DeployAngle(180.0f)
        .Line("")
        .Zone("Stonewatch", "Ardan", "game")
        .Res("stonewatch", "stonewatch")
        .Maps(4, 4, "stonewatch_mini", "stonewatch_big")
        .Weather("snow")
        .Sky("cave")
        .Cage()
        .Exit("Greenfold", 1)
        .Deploy(16.0f, 60.0f, 26.0f, 76.0f)
        .Remove(0.0f, 56.0f, 12.0f, 80.0f)
        .PassTime(2.5f)
        .View(270.0f)
        .Line("")
        .Zone("Briefing", "Ardan", "brief")
        .Weather("none")
        .Line("")
        // A new game starts in "gz1g", the campaign's first zone: here the
        // sample zone's ground.
        .Zone("gz1g", "Ardan", "game")
        .Res(kSampleZoneMap, kSampleZoneMap)
        .Camera("greenfold_cam")
        .Maps(8, 8, "greenfold_mini", "greenfold_big")
        .Weather("none");
    // Text gives a reference into the local writer; returning by value copies the string before
    // the writer is destroyed.
    return w.Text();
}

// The first Weather call stands before any Zone on purpose: read after SampleMapList, it falls to
// that list's last zone, "gz1g". Its word, "none", is the one "gz1g" already has, so the weather
// stays as it was. Adding a zone at the end of the first list would redirect this record to the
// new zone.
std::string SampleNetworkMapList() {
    MapListWriter w;
    w.Comment("Network campaign additions: the last zone keeps its weather; the first multiplayer zone.")
        .Weather("none")
        .Line("")
        .Zone("bz1mpg", "Ardan", "game")
        .Res(kSampleZoneMap, kSampleZoneMap)
        .Weather("none")
        // Players arrive among the villagers, who wake around them.
        .Exit("Greenfold", 1)
        .Deploy(50.0f, 58.0f, 56.0f, 64.0f)
        .Remove(0.0f, 0.0f, 8.0f, 8.0f);
    return w.Text();
}

} // namespace writers
