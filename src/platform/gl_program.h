#pragma once

#include <epoxy/gl.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace platform {

// Compiles one shader stage; 0 on failure, with the driver's log in *log
// when given.
GLuint CompileShader(GLenum kind, const char* source, std::string* log = nullptr);

// Compiles and links a vertex and a fragment stage into a program, binding the
// named attributes to their locations first; 0 on failure (the stages are
// deleted either way), with the driver's log in *log when given.
GLuint LinkProgram(const char* vertex, const char* fragment, std::string* log = nullptr,
                   std::initializer_list<std::pair<GLuint, const char*>> attributes = {});

// The fragment stage of pictures drawn with a cut-out: texels with alpha below
// one half are left out, the rest drawn opaque. It samples "picture" at "uv".
extern const char* const kCutOutFragmentShader;

} // namespace platform
