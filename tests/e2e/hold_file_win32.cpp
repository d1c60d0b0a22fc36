// Holds one file open for reading, sharing only reading (no write, no delete
// sharing), for a number of seconds, so that tests can see what the launcher
// does with a file that another program keeps open.
// Usage: hold_file.exe PATH SECONDS   (prints "held" once the file is open)
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("cannot open (error %lu)\n", ::GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(_wtoi(argv[2])) * 1000);
    ::CloseHandle(file);
    return 0;
}
