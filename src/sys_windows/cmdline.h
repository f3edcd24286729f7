// A command line that the C runtime's parser (and CommandLineToArgvW) splits
// back into exactly the given arguments.
#pragma once

#include <string>
#include <vector>

namespace tolvi::syswin {

std::wstring commandLine(const std::vector<std::string>& args);

}  // namespace tolvi::syswin
