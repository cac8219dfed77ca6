// Data of the interface's controls: the picture "Scrollbar" (track, thumb and
// arrow on a 256 x 256 picture) and the credits pack "outro.res" with two
// Rich Text pages and the page list "credits.scr".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/res_writer.h"

namespace writers {

// 0xAARRGGBB pixels, rows from the top: the track (8, 4)-(32, 252), the thumb
// (40, 8)-(80, 120) and the arrow (40, 128)-(80, 176) pointing down; the
// rest transparent.
std::vector<std::uint32_t> ScrollbarPixels();
// "Scrollbar.mmp" for a texture pack.
void AddControlPictures(reswriter::ResPackWriter& textures);

// The two credits pages: the first bold, centred and coloured with a font
// table; the second plain and justified with escapes and a Unicode character.
std::string SampleCreditsPage(int page);
// "credits.scr": one line per page ("#scroll" or "#still", duration in ticks,
// page name, title).
std::string SampleCreditsScript();
// Writes "outro.res" into the folder (created when missing). Throws
// std::runtime_error when it cannot be written.
void WriteOutroPack(const std::string& resourcesFolder);

} // namespace writers
