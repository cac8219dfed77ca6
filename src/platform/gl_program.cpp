/*
 * Builds OpenGL programs from shader source text and holds the source of one ready fragment stage.
 * LinkProgram sends both stages through CompileShader, then binds attributes, links and hands the
 * program to the caller, who owns it. A GL context must be current on the calling thread, and each
 * failure path deletes the shader or program objects made so far before returning 0.
 */
#include "platform/gl_program.h"

namespace platform {

const char* const kCutOutFragmentShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D picture;
out vec4 colour;
void main() {
    vec4 c = texture(picture, uv);
    if (c.a < 0.5)
        discard;
    colour = vec4(c.rgb, 1.0);
}
)";

GLuint CompileShader(GLenum kind, const char* source, std::string* log) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (log) {
            char buffer[2048] = {};
            glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
            *log = buffer;
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkProgram(const char* vertex, const char* fragment, std::string* log,
                   std::initializer_list<std::pair<GLuint, const char*>> attributes) {
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex, log);
    if (!vs)
        return 0;
    const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment, log);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Attribute bindings take effect only at the next link, so this loop must stay ahead of
    // glLinkProgram.
    for (const auto& [location, name] : attributes)
        glBindAttribLocation(program, location, name);
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here; GL frees them once the program lets go
    // of them.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (log) {
            char buffer[2048] = {};
            glGetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
            *log = buffer;
        }
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace platform
