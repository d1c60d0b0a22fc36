// See fd_write.h.
#include "tools/publish/fd_write.h"

#include <cerrno>
#include <unistd.h>

// Keeps calling write, moving past what each call accepted, until nothing remains; an empty buffer
// succeeds without a call.
bool WriteAllToFd(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
