// Writing a whole buffer to a POSIX file descriptor, through short writes
// and interrupted calls.
#pragma once

#include <cstddef>

// False when a write fails or writes nothing; errno tells why.
bool WriteAllToFd(int fd, const void* data, size_t size);
