#pragma once

#include <string>

namespace claphost
{

// Prints what a CLAP host sees of the plug-in in `path` and the level of one second of a tone run
// through it; returns a process exit code.
int printReport (const std::string& path, const char* id);

} // namespace claphost
