// The launcher's GUI entry point. Everything it does lives in RunLauncher;
// this file only adds what the executable itself must carry.
#include "app/startup.h"

#include <windows.h>

// Ask hybrid-graphics drivers (NVIDIA Optimus, AMD PowerXpress) for the
// high-performance GPU.
extern "C" {
__declspec(dllexport) DWORD NvOptimusEnablement = 1;
__declspec(dllexport) DWORD AmdPowerXpressRequestHighPerformance = 1;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return RunLauncher();
}
