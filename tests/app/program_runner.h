// Starts the built game as a child process headless on data the sample-data
// builder writes, and waits for it to end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace programrunner {

namespace fs = std::filesystem;

// The build folder: the tests live in its "tests" folder.
inline fs::path BuildRoot() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// Starts a program in a folder with extra environment values (they replace
// inherited ones of the same name), its standard error into `errors` when
// given. The child's id, or -1.
inline pid_t StartProgram(const std::vector<std::string>& argv, const fs::path& folder,
                          const std::vector<std::string>& env, const fs::path& errors = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& value : env)
            replaced = replaced || value.rfind(name, 0) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    for (const std::string& value : env)
        environment.push_back(value);
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(120);
        if (!errors.empty()) {
            int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0)
                _exit(122);
            close(fd);
        }
        execve(args[0], args.data(), envp.data());
        _exit(121);
    }
    return pid;
}

// The exit status of a started program, or -1000 when it had to be killed
// after the time limit (-2000 when it never started).
inline int WaitForProgram(pid_t pid, int seconds) {
    if (pid < 0)
        return -2000;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3000 - WTERMSIG(status);
}

inline int RunProgram(const std::vector<std::string>& argv, const fs::path& folder,
                      const std::vector<std::string>& env, int seconds, const fs::path& errors = {}) {
    return WaitForProgram(StartProgram(argv, folder, env, errors), seconds);
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The headless environment of a run on `data` with the test input script.
inline std::vector<std::string> HeadlessEnvironment(const fs::path& data, const std::string& input) {
    // The OpenGL driver is unloaded at exit, so its leftovers cannot be
    // told from ours there; the unit tests look for our leaks.
    return {"SDL_VIDEODRIVER=offscreen",
            "SDL_AUDIODRIVER=dummy",
            "LIBGL_ALWAYS_SOFTWARE=1",
            "GALLIUM_DRIVER=llvmpipe",
            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0",
            "MORVAITH_CONFIG_HOME=" + (data / "settings").string(),
            "XDG_RUNTIME_DIR=" + data.string(),
            "MORVAITH_TEST_INPUT=" + input};
}

} // namespace programrunner
