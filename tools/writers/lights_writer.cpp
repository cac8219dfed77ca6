/*
 * Formats colours by the hour as INI text and writes that text to disk. LightsText joins three
 * sections in a fixed order, WriteLightsFile stores the result, and WriteSampleLights runs both
 * sample sets through them.
 */
#include "writers/lights_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace lightswriter {

namespace {

void Section(std::string& out, const char* name, const HourColours& colours) {
    out += "[";
    out += name;
    out += "]\n";
    // Hour 7 with {230, 190, 150} becomes "hour07=230,190,150". An empty map leaves just the
    // section's heading.
    for (const auto& [hour, c] : colours) {
        char line[64];
        std::snprintf(line, sizeof line, "hour%02d=%d,%d,%d\n", hour, c[0], c[1], c[2]);
        out += line;
    }
}

} // namespace

std::string LightsText(const Lights& lights) {
    std::string out;
    Section(out, "sunlight", lights.sunlight);
    Section(out, "ambient", lights.ambient);
    Section(out, "sky", lights.sky);
    return out;
}

bool WriteLightsFile(const std::string& path, const Lights& lights) {
    // Binary mode keeps the line ends as a bare "\n" on Windows too.
    std::ofstream file(path, std::ios::binary);
    file << LightsText(lights);
    return static_cast<bool>(file);
}

Lights SampleIslandLights() {
    Lights l;
    l.sunlight = {{0, {40, 50, 90}}, {5, {60, 60, 100}}, {7, {230, 190, 150}}, {12, {255, 250, 240}},
                  {18, {240, 170, 120}}, {21, {60, 60, 110}}, {23, {40, 50, 90}}};
    l.ambient = {{0, {30, 35, 60}}, {7, {90, 80, 70}}, {11, {110, 110, 105}}, {12, {0, 0, 0}},
                 {13, {110, 110, 105}}, {19, {80, 70, 70}}, {23, {30, 35, 60}}};
    l.sky = {{0, {10, 15, 40}}, {6, {120, 140, 190}}, {12, {150, 190, 235}}, {19, {200, 140, 110}},
             {23, {10, 15, 40}}};
    return l;
}

Lights SampleCaveLights() {
    Lights l;
    l.sunlight = {{0, {150, 110, 70}}};
    l.ambient = {{0, {60, 50, 40}}};
    l.sky = {{0, {0, 0, 0}}};
    return l;
}

} // namespace lightswriter

namespace lightswriter {
bool WriteSampleLights(const std::string& root) {
    const std::string folder = root + "/config";
    std::error_code ec;
    // With an error code the call does not throw on a file system error. A folder that could not
    // be made shows up below, when the file fails to open.
    std::filesystem::create_directories(folder, ec);
    // The cave file is tried only once the island file has succeeded.
    return WriteLightsFile(folder + "/LightsTolvar.ini", SampleIslandLights()) &&
           WriteLightsFile(folder + "/LightsCaveTolvar.ini", SampleCaveLights());
}
} // namespace lightswriter
