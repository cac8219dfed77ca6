// Campaign map list texts ("map.txt"): record lines and their data lines,
// each ended by CR LF, built one call per keyword.
#pragma once

#include <string>
#include <vector>

namespace writers {

class MapListWriter {
public:
    // Any line as given (comments, blank lines, damaged records).
    MapListWriter& Line(const std::string& text);
    MapListWriter& Comment(const std::string& text) { return Line("## " + text); }
    // "#thalm name" and the first word of the five lines after it.
    MapListWriter& Thalm(const std::string& name, const std::vector<std::string>& figures);
    MapListWriter& Zone(const std::string& name, const std::string& thalm, const std::string& kind);
    MapListWriter& Res(const std::string& map, const std::string& objects);
    MapListWriter& Camera(const std::string& name);
    MapListWriter& Maps(int width, int height, const std::string& picture, const std::string& secondPicture);
    MapListWriter& Figure(const std::string& name);
    MapListWriter& Weather(const std::string& word);
    MapListWriter& Cage();
    MapListWriter& Restrict(float x, float y, float radius);
    MapListWriter& Sky(const std::string& word);
    // `entrance` as the file counts it, from 1.
    MapListWriter& Exit(const std::string& target, int entrance);
    MapListWriter& Deploy(float x0, float y0, float x1, float y1);
    MapListWriter& Deploy(float x0, float y0, float x1, float y1, float degrees);
    MapListWriter& Remove(float x0, float y0, float x1, float y1);
    MapListWriter& Remove(float x0, float y0, float x1, float y1, float degrees);
    MapListWriter& PassTime(float value);
    MapListWriter& View(float degrees);
    MapListWriter& DeployAngle(float degrees);
    // A keyword line followed by one data line.
    MapListWriter& Keyword(const std::string& keyword, const std::string& data);

    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The sample campaign: the island "Ardan" with the game zones "Greenfold" and
// "Stonewatch", joined by exits both ways, and the briefing zone "Briefing".
std::string SampleMapList();
// The second list, read after the first: it amends the last zone of the first
// and adds the first multiplayer zone "bz1mpg" (the sample terrain and
// objects; its own object file joins them when it is hosted).
std::string SampleNetworkMapList();

} // namespace writers
