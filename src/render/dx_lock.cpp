#include "render/dx_lock.h"

namespace {
// Constructed before main runs, destroyed at exit.
std::recursive_mutex g_directXLock;
} // namespace

std::recursive_mutex& GetDirectXLock() {
    return g_directXLock;
}

void EnterDirectXLock() {
    g_directXLock.lock();
}

void LeaveDirectXLock() {
    g_directXLock.unlock();
}
