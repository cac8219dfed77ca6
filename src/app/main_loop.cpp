// The main loop: one message or one frame per pass, both worlds advanced in
// 55 ms ticks, the client's speed adapted to the server ticks waiting on it.
#include <algorithm>
#include <cmath>

#include "services/log_channels.h"
#include "app/shell.h"

LoopState& GetLoopState() {
    static LoopState state;
    return state;
}

// The balance d is the number of waiting server ticks less the part of a tick already begun. From
// 0 to 1 the client keeps normal speed; below it slows, above it hurries. Four ticks at factor 0
// give 0.9 + 0.1 * 2 = 1.1; none at factor 0.5 gives exp(-0.05), about 0.95. The balance handed
// back is the raw d, not the clamped speed.
float ComputeClientSpeed(int bufferedTicks, float factor, float* balance) {
    float d = static_cast<float>(bufferedTicks) - factor;
    if (balance)
        *balance = d;
    float speed = 1.0f;
    if (d < 0.0f)
        speed = std::exp(0.1f * d);
    else if (d > 1.0f)
        speed = 0.9f + 0.1f * std::sqrt(d);
    return std::clamp(speed, 0.1f, 10.0f);
}

void RunFrame(std::uint32_t elapsed) {
    ShellSystems& sys = GetShellSystems();
    LoopState& st = GetLoopState();
    IShellWorlds& worlds = *sys.worlds;

    if (worlds.IsServerLinkLost()) {
        if (worlds.IsNetworkGame())
            worlds.ResetClientSession();
        else
            worlds.QuitNetworkGame();
    }
    // The difference is unsigned, so a clock 10 ms back arrives as 4294967286. This test must come
    // before the cap below, which would turn it into five full ticks.
    if (elapsed > 0x80000000u)
        elapsed = 0; // the clock stepped back
    worlds.NetworkTick();
    elapsed = std::min<std::uint32_t>(elapsed, 5 * kTickLength);
    st.serverAccumulator += elapsed;
    // Drops the speed worked out at the end of the last frame: without a network both worlds keep
    // the same pace.
    if (!worlds.IsNetworked())
        st.clientSpeed = 1.0f;
    // At speed 0.5, 100 ms with 20 left over make 70: one 55 ms tick runs and 15 stay for the next
    // frame. The limit keeps the conversion to an integer in range.
    float client = static_cast<float>(elapsed) * st.clientSpeed + static_cast<float>(st.clientAccumulator);
    st.clientAccumulator = client > 67108864.0f ? 0u : static_cast<std::uint32_t>(client);

    const std::uint32_t tick = st.tickLength > 0 ? st.tickLength : std::uint32_t(kTickLength);
    bool stopped = false;
    // Each round runs at most one server and one client tick, so the worlds advance in turn. A
    // networked client with no server tick waiting keeps its time, so the accumulator may end at a
    // tick or more and the factor below exceed 1. That lowers the balance and slows the client.
    for (;;) {
        bool ran = false;
        if (st.serverAccumulator >= tick) {
            ran = true;
            // A segment returning 0 ends the ticks and skips the game flow and camera for this
            // frame; the interface and the picture still follow.
            if (worlds.ServerSegment() == 0) {
                stopped = true;
                break;
            }
            st.serverAccumulator -= tick;
            worlds.NetworkTick();
        }
        if (st.clientAccumulator >= tick && (worlds.HasServerTick() || !worlds.IsNetworked())) {
            ran = true;
            if (worlds.ClientSegment() == 0) {
                stopped = true;
                break;
            }
            st.clientAccumulator -= tick;
            // The camera's time is the frame's real time, given below once;
            // advancing it here as well would move it twice for one tick.
            worlds.NetworkTick();
        }
        if (!ran)
            break;
    }

    if (!stopped) {
        worlds.GameFlowUpdate();
        float factor = static_cast<float>(st.clientAccumulator) / static_cast<float>(tick);
        bool paused = worlds.IsClientPaused();
        if (!paused)
            worlds.SetInterpolationFactor(factor);
        float balance = 0.0f;
        st.clientSpeed = ComputeClientSpeed(worlds.GetBufferedServerTicks(), factor, &balance);
        if (st.speedTrace)
            NetLog << "Client speed = " << st.clientSpeed << " balance = " << balance << std::endl;

        IShellCamera& camera = *sys.camera;
        // The camera counts in 55 ms steps whatever the game's tick.
        const std::uint32_t step = kTickLength;
        // 120 ms become two full steps and a last one of 10/55; exactly 55 ms go into the final
        // call as 1.0.
        std::uint32_t rest = elapsed;
        while (rest > step) {
            camera.Advance(1.0f);
            rest -= step;
        }
        camera.Advance(static_cast<float>(rest) / static_cast<float>(step));
        if (!paused) {
            float time = static_cast<float>(worlds.GetClientTickCounter()) + factor;
            if (camera.IsRecordingPath())
                camera.RecordPathStep(time);
            if (camera.IsPlayingPath())
                camera.PlayPathStep(time);
        }
    }

    sys.ui->Update();
    RenderFrame(true, true);
    st.frameDrawn = true;
}

// Handles one message or, when none waits, one frame. A pending activation is therefore applied
// only once the queue is empty.
bool MainLoopPass(int* exitCode) {
    ShellSystems& sys = GetShellSystems();
    LoopState& st = GetLoopState();
    IShellHost& host = *sys.host;

    if (host.PeekMessage()) {
        platform::WindowMessage message;
        if (!host.GetMessage(&message, exitCode))
            return false;
        if (st.frameDrawn)
            RouteInputMessage(message);
        else
            MainWindowProc(message);
        return true;
    }

    if (st.activationPending) {
        if (st.active) {
            if (sys.device->IsFullScreen())
                sys.device->RestoreAllSurfaces();
            sys.device->SetActive(true);
            sys.window->HideSystemCursor();
        } else {
            sys.device->SetActive(false);
        }
        st.activationPending = false;
    }

    std::uint32_t now = host.Now();
    std::uint32_t elapsed = now - st.lastTime;
    // Also kept up to date while inactive, so the time away does not reach the worlds as one long
    // frame.
    st.lastTime = now;

    if (!sys.device->IsActive()) {
        st.frameDrawn = false;
        // Nothing runs while the window is inactive: wait for the window
        // system instead of spinning.
        host.WaitMessage(100);
        return true;
    }
    RunFrame(elapsed);
    return true;
}

int RunMainLoop() {
    ShellSystems& sys = GetShellSystems();
    // Starts the clock here, so that time spent loading does not count in the first frame.
    GetLoopState().lastTime = sys.host->Now();
    int exitCode = 0;
    try {
        while (MainLoopPass(&exitCode)) {
        }
    } catch (...) {
        sys.host->ShowBox("ERROR", "General Game Error", MessageBoxIcon::Warning, MessageBoxButtons::Ok);
        // The game did not end as asked; say so in the exit code.
        exitCode = -1;
    }
    return exitCode;
}
