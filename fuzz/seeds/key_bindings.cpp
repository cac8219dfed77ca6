// Writes a few keyboard.ini texts for the key-binding fuzz target.
#include <cstdio>
#include <string>

namespace {

bool Save(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 1;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok =
        Save(folder + "plain", "SPACE pause\nW camera_up\nS camera_down\nA camera_left\nD camera_right\n");
    ok = Save(folder + "crlf", "F1 spell1\r\nF2 spell2\r\nHOME camera_norm\r\nKP_SLASH select_all\r\n") && ok;
    ok = Save(folder + "odd", "q\n\n  Q   walk extra\nESC pause\nTAB fly\n+ tutorial_script\n\\ w_minimap") &&
         ok;
    return ok ? 0 : 1;
}
