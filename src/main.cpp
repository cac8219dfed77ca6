// Morvaith's entry point. The start-up sequence is still to come: until then
// the program says so and leaves.
#include <cstdio>

int main() {
    std::puts("Morvaith: the engine's foundation is being built; the game is not playable yet.");
    return 0;
}
