// Whether the site has published a newer installer than this one.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/setup.h"

namespace tolvi {

// The published version when newer, else empty. A build that carries its
// files, or whose version is "dev", never asks.
std::string newerSetup(const Setup& s, std::chrono::milliseconds budget);
// The same for an installer whose own version is own.
std::string newerSetupThan(const Setup& s, std::chrono::milliseconds budget, std::string_view own);
// Whether version a is newer than b: compared part by part (split at ".") as
// whole decimal numbers of any length, a missing or non-numeric part as 0.
// The one comparison of versions: the update check and the status document.
bool newerVersion(std::string_view a, std::string_view b);
// The "version" member (any letter case, the last one) of the published
// installer record; empty when body is no JSON object with a text version.
std::string publishedVersion(const std::string& body);

}  // namespace tolvi
