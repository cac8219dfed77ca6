// Writes a few console sessions for the console fuzz target.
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
        Save(folder + "public", "console l\nfps on\nrate 100\nlocalrate 999999\nkick \"Bob\"\nlastfps\n");
    ok = Save(folder + "developer",
              "help\nfilter net on\nfilter\ndebuginfo rt\nhistory 10\nshow fps 1\ngive 0 money 5\n") &&
         ok;
    ok =
        Save(folder + "days", "days 25011978 01072000\ndays 31021999 01032000\ndays 1 2\nnet time 1\n") && ok;
    ok = Save(folder + "script", "@Say \"hello world\"\n#GetVar x\n$Name\nlistvar 0 out.txt\n") && ok;
    return ok ? 0 : 1;
}
