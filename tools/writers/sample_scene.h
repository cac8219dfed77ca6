// The sample campaign's scene: a small well (a stone ring with a roof above
// it) shown by the display-only unit of the first zone, with its material
// description fitting both textures into one atlas.
#pragma once

#include <string>

#include "writers/amf_writer.h"

namespace writers {

// The model name of the sample zone's display-only unit.
inline constexpr const char* kSampleSceneName = "well.amf";

amfwriter::Scene SampleScene();
// Writes "<folder>/scenes/well.amf" and "<folder>/Ini's/well.reg".
void WriteSampleScene(const std::string& folder);

} // namespace writers
