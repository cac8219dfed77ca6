/*
 * Fills a buffer from the kernel's random source, keeping a running count so that the fallback
 * device supplies only the bytes still absent.
 */
#include "platform/entropy.h"

#include <cerrno>
#include <cstdio>
#include <sys/random.h>

bool GetEntropyBytes(void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::getrandom(out + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // A call may return fewer bytes than asked, so the loop continues from the new offset.
        done += static_cast<std::size_t>(got);
    }
    if (done == size)
        return true;

    // Kernels without the system call still have the device.
    std::FILE* device = std::fopen("/dev/urandom", "rb");
    if (!device)
        return false;
    done += std::fread(out + done, 1, size - done, device);
    std::fclose(device);
    return done == size;
}
