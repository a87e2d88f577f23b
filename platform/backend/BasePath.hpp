#pragma once
// The folder of the running executable, as SDL finds it; kept here so that SDL stays behind the
// backend folder.
#include <string>

namespace fw {

// The folder without a trailing slash, or "" when it cannot be found.
std::string executableFolder();
// The executable's file name ("numbrook"), or "" when it cannot be found.
std::string executableName();

} // namespace fw
