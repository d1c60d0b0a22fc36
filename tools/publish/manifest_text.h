// Writing a file list: the inverse of ParseManifest for every list this tool
// makes. LF line ends only, paths with forward slashes, in this order:
// version, serial, launcher, file lines, gz lines, chunks lines, remove lines.
#pragma once

#include "update/manifest.h"

#include <string>

// The list's bytes. The caller has made sure that nothing in `manifest`
// holds a line end and that every path is one ParseManifest accepts.
std::string ManifestTextFromManifest(const Manifest& manifest);

// The path as the list writes it: UTF-8 with forward slashes.
std::string ListedPathFromManifestPath(const std::wstring& path);
