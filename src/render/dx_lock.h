// The DirectX lock: one process-wide recursive lock around surface creation,
// surface locks, blits, the windowed flip, scene begin and end, clears, draw
// calls and texture uploads. Display-mode and state calls run without it.
#pragma once

#include <mutex>

std::recursive_mutex& GetDirectXLock();

// Enter and leave for callers that hold the lock across calls (a texture lock
// held until its unlock); prefer CDXLock elsewhere.
void EnterDirectXLock();
void LeaveDirectXLock();

// Holds the DirectX lock for a scope.
class CDXLock {
public:
    CDXLock() { GetDirectXLock().lock(); }
    ~CDXLock() { GetDirectXLock().unlock(); }
    CDXLock(const CDXLock&) = delete;
    CDXLock& operator=(const CDXLock&) = delete;
};
