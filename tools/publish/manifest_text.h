// Writing a file list: the inverse of ParseManifest for every list this tool
// makes. LF line ends only, paths with forward slashes, in this order:
// version, serial, expires, mirror lines, keys lines, launcher, file
// lines, gz lines, chunks lines, remove lines.
#pragma once

#include "update/manifest.h"

#include <string>
#include <vector>

// The list's bytes. The caller has made sure that nothing in `manifest`
// holds a line end and that every path is one ParseManifest accepts.
// `keyLines` are key statements (update/key_statements.h), written as
// given right after the serial and expiry: the launcher's parser ignores
// them, so the Manifest read back is the same with or without them.
std::string ManifestTextFromManifest(const Manifest& manifest, const std::vector<std::string>& keyLines = {});

// The path as the list writes it: UTF-8 with forward slashes.
std::string ListedPathFromManifestPath(const std::wstring& path);
