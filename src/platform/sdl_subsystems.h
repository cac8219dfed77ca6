// SDL's video, OpenGL and audio parts, brought up once and kept for the life
// of the process.
//
// SDL unloads the GL library, and with it the system's GL driver, whenever the
// last GL window goes or the video subsystem is quit; a probe followed by the
// real window would load and unload the whole driver each time, and whatever the
// driver keeps until exit would be left pointing into unmapped code. Audio
// drivers are loaded the same way. Keeping one reference of our own on each
// makes every later window, context and audio device reuse the loaded driver.
#pragma once

#include <string>

namespace platform {

// The video subsystem and the OpenGL library; false with SDL's reason when
// either cannot be had. Safe to call from any code path, any number of times.
bool EnsureVideoAndGl(std::string* error = nullptr);

// The audio subsystem; false when there is none.
bool EnsureAudio();

} // namespace platform
