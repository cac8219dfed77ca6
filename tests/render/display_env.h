// Headless display for the tests: the offscreen video driver with the software
// OpenGL renderer, unless the environment already chose.
#pragma once

#include <cstdlib>
#include <dlfcn.h>

#include <gtest/gtest.h>

// The system's OpenGL driver and SDL keep allocations until the process ends;
// they are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\nleak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:libgallium\nleak:_dri.so\nleak:"
           "libLLVM\n"
           "leak:libglapi\nleak:libdrm\n";
}

class HeadlessDisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        // One drawing thread: no rasterizer threads per core, none left
        // running when the leak checker stops the process at its exit.
        setenv("LP_NUM_THREADS", "0", 0);
        // Keep the OpenGL driver loaded for the whole run: its allocations stay
        // reachable instead of turning into leaks of an unloaded module.
        for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "libGLX_mesa.so.0",
                                "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
};
