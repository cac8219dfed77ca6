// Lights files: the sunlight, ambient and sky colours of a terrain set by the
// hour, as INI text ("[sunlight]" then "hourHH=r,g,b" lines, likewise
// "[ambient]" and "[sky]").
#pragma once

#include <array>
#include <map>
#include <string>

namespace lightswriter {

using Colour = std::array<int, 3>;
// Hour -> colour, written in hour order.
using HourColours = std::map<int, Colour>;

struct Lights {
    HourColours sunlight;
    HourColours ambient;
    HourColours sky;
};

std::string LightsText(const Lights& lights);
// Writes the text to the path; false when it cannot be written.
bool WriteLightsFile(const std::string& path, const Lights& lights);

// The sample island: a dark blue night, a warm morning and evening, a white
// noon; the ambient is black at noon so that it follows the sun there.
Lights SampleIslandLights();
// The sample cave: one dim torch-lit colour.
Lights SampleCaveLights();

} // namespace lightswriter

namespace lightswriter {
// The sample data's lights files in <root>/config: "LightsTolvar.ini" for
// the island and "LightsCaveTolvar.ini" for caves.
bool WriteSampleLights(const std::string& root);
} // namespace lightswriter
