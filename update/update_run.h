// What an update run works on. The UI thread fills it when it starts a run;
// the worker keeps its own copy for the run's whole life, so nothing the UI
// thread changes later can race with it.
#pragma once

#include "platform/window.h"

#include <string>
#include <vector>

struct UpdateRun {
    std::wstring gameFolder;    // ends with '\'
    std::wstring baseUrl;       // ends with '/'
    plat::WindowHandle window;  // told of every status change; none in tools and tests
    std::wstring baseUrlSource; // where baseUrl came from, for the log ("launcher.cfg", "built in"...)
    std::vector<std::wstring> mirrorUrls; // launcher.cfg's mirrors, after the list's (each ends with '/')
};
