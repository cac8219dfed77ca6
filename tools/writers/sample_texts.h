// The text packs of the sample data set: "texts.res" and "textsLmp.res",
// which every game opens from the resources folder at start-up.
#pragma once

#include <string>

namespace textwriter {

// Writes both packs into `resourcesFolder` (created when missing). Throws
// std::runtime_error when a file cannot be written.
void WriteSampleTextPacks(const std::string& resourcesFolder);

} // namespace textwriter
