#pragma once

#include <cstdlib>
#include <string>

// The copy this build made, or another one (an installed copy, an unpacked release) named in the
// environment, so the same checks can run against what users get.
inline std::string artefactPath (const char* environmentVariable, const char* builtPath)
{
    const char* value = std::getenv (environmentVariable);
    return value != nullptr && *value != '\0' ? std::string (value) : std::string (builtPath);
}
