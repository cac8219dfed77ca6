// Server text commands and party variables as a peer or a mission script may
// send them: any bytes, one command per line; a line starting with '=' names
// a party variable set to 1.0, one starting with '~' a variable set to 0.5.
// A recording screen on top checks what reaches it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/interface3d.h"

namespace {

class RecordingScreen : public CInterfaceScreen {
public:
    explicit RecordingScreen(CInterface3D& owner) : CInterfaceScreen(&owner) {}
    void Init() override {}
    void Release() override {}
    void OnMessage(int /*number*/, int kind, const char* text) override {
        if ((kind != 42 && kind != 43) || text == nullptr || *text == '\0' ||
            std::string(text).find(' ') != std::string::npos)
            __builtin_trap();
    }
    void OnBriefing(const std::string& name) override {
        if (name.empty() || name.find(' ') != std::string::npos)
            __builtin_trap();
    }
    void OnScriptVariable(const std::string& name, float /*value*/) override { lastVariable = name; }
    std::string lastVariable;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16))
        return 0;
    CInterface3D ui;
    auto screen = std::make_unique<RecordingScreen>(ui);
    RecordingScreen* top = screen.get();
    ui.SetScreen(std::move(screen));
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        if (!line.empty() && (line[0] == '=' || line[0] == '~')) {
            const std::string name = line.substr(1);
            const std::string before = ui.objectivePart;
            ui.OnScriptVariable(name, line[0] == '=' ? 1.0f : 0.5f);
            if (top->lastVariable != name)
                __builtin_trap();
            if (ui.objectivePart != before && (line[0] != '=' || ui.objectivePart.empty() ||
                                               ui.objectivePart.find('.') != std::string::npos))
                __builtin_trap();
        } else {
            ui.OnServerText(line.c_str());
        }
        start = end + 1;
    }
    if (ui.GetTopScreen() != top)
        __builtin_trap();
    return 0;
}
