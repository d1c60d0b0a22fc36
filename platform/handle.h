// Handles of the platform seam. Each kind of handle is its own type, so that
// a process handle never compiles where a file handle is expected; the raw
// value is the backend's own (a Win32 HANDLE, or a key in the fake's tables).
#pragma once

namespace plat {

template <class Kind> struct Handle {
    void* raw = nullptr; // null: no handle (an open or create failed)

    explicit operator bool() const { return raw != nullptr; }
    bool operator==(const Handle&) const = default;
};

} // namespace plat
